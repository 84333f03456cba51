/*
 * Coordinates become byte offsets through Position, the single bounds check, which raises
 * RangeError before a pixel is read or written; Data() gives the same bytes unchecked.
 */
#pragma once
// An RGB picture, 8 bits per channel, rows top to bottom, 3 bytes a pixel.
// A new bitmap is white.
#include <cstdint>
#include <vector>

#include "base/Erreurs.h"

namespace sm {

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Bitmap {
public:
    // A negative size counts as 0, which leaves no bytes, so any pixel access then throws.
    Bitmap(int largeur, int hauteur)
        : largeur_(largeur < 0 ? 0 : largeur),
          hauteur_(hauteur < 0 ? 0 : hauteur),
          octets_(std::size_t(largeur_) * std::size_t(hauteur_) * 3, 255) {}

    int Width() const { return largeur_; }
    int Height() const { return hauteur_; }

    void SetPixel(int x, int y, Rgb c) {
        std::uint8_t* p = &octets_[Position(x, y)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void SetGris(int x, int y, std::uint8_t g) { SetPixel(x, y, Rgb{g, g, g}); }
    Rgb Pixel(int x, int y) const {
        const std::uint8_t* p = &octets_[Position(x, y)];
        return Rgb{p[0], p[1], p[2]};
    }

    // Rows of Width()*3 bytes, no padding.
    const std::uint8_t* Data() const { return octets_.data(); }
    std::uint8_t* Data() { return octets_.data(); }

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    std::size_t Position(int x, int y) const {
        if (x < 0 || y < 0 || x >= largeur_ || y >= hauteur_) throw RangeError();
        // Widened before multiplying, so the product is not computed in int. With a width of 10,
        // pixel (3, 2) starts at byte (2 * 10 + 3) * 3 = 69.
        return (std::size_t(y) * std::size_t(largeur_) + std::size_t(x)) * 3;
    }
    // Both sizes must stay declared before octets_, whose initialiser reads them.
    int largeur_;
    int hauteur_;
    std::vector<std::uint8_t> octets_;
};

}  // namespace sm

// The picture rule shared by the contour, smoothed and zone pictures.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

namespace sm {

inline bool EntreePixel(int x, int y, int& u, int& v) {
    const int s = x + y + 2;
    const int d = y - x;
    if (s < 9 || s > 790 || d < -391 || d > 390) return false;
    // s and d + 400 are positive here, so integer division is the truncation
    // of s * 0.125 and of d * 0.125 + 50 (both exact in binary).
    u = s / 8;
    v = (d + 400) / 8;
    return true;
}

inline std::uint8_t OctetGris(std::int64_t g) {
    // A grey level outside 0..255 (a negative strength, or an entry outside
    // the range that scales the picture) is clamped to the nearest end.
    if (g < 0) return 0;
    if (g > 255) return 255;
    return std::uint8_t(g);
}

template <class Gris>
void AppliqueRegleImage(std::shared_ptr<Bitmap>& cible, const Champ& champ, Gris gris) {
    cible = std::make_shared<Bitmap>(400, 400);
    std::uint8_t* const octets = cible->Data();
    const double* const valeurs = champ.data();
    // The grey of an entry is computed at the first pixel that shows it and
    // kept for the others: gris depends on the value alone, so every pixel
    // gets what its own call would give, and an error still stops the drawing
    // at the first pixel of the failing entry, x outer and y inner, with the
    // pixels before it drawn.
    std::array<std::int16_t, Champ::Taille> dejaVu;
    dejaVu.fill(-1);
    for (int x = 0; x < 400; ++x) {
        for (int y = 0; y < 400; ++y) {
            std::uint8_t g = 0;
            int u, v;
            if (EntreePixel(x, y, u, v)) {
                const std::size_t e = Champ::Brut(u, v);  // u, v in 1..98 by the rule
                if (dejaVu[e] < 0) dejaVu[e] = gris(valeurs[e]);
                g = std::uint8_t(dejaVu[e]);
            }
            std::uint8_t* p = octets + (std::size_t(y) * 400 + std::size_t(x)) * 3;
            p[0] = p[1] = p[2] = g;
        }
    }
}

}  // namespace sm

#include "report/Images.h"

#include <cstring>
#include <stdexcept>

namespace sm::report {

Bitmap Agrandit(const Bitmap& image, int facteur) {
    if (facteur < 1) throw std::invalid_argument("scale must be at least 1");
    Bitmap grand(image.Width() * facteur, image.Height() * facteur);
    const std::size_t ligne = std::size_t(grand.Width()) * 3;
    for (int y = 0; y < image.Height(); ++y) {
        std::uint8_t* dest = grand.Data() + std::size_t(y) * facteur * ligne;
        const std::uint8_t* src = image.Data() + std::size_t(y) * std::size_t(image.Width()) * 3;
        for (int x = 0; x < image.Width(); ++x)
            for (int k = 0; k < facteur; ++k) std::memcpy(dest + (std::size_t(x) * facteur + k) * 3, src + x * 3, 3);
        // The other rows of the block repeat the first.
        for (int k = 1; k < facteur; ++k) std::memcpy(dest + std::size_t(k) * ligne, dest, ligne);
    }
    return grand;
}

}  // namespace sm::report

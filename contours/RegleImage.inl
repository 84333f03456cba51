// The picture rule shared by the contour, smoothed and zone pictures.
#pragma once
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

template <class Gris>
void AppliqueRegleImage(std::shared_ptr<Bitmap>& cible, const Champ& champ, Gris gris) {
    cible = std::make_shared<Bitmap>(400, 400);
    Bitmap& image = *cible;
    for (int x = 0; x < 400; ++x) {
        for (int y = 0; y < 400; ++y) {
            int u, v;
            if (EntreePixel(x, y, u, v))
                image.SetGris(x, y, gris(champ(u, v)));
            else
                image.SetGris(x, y, 0);
        }
    }
}

}  // namespace sm

#pragma once
// The diamond D of the 98 by 98 field lattice, and the picture of a field.
//
// Every field holds one entry per border between side-by-side grid cells; the
// 4900 entries [u, v] of D carry data, the others stay unused. Here is all the
// geometry of D: which entries lie in it, which entry stands for which border,
// the run of D along each row, which entry each pixel of a field picture
// shows; then the range scan over D and the picture rule built on them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Arith.h"
#include "base/Bitmap.h"
#include "data/Champ.h"

namespace sm {

// ---- geometry --------------------------------------------------------------

constexpr bool DansD(int u, int v) {
    return u + v >= 50 && u + v <= 148 && v - u >= -49 && v - u <= 49;
}

// The columns of D in row u, 1 <= u <= 98: one run, D being convex.
inline int DebutLigne(int u) { return std::max(50 - u, u - 49); }
inline int FinLigne(int u) { return std::min(148 - u, u + 49); }

// Entry of the border between cell (i, j) and its right-hand neighbour
// (i + 1, j). Checked: a cell far off the grid (the inspector's pointer
// dragged away) raises "Integer overflow" instead of wrapping.
inline std::int32_t UBordH(std::int32_t i, std::int32_t j) { return Sub32(Add32(i, j), 1); }
inline std::int32_t VBordH(std::int32_t i, std::int32_t j) { return Add32(Sub32(j, i), 49); }
// Entry of the border between cell (i, j) and the cell below it, (i, j + 1).
inline std::int32_t UBordV(std::int32_t i, std::int32_t j) { return Sub32(Add32(i, j), 1); }
inline std::int32_t VBordV(std::int32_t i, std::int32_t j) { return Add32(Sub32(j, i), 50); }

// The two cells on either side of the border that entry (u, v) stands for:
// the formulas above solved for the cells. A border between (i, j) and its
// right-hand neighbour has u + v = 2j + 48, even; one between (i, j) and the
// cell below has u + v = 2j + 49, odd. So the parity of u + v tells the two
// apart, j follows from the sum, and i = u + 1 - j from u = i + j - 1 in both.
// Over D, u + v in 50..148 gives j in 1..50 (1..49 for a border below, whose
// sum is at most 147 there), and |v - u| <= 49 keeps i, and i + 1 for a border
// on the right, in 1..50. False outside D.
constexpr bool CellulesDuBord(int u, int v, int& c1, int& r1, int& c2, int& r2) {
    if (!DansD(u, v)) return false;
    if ((u + v) % 2 == 0) {  // between (i, j) and (i + 1, j)
        r1 = r2 = (u + v - 48) / 2;
        c1 = u + 1 - r1;
        c2 = c1 + 1;
    } else {  // between (i, j) and (i, j + 1)
        r1 = (u + v - 49) / 2;
        c1 = c2 = u + 1 - r1;
        r2 = r1 + 1;
    }
    return true;
}

// The picture of a field is 400 by 400 pixels, 8 to a grid cell, upright:
// pixel (x, y) shows entry [Trunc(s/8), Trunc(d/8 + 50)] with s = x + y + 2,
// d = y - x, when 9 <= s <= 790 and -391 <= d <= 390, so that each entry shows
// as a small diamond centred on its border. Returns false for a black pixel.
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

// The pixels of row y that show an entry, x0..x1 (none when x0 > x1): the
// bounds of EntreePixel solved for x.
inline void PixelsDeLaRangee(int y, int& x0, int& x1) {
    x0 = std::max({0, 7 - y, y - 390});
    x1 = std::min({399, 788 - y, y + 391});
}

// ---- range scan -------------------------------------------------------------

// The smallest and largest entry of a field over D: lo starts at 1 000 000 and
// hi at -1 000 000 (finite starts, not infinities), entries visited u outer,
// v inner. A NaN entry raises the invalid-operation error.
void BornesSurD(const Champ& champ, double& lo, double& hi);

// ---- the picture rule ------------------------------------------------------------

// A computed grey level as a pixel value: below 0 gives 0, above 255 gives 255.
inline std::uint8_t OctetGris(std::int64_t g) {
    // A grey level outside 0..255 (a negative strength, or an entry outside
    // the range that scales the picture) is clamped to the nearest end.
    if (g < 0) return 0;
    if (g > 255) return 255;
    return std::uint8_t(g);
}

// Draws a new 400 by 400 bitmap of the field: x outer, y inner, gris(value of
// the entry) giving the grey of each pixel that shows an entry, every other
// pixel black. The one rule of the three field pictures; each caller passes
// its grey formula. The bitmap is stored in `cible` before the first pixel is
// drawn, so an error part-way leaves it there. gris must depend on the value
// alone: it is called once per entry shown.
template <class Gris>
void AppliqueRegleImage(std::shared_ptr<Bitmap>& cible, const Champ& champ, Gris gris);

namespace detail {

// The entries the rule shows, each with the first pixel that shows it, in the
// order those first pixels come when x is the outer loop and y the inner one.
struct PremierPixel {
    std::int16_t Entree;  // flat position in a Champ
    std::int16_t X, Y;
};
inline const std::vector<PremierPixel>& OrdreDesEntrees() {
    static const std::vector<PremierPixel> ordre = [] {
        std::vector<PremierPixel> o;
        std::array<bool, Champ::Taille> vue{};
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y) {
                int u, v;
                if (!EntreePixel(x, y, u, v)) continue;
                const std::size_t e = Champ::Brut(u, v);
                if (vue[e]) continue;
                vue[e] = true;
                o.push_back({std::int16_t(e), std::int16_t(x), std::int16_t(y)});
            }
        return o;
    }();
    return ordre;
}

inline void PoseGris(std::uint8_t* octets, int x, int y, std::uint8_t g) {
    std::uint8_t* p = octets + (std::size_t(y) * 400 + std::size_t(x)) * 3;
    p[0] = p[1] = p[2] = g;
}

}  // namespace detail

template <class Gris>
void AppliqueRegleImage(std::shared_ptr<Bitmap>& cible, const Champ& champ, Gris gris) {
    cible = std::make_shared<Bitmap>(400, 400);
    std::uint8_t* const octets = cible->Data();
    const double* const valeurs = champ.data();

    // gris depends on the value alone, so each shown entry is graded once, in
    // the order its first pixel comes in the drawing order (x outer, y inner).
    std::array<std::uint8_t, Champ::Taille> gris_{};
    const auto& ordre = detail::OrdreDesEntrees();
    std::size_t k = 0;
    try {
        for (; k < ordre.size(); ++k) gris_[ordre[k].Entree] = gris(valeurs[ordre[k].Entree]);
    } catch (...) {
        // The drawing stops at the first pixel of the failing entry: the
        // pixels before it, x outer and y inner, are drawn as they would be.
        const int x0 = ordre[k].X, y0 = ordre[k].Y;
        for (int x = 0; x <= x0; ++x)
            for (int y = 0; y < (x < x0 ? 400 : y0); ++y) {
                int u, v;
                detail::PoseGris(octets, x, y, EntreePixel(x, y, u, v) ? gris_[Champ::Brut(u, v)] : 0);
            }
        throw;
    }

    // Every grey known: the pixels are written row by row, in memory order,
    // by runs of pixels that show the same entry. Along a row s grows and d
    // falls with x, so u steps up every 8 pixels and v steps down every 8.
    for (int y = 0; y < 400; ++y) {
        std::uint8_t* const ligne = octets + std::size_t(y) * 400 * 3;
        int x0, x1;
        PixelsDeLaRangee(y, x0, x1);
        if (x0 > x1) {
            std::memset(ligne, 0, 400 * 3);
            continue;
        }
        std::memset(ligne, 0, std::size_t(x0) * 3);
        for (int x = x0; x <= x1;) {
            const int s = x + y + 2, d = y - x + 400;
            const int fin = std::min({x + 8 - (s & 7), x + (d & 7) + 1, x1 + 1});
            // All three channels carry the grey, so a run (at most 8 pixels)
            // is one byte repeated: 24 bytes are written whatever its length,
            // the excess being overwritten by what follows in the row or,
            // past its end, by the next row, drawn after it (the last row
            // shows nothing beyond pixel 389, so nothing leaves the bitmap).
            const std::uint64_t motif = gris_[Champ::Brut(s >> 3, d >> 3)] * 0x0101010101010101ull;
            std::uint8_t* p = ligne + 3 * x;
            std::memcpy(p, &motif, 8), std::memcpy(p + 8, &motif, 8), std::memcpy(p + 16, &motif, 8);
            x = fin;
        }
        std::memset(ligne + 3 * (x1 + 1), 0, std::size_t(399 - x1) * 3);
    }
}

}  // namespace sm

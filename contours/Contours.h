#pragma once
// The contour field: one link strength per border between side-by-side cells,
// on the diamond of the 98 by 98 lattice, and the picture rule of the fields.
#include <cstdint>

#include "data/EtatPartage.h"
#include "data/Losange.h"

namespace sm {

// The picture rule: pixel (x, y) of a 400 by 400 picture shows entry
// [Trunc(s/8), Trunc(d/8 + 50)] with s = x + y + 2, d = y - x, when
// 9 <= s <= 790 and -391 <= d <= 390; every other pixel is black.
// Returns false for a black pixel.
inline bool EntreePixel(int x, int y, int& u, int& v);

// Draws a new 400 by 400 bitmap: x outer, y inner, gris(value of the entry)
// giving the grey of each pixel that shows an entry. The bitmap is stored in
// `cible` before the first pixel is drawn, so an error part-way leaves it there.
// gris must depend on the value alone: it is called once per entry shown.
template <class Gris>
void AppliqueRegleImage(std::shared_ptr<Bitmap>& cible, const Champ& champ, Gris gris);

// A computed grey level as a pixel value: below 0 gives 0, above 255 gives 255.
inline std::uint8_t OctetGris(std::int64_t g);

// Range scan of a field over D: lo starts at 1 000 000 and hi at -1 000 000
// (finite starts, not infinities), entries visited u outer, v inner.
void BornesSurD(const Champ& champ, double& lo, double& hi);

void CalculeContours(EtatPartage& etat);  // ChampContour from Grille and Liens
void DessineContours(EtatPartage& etat);  // BitmapContours

}  // namespace sm

#include "contours/RegleImage.inl"

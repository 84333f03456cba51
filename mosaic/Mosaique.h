#pragma once
// The mosaic: the tree of page rectangles, its raster Grille and its picture.
#include "data/EtatPartage.h"
#include "base/Generateur.h"

namespace sm {

// The working table of one division: the links touching the divided page.
using TLiensPage = CheckedArray2D<double, 0, 1000, 1, 3>;

void ConstruitMosaique(EtatPartage& etat, Generateur& gen);
void Subdivise(EtatPartage& etat, Generateur& gen, TRectMosaique* R);
double ForceVoisin(const EtatPartage& etat, const TLiensPage& T, const TRectMosaique* R, int X, int Y);

// The leaves of Rectangles into Grille.
void RasteriseMosaique(EtatPartage& etat);
// A new 50 by 50 BitmapMosaique painted from Grille.
void DessineMosaique(EtatPartage& etat);

}  // namespace sm

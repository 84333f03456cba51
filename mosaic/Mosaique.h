#pragma once
// The mosaic: the tree of page rectangles, its raster Grille and its picture.
#include "base/Generateur.h"
#include "data/EtatDeclare.h"

namespace sm {

// Cuts each rectangle among the pages linked to its own page, strongest link
// first, breadth first from page 16 over the whole grid.
// reads Liens; writes Rectangles (and the storage of their records)
void ConstruitMosaique(EtatPartage& etat, Generateur& gen);
// reads Rectangles; writes Grille (the leaves' cells only)
void RasteriseMosaique(EtatPartage& etat);
// reads Grille; writes BitmapMosaique, a new 50 by 50 picture
void DessineMosaique(EtatPartage& etat);

}  // namespace sm

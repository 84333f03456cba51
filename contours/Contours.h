#pragma once
// The contour field: one link strength per border between side-by-side cells,
// on the diamond of the 98 by 98 lattice, and its picture.
#include "data/EtatDeclare.h"

namespace sm {

// reads Grille, Liens; writes ChampContour
void CalculeContours(EtatPartage& etat);
// reads ChampContour; writes BitmapContours
void DessineContours(EtatPartage& etat);

}  // namespace sm

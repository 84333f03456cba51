#pragma once
// The mosaic build with every check and no shortcut, and the two units of a
// division that the tests hold to their rules one case at a time.
//
// ConstruitMosaique takes shortcuts: the working rows of every page listed
// once, the ordering without its quadratic scan, a grid of the owners of the
// cells and a table of the strengths by page instead of the walk and the
// scan for every neighbour cell. ConstruitMosaiqueVerifie takes none of them
// (it shares only the placing of the bands) and the tests hold the fast build
// to it: the same rectangles and the same draws, since a wrong shortcut would
// give another tiling that is just as valid.
#include "base/Generateur.h"
#include "data/EtatPartage.h"

namespace sm {

// The working table of one division: the links touching the divided page.
using TLiensPage = CheckedArray2D<double, 0, 1000, 1, 3>;

// As ConstruitMosaique. reads Liens; writes Rectangles
void ConstruitMosaiqueVerifie(EtatPartage& etat, Generateur& gen);

// Divides R as the build does (the fast way), registering its children.
// reads Liens, Rectangles; writes Rectangles, R
void Subdivise(EtatPartage& etat, Generateur& gen, TRectMosaique* R);

// The strength of the link between R's page and the page of the smallest
// rectangle other than R containing (X, Y) on the walk from `tete` down Fils
// and across Frere; the last row of T for that page gives it, 0 for none.
double ForceVoisin(const TRectMosaique* tete, const TLiensPage& T, const TRectMosaique* R, int X, int Y);

}  // namespace sm

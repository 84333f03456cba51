#pragma once
// The cell inspector: what lies under the mouse pointer.
#include <string>
#include <vector>

#include "data/EtatDeclare.h"

namespace sm {

// "X/width" as the position labels show it.
std::string LegendePosition(int position, int taille);

// The grid cell under pointer (X, Y) of a picture of the given size. Returns
// false, and computes nothing further, when the picture is 1 pixel wide or
// high or when the cell falls outside 1..50 (pointer dragged past the edge).
bool CelluleSousPointeur(int X, int Y, int largeur, int hauteur, int& colonne, int& rangee);

// The memo lines for cell (i, j), both in 1..50: the island line when
// avecIlot (the zones have been drawn), then one line per page around the cell.
// reads Grille, URLs, Ilots; writes nothing
std::vector<std::string> pickitup(const EtatPartage& etat, int i, int j, bool avecIlot);

}  // namespace sm

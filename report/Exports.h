#pragma once
// The map as files other tools read.
#include <string>

#include "data/EtatPartage.h"
#include "report/Carte.h"

namespace sm::rapport {

// column,row,page,url,island - one line a cell, row by row; island 0 is none.
std::string CellulesCsv(const EtatPartage& etat, const Carte& carte);

// island,borders,cells,pages - pages as space-separated indices, most cells first.
std::string IlotsCsv(const Carte& carte);

// GEXF 1.3: every page of the tables, of the links or of the map, with its URL,
// cells, depth and colour; every link with its strength as the edge weight.
std::string GrapheGexf(const EtatPartage& etat, const Carte& carte);

}  // namespace sm::rapport

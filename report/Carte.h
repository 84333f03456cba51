#pragma once
// What the report and the exports say about a finished map, read off the
// shared state: the pages the map shows, how deep each sits under page 16,
// the colour that tells it from its neighbours, and the islands seen as cells
// and pages.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/Bitmap.h"
#include "data/EtatDeclare.h"
#include "data/Geometrie.h"
#include "data/Losange.h"
#include "pipeline/Pipeline.h"

namespace sm::report {

struct PageCarte {
    std::int32_t page = 0;
    int cellules = 0;              // cells of Grille holding this page
    std::optional<int> profondeur; // steps of the layout from page 16 (0 for page 16)
    Rgb couleur;                   // its colour in the colour view
};

struct IlotCarte {
    int numero = 0;                            // 1 at the head of Ilots, as the inspector counts
    std::vector<std::pair<int, int>> bords;    // its field entries (u, v), in list order
    // The cells the inspector names this island for (ascending): those whose
    // border with the right-hand neighbour is one of its entries. An island
    // of borders between cells one above the other only has none: the window
    // never names it, and neither do the exports.
    std::vector<int> cellules;
    // The two cells of each of its borders, in list order.
    std::vector<std::pair<int, int>> cotes;
    // What it joins: the pages on either side of its borders, with how many of
    // those cells each holds, most first.
    std::vector<std::pair<std::int32_t, int>> pages;
};

struct Carte {
    bool grille = false;  // the mosaic stage completed: Grille is the map
    bool ilots = false;   // the zones stage completed: Ilots are the map's
    std::vector<PageCarte> pages;  // the pages of Grille, most cells first, then by index
    std::vector<IlotCarte> ilotsCarte;
    // The island the inspector names for each cell (0: none), by IndiceCellule.
    std::array<int, NombreCellules> ilotDeCellule{};
    int feuilles = 0;  // leaf rectangles of the mosaic
};

Carte AnalyseCarte(const EtatPartage& etat, const Deroulement& d);

}  // namespace sm::report

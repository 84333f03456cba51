// The leaves of the mosaic into Grille, and Grille as a 50 by 50 grey picture.
#include <cstdint>
#include <memory>

#include "data/EtatPartage.h"
#include "data/Geometrie.h"
#include "mosaic/Mosaique.h"

namespace sm {

void RasteriseMosaique(EtatPartage& etat) {
    // Grille is not cleared: the leaves tile the grid. Leaves do not overlap,
    // so the walk order (newest first) does not change the result.
    for (const TRectMosaique* p = etat.Rectangles; p != nullptr; p = p->Suivant) {
        if (!p->Feuille) continue;
        for (std::int64_t x = p->X1; x <= p->X2; ++x)
            for (std::int64_t y = p->Y1; y <= p->Y2; ++y) etat.Grille(x, y) = p->Noeud;
    }
}

namespace {

// Grey level of a node index; false for nodes above 16, which are not painted.
bool GrisDuNoeud(std::int32_t v, std::uint8_t& gris) {
    if (v < 5) gris = 0;
    else if (v == 5) gris = 42;
    else if (v < 10) gris = 84;
    else if (v == 10) gris = 127;
    else if (v < 15) gris = 169;
    else if (v == 15) gris = 213;
    else if (v == 16) gris = 255;
    else return false;
    return true;
}

}  // namespace

void DessineMosaique(EtatPartage& etat) {
    auto image = std::make_shared<Bitmap>(CoteGrille, CoteGrille);
    for (int x = 1; x <= CoteGrille; ++x) {
        for (int y = 1; y <= CoteGrille; ++y) {
            std::uint8_t gris;
            // Above 16 the pixel keeps the new bitmap's white.
            if (GrisDuNoeud(etat.Grille(x, y), gris)) image->SetGris(x - 1, y - 1, gris);
        }
    }
    etat.BitmapMosaique = std::move(image);
}

}  // namespace sm

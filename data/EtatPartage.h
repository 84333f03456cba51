#pragma once
// The shared computation state: every variable through which the stages
// communicate. One instance lives for the whole run (the window owns it; tests
// and the renderer make their own). Arrays are allocated once with their full
// declared ranges and start at zero.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "base/Bitmap.h"
#include "base/Tableaux.h"
#include "data/Champ.h"
#include "data/Geometrie.h"

namespace sm {

// One rectangle of the mosaic tree; fields in this order.
struct TRectMosaique {
    std::int32_t Noeud = 0;
    std::int32_t X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
    bool Traite = false;
    bool Feuille = false;
    TRectMosaique* Fils = nullptr;     // most recently created child
    TRectMosaique* Frere = nullptr;    // next older sibling
    TRectMosaique* Suivant = nullptr;  // record registered just before this one
    TRectMosaique* Parent = nullptr;   // enclosing rectangle, none for the root
};

// One marked field entry, member of an island.
struct CaseIlot {
    std::int32_t U = 0;
    std::int32_t V = 0;
    bool Libre = true;
    CaseIlot* Suivante = nullptr;
};

struct Ilot {
    CaseIlot* Cases = nullptr;
    Ilot* IlotSuivant = nullptr;
};

// Owner of the records of one linked list. The records are plain and joined by
// raw pointers; replacing the arena releases a whole list at once, with no
// recursive destructors. A deque never moves its elements, so pointers stay valid.
template <class T>
class Arena {
public:
    T* Nouveau() { return &stock_.emplace_back(); }
    void Vide() { stock_.clear(); }
    std::size_t Nombre() const { return stock_.size(); }

private:
    std::deque<T> stock_;
};

// Keyboard modifiers recorded from the last key event: Shift = 1, Alt = 2, Ctrl = 4.
enum : std::uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

struct EtatPartage {
    // Row 0: column 1 = number of links; rows 1..n: page, linked page, strength.
    CheckedArray2D<double, 0, 1000, 1, 3> Liens;
    // Entry k: URL of page k; entry 0: highest page index as decimal text.
    CheckedArray1D<std::string, 0, PageMax> URLs;
    // Page index of each cell, [column, row].
    CheckedArray2D<std::int32_t, 1, CoteGrille, 1, CoteGrille> Grille;

    Champ ChampContour, ChampFort, ChampFaible, LisseFaible, LisseFort, ChampLisse, ChampSeuil;

    TRectMosaique* Rectangles = nullptr;  // newest first; the root comes last
    Ilot* Ilots = nullptr;                // island 1 at the head

    std::shared_ptr<Bitmap> BitmapMosaique, BitmapContours, BitmapLisse;

    std::uint8_t EtatShift = 0;

    // Storage of the two lists; each is replaced by the run of its stage.
    Arena<TRectMosaique> StockRectangles;
    Arena<Ilot> StockIlots;
    Arena<CaseIlot> StockCases;
};

}  // namespace sm

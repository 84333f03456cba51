#pragma once
// The mosaic's rectangle tree by hand and read back: records placed and
// joined as Subdivise joins them, their bounds, the list and the root.
#include <tuple>
#include <vector>

#include "data/EtatPartage.h"

namespace sm::test {

// A record with its bounds, registered at the head of Rectangles.
inline TRectMosaique* Place(EtatPartage& etat, int noeud, int x1, int x2, int y1, int y2) {
    TRectMosaique* r = etat.StockRectangles.Nouveau();
    r->Noeud = noeud;
    r->X1 = x1;
    r->X2 = x2;
    r->Y1 = y1;
    r->Y2 = y2;
    r->Suivant = etat.Rectangles;
    etat.Rectangles = r;
    return r;
}

// Makes c the newest child of p (as Subdivise links them).
inline void Rattache(TRectMosaique* p, TRectMosaique* c) {
    c->Frere = p->Fils;
    p->Fils = c;
    c->Parent = p;
}

// The children of R in the order they were placed (oldest first).
inline std::vector<const TRectMosaique*> Enfants(const TRectMosaique* R) {
    std::vector<const TRectMosaique*> v;
    for (const TRectMosaique* c = R->Fils; c != nullptr; c = c->Frere) v.insert(v.begin(), c);
    return v;
}

using Bornes = std::tuple<int, int, int, int, int>;  // page, X1, X2, Y1, Y2

inline Bornes BornesDe(const TRectMosaique* r) { return {r->Noeud, r->X1, r->X2, r->Y1, r->Y2}; }

// Every record of the list, newest first.
inline std::vector<Bornes> Liste(const EtatPartage& etat) {
    std::vector<Bornes> v;
    for (const TRectMosaique* p = etat.Rectangles; p != nullptr; p = p->Suivant) v.push_back(BornesDe(p));
    return v;
}

// The root: the oldest record of the list.
inline const TRectMosaique* Racine(const EtatPartage& etat) {
    const TRectMosaique* r = etat.Rectangles;
    while (r != nullptr && r->Suivant != nullptr) r = r->Suivant;
    return r;
}

}  // namespace sm::test

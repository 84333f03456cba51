#include "zones/Zones.h"

#include <cstdint>

#include "data/EtatPartage.h"
#include "base/Arith.h"
#include "data/Losange.h"

namespace sm {

namespace {

// The threshold of the zones: the top quarter of the range [lo, hi].
double Seuil(double lo, double hi) {
    // Difference, times 3.0, times 0.25, plus the minimum, in that order:
    // folding 3.0 * 0.25 into 0.75 could round differently.
    return Add(lo, Mul(Mul(Sub(hi, lo), 3.0), 0.25));
}

// 1.0 in `marque` where an entry of D lies strictly above the threshold,
// 0.0 everywhere else.
void MarqueAuDessus(const Champ& lisse, double seuil, Champ& marque) {
    const double* l = lisse.data();
    double* m = marque.data();
    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            const std::size_t k = Champ::Brut(u, v);
            // Strictly greater: an entry equal to the threshold stays unmarked.
            // The range scan has already refused a NaN inside D, so Gt cannot raise here.
            m[k] = (DansD(u, v) && Gt(l[k], seuil)) ? 1.0 : 0.0;
        }
    }
}

}  // namespace

void SeuilleZones(EtatPartage& etat) {
    double lo, hi;
    BornesSurD(etat.ChampLisse, lo, hi);
    MarqueAuDessus(etat.ChampLisse, Seuil(lo, hi), etat.ChampSeuil);
}

namespace {

bool Voisines(const CaseIlot* a, const CaseIlot* b) {
    if (a->U == b->U) return a->V - b->V == 1 || b->V - a->V == 1;
    if (a->V == b->V) return a->U - b->U == 1 || b->U - a->U == 1;
    return false;
}

// Whether some member of the island stands for a neighbour of p; the members
// after the first such one are not examined.
bool Touche(const Ilot* F, const CaseIlot* p) {
    for (const CaseIlot* c = F->Cases; c != nullptr; c = c->Suivante)
        if (Voisines(c, p)) return true;
    return false;
}

// Joins E into F, which keeps its place in the list: F's members become E's,
// in their order, then F's own; E, which follows avantE (none when E is the
// head), leaves the list.
void Fusionne(Ilot*& tete, Ilot* E, Ilot* avantE, Ilot* F) {
    CaseIlot* fin = E->Cases;
    while (fin->Suivante != nullptr) fin = fin->Suivante;
    fin->Suivante = F->Cases;
    F->Cases = E->Cases;
    if (avantE == nullptr)
        tete = E->IlotSuivant;
    else
        avantE->IlotSuivant = E->IlotSuivant;
    E->Cases = nullptr;
    E->IlotSuivant = nullptr;
}

// p's visit of the islands from the head. Every island is visited, also after
// p has found one: a later island touching p is joined with the island p
// already belongs to. p->Libre says afterwards whether p found none.
void Visite(Ilot*& tete, CaseIlot* p) {
    Ilot* E = nullptr;          // the island p belongs to so far
    Ilot* avantE = nullptr;     // the island before E in the list, none when E is the head
    Ilot* precedent = nullptr;  // the island before F
    for (Ilot* F = tete; F != nullptr; precedent = F, F = F->IlotSuivant) {
        if (!Touche(F, p)) continue;
        if (p->Libre) {
            p->Suivante = F->Cases;
            F->Cases = p;
            p->Libre = false;
        } else {
            // E lies nearer the head than F.
            Fusionne(tete, E, avantE, F);
            if (precedent == E) precedent = avantE;
        }
        E = F;
        avantE = precedent;
    }
}

}  // namespace

void ConstruitIlots(EtatPartage& etat) {
    etat.Ilots = nullptr;
    etat.StockIlots.Vide();
    etat.StockCases.Vide();

    const double* marque = etat.ChampSeuil.data();
    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            if (!DansD(u, v) || !(marque[Champ::Brut(u, v)] > 0.0)) continue;

            CaseIlot* p = etat.StockCases.Nouveau();
            p->U = u;
            p->V = v;
            p->Libre = true;
            p->Suivante = nullptr;
            Visite(etat.Ilots, p);

            // An entry that founds an island keeps Libre true; nothing reads
            // the flag once the entry's own visit is over.
            if (p->Libre) {
                Ilot* nouvel = etat.StockIlots.Nouveau();
                nouvel->Cases = p;
                nouvel->IlotSuivant = etat.Ilots;
                etat.Ilots = nouvel;
            }
        }
    }
}

void DessineZones(EtatPartage& etat) {
    AppliqueRegleImage(etat.BitmapLisse, etat.ChampSeuil, [](double e) {
        // Round(e) * 255: 0 or 255 for the 0.0 / 1.0 this stage writes. Any
        // other value keeps the low byte, as a colour built from a byte would.
        return std::uint8_t(Mul32(Round32(e), 255) & 0xFF);
    });
}

}  // namespace sm

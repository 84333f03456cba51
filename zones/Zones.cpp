#include "zones/Zones.h"

#include <cstdint>

#include "base/Arith.h"
#include "contours/Contours.h"
#include "data/Losange.h"

namespace sm {

void SeuilleZones(EtatPartage& etat) {
    double lo, hi;
    BornesSurD(etat.ChampLisse, lo, hi);
    // Evaluated as written: difference, times 3.0, times 0.25, plus the
    // minimum. Folding 3.0 * 0.25 into 0.75 could round differently.
    const double seuil = Add(lo, Mul(Mul(Sub(hi, lo), 3.0), 0.25));

    const double* lisse = etat.ChampLisse.data();
    double* marque = etat.ChampSeuil.data();
    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            const std::size_t k = Champ::Brut(u, v);
            // Strictly greater: an entry equal to the threshold stays unmarked.
            // The range scan has already refused a NaN inside D, so Gt cannot raise here.
            marque[k] = (DansD(u, v) && Gt(lisse[k], seuil)) ? 1.0 : 0.0;
        }
    }
}

namespace {

bool Voisines(const CaseIlot* a, const CaseIlot* b) {
    if (a->U == b->U) return a->V - b->V == 1 || b->V - a->V == 1;
    if (a->V == b->V) return a->U - b->U == 1 || b->U - a->U == 1;
    return false;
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

            // Every island is visited, also after p has found one: a later
            // island touching p is joined with the island p already belongs to.
            Ilot* E = nullptr;         // the island p belongs to so far
            Ilot* avantE = nullptr;    // the island before E in the list, none when E is the head
            Ilot* precedent = nullptr; // the island before F
            for (Ilot* F = etat.Ilots; F != nullptr;) {
                bool touche = false;
                for (CaseIlot* c = F->Cases; c != nullptr; c = c->Suivante) {
                    if (Voisines(c, p)) {
                        touche = true;
                        break;
                    }
                }
                if (touche) {
                    if (p->Libre) {
                        p->Suivante = F->Cases;
                        F->Cases = p;
                        p->Libre = false;
                        E = F;
                        avantE = precedent;
                    } else {
                        // E (nearer the head) is joined into F, which keeps its
                        // place: E's members in order, then F's own.
                        CaseIlot* fin = E->Cases;
                        while (fin->Suivante != nullptr) fin = fin->Suivante;
                        fin->Suivante = F->Cases;
                        F->Cases = E->Cases;
                        if (avantE == nullptr)
                            etat.Ilots = E->IlotSuivant;
                        else
                            avantE->IlotSuivant = E->IlotSuivant;
                        if (precedent == E) precedent = avantE;
                        E->Cases = nullptr;
                        E->IlotSuivant = nullptr;
                        E = F;
                        avantE = precedent;
                    }
                }
                precedent = F;
                F = F->IlotSuivant;
            }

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

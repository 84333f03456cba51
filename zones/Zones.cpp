#include "zones/Zones.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

// The islands are built entry by entry, columns from the left, each from the
// top. Each entry visits the island list from its head: the first island
// holding a neighbour of the entry takes it at the head of its members; a
// further island holding one then takes in the first, whose members (the
// entry first) go before its own, and the first leaves the list while the
// further one keeps its place. An entry that touches none founds a new
// island at the head of the list.
//
// Of an entry's four neighbours only the one to its left (u - 1, v) and the
// one above it (u, v - 1) are met before it, so at most two islands touch
// it: those that hold these two. The list is ordered by foundation, the
// newest at the head (a new island goes to the head, a join keeps the place
// of the island further from it), so the nearer of the two is the newer.
// Each entry is then placed in constant time, where visiting every member of
// every island took time in the square of the marked entries (thousands on
// a map of many regions). The list's links are made once at the end.
void ConstruitIlots(EtatPartage& etat) {
    etat.Ilots = nullptr;
    etat.StockIlots.Vide();
    etat.StockCases.Vide();

    std::vector<Ilot*> ilots;         // by foundation
    std::vector<CaseIlot*> dernieres; // each island's last member
    std::vector<int> dans;            // the island an island was joined into, itself while it stands
    std::vector<int> ilotDe(std::size_t(100 * 100), -1);  // the island an entry joined, -1: none
    auto actuel = [&](int k) {
        while (dans[std::size_t(k)] != k) k = dans[std::size_t(k)] = dans[std::size_t(dans[std::size_t(k)])];
        return k;
    };
    auto voisin = [&](int u, int v) {
        const int k = ilotDe[std::size_t(u * 100 + v)];
        return k < 0 ? -1 : actuel(k);
    };

    const double* marque = etat.ChampSeuil.data();
    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            if (!DansD(u, v) || !(marque[Champ::Brut(u, v)] > 0.0)) continue;

            CaseIlot* p = etat.StockCases.Nouveau();
            p->U = u;
            p->V = v;
            p->Libre = true;
            p->Suivante = nullptr;
            const int gauche = voisin(u - 1, v), haut = voisin(u, v - 1);
            const int proche = std::max(gauche, haut);
            const int loin = std::min(gauche, haut);
            int k;
            if (proche < 0) {
                // An entry that founds an island keeps Libre true; nothing
                // reads the flag once the entry is placed.
                k = int(ilots.size());
                Ilot* nouvel = etat.StockIlots.Nouveau();
                nouvel->Cases = p;
                ilots.push_back(nouvel);
                dernieres.push_back(p);
                dans.push_back(k);
            } else {
                Ilot* E = ilots[std::size_t(proche)];
                p->Suivante = E->Cases;
                E->Cases = p;
                p->Libre = false;
                k = proche;
                if (loin >= 0 && loin != proche) {
                    Ilot* F = ilots[std::size_t(loin)];
                    dernieres[std::size_t(proche)]->Suivante = F->Cases;
                    F->Cases = E->Cases;
                    E->Cases = nullptr;
                    dans[std::size_t(proche)] = loin;
                    k = loin;
                }
            }
            ilotDe[std::size_t(u * 100 + v)] = k;
        }
    }
    for (std::size_t k = 0; k < ilots.size(); ++k) {
        if (dans[k] != int(k)) continue;
        ilots[k]->IlotSuivant = etat.Ilots;
        etat.Ilots = ilots[k];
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

#pragma once
// Small builders shared by the contour and smoothing tests.
#include <memory>
#include <tuple>
#include <vector>

#include "EtatPartage.h"
#include "Losange.h"

namespace sm::essai {

using Lien = std::tuple<double, double, double>;  // page, linked page, strength

inline std::unique_ptr<EtatPartage> NouvelEtat() { return std::make_unique<EtatPartage>(); }

// Liens as the load leaves it: the count in row 0, the links from row 1.
inline void PoseLiens(EtatPartage& etat, const std::vector<Lien>& liens) {
    etat.Liens.Remplit(0.0);
    etat.Liens(0, 1) = double(liens.size());
    int k = 1;
    for (auto [a, b, f] : liens) {
        etat.Liens(k, 1) = a;
        etat.Liens(k, 2) = b;
        etat.Liens(k, 3) = f;
        ++k;
    }
}

inline void GrilleUnie(EtatPartage& etat, int page) { etat.Grille.Remplit(page); }

// Counts the entries of D for which pred(u, v, value) holds.
template <class Pred>
int CompteSurD(const Champ& c, Pred pred) {
    int n = 0;
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (DansD(u, v) && pred(u, v, c(u, v))) ++n;
    return n;
}

}  // namespace sm::essai

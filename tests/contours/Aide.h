#pragma once
// Small builders shared by the contour and smoothing tests.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "data/EtatPartage.h"
#include "MessageErreur.h"
#include "base/Generateur.h"
#include "data/Losange.h"

namespace sm::essai {

using sm::test::MessageDe;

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

// A site of the usual shape with no mosaic run: pages 1..nbPages on blocks of
// random sizes, nbLiens links with whole strengths 1..forceMax (so with ties),
// about one in ten a link from a page to itself.
inline std::unique_ptr<EtatPartage> EtatAleatoire(std::uint64_t graine, int nbPages = 40, int nbLiens = 300,
                                                  int forceMax = 10) {
    auto etat = NouvelEtat();
    Generateur g(graine);
    for (int i0 = 1; i0 <= 50;) {
        const int li = 1 + g.Tire(6);
        for (int j0 = 1; j0 <= 50;) {
            const int lj = 1 + g.Tire(6);
            const int page = 1 + g.Tire(nbPages);
            for (int i = i0; i < i0 + li && i <= 50; ++i)
                for (int j = j0; j < j0 + lj && j <= 50; ++j) etat->Grille(i, j) = page;
            j0 += lj;
        }
        i0 += li;
    }
    std::vector<Lien> liens;
    for (int k = 0; k < nbLiens; ++k) {
        const int a = 1 + g.Tire(nbPages);
        const int b = g.Tire(10) == 0 ? a : 1 + g.Tire(nbPages);
        liens.emplace_back(a, b, 1 + g.Tire(forceMax));
    }
    PoseLiens(*etat, liens);
    return etat;
}

}  // namespace sm::essai

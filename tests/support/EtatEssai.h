#pragma once
// States built by hand for the stages' tests: links as the load leaves
// them, grids, and random sites of the usual shape.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Generateur.h"
#include "data/EtatPartage.h"
#include "data/Losange.h"

namespace sm::test {

using Lien = std::array<double, 3>;  // page, linked page, strength

inline std::unique_ptr<EtatPartage> NouvelEtat() { return std::make_unique<EtatPartage>(); }

// Liens as the load leaves it: the count in row 0, the links from row 1.
inline void PoseLiens(EtatPartage& etat, const std::vector<Lien>& liens) {
    etat.Liens.Remplit(0.0);
    etat.Liens(0, 1) = double(liens.size());
    for (std::size_t i = 0; i < liens.size(); ++i)
        for (int c = 1; c <= 3; ++c) etat.Liens(std::int64_t(i) + 1, c) = liens[i][std::size_t(c - 1)];
}

inline std::unique_ptr<EtatPartage> EtatAvecLiens(const std::vector<Lien>& liens) {
    auto etat = NouvelEtat();
    PoseLiens(*etat, liens);
    return etat;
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
        liens.push_back({double(a), double(b), double(1 + g.Tire(forceMax))});
    }
    PoseLiens(*etat, liens);
    return etat;
}

}  // namespace sm::test

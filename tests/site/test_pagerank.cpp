// The importance of the pages: the rank taken block by block, on two threads,
// against the plain sum of each page's incoming links in the order of their
// sources, to the last bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "site/PageRank.h"

namespace sm::site {
namespace {

// Link by link: each page's shares added in the order of their sources.
std::vector<double> RangLienParLien(const GrapheSite& g) {
    const std::size_t n = g.Urls().size();
    std::vector<double> sortie(n, 0.0);
    std::vector<std::vector<const LienSite*>> entrants(n);
    bool ponderes = false;
    for (const auto& l : g.Liens())
        if (l.Source != l.Cible) {
            sortie[l.Source] += l.Force;
            entrants[l.Cible].push_back(&l);
            ponderes = ponderes || l.Force != 1.0;
        }
    std::vector<double> rang(n, 1.0 / double(n)), suivant(n), part(n);
    for (int tour = 0; tour < 40; ++tour) {
        double pendante = 0;
        for (std::size_t p = 0; p < n; ++p)
            if (sortie[p] == 0) pendante += rang[p];
        const double base = (0.15 + 0.85 * pendante) / double(n);
        for (std::size_t p = 0; p < n; ++p) part[p] = sortie[p] != 0 ? 0.85 * rang[p] / sortie[p] : 0.0;
        for (std::size_t c = 0; c < n; ++c) {
            double x = base;
            for (const LienSite* l : entrants[c])
                x += ponderes ? 0.85 * rang[l->Source] * l->Force / sortie[l->Source] : part[l->Source];
            suivant[c] = x;
        }
        rang.swap(suivant);
    }
    for (double& r : rang) r *= 1000.0;
    return rang;
}

// `pages` pages, a tenth of them without links out; each other page links to
// 1 to 5 pages, most near it, some to the first pages, with self-links.
GrapheSite Graphe(int pages, bool ponderes, std::mt19937& hasard) {
    GrapheSite g(true);
    const double poids[] = {1, 0.5, 2.25, 3};
    auto u = [](int k) { return "http://site.org/p" + std::to_string(k); };
    for (int s = 0; s < pages; ++s) {
        if (hasard() % 10 == 0) {
            g.Ajoute(u(int(hasard() % unsigned(pages))), u(s), 1);  // seen, perhaps without links out
            continue;
        }
        for (unsigned j = 1 + hasard() % 5; j > 0; --j) {
            const unsigned r = hasard() % 10;
            const int c = r < 6 ? (s + int(hasard() % 40)) % pages : r < 8 ? int(hasard() % 20) : int(hasard() % unsigned(pages));
            g.Ajoute(u(s), u(c), ponderes ? poids[hasard() % 4] : 1);
        }
    }
    g.Termine();
    return g;
}

TEST(PageRank, BlockByBlockItIsTheSumOfEachPagesLinksInTheOrderOfTheirSources) {
    struct Cas {
        const char* nom;
        int pages;
        bool ponderes;
    };
    // One block and one thread; then several blocks, the last one short, on
    // two threads; with strengths, each link's share is its own.
    for (const Cas& c : {Cas{"small", 300, false}, Cas{"small, strengths", 300, true},
                         Cas{"three blocks", 150'000, false}, Cas{"three blocks, strengths", 150'000, true}}) {
        SCOPED_TRACE(c.nom);
        std::mt19937 hasard(7);
        const GrapheSite g = Graphe(c.pages, c.ponderes, hasard);
        const std::vector<double> attendu = RangLienParLien(g), rang = PageRank(g);
        ASSERT_EQ(rang.size(), attendu.size());
        std::size_t differents = 0;
        for (std::size_t p = 0; p < rang.size(); ++p) differents += rang[p] != attendu[p];
        EXPECT_EQ(differents, 0u) << "of " << rang.size() << " pages";
    }
}

}  // namespace
}  // namespace sm::site

#include "site/Communautes.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <igraph/igraph.h>

namespace sm::site {
namespace {

void Verifie(igraph_error_t e, const char* quoi) {
    if (e != IGRAPH_SUCCESS) throw std::runtime_error(std::string("igraph: ") + quoi + ": " + igraph_strerror(e));
}

// igraph objects freed on every path out.
struct Graphe {
    igraph_t g;
    explicit Graphe(const igraph_vector_int_t& extremites, igraph_integer_t n) {
        Verifie(igraph_create(&g, &extremites, n, IGRAPH_UNDIRECTED), "graph");
    }
    ~Graphe() { igraph_destroy(&g); }
};
struct VecteurEntiers {
    igraph_vector_int_t v;
    explicit VecteurEntiers(igraph_integer_t n) { Verifie(igraph_vector_int_init(&v, n), "vector"); }
    ~VecteurEntiers() { igraph_vector_int_destroy(&v); }
};
struct VecteurReels {
    igraph_vector_t v;
    explicit VecteurReels(igraph_integer_t n) { Verifie(igraph_vector_init(&v, n), "vector"); }
    ~VecteurReels() { igraph_vector_destroy(&v); }
};

}  // namespace

std::vector<std::uint32_t> Communautes(std::size_t noeuds, std::vector<AretePonderee> aretes) {
    // One undirected edge per pair, weights summed, in a fixed order.
    for (auto& a : aretes)
        if (a.A > a.B) std::swap(a.A, a.B);
    aretes.erase(std::remove_if(aretes.begin(), aretes.end(),
                                [&](const AretePonderee& a) { return a.A == a.B || a.B >= noeuds || !(a.Poids > 0); }),
                 aretes.end());
    std::sort(aretes.begin(), aretes.end(),
              [](const AretePonderee& x, const AretePonderee& y) { return x.A != y.A ? x.A < y.A : x.B < y.B; });
    std::vector<AretePonderee> uniques;
    for (const auto& a : aretes) {
        if (!uniques.empty() && uniques.back().A == a.A && uniques.back().B == a.B) uniques.back().Poids += a.Poids;
        else uniques.push_back(a);
    }

    std::vector<std::uint32_t> brute(noeuds);
    for (std::size_t i = 0; i < noeuds; ++i) brute[i] = std::uint32_t(i);
    if (!uniques.empty()) {
        const auto m = igraph_integer_t(uniques.size());
        VecteurEntiers extremites(2 * m);
        VecteurReels poids(m);
        VecteurReels degres{igraph_integer_t(noeuds)};
        double total = 0;
        for (igraph_integer_t k = 0; k < m; ++k) {
            const auto& a = uniques[std::size_t(k)];
            VECTOR(extremites.v)[2 * k] = a.A;
            VECTOR(extremites.v)[2 * k + 1] = a.B;
            VECTOR(poids.v)[k] = a.Poids;
            VECTOR(degres.v)[a.A] += a.Poids;
            VECTOR(degres.v)[a.B] += a.Poids;
            total += a.Poids;
        }
        Graphe g(extremites.v, igraph_integer_t(noeuds));
        VecteurEntiers appartenance{igraph_integer_t(noeuds)};
        igraph_integer_t nombre = 0;
        // Modularity: node weights are the weighted degrees and the
        // resolution 1 / (2 m). A negative count of iterations runs until the
        // partition no longer changes, so the answer does not depend on
        // where a fixed count happens to stop.
        // igraph's default handler aborts the process on an error: here an
        // error is returned, and thrown.
        igraph_set_error_handler(igraph_error_handler_ignore);
        igraph_set_warning_handler(igraph_warning_handler_ignore);
        igraph_rng_seed(igraph_rng_default(), 20261217);
        Verifie(igraph_community_leiden(&g.g, &poids.v, &degres.v, 1.0 / (2.0 * total), 0.01, false, -1,
                                        &appartenance.v, &nombre, nullptr),
                "Leiden");
        for (std::size_t i = 0; i < noeuds; ++i) brute[i] = std::uint32_t(VECTOR(appartenance.v)[igraph_integer_t(i)]);
    }

    // Renumber by first node.
    std::vector<std::uint32_t> numero(noeuds, std::uint32_t(-1)), r(noeuds);
    std::uint32_t suivant = 0;
    for (std::size_t i = 0; i < noeuds; ++i) {
        auto& n = numero[brute[i]];
        if (n == std::uint32_t(-1)) n = suivant++;
        r[i] = n;
    }
    return r;
}

}  // namespace sm::site

#include "site/PageRank.h"

#include <cstdint>
#include <system_error>
#include <thread>

namespace sm::site {

namespace {

// Targets are taken in blocks of 2^16 pages: a block's new ranks (512 KiB)
// stay in a core's second-level cache while its shares are added, and a
// target's place in its block fits in 16 bits.
constexpr unsigned kBitsBloc = 16;
constexpr std::size_t kBloc = std::size_t(1) << kBitsBloc;

// Each round goes in two passes instead of one gather over the whole rank
// vector, which at a million pages misses the cache on nearly every link:
// the shares are first written, source by source, into one run per block of
// targets (each run filled in the order of the sources), then each block's
// run is added into that block's ranks. Both passes read and write memory in
// order but for the few write heads of the first and the cache-held block of
// the second, so the cost per link does not grow with the graph. A target's
// shares are still added in the order of their sources, as link by link.
struct Plan {
    std::size_t Pages = 0, Blocs = 0;
    GrandTableau<std::uint32_t> Nombre;    // per source: its links, its own aside
    GrandTableau<std::uint16_t> Bloc;      // per link, in the order of the sources: its target's block
    GrandTableau<std::uint16_t> Place;     // per link, in the order of the runs: its target in its block
    GrandTableau<double> Forces;           // per link in the order of the sources; empty when all are 1
    std::vector<double> Sortie;            // per source: the sum of its links' strengths
    std::vector<std::size_t> DebutBloc;    // block -> its run; Blocs + 1 entries
    // The sources are shared between two halves at the link halfway; each
    // half writes its part of every run from its own start, the first half's
    // before the second's.
    std::size_t MilieuSources = 0, MilieuLiens = 0, MilieuBlocs = 0;
    std::vector<std::size_t> Tete[2];      // per half and block: where its shares start
};

Plan Prepare(const GrapheSite& g) {
    Plan p;
    const std::size_t n = g.Urls().size();
    p.Pages = n;
    p.Blocs = (n + kBloc - 1) / kBloc;
    p.Nombre.assign(n, 0);
    p.Sortie.assign(n, 0.0);
    bool ponderes = false;
    std::size_t total = 0;
    for (const auto& l : g.Liens())
        if (l.Source != l.Cible) {
            p.Sortie[l.Source] += l.Force;
            ++p.Nombre[l.Source];
            ponderes = ponderes || l.Force != 1.0;
            ++total;
        }
    p.Bloc.resize(total);
    if (ponderes) p.Forces.resize(total);
    std::size_t k = 0;
    for (const auto& l : g.Liens())
        if (l.Source != l.Cible) {
            p.Bloc[k] = std::uint16_t(l.Cible >> kBitsBloc);
            if (ponderes) p.Forces[k] = l.Force;
            ++k;
        }
    // The halves: the first source past half of the links starts the second.
    std::size_t avant = 0;
    p.MilieuSources = n;
    for (std::size_t s = 0; s < n; ++s) {
        if (2 * avant >= total) {
            p.MilieuSources = s;
            break;
        }
        avant += p.Nombre[s];
    }
    p.MilieuLiens = avant;
    std::vector<std::size_t> compte[2] = {std::vector<std::size_t>(p.Blocs, 0), std::vector<std::size_t>(p.Blocs, 0)};
    for (std::size_t i = 0; i < total; ++i) ++compte[i < p.MilieuLiens ? 0 : 1][p.Bloc[i]];
    p.DebutBloc.assign(p.Blocs + 1, 0);
    p.Tete[0].assign(p.Blocs, 0);
    p.Tete[1].assign(p.Blocs, 0);
    for (std::size_t b = 0; b < p.Blocs; ++b) {
        p.Tete[0][b] = p.DebutBloc[b];
        p.Tete[1][b] = p.DebutBloc[b] + compte[0][b];
        p.DebutBloc[b + 1] = p.Tete[1][b] + compte[1][b];
    }
    // The blocks are shared at the link halfway too, for the second pass.
    p.MilieuBlocs = p.Blocs;
    for (std::size_t b = 0; b < p.Blocs; ++b)
        if (2 * p.DebutBloc[b] >= total) {
            p.MilieuBlocs = b;
            break;
        }
    p.Place.resize(total);
    std::vector<std::size_t> tete[2] = {p.Tete[0], p.Tete[1]};
    k = 0;
    for (const auto& l : g.Liens())
        if (l.Source != l.Cible) {
            p.Place[tete[k < p.MilieuLiens ? 0 : 1][p.Bloc[k]]++] = std::uint16_t(l.Cible & (kBloc - 1));
            ++k;
        }
    return p;
}

// Runs both on two threads (b on a new one), or one after the other where
// no thread can be had.
template <class A, class B>
void EnDeux(bool deux, const A& a, const B& b) {
    if (!deux) {
        a();
        b();
        return;
    }
    std::thread autre;
    try {
        autre = std::thread(b);
    } catch (const std::system_error&) {
        a();
        b();
        return;
    }
    a();
    autre.join();
}

}  // namespace

std::vector<double> PageRank(const GrapheSite& g) {
    const Plan p = Prepare(g);
    const std::size_t n = p.Pages;
    const bool ponderes = !p.Forces.empty();
    const bool deux = p.DebutBloc[p.Blocs] >= (std::size_t(1) << 16);
    std::vector<double> rang(n, 1.0 / double(n)), suivant(n);
    GrandTableau<double> parts(p.DebutBloc[p.Blocs]);
    for (int tour = 0; tour < 40; ++tour) {
        double pendante = 0;
        for (std::size_t s = 0; s < n; ++s)
            if (p.Sortie[s] == 0) pendante += rang[s];
        const double base = (0.15 + 0.85 * pendante) / double(n);
        // A link's share is 0.85 * rank * strength / the source's total; of
        // strength 1, it is the same for all the source's links.
        auto repartit = [&](int moitie) {
            std::vector<std::size_t> tete = p.Tete[moitie];
            std::size_t k = moitie ? p.MilieuLiens : 0;
            const std::size_t fin = moitie ? n : p.MilieuSources;
            for (std::size_t s = moitie ? p.MilieuSources : 0; s < fin; ++s) {
                const std::size_t f = k + p.Nombre[s];
                if (ponderes) {
                    for (; k < f; ++k) parts[tete[p.Bloc[k]]++] = 0.85 * rang[s] * p.Forces[k] / p.Sortie[s];
                } else if (k < f) {
                    const double part = 0.85 * rang[s] / p.Sortie[s];
                    for (; k < f; ++k) parts[tete[p.Bloc[k]]++] = part;
                }
            }
        };
        EnDeux(deux, [&] { repartit(0); }, [&] { repartit(1); });
        auto somme = [&](std::size_t de, std::size_t a) {
            for (std::size_t b = de; b < a; ++b) {
                double* r = suivant.data() + b * kBloc;
                const std::size_t taille = std::min(kBloc, n - b * kBloc);
                for (std::size_t c = 0; c < taille; ++c) r[c] = base;
                for (std::size_t k = p.DebutBloc[b]; k < p.DebutBloc[b + 1]; ++k) r[p.Place[k]] += parts[k];
            }
        };
        EnDeux(deux, [&] { somme(0, p.MilieuBlocs); }, [&] { somme(p.MilieuBlocs, p.Blocs); });
        rang.swap(suivant);
    }
    for (double& r : rang) r *= 1000.0;
    return rang;
}

}  // namespace sm::site

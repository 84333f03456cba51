// The writing of a set of files (ecriture/Ensemble.h): the atlas's many maps
// (300 maps, two tables of 10 KB each, a folder per map) and the crawl's five
// files, over the previous set each time, as a program writes them again.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ecriture/Ensemble.h"

namespace {

using namespace sm::ecriture;

std::vector<Fichier> Atlas(int cartes) {
    std::vector<Fichier> set;
    for (int m = 0; m < cartes; ++m)
        for (const char* t : {"tablelien.DB", "tablenoeuds.DB"})
            set.push_back({"maps/m" + std::to_string(m) + "/" + t, std::string(10240, char('a' + m % 26))});
    return set;
}

void Ecrit(benchmark::State& state, const std::vector<Fichier>& set) {
    std::string modele = (std::filesystem::temp_directory_path() / "sm-bench-ecriture-XXXXXX").string();
    if (mkdtemp(modele.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Regles r;
    r.auteur = "sitemosaic-bench";
    r.manifeste = "bench-manifest.json";
    Dossier(modele, r).Ecrit(set);
    for (auto _ : state) Dossier(modele, r).Ecrit(set);
    state.counters["files"] = double(set.size());
    std::filesystem::remove_all(modele);
}

void BM_EcritAtlas(benchmark::State& state) { Ecrit(state, Atlas(300)); }
void BM_EcritCrawl(benchmark::State& state) {
    Ecrit(state, {{"edges.csv", std::string(1 << 20, 'e')},
                  {"pages.csv", std::string(1 << 19, 'p')},
                  {"reduction.csv", std::string(1 << 18, 'r')},
                  {"tablelien.DB", std::string(30720, 'l')},
                  {"tablenoeuds.DB", std::string(30720, 'n')}});
}

}  // namespace

BENCHMARK(BM_EcritAtlas)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EcritCrawl)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_MAIN();

// Runs "Nouveau !" once on input "maximal", without the window, for
// instruction counts under callgrind, which are repeatable where timings are
// noisy:
//
//   valgrind --tool=callgrind --collect-atstart=no
//            --toggle-collect=PipelineMesure sitemosaic_pipeline_once
//
// Only the stages from the loaded tables to the zones, pictures included, run
// inside PipelineMesure; writing the tables and loading them stay outside it.
// ChargementMesure holds the load alone, for a separate count.
//
// With "--ecrit-tables DIR" it only writes the tables of input "maximal" into
// DIR (for measuring the window on them) and runs nothing.
#include <cstdio>
#include <exception>
#include <string>

#include "data/Chargement.h"
#include "bench/EntreeBench.h"

extern "C" __attribute__((noinline)) void ChargementMesure(sm::EtatPartage* etat, sm::TDataModule1* module) {
    sm::ChargeTables(*etat, *module);
}

extern "C" __attribute__((noinline)) void PipelineMesure(sm::EtatPartage* etat) {
    sm::Generateur gen(smbench::kGraineMosaique);
    sm::ExecuteEtapes(*etat, gen);
}

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "--ecrit-tables") {
            smbench::EcritTablesMaximales(argv[2]);
            return 0;
        }
        if (argc != 1) {
            std::fprintf(stderr, "usage: %s [--ecrit-tables DIR]\n", argv[0]);
            return 2;
        }
        smbench::RepertoireMaximal maximal;
        auto etat = smbench::EtatPrepare(maximal.Chemin(), std::nullopt);
        sm::TDataModule1 module(maximal.Chemin());
        ChargementMesure(etat.get(), &module);
        PipelineMesure(etat.get());
        const std::string manque = smbench::VerifieEtatComplet(*etat);
        if (!manque.empty()) {
            std::fprintf(stderr, "the pipeline did not reach the zones: %s\n", manque.c_str());
            return 1;
        }
        int ilots = 0;
        for (const sm::Ilot* i = etat->Ilots; i; i = i->IlotSuivant) ++ilots;
        std::printf("pipeline complete: %d links, %zu rectangles, %zu marked entries in %d islands\n",
                    int(etat->Liens(0, 1)), etat->StockRectangles.Nombre(), etat->StockCases.Nombre(), ilots);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

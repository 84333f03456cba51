// sitemosaic-render: the five stages without a window, their results as files.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/render/EtatJson.h"
#include "data/EtatPartage.h"
#include "base/Generateur.h"
#include "zones/Inspecteur.h"
#include "tools/render/Options.h"
#include "pipeline/Pipeline.h"
#include "tools/render/Sortie.h"
#include "report/Rapport.h"

using namespace sm;
using namespace sm::rendu;

namespace {

constexpr int SortieEtapeEchouee = 1;
constexpr int SortieUsage = 2;
constexpr int SortieEcriture = 3;

// Every file goes through this list of fixed names; nothing read from the
// tables ever becomes part of a path.
void EcritResultats(const std::filesystem::path& dossier, const Options& options, const EtatPartage& etat, const Deroulement& d,
                    const std::vector<std::pair<std::string, std::vector<std::string>>>& inspections) {
    const std::pair<const char*, const std::shared_ptr<const Bitmap>*> images[] = {
        {"mosaique.png", &d.imageMosaique},
        {"contours.png", &d.imageContours},
        {"contours-lisses.png", &d.imageLisse},
        {"zones.png", &d.imageZones},
    };
    for (const auto& [nom, image] : images) {
        if (*image)
            EcritDans(dossier, nom, EncodePng(**image));
        else
            RetireDe(dossier, nom);  // a stale picture from an earlier run would mislead
    }
    EcritDans(dossier, "state.json", TexteJson(EtatEnJson(etat, d, inspections)));
    rapport::InfosRun infos;
    infos.entree = rapport::NomEntree(options.repertoire);
    infos.dateEntree = rapport::DateTables(options.repertoire);
    infos.png = EncodePng;
    for (const auto& produit : rapport::ProduitsRapport(etat, d, infos)) {
        if (produit.octets)
            EcritDans(dossier, produit.nom, *produit.octets);
        else
            RetireDe(dossier, produit.nom);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = LitOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ErreurUsage& e) {
        std::cerr << "sitemosaic-render: " << e.what() << "\nTry 'sitemosaic-render --help'.\n";
        return SortieUsage;
    }
    if (options.aide) {
        std::cout << TexteAide;
        return 0;
    }

    const std::filesystem::path dossier = options.sortie;
    {
        std::error_code ec;
        std::filesystem::create_directories(dossier, ec);
        if (ec || !std::filesystem::is_directory(dossier)) {
            std::cerr << "sitemosaic-render: cannot use " << dossier.string() << " as the output directory"
                      << (ec ? ": " + ec.message() : std::string()) << "\n";
            return SortieEcriture;
        }
    }

    const std::uint64_t graine = options.graine ? *options.graine : Generateur::GraineHorloge();
    auto etat = std::make_unique<EtatPartage>();
    const Deroulement d = ExecutePipeline(*etat, options.repertoire, graine);

    int statut = 0;
    if (d.etapeEnErreur) {
        std::cerr << d.message << "\n";
        statut = SortieEtapeEchouee;
    }

    try {
        // The memo as the window writes it once every drawing item is checked,
        // from the state the run left, after an error too.
        std::vector<std::pair<std::string, std::vector<std::string>>> inspections;
        for (auto [c, r] : options.cellules)
            inspections.emplace_back(std::to_string(c) + "," + std::to_string(r), pickitup(*etat, c, r, true));
        EcritResultats(dossier, options, *etat, d, inspections);
    } catch (const std::exception& e) {
        std::cerr << "sitemosaic-render: " << e.what() << "\n";
        return SortieEcriture;
    }
    return statut;
}

// sitemosaic-render: the five stages without a window, their results as files.
#include <cstdio>
#include <exception>
#include <iterator>
#include <stdexcept>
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
#include "tools/render/Png.h"
#include "tools/render/Sortie.h"
#include "tools/common/LigneCommande.h"
#include "report/Images.h"
#include "report/Rapport.h"

using namespace sm;
using namespace sm::rendu;

namespace {

constexpr int SortieEtapeEchouee = 1;
constexpr int SortieEcriture = 3;

// Every name the program may write in OUTDIR, the pictures in stage order.
const char* const NomsImages[] = {"mosaique.png", "contours.png", "contours-lisses.png", "zones.png"};

std::vector<std::string> NomsPossibles() {
    std::vector<std::string> noms(std::begin(NomsImages), std::end(NomsImages));
    noms.push_back(NomTemoin);
    noms.insert(noms.end(), rapport::NomsProduits.begin(), rapport::NomsProduits.end());
    return noms;
}

// The run's files under their fixed names; nothing read from the tables ever
// becomes part of a path. A picture is in the set when its stage completed;
// one an earlier run left is removed with that run's set.
std::vector<FichierSortie> Resultats(const Options& options, const EtatPartage& etat, const Deroulement& d,
                                     const std::vector<std::pair<std::string, std::vector<std::string>>>& inspections) {
    const std::shared_ptr<const Bitmap>* images[] = {&d.imageMosaique, &d.imageContours, &d.imageLisse,
                                                     &d.imageZones};
    std::vector<FichierSortie> fichiers;
    for (std::size_t k = 0; k < std::size(images); ++k)
        if (*images[k])
            fichiers.push_back({NomsImages[k], options.echelle == 1 ? EncodePng(**images[k])
                                                                    : EncodePng(rapport::Agrandit(**images[k], options.echelle))});
    fichiers.push_back({NomTemoin, TexteJson(EtatEnJson(etat, d, inspections))});
    // The report and the exports; those whose stage did not complete are not in the set.
    rapport::InfosRun infos{rapport::NomEntree(options.repertoire), rapport::DateTables(options.repertoire),
                            options.echelle, EncodePng};
    for (auto& produit : rapport::ProduitsRapport(etat, d, infos))
        if (produit.octets) fichiers.push_back({produit.nom, std::move(*produit.octets)});
    return fichiers;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = LitOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ErreurUsage& e) {
        ligne::SignaleUsage(std::cerr, "sitemosaic-render", e.what());
        return ligne::SortieUsage;
    }
    if (options.aide) {
        if (ligne::Ecrit(std::cout, TexteAide)) return 0;
        std::cerr << "sitemosaic-render: cannot write the help text to standard output\n";
        return SortieEcriture;
    }

    // OUTDIR is checked before anything runs, so that a folder the program
    // may not write into costs nothing.
    const std::filesystem::path dossier = options.sortie;
    try {
        std::error_code ec;
        std::filesystem::create_directories(dossier, ec);
        if (ec || !std::filesystem::is_directory(dossier))
            throw std::runtime_error("cannot use " + dossier.string() + " as the output directory" +
                                     (ec ? ": " + ec.message() : std::string()));
        RetablitDossier(dossier);
        VerifieDossier(dossier, NomsPossibles());
    } catch (const std::exception& e) {
        std::cerr << "sitemosaic-render: " << e.what() << "\n";
        return SortieEcriture;
    }

    const std::uint64_t graine = options.graine ? *options.graine : Generateur::GraineHorloge();
    auto etat = std::make_unique<EtatPartage>();
    const Deroulement d = ExecutePipeline(*etat, ligne::RepertoireTelQuel(options.repertoire), graine);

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
        EcritEnsemble(dossier, Resultats(options, *etat, d, inspections));
    } catch (const std::exception& e) {
        std::cerr << "sitemosaic-render: " << e.what() << "\n";
        return SortieEcriture;
    }
    return statut;
}

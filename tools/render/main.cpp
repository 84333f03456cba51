// sitemosaic-render: the five stages without a window, their results as files.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "site/Verification.h"
#include "tools/render/EtatJson.h"
#include "data/EtatPartage.h"
#include "base/Generateur.h"
#include "zones/Inspecteur.h"
#include "tools/render/Options.h"
#include "pipeline/Pipeline.h"
#include "tools/render/Png.h"
#include "ecriture/Ensemble.h"
#include "tools/common/LigneCommande.h"
#include "report/Images.h"
#include "report/Rapport.h"

using namespace sm;
using namespace sm::rendu;

namespace {

constexpr int SortieEtapeEchouee = 1;
constexpr int SortieEcriture = 3;

// The run's files under their fixed names, one line each; nothing read from
// the tables ever becomes part of a path. A picture is in the set when its
// stage completed; one an earlier run left is removed with that run's set.
// OUTDIR belongs to the renderer only as far as an earlier run wrote it: it
// must be new, empty, or hold that run's manifest, and only the files the
// manifest lists, as they were written, are ever replaced or removed. Another
// run holding the folder is refused at once.
ecriture::Regles ReglesSortie() {
    ecriture::Regles r;
    r.auteur = "sitemosaic-render";
    r.manifeste = "render-manifest.json";
    r.exclusif = true;
    return r;
}

std::vector<ecriture::Fichier> Resultats(const Options& options, const EtatPartage& etat, const Deroulement& d,
                                     const std::vector<std::pair<std::string, std::vector<std::string>>>& inspections,
                                     const std::string& cause) {
    std::vector<ecriture::Fichier> fichiers;
    // --scale: every picture N times larger, each pixel an N by N block.
    auto image = [&](const char* nom, const std::shared_ptr<const Bitmap>& b) {
        if (b) fichiers.push_back({nom, options.echelle == 1 ? EncodePng(*b)
                                                             : EncodePng(rapport::Agrandit(*b, options.echelle))});
    };
    image("mosaique.png", d.imageMosaique);
    image("contours.png", d.imageContours);
    image("contours-lisses.png", d.imageLisse);
    image("zones.png", d.imageZones);
    fichiers.push_back({"state.json", TexteJson(EtatEnJson(etat, d, inspections, cause))});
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
    std::unique_ptr<ecriture::Dossier> sortie;
    try {
        std::error_code ec;
        std::filesystem::create_directories(dossier, ec);
        if (ec || !std::filesystem::is_directory(dossier))
            throw std::runtime_error("cannot use " + dossier.string() + " as the output directory" +
                                     (ec ? ": " + ec.message() : std::string()));
        sortie = std::make_unique<ecriture::Dossier>(dossier, ReglesSortie());
        sortie->Verifie({});
    } catch (const ecriture::ErreurDossier& e) {
        if (e.cause == ecriture::ErreurDossier::Cause::Occupe)
            std::cerr << "sitemosaic-render: " << dossier.string() << " is being written by another sitemosaic-render run\n";
        else
            std::cerr << "sitemosaic-render: " << e.what() << "\n";
        return SortieEcriture;
    } catch (const std::exception& e) {
        std::cerr << "sitemosaic-render: " << e.what() << "\n";
        return SortieEcriture;
    }

    const std::uint64_t graine = options.graine ? *options.graine : Generateur::GraineHorloge();
    auto etat = std::make_unique<EtatPartage>();
    const Deroulement d = ExecutePipeline(*etat, ligne::RepertoireTelQuel(options.repertoire), graine);

    int statut = 0;
    std::string cause;
    if (d.etapeEnErreur) {
        cause = site::ExpliqueEchecDossier(*etat, d, ligne::RepertoireTelQuel(options.repertoire));
        std::cerr << d.message << "\n" << "sitemosaic-render: " << *d.etapeEnErreur << ": " << cause << "\n";
        statut = SortieEtapeEchouee;
    }

    try {
        // The memo as the window writes it once every drawing item is checked,
        // from the state the run left, after an error too.
        std::vector<std::pair<std::string, std::vector<std::string>>> inspections;
        for (auto [c, r] : options.cellules)
            inspections.emplace_back(std::to_string(c) + "," + std::to_string(r), pickitup(*etat, c, r, true));
        sortie->Ecrit(Resultats(options, *etat, d, inspections, cause));
    } catch (const std::exception& e) {
        std::cerr << "sitemosaic-render: " << e.what() << "\n";
        return SortieEcriture;
    }
    return statut;
}

// sitemosaic-render: the five stages without a window, their results as files.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Parallele.h"
#include "data/GraineTables.h"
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
#include "report/Atlas.h"
#include "report/Images.h"
#include "report/Rapport.h"

using namespace sm;
using namespace sm::render;

namespace {

constexpr int SortieEtapeEchouee = 1;
constexpr int SortieEcriture = 3;

// OUTDIR belongs to the renderer only as far as an earlier run wrote it: it
// must be new, empty, or hold that run's manifest, and only the files the
// manifest lists, as they were written, are ever replaced or removed. Another
// run holding the folder is refused at once.
constexpr const char* NomManifeste = "render-manifest.json";
ecriture::Regles ReglesSortie() {
    ecriture::Regles r;
    r.auteur = "sitemosaic-render";
    r.manifeste = NomManifeste;
    r.exclusif = true;
    return r;
}

// What the run wrote, one line a group of files, the page's path last.
void Annonce(std::ostream& os, const std::filesystem::path& dossier, const std::vector<ecriture::Fichier>& fichiers,
             std::size_t cartes) {
    auto present = [&](const std::string& nom) {
        if (nom == NomManifeste) return true;  // the writer adds it to every set
        for (const ecriture::Fichier& f : fichiers)
            if (f.chemin == nom && f.Present()) return true;
        return false;
    };
    auto groupe = [&](const char* titre, const std::vector<const char*>& noms) {
        std::string liste;
        for (const char* nom : noms)
            if (present(nom)) liste += (liste.empty() ? "" : ", ") + std::string(nom);
        if (!liste.empty()) os << "sitemosaic-render: wrote " << titre << ": " << liste << "\n";
    };
    os << "sitemosaic-render: wrote into " << dossier.string() << "\n";
    groupe("the state of the site map", {"state.json", NomManifeste});
    std::vector<const char*> images;
    for (const DefEtape& e : Etapes)
        if (e.fichierImage) images.push_back(e.fichierImage);
    groupe("the stage pictures", images);
    groupe("the exports", {"cells.csv", "islands.csv", "graph.gexf", "mosaique-couleurs.png"});
    os << "sitemosaic-render: wrote the report (" << cartes << (cartes == 1 ? " map" : " maps")
       << "): " << (dossier / "report.html").string() << "\n";
}

// The stage pictures of the site map, state.json and, through the report,
// the page and the exports; one line each. Nothing read from the tables or
// from atlas.json ever becomes part of a path. A picture is in the set when
// its stage completed; one an earlier run left is removed with that run's set.
// A file too large to hold whole goes through an unnamed file of the folder
// (`anonymes` keeps them until the set is written).
std::vector<ecriture::Fichier> Resultats(const Options& options, const EtatPartage& etat, const Deroulement& d,
                                         const std::vector<std::pair<std::string, std::vector<std::string>>>& inspections,
                                         const std::string& cause, const std::optional<report::Atlas>& atlas,
                                         const std::vector<report::CarteRendue>& cartes, const ecriture::Dossier& sortie,
                                         std::vector<std::unique_ptr<ecriture::FichierAnonyme>>& anonymes) {
    std::vector<ecriture::Fichier> fichiers;
    // --scale: every picture N times larger, each pixel an N by N block.
    for (const DefEtape& e : Etapes) {
        const auto& b = d.Image(e.etape);
        if (e.fichierImage && b)
            fichiers.push_back({e.fichierImage, options.echelle == 1 ? EncodePng(*b)
                                                                     : EncodePng(report::Agrandit(*b, options.echelle))});
    }
    fichiers.push_back({"state.json", TexteJson(EtatEnJson(etat, d, inspections, cause))});
    // The report and the exports; those whose stage did not complete are not in the set.
    report::InfosRun infos{report::NomEntree(options.repertoire), options.echelle, EncodePng};
    for (auto& produit : atlas ? report::ProduitsAtlas(etat, d, cartes, *atlas, infos)
                               : report::ProduitsRapport(etat, d, infos))
        if (produit.flux) {
            anonymes.push_back(sortie.Anonyme(produit.nom.c_str()));
            ecriture::FichierAnonyme& f = *anonymes.back();
            produit.flux([&f](std::string_view octets) { f.Ajoute(octets); });
            fichiers.push_back(f.Dans(produit.nom));
        } else if (produit.octets) {
            fichiers.push_back({produit.nom, std::move(*produit.octets)});
        }
    return fichiers;
}

// The report carries the section maps' four pictures while they stay within
// a budget of PNG bytes (the site map's always): past it a map shows its
// colour view and its islands' borders, drawn from its data. The budget
// shrinks by what each map's data takes in the page (its grid, URLs, units
// and islands: about DonneesParCarte bytes), so that the page stays under
// about 8 MB: base64 makes 5 MB of pictures 6.7 MB.
constexpr std::size_t BudgetImages = 5u << 20;
constexpr std::size_t DonneesParCarte = 24u << 10;

// Runs the stages on every map of the atlas and keeps of each what the
// report needs. A map that stops is reported and the others still run. True
// when every map completed. The pictures go to the maps in the atlas's
// order, the site map's always: the first map whose pictures pass the budget
// ends them, and the maps after it are not even encoded (encoding was two
// thirds of a 500-map atlas's render).
//
// The maps are drawn on as many threads as the processor has (at most four),
// each on a state of its own, and taken in the atlas's order; what is said of
// them and the budget follow that order once all are drawn, so the output is
// the same as one map after the other. A map is encoded unless the maps
// already drawn before it, all of them, have passed the budget; one encoded
// in vain (a map before it passes the budget later) loses its pictures as it
// would have.
bool RendAtlas(const Options& options, const report::Atlas& atlas, std::vector<report::CarteRendue>& cartes,
               std::ostream& erreurs) {
    struct Dessin {
        report::CarteRendue r;
        std::string message;  // what is said of the map, "" when it completed
        std::exception_ptr exception;
        bool fini = false;
    };
    const std::size_t n = atlas.cartes.size();
    std::vector<Dessin> dessins(n);
    const std::size_t donnees = n * DonneesParCarte;
    const std::size_t budget = donnees < BudgetImages ? BudgetImages - donnees : 0;
    std::mutex verrou;
    std::size_t front = 0, imagesFront = 0;  // maps 0..front-1 all drawn, their pictures' bytes within the budget
    std::atomic<bool> plein{false};
    std::atomic<std::size_t> suivante{0};
    auto dessine = [&](std::size_t k) {
        const report::CarteAtlas& c = atlas.cartes[k];
        Dessin& x = dessins[k];
        if (!c.probleme.empty()) {
            x.r.nom = c.nom;
            x.r.erreur = "not drawn: " + c.probleme;
            x.message = "sitemosaic-render: map " + std::to_string(k) + " of atlas.json is not drawn: " + c.probleme + "\n";
            return;
        }
        const std::string dossier = report::DossierCarte(common::RepertoireTelQuel(options.repertoire), c).string();
        const std::uint64_t graine = options.graine ? *options.graine : GraineDesTables(dossier);
        auto etat = std::make_unique<EtatPartage>();
        const Deroulement d = ExecutePipeline(*etat, dossier, graine);
        x.r = report::ResumeCarte(*etat, d, c.nom, EncodePng, !plein.load());
        if (d.etapeEnErreur) {
            x.r.cause = site::ExpliqueEchecDossier(*etat, d, dossier);
            x.message = "sitemosaic-render: map " + c.nom + ": " + NomEtape(*d.etapeEnErreur) + ": " + x.r.cause +
                        " (" + d.message + ")\n";
        }
    };
    auto travaille = [&] {
        for (std::size_t k; (k = suivante++) < n;) {
            try {
                dessine(k);
            } catch (...) {
                dessins[k].exception = std::current_exception();
            }
            std::lock_guard<std::mutex> garde(verrou);
            dessins[k].fini = true;
            for (; front < n && dessins[front].fini && !plein; ++front) {
                const std::size_t taille = report::TailleImages(dessins[front].r);
                if (front > 0 && imagesFront + taille > budget) plein = true;
                else imagesFront += taille;
            }
        }
    };
    SurLesProcesseurs(n, travaille);

    bool complet = true;
    std::size_t images = 0;
    bool fin = false;
    for (Dessin& x : dessins) {
        if (x.exception) std::rethrow_exception(x.exception);
        erreurs << x.message;
        complet = complet && x.message.empty();
        const std::size_t taille = report::TailleImages(x.r);
        if (fin || (!cartes.empty() && images + taille > budget)) {
            x.r.images = {};
            fin = true;
        } else {
            images += taille;
        }
        cartes.push_back(std::move(x.r));
    }
    return complet;
}

// The program: its arguments (without its name), standard output (`flux`) and
// standard error in, the exit status out.
int Principal(const std::vector<std::string>& arguments, std::ostream& flux, std::ostream& erreurs) {
    Options options;
    if (auto fin = LitOptions(arguments, options, flux, erreurs)) return *fin;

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
            erreurs << "sitemosaic-render: " << dossier.string() << " is being written by another sitemosaic-render run\n";
        else
            erreurs << "sitemosaic-render: " << e.what() << "\n";
        return SortieEcriture;
    } catch (const std::exception& e) {
        erreurs << "sitemosaic-render: " << e.what() << "\n";
        return SortieEcriture;
    }

    // Without --seed the tables choose it: the same tables always give the same map.
    const std::uint64_t graine =
        options.graine ? *options.graine : GraineDesTables(common::RepertoireTelQuel(options.repertoire));
    if (!options.silencieux)
        erreurs << "sitemosaic-render: seed " << graine << (options.graine ? " (given)" : " (from the tables)") << "\n";
    auto etat = std::make_unique<EtatPartage>();
    const Deroulement d = ExecutePipeline(*etat, common::RepertoireTelQuel(options.repertoire), graine);

    int statut = 0;
    std::string cause;
    if (d.etapeEnErreur) {
        cause = site::ExpliqueEchecDossier(*etat, d, common::RepertoireTelQuel(options.repertoire));
        erreurs << d.message << "\n" << "sitemosaic-render: " << NomEtape(*d.etapeEnErreur) << ": " << cause << "\n";
        statut = SortieEtapeEchouee;
    }

    std::optional<report::Atlas> atlas;
    std::vector<report::CarteRendue> cartes;
    try {
        atlas = report::LitAtlas(common::RepertoireTelQuel(options.repertoire));
    } catch (const report::ErreurAtlas& e) {
        erreurs << "sitemosaic-render: " << e.what() << "; the site map alone is drawn\n";
        statut = SortieEtapeEchouee;
    }
    if (atlas && !RendAtlas(options, *atlas, cartes, erreurs)) statut = SortieEtapeEchouee;

    try {
        // The memo as the window writes it once every drawing item is checked,
        // from the state the run left, after an error too.
        std::vector<std::pair<std::string, std::vector<std::string>>> inspections;
        for (auto [c, r] : options.cellules)
            inspections.emplace_back(std::to_string(c) + "," + std::to_string(r), pickitup(*etat, c, r, true));
        std::vector<std::unique_ptr<ecriture::FichierAnonyme>> anonymes;
        const auto fichiers = Resultats(options, *etat, d, inspections, cause, atlas, cartes, *sortie, anonymes);
        sortie->Ecrit(fichiers);
        if (!options.silencieux) Annonce(erreurs, dossier, fichiers, atlas ? cartes.size() : 1);
    } catch (const std::exception& e) {
        erreurs << "sitemosaic-render: " << e.what() << "\n";
        return SortieEcriture;
    }
    return statut;
}

}  // namespace

int main(int argc, char** argv) { return Principal(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr); }

/*
 * Makes the benchmarks' input and brings a state to the point where timing starts. LiensMaximaux
 * draws the links, EcritTablesMaximales writes them out as tables, and RepertoireMaximal keeps
 * those in a temporary folder. EtatPrepare loads a folder and runs the stages, with a generator
 * separate from the one that drew the links.
 */
#include "bench/EntreeBench.h"

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <string>
#include <system_error>

#include "data/Chargement.h"
#include "pipeline/Pipeline.h"
#include "tables/EcritureParadox.h"

#ifndef SITEMOSAIC_EXEMPLES
#error "SITEMOSAIC_EXEMPLES must name the folder of the bundled example tables"
#endif

namespace smbench {

namespace {
constexpr std::uint64_t kGraineEntree = 0x5171E4A1ull;
constexpr int kLiens = 1000;
constexpr int kPages = 100;
}  // namespace

std::vector<Lien> LiensMaximaux() {
    // The order of draws is part of the input: the shuffle takes 999, then the first link one and
    // each later link two. An extra draw would change every link after it.
    sm::Generateur gen(kGraineEntree);

    // Strengths: a shuffled 1..1000, so no two links tie and the mosaic's
    // draws never change the map.
    std::vector<int> rang(kLiens);
    std::iota(rang.begin(), rang.end(), 1);
    // Tire(i + 1) gives 0..i, so an entry may also stay where it is.
    for (int i = kLiens - 1; i > 0; --i) std::swap(rang[i], rang[gen.Tire(i + 1)]);

    std::vector<Lien> liens;
    liens.reserve(kLiens);
    for (int r = 0; r < kLiens; ++r) {
        // The first link leaves the root page so that the mosaic has
        // something to divide whatever the draws below give.
        const std::int32_t a = r == 0 ? 16 : 1 + gen.Tire(kPages);
        // Drawn from 1..99, then moved past a: with a = 16, 15 stays 15, 16 becomes 17 and 99
        // becomes 100, so the other 99 pages are equally likely.
        std::int32_t b = 1 + gen.Tire(kPages - 1);
        if (b >= a) ++b;  // never a link from a page to itself
        liens.push_back({a, b, rang[r] * 0.25});
    }
    return liens;
}

void EcritTablesMaximales(const std::string& repertoire) {
    std::vector<sm::Enregistrement> liens;
    for (const Lien& l : LiensMaximaux())
        liens.push_back({sm::ValeurChamp(l.Page), sm::ValeurChamp(l.PageLiee), sm::ValeurChamp(l.Force)});
    sm::EcritTableParadox(repertoire + "/tablelien.DB",
                          {{"Index_URL", 'I'}, {"Index_URL_liee", 'I'}, {"Force_lien", 'N'}}, liens);

    // Ten pages to a folder: pages 1 to 10 go in rubrique-0, page 11 starts rubrique-1.
    std::vector<sm::Enregistrement> noeuds;
    for (std::int32_t k = 1; k <= kPages; ++k)
        noeuds.push_back({sm::ValeurChamp(k),
                          sm::ValeurChamp("http://site.test/rubrique-" + std::to_string((k - 1) / 10) +
                                          "/page-" + std::to_string(k) + ".html")});
    sm::EcritTableParadox(repertoire + "/tablenoeuds.DB", {{"Index_URL", 'I'}, {"URL", 'A', 80}}, noeuds);
}

RepertoireMaximal::RepertoireMaximal() {
    std::string modele = (std::filesystem::temp_directory_path() / "sitemosaic-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so modele holds the real folder name afterwards.
    if (!mkdtemp(modele.data())) throw std::runtime_error("cannot create a temporary directory");
    chemin_ = modele;
    EcritTablesMaximales(chemin_);
}

RepertoireMaximal::~RepertoireMaximal() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(chemin_, ec);
}

std::string RepertoireExemple() { return SITEMOSAIC_EXEMPLES; }

std::unique_ptr<sm::EtatPartage> EtatPrepare(const std::string& repertoire, std::optional<sm::Etape> jusqua) {
    auto etat = std::make_unique<sm::EtatPartage>();
    if (!jusqua) return etat;
    sm::TDataModule1 module(repertoire);
    sm::ChargeTables(*etat, module);
    sm::Generateur gen(kGraineMosaique);
    for (sm::Etape e : sm::EtapesApresChargement) {
        // Stops at the first later stage, which relies on the list following the order of the
        // enum.
        if (e > *jusqua) break;
        sm::ExecuteEtape(e, *etat, gen);
    }
    return etat;
}

std::string VerifieEtatComplet(const sm::EtatPartage& etat) {
    if (!etat.Rectangles) return "the mosaic built no rectangle";
    if (!etat.BitmapMosaique || !etat.BitmapContours || !etat.BitmapLisse) return "a picture is missing";
    // A fresh state's ChampSeuil is all 0, so a mark proves the zones stage ran.
    int marques = 0;
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (etat.ChampSeuil(u, v) != 0.0) ++marques;
    if (marques == 0 || !etat.Ilots) return "the zones stage marked nothing";
    return {};
}

}  // namespace smbench

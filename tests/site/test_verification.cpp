// What would stop the map, found on the tables before they are written, and
// the words that explain it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/EtatPartage.h"
#include "site/Verification.h"

namespace sm::site {
namespace {

namespace fs = std::filesystem;

const std::vector<DefChamp> kChampsLiens = {{"Index_URL", 'I'}, {"Index_URL_liee", 'I'}, {"Force_lien", 'N'}};
const std::vector<DefChamp> kChampsNoeuds = {{"Index_URL", 'I'}, {"URL", 'A', 40}};

std::vector<Enregistrement> Liens(const std::vector<std::tuple<int, int, double>>& l) {
    std::vector<Enregistrement> r;
    for (const auto& [a, b, f] : l) r.push_back({std::int32_t(a), std::int32_t(b), f});
    return r;
}

std::vector<Enregistrement> Noeuds(const std::vector<int>& pages) {
    std::vector<Enregistrement> r;
    for (int p : pages) r.push_back({std::int32_t(p), "http://a.org/" + std::to_string(p)});
    return r;
}

TEST(Verification, EachStopIsExplainedInWords) {
    std::vector<std::tuple<int, int, double>> mille;
    for (int k = 0; k < 1000; ++k) mille.push_back({16, 1 + k % 15, 1.0 + k});
    struct Cas {
        const char* nom;
        std::vector<std::tuple<int, int, double>> liens;
        std::vector<int> noeuds;
        std::optional<Etape> etape;  // none: the map is drawn
        const char* message;
        const char* cause;
    };
    const Cas cas[] = {
        {"a small site", {{16, 1, 3}, {16, 2, 1}, {1, 2, 2}}, {16, 1, 2}, std::nullopt, "", ""},
        {"the root has no links", {{1, 2, 1}, {2, 1, 1}}, {16, 1, 2}, Etape::Contours, "Invalid floating point operation",
         "page 16 has no links"},
        {"every strength is 0", {{16, 1, 0}, {16, 2, 0}, {1, 2, 0}}, {16, 1, 2}, Etape::Mosaique,
         "Invalid floating point operation", "every strength is 0"},
        {"page 1's strengths add up to 0", {{16, 1, 3}, {16, 2, 1}, {1, 3, 2}, {1, 4, -5}}, {16, 1, 2, 3, 4}, Etape::Mosaique,
         "Floating point division by zero", "the links of page 1 have strengths that add up to 0"},
        {"unlinked neighbours", {{16, 1, 1}, {16, 2, 1}}, {16, 1, 2}, Etape::Contours, "Invalid floating point operation",
         "no two side-by-side cells of the mosaic belong to linked pages"},
        {"a thousand links at the root", mille, {16}, Etape::Mosaique, "Range check error",
         "page 16 touches 1000 links; a page can have at most 999"},
    };
    for (const Cas& c : cas) {
        const auto a = VerifieTables(kChampsLiens, Liens(c.liens), kChampsNoeuds, Noeuds(c.noeuds));
        if (!c.etape) {
            EXPECT_FALSE(a.has_value()) << c.nom << ": " << (a ? DecritArret(*a) : "");
            continue;
        }
        ASSERT_TRUE(a.has_value()) << c.nom;
        EXPECT_EQ(NomEtape(a->Etape), std::string(NomEtape(*c.etape))) << c.nom;
        EXPECT_EQ(a->Message, c.message) << c.nom;
        EXPECT_EQ(a->Cause.substr(0, std::string(c.cause).size()), c.cause) << c.nom << ": " << a->Cause;
    }
}

TEST(Verification, TheLoadsLimitsAreNamedWithTheirNumbers) {
    EXPECT_FALSE(ArretChargement(1000).has_value());
    EXPECT_EQ(ArretChargement(1432)->Cause, "1432 links, the tables hold at most 1000");
    EXPECT_EQ(DecritArret(*ArretChargement(3, 150, "n.csv:4")),
              "load (\"Range check error\"): page index 150 (n.csv:4) lies outside 0..100");

    // From tables in a folder, as the renderer sees them.
    std::vector<std::tuple<int, int, double>> trop(1001, {16, 1, 1});
    const auto a = VerifieTables(kChampsLiens, Liens(trop), kChampsNoeuds, Noeuds({16, 1}));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(DecritArret(*a), "load (\"Range check error\"): 1001 links, the tables hold at most 1000");
    const auto b = VerifieTables(kChampsLiens, Liens({{16, 1, 1}}), kChampsNoeuds, Noeuds({16, 150, 1}));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->Cause, "page index 150 (record 2 of tablenoeuds.DB) lies outside 0..100");
}

TEST(Verification, WordsFromTheStateAloneWhenNoFolderIsAtHand) {
    auto etat = std::make_unique<EtatPartage>();
    Deroulement d;
    EXPECT_EQ(ExpliqueEchec(*etat, d), "");  // nothing stopped
    d.etapeEnErreur = Etape::Chargement;
    d.message = "Range check error";
    for (int r = 1; r <= 1000; ++r) etat->Liens(r, 1) = 16;
    EXPECT_EQ(ExpliqueEchec(*etat, d), "more than 1000 links, the tables hold at most 1000");
    etat->Liens(0, 1) = 1000;
    EXPECT_EQ(ExpliqueEchec(*etat, d), "a page index of the node table lies outside 0..100");
}

}  // namespace
}  // namespace sm::site

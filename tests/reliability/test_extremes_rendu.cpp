// The extreme-value tables through the real sitemosaic-render program: each
// case ends with the expected stage and message in state.json (or with every
// stage complete and a sound picture), never with a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/reliability/CasExtremes.h"
#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tests/support/LancementProgramme.h"

namespace sm::test {
namespace {

using Json = nlohmann::json;

const char* const Images[] = {"mosaique.png", "contours.png", "contours-lisses.png", "zones.png"};

class ExtremesRendu : public ::testing::TestWithParam<CasExtreme> {};

TEST_P(ExtremesRendu, StopsWithTheProgramsMessageOrDrawsEveryPicture) {
    const CasExtreme& cas = GetParam();
    DossierTemporaire tables, sortie;
    cas.ecrit(tables.Chemin());
    const std::string avant[2] = {LitFichier(tables / "tablelien.DB"), LitFichier(tables / "tablenoeuds.DB")};

    const Issue r = LanceProgramme({SITEMOSAIC_RENDER, "--dir", tables.Chemin().string(), "--seed", "1", "--out",
                           sortie.Chemin().string()});
    ASSERT_FALSE(r.tue) << "the renderer hung";
    ASSERT_EQ(r.signal, 0) << r.erreurs;
    const bool complet = cas.etape.empty();
    EXPECT_EQ(r.statut, complet ? 0 : 1) << r.erreurs;

    const Json j = Json::parse(LitFichier(sortie / "state.json"));
    const auto& etapes = EtapesDansLOrdre();
    const std::size_t faites =
        complet ? etapes.size() : std::size_t(std::find(etapes.begin(), etapes.end(), cas.etape) - etapes.begin());
    ASSERT_LE(faites, etapes.size());
    EXPECT_EQ(j["stages_completed"], Json(std::vector<std::string>(etapes.begin(), etapes.begin() + faites)));
    if (complet) {
        EXPECT_TRUE(j["error"].is_null()) << j["error"].dump();
    } else {
        const std::string message = MessageDans(cas.message, tables.Chemin().string());
        EXPECT_EQ(j["error"]["stage"], cas.etape);
        EXPECT_EQ(j["error"]["message"], message);
        // The cause in words goes with it, in state.json and on standard error.
        const std::string cause = j["error"].value("cause", "");
        EXPECT_FALSE(cause.empty());
        EXPECT_NE(r.erreurs.find(message), std::string::npos) << r.erreurs;
        EXPECT_NE(r.erreurs.find(cas.etape + std::string(": ") + cause), std::string::npos) << r.erreurs;
    }
    // A picture exactly for each drawing stage that completed.
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(fs::exists(sortie / Images[k]), k + 1 < faites) << Images[k];

    if (cas.grille11) {
        EXPECT_EQ(j["grille"][0][0], *cas.grille11);
    }
    for (const auto& [k, texte] : cas.urls) EXPECT_EQ(j["urls"][k], texte) << "URL " << k;
    if (cas.maxContour) {
        double max = -INFINITY;
        for (const auto& ligne : j["champ_contour"])
            for (const auto& e : ligne) max = std::max(max, e.get<double>());
        EXPECT_EQ(max, *cas.maxContour);
    }
    if (faites >= 4) {
        // Whatever the strengths, the smoothed field is rescaled into -100..100.
        for (const auto& ligne : j["champ_lisse"])
            for (const auto& e : ligne) {
                ASSERT_TRUE(e.is_number()) << e.dump();
                ASSERT_LE(std::fabs(e.get<double>()), 100.0);
            }
    }
    // The load only reads.
    EXPECT_EQ(LitFichier(tables / "tablelien.DB"), avant[0]);
    EXPECT_EQ(LitFichier(tables / "tablenoeuds.DB"), avant[1]);
}

INSTANTIATE_TEST_SUITE_P(Tables, ExtremesRendu, ::testing::ValuesIn(CasExtremes()),
                         [](const ::testing::TestParamInfo<CasExtreme>& i) { return i.param.nom; });

}  // namespace
}  // namespace sm::test

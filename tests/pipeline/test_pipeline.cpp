// The table of stages that every consumer loops over, and the record a run
// keeps of it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "pipeline/Pipeline.h"

namespace sm {
namespace {

// A name, a file or a key given to two stages would make one stage's
// output overwrite or stand for another's; a stage after the load without a
// picture would drop out of the renderer's files and the report's views.
TEST(PipelineEtapes, EveryStageHasItsOwnNamesAndAfterTheLoadAPicture) {
    std::set<std::string> noms, fichiers, cles, onglets;
    for (const DefEtape& e : Etapes) {
        ASSERT_NE(e.nom, nullptr);
        EXPECT_TRUE(noms.insert(e.nom).second) << e.nom;
        if (e.etape == Etape::Chargement) {
            EXPECT_EQ(e.fichierImage, nullptr);
            EXPECT_EQ(e.bitmap, nullptr);
            continue;
        }
        ASSERT_TRUE(e.fichierImage && e.cleRapport && e.onglet && e.bitmap) << e.nom;
        EXPECT_TRUE(fichiers.insert(e.fichierImage).second) << e.fichierImage;
        EXPECT_TRUE(cles.insert(e.cleRapport).second) << e.cleRapport;
        EXPECT_TRUE(onglets.insert(e.onglet).second) << e.onglet;
        const std::string f = e.fichierImage;
        EXPECT_EQ(f.substr(f.size() - 4), ".png") << f;
    }
    EXPECT_EQ(EtapesApresChargement.front(), Etape::Mosaique);
    EXPECT_EQ(EtapesApresChargement.back(), Etape::Zones);
}

// The run takes each picture as its stage ends: the zones stage draws into
// the smoothing's bitmap, so a picture taken at the end of the run would
// show the zones twice.
TEST(PipelineEtapes, ARunRecordsItsStagesAndEachStagesOwnPicture) {
    auto etat = std::make_unique<EtatPartage>();
    const Deroulement d = ExecutePipeline(*etat, SITEMOSAIC_EXEMPLES, 7);
    ASSERT_FALSE(d.etapeEnErreur) << d.message;
    ASSERT_EQ(d.terminees.size(), NombreEtapes);
    for (std::size_t k = 0; k < NombreEtapes; ++k) {
        EXPECT_EQ(d.terminees[k], Etapes[k].etape);
        EXPECT_TRUE(d.Terminee(Etapes[k].etape));
        EXPECT_EQ(bool(d.images[k]), Etapes[k].bitmap != nullptr) << Etapes[k].nom;
    }
    EXPECT_EQ(d.Image(Etape::Mosaique), etat->BitmapMosaique);
    EXPECT_EQ(d.Image(Etape::Zones), etat->BitmapLisse);
    ASSERT_NE(d.Image(Etape::Lissage), d.Image(Etape::Zones));
    const Bitmap& lisse = *d.Image(Etape::Lissage);
    const Bitmap& zones = *d.Image(Etape::Zones);
    EXPECT_NE(std::memcmp(lisse.Data(), zones.Data(), std::size_t(400) * 400 * 3), 0);
}

// A run that stops records the stage it stopped in, not as done, and no
// picture from it.
TEST(PipelineEtapes, ARunThatStopsRecordsTheStageNotDone) {
    auto etat = std::make_unique<EtatPartage>();
    const Deroulement d = ExecutePipeline(*etat, "/nonexistent-sitemosaic-tables", 1);
    ASSERT_TRUE(d.etapeEnErreur);
    EXPECT_EQ(*d.etapeEnErreur, Etape::Chargement);
    EXPECT_TRUE(d.terminees.empty());
    EXPECT_FALSE(d.Terminee(Etape::Chargement));
    for (const auto& image : d.images) EXPECT_FALSE(image);
}

}  // namespace
}  // namespace sm

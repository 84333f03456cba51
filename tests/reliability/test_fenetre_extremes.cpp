// The extreme-value tables through the window: "Nouveau !" shows the same
// message as the renderer in the error box (or draws all four pictures), the
// menu stops where the stage stopped, and the window keeps answering.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "data/EtatPartage.h"
#include "tests/reliability/CasExtremes.h"
#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tests/support/FenetreEssai.h"
#include "zones/Inspecteur.h"

namespace sm::test {

namespace {

class ExtremesFenetre : public ::testing::TestWithParam<CasExtreme> {};

TEST_P(ExtremesFenetre, TheErrorBoxShowsTheSameMessageAndTheWindowGoesOn) {
    const CasExtreme& cas = GetParam();
    DossierTemporaire tables;
    cas.ecrit(tables.Chemin());
    FenetreEssai w(tables.Chemin().string());
    Choisit(*w.f->Nouveau1);

    const auto& etapes = EtapesDansLOrdre();
    const bool complet = cas.etape.empty();
    const std::size_t faites =
        complet ? etapes.size() : std::size_t(std::find(etapes.begin(), etapes.end(), cas.etape) - etapes.begin());
    if (complet) {
        EXPECT_TRUE(w.erreurs.empty()) << w.erreurs.front();
    } else {
        EXPECT_EQ(w.erreurs, std::vector<std::string>{MessageDans(cas.message, tables.Chemin().string())});
    }
    EXPECT_EQ(w.Menu(), MenuApres(faites));
    const TImage* images[] = {w.f->Image1, w.f->Image2, w.f->Image3, w.f->Image4};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(images[k]->Picture().isNull(), k + 1 >= faites) << "Image" << k + 1;

    const EtatPartage& etat = w.f->Etat();
    if (cas.grille11) {
        EXPECT_EQ(etat.Grille(1, 1), *cas.grille11);
    }
    for (const auto& [k, texte] : cas.urls) EXPECT_EQ(etat.URLs[k], texte) << "URL " << k;

    // The window still answers: a move over the mosaic, once drawn, rewrites
    // the memo for cell (1, 1); before that a click still zooms.
    w.erreurs.clear();
    if (faites >= 2) {
        Bouge(w.f->Image1, 0, 0);
        EXPECT_TRUE(w.erreurs.empty()) << w.erreurs.front();
        EXPECT_EQ(w.f->LabelXnum->Caption(), "0/50");
        const std::vector<std::string> lignes = sm::pickitup(etat, 1, 1, w.f->seuil_->Checked());
        ASSERT_FALSE(lignes.empty());
        // A memo line per listed line: text that looks like markup stays as
        // it is, and a line break inside a URL breaks the line where it stands.
        QString attendu;
        for (const std::string& l : lignes) attendu += (attendu.isEmpty() ? "" : "\n") + QString::fromStdString(l);
        attendu.replace("\r\n", "\n").replace('\r', '\n');
        EXPECT_EQ(w.f->Memo1->toPlainText(), attendu);
        // Cell (1, 1) and its 8 neighbours all belong to one page.
        EXPECT_TRUE(lignes.back().rfind("> ", 0) == 0 && lignes.back().ends_with("   (9)")) << lignes.back();
        if (etat.Grille(1, 1) == 7) {
            EXPECT_EQ(lignes.back(), "> " + etat.URLs[7] + "   (9)");
        }
    } else {
        w.f->Image4->OnClick();
        EXPECT_TRUE(w.erreurs.empty()) << w.erreurs.front();
        EXPECT_EQ(w.f->Image4->Width(), 818);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, ExtremesFenetre, ::testing::ValuesIn(CasExtremes()),
                         [](const ::testing::TestParamInfo<CasExtreme>& i) { return i.param.nom; });

// URLs that look like paths are texts: the window writes nothing anywhere,
// neither beside the tables nor in its working directory.
TEST(CheminsFenetre, TheWindowWritesNothingWhateverTheTablesSay) {
    DossierTemporaire racine;
    const fs::path tables = racine / "tables", travail = racine / "cwd", temoin = racine / "sentinel";
    for (const fs::path& p : {tables, travail, temoin}) fs::create_directories(p);
    EcritSiteDeBase(tables, 1.0, std::int32_t(7), {}, "../sentinel/pwn");
    EcritNoeuds(tables, {{std::int32_t(7), std::string("../sentinel/pwn")},
                         {std::int32_t(3), (temoin / "evil").string()},
                         {std::int32_t(5), std::string("%s%n%x")},
                         {std::int32_t(16), std::string("/")}});
    const std::string avant[2] = {LitFichier(tables / "tablelien.DB"), LitFichier(tables / "tablenoeuds.DB")};
    const fs::path ici = fs::current_path();
    fs::current_path(travail);
    {
        FenetreEssai w(tables.string());
        Choisit(*w.f->Nouveau1);
        ASSERT_TRUE(w.erreurs.empty()) << w.erreurs.front();
        for (TImage* i : {w.f->Image1, w.f->Image2, w.f->Image3, w.f->Image4})
            for (int y = 0; y < 50; y += 7)
                for (int x = 0; x < 50; x += 7) Bouge(i, x, y);
        Bouge(w.f->Image1, 0, 0);
        EXPECT_EQ(w.f->Memo1->toPlainText().split('\n').back(), "> ../sentinel/pwn   (9)");
        EXPECT_TRUE(w.erreurs.empty());
    }
    fs::current_path(ici);
    EXPECT_TRUE(Noms(travail).empty());
    EXPECT_TRUE(Noms(temoin).empty());
    EXPECT_EQ(Noms(racine.Chemin()), (std::set<std::string>{"tables", "cwd", "sentinel"}));
    EXPECT_EQ(Noms(tables), (std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"}));
    EXPECT_TRUE(LitFichier(tables / "tablelien.DB") == avant[0]);
    EXPECT_TRUE(LitFichier(tables / "tablenoeuds.DB") == avant[1]);
}

}  // namespace
}  // namespace sm::test

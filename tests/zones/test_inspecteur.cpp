#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/EtatPartage.h"
#include "zones/Inspecteur.h"
#include "data/Losange.h"
#include "zones/Zones.h"

using namespace sm;

namespace {

using Lignes = std::vector<std::string>;

// Grille filled column by column from the page each column holds.
std::unique_ptr<EtatPartage> ParColonnes(int (*page)(int colonne)) {
    auto etat = std::make_unique<EtatPartage>();
    for (int i = 1; i <= 50; ++i)
        for (int j = 1; j <= 50; ++j) etat->Grille(i, j) = page(i);
    for (int k = 1; k <= 100; ++k) etat->URLs[k] = "http://site/p" + std::to_string(k);
    return etat;
}

const std::string degre = "\xC2\xB0";

}  // namespace

TEST(Inspecteur, PositionLabels) {
    EXPECT_EQ(LegendePosition(12, 50), "12/50");
    EXPECT_EQ(LegendePosition(-3, 400), "-3/400");
    EXPECT_EQ(LegendePosition(0, 1), "0/1");
}

TEST(Inspecteur, CellUnderThePointer) {
    struct Cas {
        int X, Y, largeur, hauteur;
        bool dedans;
        int colonne, rangee;
    } cas[] = {
        {0, 0, 50, 50, true, 1, 1},
        {12, 30, 50, 50, true, 13, 31},
        {49, 49, 50, 50, true, 50, 50},
        {12, 0, 25, 25, true, 25, 1},      // 12 / 24 * 49 = 24.5 rounds to the even 24
        {1, 2, 100, 100, true, 1, 2},
        {27, 0, 99, 50, true, 14, 1},      // 27 / 98 first gives 13.4999..; 27 * 49 first would give 13.5
        {399, 0, 400, 50, true, 50, 1},
        // The picture one pixel wide or high, and a pointer dragged past the edges.
        {0, 0, 1, 50, false, 0, 0},
        {5, 5, 50, 1, false, 0, 0},
        {-1, 0, 50, 50, false, 0, 0},
        {50, 0, 50, 50, false, 0, 0},
        {0, 60, 50, 50, false, 0, 0},
        {0, -30, 50, 50, false, 0, 0},
    };
    for (const Cas& c : cas) {
        int colonne = -7, rangee = -7;
        const bool dedans = CelluleSousPointeur(c.X, c.Y, c.largeur, c.hauteur, colonne, rangee);
        EXPECT_EQ(dedans, c.dedans) << c.X << "," << c.Y << " on " << c.largeur << "x" << c.hauteur;
        if (dedans && c.dedans) {
            EXPECT_EQ(colonne, c.colonne) << c.X << " of " << c.largeur;
            EXPECT_EQ(rangee, c.rangee) << c.Y << " of " << c.hauteur;
        }
    }
}

TEST(Inspecteur, MostFrequentPageFirstAndMarkerOnThePageUnderThePointer) {
    auto sept_trois = ParColonnes([](int i) { return i <= 11 ? 7 : 3; });
    EXPECT_EQ(pickitup(*sept_trois, 10, 10, false), (Lignes{"> http://site/p7   (20)", "  http://site/p3   (5)"}));
    EXPECT_EQ(pickitup(*sept_trois, 10, 10, true),
              (Lignes{"   Hors Ilots", "> http://site/p7   (20)", "  http://site/p3   (5)"}));

    // Ties go to the page met first, columns from the left.
    auto egalite = ParColonnes([](int i) { return i <= 9 ? 5 : i == 10 ? 6 : 7; });
    EXPECT_EQ(pickitup(*egalite, 10, 10, false),
              (Lignes{"  http://site/p5   (10)", "  http://site/p7   (10)", "> http://site/p6   (5)"}));
}

TEST(Inspecteur, NeighbourhoodIsCutAtTheGridEdges) {
    auto etat = ParColonnes([](int) { return 4; });
    struct Cas {
        int i, j;
        const char* ligne;
    } cas[] = {
        {1, 1, "> http://site/p4   (9)"},
        {1, 25, "> http://site/p4   (15)"},
        {25, 25, "> http://site/p4   (25)"},
        {50, 2, "> http://site/p4   (12)"},
    };
    for (const Cas& c : cas) EXPECT_EQ(pickitup(*etat, c.i, c.j, false), Lignes{c.ligne}) << c.i << "," << c.j;
}

TEST(Inspecteur, PagesWithoutUrl) {
    // Page 0 shows URLs entry 0; a page the node table did not name shows
    // nothing between the marker and the count; so does a page index with no
    // URL slot at all, listed instead of stopping the listing.
    auto etat = ParColonnes([](int i) { return i <= 2 ? 0 : i == 3 ? 9 : i == 4 ? 150 : -1; });
    etat->URLs[0] = "100";
    etat->URLs[9] = "";
    EXPECT_EQ(pickitup(*etat, 3, 10, false), (Lignes{"  100   (10)", ">    (5)", "     (5)", "     (5)"}));
    EXPECT_EQ(pickitup(*etat, 4, 10, false), (Lignes{"     (10)", "  100   (5)", "     (5)", ">    (5)"}));
}

TEST(Inspecteur, IslandLine) {
    auto etat = ParColonnes([](int) { return 1; });
    // Island 1 holds [60, 50], island 2 holds [30, 40].
    etat->ChampSeuil(30, 40) = 1.0;
    etat->ChampSeuil(60, 50) = 1.0;
    ConstruitIlots(*etat);
    // The entry looked up is the border to the right: [i + j - 1, j - i + 49].
    EXPECT_EQ(pickitup(*etat, 30, 31, true).front(), "   Ilot n" + degre + "1");
    EXPECT_EQ(pickitup(*etat, 20, 11, true).front(), "   Ilot n" + degre + "2");
    EXPECT_EQ(pickitup(*etat, 20, 12, true).front(), "   Hors Ilots");
    EXPECT_EQ(pickitup(*etat, 20, 11, false), Lignes{"> http://site/p1   (25)"});
}

TEST(Inspecteur, ColumnFiftyIsAlwaysOutsideTheIslands) {
    auto etat = ParColonnes([](int) { return 1; });
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (DansD(u, v)) etat->ChampSeuil(u, v) = 1.0;
    ConstruitIlots(*etat);
    ASSERT_NE(etat->Ilots, nullptr);
    for (int j : {1, 25, 50}) {
        EXPECT_EQ(pickitup(*etat, 50, j, true).front(), "   Hors Ilots") << j;
        EXPECT_EQ(pickitup(*etat, 49, j, true).front(), "   Ilot n" + degre + "1") << j;
    }
}

// The contour field and its picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <limits>
#include <set>
#include <utility>

#include "tests/support/EtatEssai.h"
#include "contours/Contours.h"
#include "pipeline/Pipeline.h"

using namespace sm;
using namespace sm::test;

namespace {

using Entree = std::pair<int, int>;

// One cell of page 2 in a field of page 1: exactly its four borders light up.
TEST(CalculeContours, TheFourBordersOfACell) {
    auto etat = NouvelEtat();
    GrilleUnie(*etat, 1);
    etat->Grille(4, 5) = 2;
    PoseLiens(*etat, {{1, 2, 7.0}});
    CalculeContours(*etat);
    const std::set<Entree> attendues = {{7, 51}, {8, 50}, {7, 50}, {8, 51}};
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            EXPECT_EQ(etat->ChampContour(u, v), attendues.count({u, v}) ? 7.0 : 0.0) << u << "," << v;
}

// Pages 3 (columns 1..25) and 8 (columns 26..50): the 50 borders of the split.
double ForceDeLaCoupure(const std::vector<Lien>& liens, int* allumees = nullptr) {
    auto etat = NouvelEtat();
    for (int i = 1; i <= 50; ++i)
        for (int j = 1; j <= 50; ++j) etat->Grille(i, j) = i <= 25 ? 3 : 8;
    PoseLiens(*etat, liens);
    CalculeContours(*etat);
    const double f = etat->ChampContour(UBordH(25, 17), VBordH(25, 17));
    if (allumees) *allumees = CompteSurD(etat->ChampContour, [](int, int, double x) { return x != 0.0; });
    return f;
}

TEST(CalculeContours, LinkLookup) {
    struct Cas {
        const char* nom;
        std::vector<Lien> liens;
        double attendue;
    } cas[] = {
        {"a vers b", {{3, 8, 4.5}}, 4.5},
        {"b vers a", {{8, 3, 4.5}}, 4.5},
        {"le premier des deux gagne", {{1, 2, 1}, {3, 8, 4}, {8, 3, 9}}, 4},
        {"le premier des deux gagne, autre ordre", {{8, 3, 9}, {3, 8, 4}}, 9},
        {"autre paire seulement", {{3, 9, 4}, {2, 8, 4}}, 0},
    };
    for (const auto& c : cas) {
        int allumees = 0;
        EXPECT_EQ(ForceDeLaCoupure(c.liens, &allumees), c.attendue) << c.nom;
        EXPECT_EQ(allumees, c.attendue != 0 ? 50 : 0) << c.nom;
    }
}

TEST(CalculeContours, TheLinkCountIsTruncated) {
    auto etat = NouvelEtat();
    for (int i = 1; i <= 50; ++i)
        for (int j = 1; j <= 50; ++j) etat->Grille(i, j) = i <= 25 ? 3 : 8;
    PoseLiens(*etat, {{1, 1, 1}, {3, 8, 6}});
    etat->Liens(0, 1) = 1.9;  // one link: the second row is never read
    CalculeContours(*etat);
    EXPECT_EQ(etat->ChampContour(UBordH(25, 1), VBordH(25, 1)), 0.0);
    etat->Liens(0, 1) = -3;
    CalculeContours(*etat);
    EXPECT_EQ(etat->ChampContour(UBordH(25, 1), VBordH(25, 1)), 0.0);
}

TEST(CalculeContours, InnerBordersZeroUnlessASelfLink) {
    auto etat = NouvelEtat();
    GrilleUnie(*etat, 5);
    etat->ChampContour.Remplit(9.0);  // cleared by the stage, outside D included
    PoseLiens(*etat, {{5, 6, 3.0}, {6, 5, 4.0}});
    CalculeContours(*etat);
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) ASSERT_EQ(etat->ChampContour(u, v), 0.0);

    PoseLiens(*etat, {{5, 6, 3.0}, {5, 5, 2.5}});
    CalculeContours(*etat);
    EXPECT_EQ(CompteSurD(etat->ChampContour, [](int, int, double x) { return x == 2.5; }), 4900);
    EXPECT_EQ(etat->ChampContour(1, 1), 0.0);
}

TEST(CalculeContours, ErrorsOfTheLinkTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto etat = NouvelEtat();
    for (int i = 1; i <= 50; ++i)
        for (int j = 1; j <= 50; ++j) etat->Grille(i, j) = i <= 25 ? 3 : 8;

    PoseLiens(*etat, {{3, 8, 1}});
    etat->Liens(0, 1) = nan;
    EXPECT_THROW(CalculeContours(*etat), InvalidOpError);

    PoseLiens(*etat, {{1, 2, 1}, {nan, 8, 1}});
    EXPECT_THROW(CalculeContours(*etat), InvalidOpError);
    PoseLiens(*etat, {{1, 2, 1}, {3, nan, 1}});
    EXPECT_THROW(CalculeContours(*etat), InvalidOpError);
    // A NaN row after the first match of every border is never reached.
    PoseLiens(*etat, {{3, 3, 1}, {8, 8, 1}, {3, 8, 2}, {nan, nan, 1}});
    EXPECT_NO_THROW(CalculeContours(*etat));

    // A count beyond the table reaches row 1001 for a border with no link.
    PoseLiens(*etat, {{3, 3, 1}, {3, 8, 1}});
    etat->Liens(0, 1) = 1001;
    EXPECT_THROW(CalculeContours(*etat), RangeError);

    // A NaN strength is stored, then stops the stage at its comparison with Max.
    PoseLiens(*etat, {{3, 8, nan}});
    EXPECT_THROW(CalculeContours(*etat), InvalidOpError);
    EXPECT_TRUE(std::isnan(etat->ChampContour(UBordH(25, 1), VBordH(25, 1))));
    EXPECT_EQ(etat->ChampContour(UBordH(25, 2), VBordH(25, 2)), 0.0);  // not reached
}

// Pixels showing entry [u, v]: count and bounding box.
int Gris(const Bitmap& b, int x, int y) {
    const Rgb c = b.Pixel(x, y);
    EXPECT_TRUE(c.r == c.g && c.g == c.b);
    return c.r;
}

TEST(DessineContours, GreyOfTheEntries) {
    auto etat = NouvelEtat();
    etat->ChampContour.Remplit(0.0);
    etat->ChampContour(7, 51) = 10.0;  // Max
    etat->ChampContour(7, 52) = 5.0;   // half of Max: 127.5 rounds to the even 128
    etat->ChampContour(8, 51) = 1.0;   // 25.5 rounds to the even 26
    etat->ChampContour(8, 52) = -4.0;  // a negative grey is drawn black
    DessineContours(*etat);
    const Bitmap& b = *etat->BitmapContours;
    ASSERT_EQ(b.Width(), 400);
    ASSERT_EQ(b.Height(), 400);
    int compte[256] = {};
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) ++compte[Gris(b, x, y)];
    EXPECT_EQ(compte[255], 32);
    EXPECT_EQ(compte[128], 32);
    EXPECT_EQ(compte[26], 32);
    EXPECT_EQ(compte[0], 160000 - 3 * 32);
    EXPECT_EQ(Gris(b, 20, 34), 255);  // inside the patch of [7, 51]
    EXPECT_EQ(Gris(b, 19, 38), 128);  // inside the patch of [7, 52]
}

TEST(DessineContours, OnlyTheCornersStayBlack) {
    auto etat = NouvelEtat();
    etat->ChampContour.Remplit(3.0);  // outside D too, so every shown pixel is lit
    DessineContours(*etat);
    const Bitmap& b = *etat->BitmapContours;
    int noirs = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) noirs += Gris(b, x, y) == 0;
    EXPECT_EQ(noirs, 164);
    EXPECT_EQ(Gris(b, 0, 0), 0);
    EXPECT_EQ(Gris(b, 0, 7), 255);
    EXPECT_EQ(Gris(b, 399, 399), 0);
}

// Max = 0 stops at the first pixel that shows an entry, (0, 7), with the field
// complete and the new bitmap drawn up to there.
TEST(EtapeContours, ZeroMaximumStopsAtTheFirstPixel) {
    struct Cas {
        double force;  // of the border (1,1)-(1,2), shown at (0, 7)
        bool nulSurZero;
    } cas[] = {{0.0, true}, {-3.0, false}};
    for (const auto& c : cas) {
        auto etat = NouvelEtat();
        GrilleUnie(*etat, 5);
        etat->Grille(1, 1) = 1;
        etat->Grille(1, 2) = 2;
        PoseLiens(*etat, {{1, 2, c.force}});
        auto ancienne = std::make_shared<Bitmap>(1, 1);
        etat->BitmapContours = ancienne;
        if (c.nulSurZero)
            EXPECT_THROW(EtapeContours(*etat), InvalidOpError);
        else
            EXPECT_THROW(EtapeContours(*etat), ZeroDivideError);
        EXPECT_EQ(etat->ChampContour(1, 50), c.force);
        EXPECT_EQ(CompteSurD(etat->ChampContour, [](int, int, double x) { return x == 0.0; }),
                  c.force == 0.0 ? 4900 : 4899);
        ASSERT_NE(etat->BitmapContours, ancienne);
        const Bitmap& b = *etat->BitmapContours;
        ASSERT_EQ(b.Width(), 400);
        for (int y = 0; y < 7; ++y) EXPECT_EQ(b.Pixel(0, y), (Rgb{0, 0, 0}));
        EXPECT_EQ(b.Pixel(0, 7), Rgb{});  // still white
        EXPECT_EQ(b.Pixel(1, 0), Rgb{});
    }
}

}  // namespace

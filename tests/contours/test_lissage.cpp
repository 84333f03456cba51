// The smoothing stage and its two operators, the spreading and the bridges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "tests/support/EtatEssai.h"
#include "tests/support/MessageErreur.h"
#include "base/Arith.h"
#include "contours/Contours.h"
#include "contours/Lissage.h"
#include "pipeline/Pipeline.h"

using namespace sm;
using namespace sm::test;

namespace {

using Entree = std::pair<int, int>;

std::unique_ptr<Champ> ChampNul() {
    auto c = std::make_unique<Champ>();
    c->Remplit(0.0);
    return c;
}

bool ToutNul(const Champ& c) {
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (c(u, v) != 0.0) return false;
    return true;
}

bool MemesBits(const Champ& a, const Champ& b) { return std::memcmp(a.data(), b.data(), sizeof(double) * Champ::Taille) == 0; }

// ---- spreading ---------------------------------------------------------------

// A lone source, and sources whose neighbours all lie on their anti-diagonal,
// have N = 0 and spread nothing, not even onto themselves.
TEST(EtaleChamp, NothingSpreadsWithoutADiagonalMoment) {
    const std::vector<std::vector<std::pair<Entree, double>>> cas = {
        {{{50, 50}, 3.0}},
        {{{50, 50}, 1.0}, {{51, 49}, 2.7}, {{53, 47}, 0.3}, {{46, 54}, 1e-3}},
        {{{50, 50}, 1.0}, {{60, 70}, 2.0}},  // 14 steps apart: outside each other's window
    };
    for (const auto& sources : cas) {
        auto S = ChampNul(), T = ChampNul();
        for (auto [e, x] : sources) (*S)(e.first, e.second) = x;
        EtaleChamp(*S, *T, +1);
        EXPECT_TRUE(ToutNul(*T)) << sources.size() << " sources";
    }
}

// Neighbours on the main diagonal only: Mpp = Mpq = Mqq, N = 4 Mpp and the
// kernel divisor is k = 1 + (p + q)^2 / 4 whatever the values.
TEST(EtaleChamp, MainDiagonal) {
    auto S = ChampNul(), T = ChampNul();
    const Entree a{50, 50}, b{52, 52};
    (*S)(a.first, a.second) = 1.0;
    (*S)(b.first, b.second) = 2.0;
    EtaleChamp(*S, *T, +1);
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) {
            double attendu = 0.0;
            for (auto [s, x] : {std::pair{a, 1.0}, std::pair{b, 2.0}}) {
                const int p = u - s.first, q = v - s.second;
                if (std::abs(p) <= 10 && std::abs(q) <= 10) attendu += x / (1.0 + (p + q) * (p + q) / 4.0);
            }
            EXPECT_NEAR((*T)(u, v), attendu, 1e-12 * attendu) << u << "," << v;
        }
    EXPECT_NEAR((*T)(50, 50), 1.0 + 2.0 / 5.0, 1e-12);  // the source itself gets k = 1
    EXPECT_NEAR((*T)(51, 51), 1.0 / 2.0 + 2.0 / 2.0, 1e-12);
}

// Near the edge of D the window is cut: sources and targets outside D count
// for nothing.
TEST(EtaleChamp, TheWindowIsCutByD) {
    auto S = ChampNul(), avecDehors = ChampNul(), T1 = ChampNul(), T2 = ChampNul();
    (*S)(1, 50) = 2.0;
    (*S)(2, 51) = 1.0;
    (*S)(3, 49) = 0.5;
    *avecDehors = *S;
    (*avecDehors)(1, 48) = 100.0;  // u + v = 49: outside D
    (*avecDehors)(2, 45) = 7.0;
    EtaleChamp(*S, *T1, +1);
    EtaleChamp(*avecDehors, *T2, +1);
    EXPECT_TRUE(MemesBits(*T1, *T2));
    int dedans = 0, dehors = 0;
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if ((*T2)(u, v) != 0.0) ++(DansD(u, v) ? dedans : dehors);
    EXPECT_GT(dedans, 0);
    EXPECT_EQ(dehors, 0);
}

TEST(EtaleChamp, TheMinusSignOnlyLowers) {
    auto etat = EtatAleatoire(7);
    CalculeContours(*etat);
    const Champ& S = etat->ChampContour;  // 0 or more, 0 outside D
    auto plus = ChampNul(), moins = ChampNul(), T = std::make_unique<Champ>();
    EtaleChamp(S, *plus, +1);
    EtaleChamp(S, *moins, -1);
    Generateur g(3);
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) (*T)(u, v) = g.Tire(1000) - 500.0;
    const auto avant = std::make_unique<Champ>(*T);
    EtaleChamp(S, *T, -1);
    int baisses = 0;
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) {
            ASSERT_EQ((*moins)(u, v), -(*plus)(u, v));
            ASSERT_LE((*T)(u, v), (*avant)(u, v));
            baisses += (*T)(u, v) < (*avant)(u, v);
        }
    EXPECT_GT(baisses, 1000);
}

TEST(EtaleChamp, ErrorsOfExtremeValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const char* invalide = "Invalid floating point operation";
    struct Cas {
        const char* nom;
        double a, b;  // at [50, 50] and its diagonal neighbour [51, 51]
        std::string erreur;
    } cas[] = {
        {"NaN source", std::nan(""), 1.0, invalide},
        {"infinite neighbour: inf * 0 in the moments", 1.0, inf, invalide},
        {"huge values overflow the moments", 1.7e308, 1.7e308, "Floating point overflow"},
        {"denormals underflow silently", 4e-320, 4e-320, "(no error)"},
    };
    for (const auto& c : cas) {
        auto S = ChampNul(), T = ChampNul();
        (*S)(50, 50) = c.a;
        (*S)(51, 51) = c.b;
        EXPECT_EQ(MessageDe([&] { EtaleChamp(*S, *T, +1); }), c.erreur) << c.nom;
    }
}

// ---- bridges -------------------------------------------------------------------

TEST(PontsFaibles, WhichPairsAreJoined) {
    struct Cas {
        const char* nom;
        std::vector<std::pair<Entree, double>> faibles;
        std::vector<Entree> pont;  // points of the one bridged pair, ends included
        double somme;              // of its two ends
    } cas[] = {
        {"one step apart", {{{50, 50}, 1.0}, {{51, 51}, 1.0}, {{60, 40}, 9.0}, {{61, 39}, 9.0}}, {}, 0},
        {"a zero between", {{{50, 50}, 1.0}, {{52, 48}, 1.0}}, {}, 0},
        {"below the mean between", {{{50, 50}, 2.0}, {{51, 51}, 2.9}, {{52, 52}, 4.0}}, {}, 0},
        {"off the diagonals",
         {{{30, 30}, 1.0}, {{30, 31}, 5.0}, {{30, 32}, 1.0}, {{60, 60}, 1.0}, {{61, 60}, 5.0}, {{62, 60}, 1.0},
          {{70, 50}, 1.0}, {{71, 51}, 5.0}, {{72, 53}, 1.0}},
         {},
         0},
        {"the mean itself bridges",
         {{{50, 50}, 2.0}, {{51, 51}, 3.0}, {{53, 53}, 4.0}},
         {{50, 50}, {51, 51}, {52, 52}, {53, 53}},
         6.0},
        {"anti-diagonal, ten steps",
         {{{40, 60}, 1.0}, {{45, 55}, 8.0}, {{50, 50}, 3.0}},
         {{40, 60}, {41, 59}, {42, 58}, {43, 57}, {44, 56}, {45, 55}, {46, 54}, {47, 53}, {48, 52}, {49, 51}, {50, 50}},
         4.0},
    };
    for (const auto& c : cas) {
        auto etat = NouvelEtat();
        for (auto [e, x] : c.faibles) etat->ChampFaible(e.first, e.second) = x;
        PontsFaibles(etat->ChampFaible, etat->LisseFaible);
        std::map<Entree, double> attendu;
        for (auto e : c.pont) attendu[e] = -0.01 * c.somme;
        for (int u = 1; u <= 98; ++u)
            for (int v = 1; v <= 98; ++v) {
                const auto it = attendu.find({u, v});
                if (it == attendu.end())
                    ASSERT_EQ(etat->LisseFaible(u, v), 0.0) << c.nom << " at " << u << "," << v;
                else
                    EXPECT_NEAR(etat->LisseFaible(u, v), it->second, 1e-15) << c.nom << " at " << u << "," << v;
            }
    }
}

// ---- the smoothing stage -------------------------------------------------------------

// Strengths 0 and 10 on D give M = 5; a border at 5 is in neither field.
TEST(CalculeLissage, CutInTheMiddle) {
    auto etat = NouvelEtat();
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (DansD(u, v)) etat->ChampContour(u, v) = (u * 7 + v * 3) % 11 == 0 ? 10.0 : 0.0;
    etat->ChampContour(40, 40) = 5.0;
    etat->ChampContour(1, 1) = 10.0;  // outside D: ignored
    etat->ChampFort.Remplit(-1.0);
    etat->ChampFaible.Remplit(-1.0);
    CalculeLissage(*etat);
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) {
            const double s = etat->ChampContour(u, v);
            const bool d = DansD(u, v);
            ASSERT_EQ(etat->ChampFort(u, v), d && s == 10.0 ? 5.0 : 0.0) << u << "," << v;
            ASSERT_EQ(etat->ChampFaible(u, v), d && s == 0.0 ? 5.0 : 0.0) << u << "," << v;
            if (!d) {
                ASSERT_EQ(etat->ChampLisse(u, v), 0.0);
            }
        }
    double lo, hi;
    BornesSurD(etat->LisseFort, lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 100.0);
    BornesSurD(etat->LisseFaible, lo, hi);
    EXPECT_EQ(lo, -100.0);
    EXPECT_EQ(hi, 0.0);
}

// A lone strong border spreads nothing: LisseFort stays 0 on D, unscaled,
// while LisseFaible still takes its range.
TEST(CalculeLissage, AConstantFieldIsNotRescaled) {
    auto etat = NouvelEtat();
    etat->ChampContour(50, 50) = 10.0;
    etat->LisseFort.Remplit(3.0);  // cleared first
    CalculeLissage(*etat);
    EXPECT_TRUE(ToutNul(etat->LisseFort));
    double lo, hi;
    BornesSurD(etat->LisseFaible, lo, hi);
    EXPECT_EQ(lo, -100.0);
    EXPECT_EQ(hi, 0.0);
    EXPECT_TRUE(MemesBits(etat->ChampLisse, etat->LisseFaible));
}

// ChampContour constant on D: every field 0, and the picture stops at its
// first entry pixel with 0 / 0, the new bitmap stored and drawn up to there.
TEST(EtapeLissage, ConstantFieldStopsAtTheFirstPixel) {
    auto etat = NouvelEtat();
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (DansD(u, v)) etat->ChampContour(u, v) = 3.0;
    etat->ChampLisse.Remplit(8.0);
    EXPECT_THROW(EtapeLissage(*etat), InvalidOpError);
    for (const Champ* c : {&etat->ChampFort, &etat->ChampFaible, &etat->LisseFort, &etat->LisseFaible, &etat->ChampLisse})
        EXPECT_TRUE(ToutNul(*c));
    ASSERT_TRUE(etat->BitmapLisse);
    const Bitmap& b = *etat->BitmapLisse;
    ASSERT_EQ(b.Width(), 400);
    for (int y = 0; y < 7; ++y) EXPECT_EQ(b.Pixel(0, y), (Rgb{0, 0, 0}));
    EXPECT_EQ(b.Pixel(0, 7), Rgb{});
}

// A site of the usual shape: the extremes of ChampLisse draw 0 and 255, the
// fields stay in their ranges, and a second run gives the same field.
TEST(EtapeLissage, OrdinarySite) {
    auto etat = EtatAleatoire(11);
    CalculeContours(*etat);
    EtapeLissage(*etat);
    const auto premier = std::make_unique<Champ>(etat->ChampLisse);
    const Bitmap image = *etat->BitmapLisse;

    double lo, hi;
    BornesSurD(etat->ChampLisse, lo, hi);
    EXPECT_GE(lo, -100.0);
    EXPECT_LE(hi, 100.0);
    EXPECT_LT(lo, hi);
    int vus = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            int u, v;
            if (!EntreePixel(x, y, u, v)) {
                ASSERT_EQ(image.Pixel(x, y), (Rgb{0, 0, 0}));
                continue;
            }
            const double e = etat->ChampLisse(u, v);
            if (e == lo) {
                ++vus;
                ASSERT_EQ(image.Pixel(x, y).r, 0);
            }
            if (e == hi) {
                ++vus;
                ASSERT_EQ(image.Pixel(x, y).r, 255);
            }
        }
    EXPECT_GE(vus, 64);
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (!DansD(u, v)) {
                ASSERT_EQ(etat->ChampLisse(u, v), 0.0);
            }

    EtapeLissage(*etat);
    EXPECT_TRUE(MemesBits(etat->ChampLisse, *premier));
    EXPECT_EQ(*etat->BitmapLisse, image);
}

}  // namespace

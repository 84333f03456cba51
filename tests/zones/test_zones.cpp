#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/EtatPartage.h"
#include "tests/support/MessageErreur.h"
#include "base/Generateur.h"
#include "data/Losange.h"
#include "zones/Zones.h"
#include "pipeline/Pipeline.h"

using namespace sm;
using sm::test::MessageDe;

namespace {

using Entree = std::pair<int, int>;
using Liste = std::vector<std::vector<Entree>>;

// The island list from its head, each island's members in member order.
Liste Ilots(const EtatPartage& etat) {
    Liste l;
    for (const Ilot* i = etat.Ilots; i != nullptr; i = i->IlotSuivant) {
        l.emplace_back();
        for (const CaseIlot* c = i->Cases; c != nullptr; c = c->Suivante) l.back().emplace_back(c->U, c->V);
    }
    return l;
}

std::unique_ptr<EtatPartage> AvecMarques(const std::vector<Entree>& marques) {
    auto etat = std::make_unique<EtatPartage>();
    for (auto [u, v] : marques) etat->ChampSeuil(u, v) = 1.0;
    ConstruitIlots(*etat);
    return etat;
}

}  // namespace

TEST(SeuilleZones, MarksOnlyValuesStrictlyAboveTheTopQuarter) {
    auto etat = std::make_unique<EtatPartage>();
    // Range -100..100 on D: the threshold is -100 + 200 * 3.0 * 0.25 = 50.
    etat->ChampLisse(30, 40) = -100.0;
    etat->ChampLisse(31, 40) = 100.0;
    etat->ChampLisse(32, 40) = 50.0;
    etat->ChampLisse(33, 40) = 50.000001;
    etat->ChampLisse(60, 50) = 49.9;
    etat->ChampLisse(1, 1) = 1000.0;  // outside D: neither in the range nor marked
    etat->ChampSeuil(2, 2) = 7.0;     // outside D: rewritten to 0
    SeuilleZones(*etat);

    std::vector<Entree> marquees;
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) {
            const double e = etat->ChampSeuil(u, v);
            ASSERT_TRUE(e == 0.0 || e == 1.0) << u << "," << v;
            if (e == 1.0) marquees.emplace_back(u, v);
        }
    EXPECT_EQ(marquees, (std::vector<Entree>{{31, 40}, {33, 40}}));
}

TEST(SeuilleZones, ErrorsOfTheRangeAndThreshold) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double max = std::numeric_limits<double>::max();
    struct Cas {
        const char* nom;
        double bas, haut;
        const char* message;
    } cas[] = {
        {"NaN inside D", 0.0, nan, "Invalid floating point operation"},
        {"range wider than a double", -max, max, "Floating point overflow"},
    };
    for (const Cas& c : cas) {
        auto etat = std::make_unique<EtatPartage>();
        etat->ChampLisse(30, 40) = c.bas;
        etat->ChampLisse(31, 40) = c.haut;
        etat->ChampSeuil(40, 50) = 1.0;
        EXPECT_EQ(MessageDe([&] { SeuilleZones(*etat); }), c.message) << c.nom;
        EXPECT_EQ(etat->ChampSeuil(40, 50), 1.0) << c.nom << ": the field is untouched before the threshold exists";
    }
}

TEST(EtapeZones, ConstantFieldMarksNothingAndDrawsBlack) {
    auto etat = std::make_unique<EtatPartage>();
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) etat->ChampLisse(u, v) = 3.5;
    etat->ChampSeuil(40, 50) = 1.0;  // left over from an earlier run
    EtapeZones(*etat);

    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) ASSERT_EQ(etat->ChampSeuil(u, v), 0.0) << u << "," << v;
    EXPECT_EQ(etat->Ilots, nullptr);
    ASSERT_TRUE(etat->BitmapLisse);
    ASSERT_EQ(etat->BitmapLisse->Width(), 400);
    ASSERT_EQ(etat->BitmapLisse->Height(), 400);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) ASSERT_EQ(etat->BitmapLisse->Pixel(x, y), (Rgb{0, 0, 0})) << x << "," << y;
}

TEST(ConstruitIlots, ListOrderAndMemberOrder) {
    const std::vector<Entree> U = {{40, 50}, {40, 52}, {41, 50}, {41, 51}, {41, 52}};
    // The U's two arms start two islands; [41, 52] joins them and the island
    // further from the head keeps its place, the nearer one's members first.
    const std::vector<Entree> UJoint = {{41, 52}, {40, 52}, {41, 51}, {41, 50}, {40, 50}};
    std::vector<Entree> UEtPlus = U;
    UEtPlus.push_back({60, 50});

    struct Cas {
        const char* nom;
        std::vector<Entree> marques;
        Liste attendu;
    } cas[] = {
        {"two zones: the later one is number 1", {{30, 40}, {60, 50}}, {{{60, 50}}, {{30, 40}}}},
        {"U joined into one island", U, {UJoint}},
        {"a further entry is number 1", UEtPlus, {{{60, 50}}, UJoint}},
        {"diagonal neighbours stay apart", {{40, 50}, {41, 51}}, {{{41, 51}}, {{40, 50}}}},
        // [40, 52] starts F, [40, 60] starts G, [41, 51] starts E; [41, 52]
        // touches E and F: E goes, F keeps its place, G moves up to number 1.
        {"join removes the nearer island",
         {{40, 52}, {40, 60}, {41, 51}, {41, 52}},
         {{{40, 60}}, {{41, 52}, {41, 51}, {40, 52}}}},
        {"nothing marked", {}, {}},
    };
    for (const Cas& c : cas) {
        auto etat = AvecMarques(c.marques);
        EXPECT_EQ(Ilots(*etat), c.attendu) << c.nom;
    }
}

TEST(ConstruitIlots, IslandsAreTheConnectedComponentsOfTheMarks) {
    // A dense random marking, checked against a plain flood fill over D.
    Generateur gen(12345);
    auto etat = std::make_unique<EtatPartage>();
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (DansD(u, v) && gen.Tire(100) < 55) etat->ChampSeuil(u, v) = 1.0;
    ConstruitIlots(*etat);

    std::set<std::set<Entree>> attendu;
    std::set<Entree> vus;
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) {
            if (!DansD(u, v) || etat->ChampSeuil(u, v) != 1.0 || vus.count({u, v})) continue;
            std::set<Entree> composante;
            std::vector<Entree> pile = {{u, v}};
            vus.insert({u, v});
            while (!pile.empty()) {
                auto [a, b] = pile.back();
                pile.pop_back();
                composante.insert({a, b});
                for (auto [da, db] : {Entree{1, 0}, Entree{-1, 0}, Entree{0, 1}, Entree{0, -1}}) {
                    const Entree n{a + da, b + db};
                    if (DansD(n.first, n.second) && etat->ChampSeuil(n.first, n.second) == 1.0 && !vus.count(n)) {
                        vus.insert(n);
                        pile.push_back(n);
                    }
                }
            }
            attendu.insert(composante);
        }

    std::set<std::set<Entree>> obtenu;
    std::size_t membres = 0;
    for (const auto& ilot : Ilots(*etat)) {
        membres += ilot.size();
        obtenu.insert(std::set<Entree>(ilot.begin(), ilot.end()));
    }
    EXPECT_GT(attendu.size(), 10u);
    EXPECT_EQ(obtenu, attendu);
    EXPECT_EQ(membres, vus.size()) << "every marked entry belongs to exactly one island";
}

namespace {

// The island list built the plain way, with no shortcut: each marked entry,
// columns from the left and each from the top, visits every member of every
// island from the head of the list. The first island with a neighbour takes
// the entry at the head of its members; a further one then takes in the
// first (its members before its own) and keeps its place, the first leaving
// the list. An entry with no neighbour founds an island at the head.
Liste IlotsParVisite(const EtatPartage& etat) {
    Liste ilots;  // from the head
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) {
            if (!DansD(u, v) || !(etat.ChampSeuil(u, v) > 0.0)) continue;
            const Entree p{u, v};
            auto voisine = [&](const Entree& c) {
                return (c.first == u && (c.second - v == 1 || v - c.second == 1)) ||
                       (c.second == v && (c.first - u == 1 || u - c.first == 1));
            };
            std::size_t e = ilots.size();  // the island p belongs to so far
            for (std::size_t f = 0; f < ilots.size(); ++f) {
                if (std::none_of(ilots[f].begin(), ilots[f].end(), voisine)) continue;
                if (e == ilots.size()) {
                    ilots[f].insert(ilots[f].begin(), p);
                } else {
                    ilots[f].insert(ilots[f].begin(), ilots[e].begin(), ilots[e].end());
                    ilots.erase(ilots.begin() + std::ptrdiff_t(e));
                    --f;
                }
                e = f;
            }
            if (e == ilots.size()) ilots.insert(ilots.begin(), {p});
        }
    return ilots;
}

}  // namespace

TEST(ConstruitIlots, SameListAndOrderAsVisitingEveryIsland) {
    // Random markings from sparse to dense, and combs whose teeth, each its
    // own island until then, are all joined by the spine at u = 50, so that
    // joins of islands far apart in the list occur.
    Generateur gen(4242);
    for (int densite : {5, 30, 55, 70, 90}) {
        auto etat = std::make_unique<EtatPartage>();
        for (int u = 1; u <= 98; ++u)
            for (int v = 1; v <= 98; ++v)
                if (DansD(u, v) && gen.Tire(100) < densite) etat->ChampSeuil(u, v) = 1.0;
        ConstruitIlots(*etat);
        EXPECT_EQ(Ilots(*etat), IlotsParVisite(*etat)) << "density " << densite;
    }
    for (int pas : {2, 3, 7}) {
        auto etat = std::make_unique<EtatPartage>();
        for (int u = 1; u <= 98; ++u)
            for (int v = 1; v <= 98; ++v)
                if (DansD(u, v) && (v % pas == 0 || u == 50)) etat->ChampSeuil(u, v) = 1.0;
        ConstruitIlots(*etat);
        const Liste attendu = IlotsParVisite(*etat);
        EXPECT_EQ(Ilots(*etat), attendu) << "comb of step " << pas;
        EXPECT_EQ(attendu.size(), 1u) << "the teeth are joined";
    }
}

TEST(EtapeZones, SecondRunGivesTheSameResult) {
    auto etat = std::make_unique<EtatPartage>();
    Generateur gen(7);
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (DansD(u, v)) etat->ChampLisse(u, v) = double(gen.Tire(201)) - 100.0;
    EtapeZones(*etat);
    const Liste premiere = Ilots(*etat);
    const Champ seuil = etat->ChampSeuil;
    const Bitmap image = *etat->BitmapLisse;
    const std::size_t cases = etat->StockCases.Nombre();

    EtapeZones(*etat);
    ASSERT_FALSE(premiere.empty());
    EXPECT_EQ(Ilots(*etat), premiere);
    EXPECT_TRUE(std::equal(seuil.data(), seuil.data() + Champ::Taille, etat->ChampSeuil.data()));
    EXPECT_EQ(*etat->BitmapLisse, image);
    EXPECT_EQ(etat->StockCases.Nombre(), cases) << "the records of the first run are released";
}

TEST(DessineZones, MarkedEntriesAreWhite) {
    // Pixel (3, 4) shows entry [1, 50], the border between cells (1, 1) and (1, 2).
    for (bool marque : {false, true}) {
        auto etat = std::make_unique<EtatPartage>();
        etat->ChampLisse(60, 50) = -100.0;
        etat->ChampLisse(1, 50) = marque ? 100.0 : -100.0;
        etat->ChampLisse(40, 50) = 100.0;
        EtapeZones(*etat);
        const Bitmap& b = *etat->BitmapLisse;
        const Rgb blanc{255, 255, 255}, noir{0, 0, 0};
        EXPECT_EQ(b.Pixel(3, 4), marque ? blanc : noir) << marque;
        EXPECT_EQ(b.Pixel(0, 0), noir);
        // Entry [40, 50], always marked; pixel (156, 163): s = 321, d = 7.
        EXPECT_EQ(b.Pixel(156, 163), blanc);
        int blancs = 0;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 400; ++y) blancs += b.Pixel(x, y) == blanc;
        EXPECT_EQ(blancs, marque ? 32 + 28 : 32) << "one diamond patch per marked entry, cut by the edge at [1, 50]";
    }
}

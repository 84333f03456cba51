// The rectangle tree: division rules, the neighbour strength, draws, errors and
// the properties every finished build must have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "tests/support/ArbreMosaique.h"
#include "tests/support/EtatEssai.h"
#include "base/Arith.h"
#include "tests/support/MessageErreur.h"
#include "mosaic/Mosaique.h"
#include "mosaic/Verifie.h"
#include "pipeline/Pipeline.h"

using namespace sm;
using namespace sm::test;

namespace {

// The children of R lie inside it, do not overlap and cover it.
void VerifiePavage(const TRectMosaique* R) {
    // One counter per cell of R, stored row by row from R's own corner, so the helper works for a
    // rectangle anywhere on the grid.
    std::vector<int> vus(std::size_t((R->X2 - R->X1 + 1) * (R->Y2 - R->Y1 + 1)), 0);
    for (const TRectMosaique* c : Enfants(R)) {
        // This must come before the counting: a child reaching outside R would index past the end
        // of vus. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(c->X1 >= R->X1 && c->X2 <= R->X2 && c->Y1 >= R->Y1 && c->Y2 <= R->Y2)
            << "child of page " << c->Noeud << " leaves its parent";
        for (int x = c->X1; x <= c->X2; ++x)
            for (int y = c->Y1; y <= c->Y2; ++y) ++vus[std::size_t((y - R->Y1) * (R->X2 - R->X1 + 1) + (x - R->X1))];
    }
    // A count of 0 is a gap and 2 or more an overlap. An R without children fails too, so call
    // this only for divided rectangles.
    for (int v : vus) ASSERT_EQ(v, 1);
}

// Gives the first child in Enfants order when several stand for the same page, and nullptr when
// there is none.
const TRectMosaique* EnfantDePage(const TRectMosaique* R, int page) {
    for (const TRectMosaique* c : Enfants(R))
        if (c->Noeud == page) return c;
    return nullptr;
}

}  // namespace

// ---- the three-link example -------------------------------------------------

TEST(Mosaique, ThreeLinkExampleDividesRootAndPage3AsWorkedOut) {
    // Pages 16 and 3 each have rows of strength 2 and 1, so the first two levels are the same for
    // every seed. Page 5's two rows are tied at 1, so what lies under its rectangle may change
    // with the seed and is checked below only by loose rules.
    for (std::uint64_t graine : {1u, 2u, 3u, 42u}) {
        SCOPED_TRACE(graine);
        auto etat = EtatAvecLiens({{16, 3, 2}, {3, 5, 1}, {5, 16, 1}});
        Generateur gen(graine);
        EtapeMosaique(*etat, gen);

        const TRectMosaique* racine = Racine(*etat);
        ASSERT_NE(racine, nullptr);
        EXPECT_EQ(BornesDe(racine), Bornes(16, 1, 50, 1, 50));
        EXPECT_EQ(racine->Parent, nullptr);

        // Page 3 first at the high end (both scores 0), then page 5 on the
        // left, both scores 100.
        const auto enfants = Enfants(racine);
        ASSERT_EQ(enfants.size(), 2u);
        // Page 3 has 2 of the total strength 3, so the cut falls at 50 - 49 * 2/3 = 17.33, rounded
        // to 17. Page 5 takes the columns that remain.
        EXPECT_EQ(BornesDe(enfants[0]), Bornes(3, 17, 50, 1, 50));
        EXPECT_EQ(BornesDe(enfants[1]), Bornes(5, 1, 16, 1, 50));

        // Page 3's rectangle: page 16 at the bottom (both scores 34), then
        // page 5 on top (both scores 68).
        const auto sous3 = Enfants(enfants[0]);
        ASSERT_EQ(sous3.size(), 2u);
        // This rectangle is 34 wide and 50 high, so it is cut into rows. The share is again 2/3,
        // hence row 17.
        EXPECT_EQ(BornesDe(sous3[0]), Bornes(16, 17, 50, 17, 50));
        EXPECT_EQ(BornesDe(sous3[1]), Bornes(5, 17, 50, 1, 16));

        for (const TRectMosaique* p = etat->Rectangles; p != nullptr; p = p->Suivant) EXPECT_TRUE(p->Traite);

        // Only pages 3, 5 and 16 reach Grille; the left columns all come from
        // leaves inside page 5's rectangle.
        const TRectMosaique* page5 = enfants[1];
        for (const TRectMosaique* p = etat->Rectangles; p != nullptr; p = p->Suivant) {
            if (!p->Feuille || p->X1 > 16) continue;
            bool dedans = false;
            // The climb starts at the leaf itself and follows Parent to the root, so a leaf at any
            // depth under page 5's rectangle is accepted.
            for (const TRectMosaique* a = p; a != nullptr; a = a->Parent) dedans = dedans || a == page5;
            EXPECT_TRUE(dedans) << "leaf of page " << p->Noeud << " at column " << p->X1;
        }
        for (int x = 1; x <= 50; ++x)
            for (int y = 1; y <= 50; ++y) {
                const int v = etat->Grille(x, y);
                EXPECT_TRUE(v == 3 || v == 5 || v == 16) << x << "," << y << " holds " << v;
            }
    }
}

// ---- neighbour strength -------------------------------------------------------

TEST(Mosaique, ForceVoisinTakesSmallestRectangleOnTheWalkAndLastMatchingRow) {
    auto etat = std::make_unique<EtatPartage>();
    // Two top-level siblings A (head) and Z; A holds C, D and E; C holds C2,
    // a copy of C's bounds for another page.
    TRectMosaique* Z = Place(*etat, 11, 20, 30, 20, 30);
    TRectMosaique* A = Place(*etat, 2, 1, 10, 1, 10);
    A->Frere = Z;
    TRectMosaique* C = Place(*etat, 3, 1, 5, 1, 5);
    TRectMosaique* D = Place(*etat, 0, 6, 10, 1, 1);
    TRectMosaique* E = Place(*etat, 4, 6, 10, 2, 10);
    TRectMosaique* C2 = Place(*etat, 4, 1, 5, 1, 5);
    Rattache(A, C);
    Rattache(A, D);
    Rattache(A, E);
    Rattache(C, C2);
    // The walk starts from this head, so it has to be A, from which Frere leads to Z and Fils to
    // C, D and E.
    etat->Rectangles = A;
    // autre is given a page but is not linked into the tree. It asks as page 7, the page in the
    // first column of every row below.
    TRectMosaique* autre = etat->StockRectangles.Nouveau();
    autre->Noeud = 7;

    TLiensPage T;
    // Cell (0, 1) holds the row count. The fifth row also matches pages 7 and 3 but lies beyond
    // the count, so an answer of 99 would mean the count was ignored.
    T(0, 1) = 4;
    const double lignes[5][3] = {{7, 2, 10}, {7, 3, 20}, {7, 4, 30}, {7, 3, 25}, {7, 3, 99}};
    for (int i = 1; i <= 5; ++i)
        for (int c = 1; c <= 3; ++c) T(i, c) = lignes[i - 1][c - 1];

    struct Cas {
        const char* quoi;
        const TRectMosaique* R;
        int x, y;
        double attendu;
    };
    // At (3, 3), C and C2 both cover 25 cells; C is met first, so page 3 counts, and row 4 (25)
    // wins over row 2 (20). At (8, 1), D with 5 cells beats A with 100, and its page 0 gives 0
    // instead of A's 10. Point (2, 8) lies only in A: it gives 10 to autre but 0 when R is A
    // itself.
    const Cas cas[] = {
        {"smallest area wins, equal area keeps the first met, last row within the count", autre, 3, 3, 25},
        {"a smaller rectangle of page 0 counts as none", autre, 8, 1, 0},
        {"down Fils then across Frere", autre, 8, 5, 30},
        {"only in the enclosing rectangle", autre, 2, 8, 10},
        {"only in R", A, 2, 8, 0},
        {"page with no working row", autre, 25, 25, 0},
        {"in no rectangle", autre, 40, 40, 0},
    };
    for (const Cas& c : cas) EXPECT_EQ(ForceVoisin(etat->Rectangles, T, c.R, c.x, c.y), c.attendu) << c.quoi;
}

// ---- one division --------------------------------------------------------------

TEST(Mosaique, SizeTestUsesExtents) {
    struct Cas {
        int x1, x2, y1, y2;
        bool feuille;
    };
    const Cas cas[] = {
        {1, 2, 1, 2, true},   // 2 by 2: extents 1 and 1
        {5, 5, 5, 6, true},   // 1 by 2
        {7, 7, 7, 7, true},   // a single cell
        {1, 2, 1, 3, false},  // 2 by 3: extents 1 and 2
        {1, 3, 1, 2, false},  // 3 by 2
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(testing::Message() << c.x1 << ".." << c.x2 << " x " << c.y1 << ".." << c.y2);
        // Two rows are enough for page 7 to be divided, so the size alone decides between leaf and
        // division. They are tied, so the order of the children depends on the draw and only their
        // number and tiling are checked.
        auto etat = EtatAvecLiens({{7, 1, 1}, {7, 2, 1}});
        TRectMosaique* R = Place(*etat, 7, c.x1, c.x2, c.y1, c.y2);
        Generateur gen(5);
        Subdivise(*etat, gen, R);
        EXPECT_TRUE(R->Traite);
        EXPECT_EQ(R->Feuille, c.feuille);
        if (c.feuille) {
            EXPECT_EQ(R->Fils, nullptr);
        } else {
            EXPECT_EQ(Enfants(R).size(), 2u);
            VerifiePavage(R);
        }
    }
}

TEST(Mosaique, ChildPlacementFollowsBandsSharesAndScores) {
    struct Cas {
        const char* quoi;
        std::vector<Lien> liens;
        Bornes R;
        std::vector<Bornes> enfants;  // in placement order
    };
    // In the first case the share is 2/3 over an extent of 2, so the cut is 3 - 1.33 = 1.67,
    // rounded to 2, and columns 2..3 go to page 1. In the last, page 1's cut is 3 - 2 * 5/24 =
    // 2.58, rounded to 3, a single column. Pages 2, 3 and 4 then take one line each of what is
    // left, and the six cells run out before page 5.
    const Cas cas[] = {
        {"equal extents give columns, equal scores the right, then rows at the bottom",
         {{7, 1, 2}, {7, 2, 1}},
         {7, 1, 3, 1, 3},
         {{1, 2, 3, 1, 3}, {2, 1, 1, 1, 3}}},
        {"taller than wide gives rows, equal scores the bottom",
         {{7, 1, 2}, {7, 2, 1}},
         {7, 1, 3, 1, 5},
         {{1, 1, 3, 2, 5}, {2, 1, 3, 1, 1}}},
        {"an exact half goes to the even neighbour: B = Round(2.5) = 2",
         {{7, 1, 1}, {7, 1, 1}},
         {7, 1, 4, 1, 4},
         {{1, 2, 4, 1, 4}, {1, 1, 1, 1, 4}}},
        {"shares that round to 0 still get one line; page 5 is never reached",
         {{7, 1, 5}, {7, 2, 4.9}, {7, 3, 4.8}, {7, 4, 4.7}, {7, 5, 4.6}},
         {7, 1, 3, 1, 2},
         {{1, 3, 3, 1, 2}, {2, 2, 2, 1, 2}, {3, 1, 1, 2, 2}, {4, 1, 1, 1, 1}}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        auto etat = EtatAvecLiens(c.liens);
        const auto [page, x1, x2, y1, y2] = c.R;
        TRectMosaique* R = Place(*etat, page, x1, x2, y1, y2);
        // The seed does not matter here: the only tied rows, in the third case, both lead to page
        // 1, so either order gives the same children.
        Generateur gen(9);
        Subdivise(*etat, gen, R);
        std::vector<Bornes> vus;
        for (const TRectMosaique* e : Enfants(R)) vus.push_back(BornesDe(e));
        EXPECT_EQ(vus, c.enfants);
        EXPECT_TRUE(R->Traite);
        EXPECT_FALSE(R->Feuille);
        // The expected bounds are written by hand; this also checks that they fill R without gap
        // or overlap.
        VerifiePavage(R);
    }
}

TEST(Mosaique, StrictlyHigherLowScoreSendsChildToTheLowEnd) {
    // R's older sibling L on its left stands for page 1, linked to R's page:
    // the left candidate scores 3, the right one 0.
    auto etat = EtatAvecLiens({{7, 1, 1}, {7, 2, 2}});
    // P exists only to make L and R siblings. L is attached first, which makes it the older one,
    // and it touches R's left edge at column 1.
    TRectMosaique* P = Place(*etat, 5, 1, 4, 1, 3);
    TRectMosaique* L = Place(*etat, 1, 1, 1, 1, 3);
    TRectMosaique* R = Place(*etat, 7, 2, 4, 1, 3);
    Rattache(P, L);
    Rattache(P, R);
    Generateur gen(1);
    Subdivise(*etat, gen, R);
    const auto enfants = Enfants(R);
    ASSERT_EQ(enfants.size(), 2u);
    // Page 2 comes first with 2/3 of the strength. Placed at the low end, its cut is counted from
    // the left: 2 + 2 * 2/3 = 3.33, rounded to 3. With equal scores it would have gone to the
    // right, as in the cases above.
    EXPECT_EQ(BornesDe(enfants[0]), Bornes(2, 2, 3, 1, 3));
    EXPECT_EQ(BornesDe(enfants[1]), Bornes(1, 4, 4, 1, 3));
    // Registered newest first at the head, each child knows its parent.
    EXPECT_EQ(etat->Rectangles, enfants[1]);
    EXPECT_EQ(enfants[1]->Suivant, enfants[0]);
    EXPECT_EQ(enfants[0]->Suivant, R);
    EXPECT_EQ(enfants[0]->Parent, R);
}

TEST(Mosaique, SelfLinkAndLinksBothWays) {
    {
        SCOPED_TRACE("a link from the root's page to itself");
        auto etat = EtatAvecLiens({{16, 16, 2}, {16, 3, 1}});
        Generateur gen(3);
        ConstruitMosaique(*etat, gen);
        const auto enfants = Enfants(Racine(*etat));
        ASSERT_EQ(enfants.size(), 2u);
        // The self link makes one working row, not two: 2 of a total of 3 gives the cut at 17.
        // Counted twice, it would have given three children.
        EXPECT_EQ(BornesDe(enfants[0]), Bornes(16, 17, 50, 1, 50));
        EXPECT_EQ(enfants[1]->Noeud, 3);
        EXPECT_FALSE(enfants[0]->Feuille) << "the page's own child is divided in turn";
        EXPECT_NE(EnfantDePage(enfants[0], 16), nullptr);
    }
    {
        SCOPED_TRACE("two links between 16 and 3, one each way");
        auto etat = EtatAvecLiens({{16, 3, 1}, {3, 16, 1}});
        Generateur gen(3);
        ConstruitMosaique(*etat, gen);
        const auto enfants = Enfants(Racine(*etat));
        // Links to the same page are not merged: each keeps its own row and its own child, here
        // with half the strength each.
        ASSERT_EQ(enfants.size(), 2u);
        EXPECT_EQ(BornesDe(enfants[0]), Bornes(3, 26, 50, 1, 50));  // B = Round(25.5) = 26
        EXPECT_EQ(BornesDe(enfants[1]), Bornes(3, 1, 25, 1, 50));
    }
}

// Pages 3 and 5 each have a single row, the link to 16. Their rectangles are far above the size
// limit, so it is the row count that makes them leaves.
TEST(Mosaique, PageWithFewerThanTwoRowsIsALeafOverItsWholeRectangle) {
    auto etat = EtatAvecLiens({{16, 3, 2}, {16, 5, 1}});
    Generateur gen(1);
    EtapeMosaique(*etat, gen);
    const auto enfants = Enfants(Racine(*etat));
    ASSERT_EQ(enfants.size(), 2u);
    for (const TRectMosaique* e : enfants) {
        EXPECT_TRUE(e->Traite);
        EXPECT_TRUE(e->Feuille);
        EXPECT_EQ(e->Fils, nullptr);
    }
    EXPECT_EQ(etat->Grille(17, 1), 3);
    EXPECT_EQ(etat->Grille(50, 50), 3);
    EXPECT_EQ(etat->Grille(16, 50), 5);
    EXPECT_EQ(etat->Grille(1, 1), 5);
}

// ---- the endless division -------------------------------------------------------

TEST(Mosaique, WholeAreaHandedBackToAnAncestorsPageEndsWithALeaf) {
    struct Cas {
        const char* quoi;
        std::vector<Lien> liens;
        std::vector<int> chaine;  // pages from the root down, each covering the grid
    };
    // Page 3 has 1000 of 1001, so its cut is 50 - 49 * 0.999 = 1.05, rounded to 1, and nothing is
    // left for page 9. Page 3 hands everything back in the same way, and without a stop the pair
    // would go on for ever. In the second case the cycle runs between 3 and 5 and leaves the root
    // out, so comparing with the root's page alone would not end it.
    const Cas cas[] = {
        {"16 hands all to 3, 3 hands all back to 16", {{16, 3, 1000}, {16, 9, 1}, {3, 8, 1}}, {16, 3, 16}},
        {"3 and 5 hand the grid to each other", {{16, 3, 1000}, {16, 9, 1}, {3, 5, 1e6}, {5, 8, 1}}, {16, 3, 5, 3}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        auto etat = EtatAvecLiens(c.liens);
        Generateur gen(4);
        EtapeMosaique(*etat, gen);
        const TRectMosaique* r = Racine(*etat);
        for (std::size_t i = 0; i < c.chaine.size(); ++i) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(BornesDe(r), Bornes(c.chaine[i], 1, 50, 1, 50)) << "depth " << i;
            EXPECT_TRUE(r->Traite);
            const bool dernier = i + 1 == c.chaine.size();
            EXPECT_EQ(r->Feuille, dernier);
            if (dernier) {
                EXPECT_EQ(r->Fils, nullptr);
            } else {
                // Must hold before stepping to Fils, since the chain follows one child per level
                // and a second child would go unnoticed.
                ASSERT_EQ(Enfants(r).size(), 1u) << "the whole area went to the first child";
                r = r->Fils;
            }
        }
        for (int x = 1; x <= 50; ++x)
            for (int y = 1; y <= 50; ++y) ASSERT_EQ(etat->Grille(x, y), c.chaine.back());
    }
}

// ---- draws ------------------------------------------------------------------------

TEST(Mosaique, OneDrawPerOrderingPositionEvenWithOneCandidate) {
    struct Cas {
        const char* quoi;
        std::vector<double> forces;
        Bornes R;
        int tirages;
    };
    // With m rows, positions 1 to m - 1 draw once each, tied or not, and the last one has nothing
    // left to choose. The leaf by size has two rows but ends before any ordering, so it draws
    // nothing.
    const Cas cas[] = {
        {"distinct strengths", {1, 2, 3, 4}, {7, 1, 50, 1, 50}, 3},
        {"all tied", {2, 2, 2}, {7, 1, 50, 1, 50}, 2},
        {"one row", {5}, {7, 1, 50, 1, 50}, 0},
        {"a leaf by size", {1, 1}, {7, 1, 2, 1, 2}, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        std::vector<Lien> liens;
        for (std::size_t i = 0; i < c.forces.size(); ++i) liens.push_back({7, double(i + 1), c.forces[i]});
        auto etat = EtatAvecLiens(liens);
        const auto [page, x1, x2, y1, y2] = c.R;
        TRectMosaique* R = Place(*etat, page, x1, x2, y1, y2);
        Generateur gen(77), attendu(77);
        Subdivise(*etat, gen, R);
        // The twin generator has the same seed and is moved on by the expected number of draws. If
        // the next numbers agree, Subdivise used just that many, so placing the children drew
        // nothing either.
        for (int i = 0; i < c.tirages; ++i) attendu.Suivant();
        EXPECT_EQ(gen.Suivant(), attendu.Suivant());
    }
}

TEST(Mosaique, TiesAreOrderedByTheDrawnCandidateAndAnExchange) {
    std::set<std::vector<int>> ordresVus;
    for (std::uint64_t graine = 1; graine <= 24; ++graine) {
        SCOPED_TRACE(graine);
        // Three tied rows for pages 1, 2, 3. Position 1 takes candidate r1 + 1
        // of {1, 2, 3} and exchanges it with row 1; position 2 takes candidate
        // r2 + 1 of rows {2, 3}.
        Generateur copie(graine);
        std::vector<int> attendu = {1, 2, 3};
        // The copy must draw in the same order as Subdivise: first among 3, then among 2. Draws 1
        // and 1, for example, turn {1, 2, 3} into {2, 1, 3} and then {2, 3, 1}.
        std::swap(attendu[0], attendu[std::size_t(copie.Tire(3))]);
        std::swap(attendu[1], attendu[1 + std::size_t(copie.Tire(2))]);

        auto etat = EtatAvecLiens({{7, 1, 1}, {7, 2, 1}, {7, 3, 1}});
        TRectMosaique* R = Place(*etat, 7, 1, 50, 1, 50);
        Generateur gen(graine);
        Subdivise(*etat, gen, R);
        std::vector<int> ordre;
        for (const TRectMosaique* e : Enfants(R)) ordre.push_back(e->Noeud);
        EXPECT_EQ(ordre, attendu);
        ordresVus.insert(ordre);
    }
    // Three draws times two give six possible orders, and 24 seeds must reach at least four of
    // them.
    EXPECT_GE(ordresVus.size(), 4u) << "the draws should reach most of the orders";
}

TEST(Mosaique, OrderingMatchesSelectionWithExchangesOverRandomTies) {
    for (std::uint64_t graine = 1; graine <= 200; ++graine) {
        SCOPED_TRACE(graine);
        Generateur hasard(graine * 104729);
        const int m = 2 + hasard.Tire(60);
        std::vector<Lien> liens;
        // The first row is at least 1, so the total is never 0, which would raise an error instead
        // of giving an order. The others run from 0 to 3 so that ties are frequent, and each row
        // has its own page, so a child's page tells which row it came from.
        for (int i = 1; i <= m; ++i)
            liens.push_back({7, double(100 + i), i == 1 ? 1.0 + hasard.Tire(3) : double(hasard.Tire(4))});

        // The ordering rule, plainly: at each position 1..m-1 the rows of greatest
        // strength among i..m, by increasing row, one drawn, exchanged with row i.
        std::vector<Lien> attendu = liens;
        Generateur copie(graine);
        // The exchange sends the displaced row to the chosen row's place, which changes the order
        // of later ties. With strengths 1, 1, 3 for rows a, b, c it leaves c, b, a, where a stable
        // sort would leave c, a, b.
        for (int i = 0; i + 1 < m; ++i) {
            double plusForte = attendu[std::size_t(i)][2];
            for (int j = i + 1; j < m; ++j) plusForte = std::max(plusForte, attendu[std::size_t(j)][2]);
            std::vector<int> candidats;
            for (int j = i; j < m; ++j)
                if (attendu[std::size_t(j)][2] == plusForte) candidats.push_back(j);
            const int choisie = candidats[std::size_t(copie.Tire(int(candidats.size())))];
            std::swap(attendu[std::size_t(i)], attendu[std::size_t(choisie)]);
        }

        auto etat = EtatAvecLiens(liens);
        TRectMosaique* R = Place(*etat, 7, 1, 50, 1, 50);
        Generateur gen(graine);
        Subdivise(*etat, gen, R);
        const auto enfants = Enfants(R);
        ASSERT_FALSE(enfants.empty());
        // The area may run out before the rows do, so only the children actually placed are
        // compared, as the first part of the order.
        for (std::size_t k = 0; k < enfants.size(); ++k)
            EXPECT_EQ(enfants[k]->Noeud, int(attendu[k][1])) << "child " << k;
        // Catches a wrong number of draws even for rows that got no child.
        EXPECT_EQ(gen.Suivant(), copie.Suivant());
    }
}

TEST(Mosaique, SameSeedSameMosaicAndTheSeedMatters) {
    // Pages 16, 3, 5 and 7 all have tied rows, so different seeds have real choices to make.
    const std::vector<Lien> liens = {{16, 3, 1}, {16, 5, 1}, {16, 7, 1}, {3, 5, 2}, {3, 8, 2},
                                     {5, 9, 1}, {5, 10, 1}, {7, 11, 3}, {7, 12, 3}, {8, 9, 1}};
    std::set<std::vector<Bornes>> mosaiques;
    for (std::uint64_t graine = 1; graine <= 6; ++graine) {
        auto a = EtatAvecLiens(liens);
        auto b = EtatAvecLiens(liens);
        Generateur ga(graine), gb(graine);
        ConstruitMosaique(*a, ga);
        ConstruitMosaique(*b, gb);
        EXPECT_EQ(Liste(*a), Liste(*b)) << graine;
        mosaiques.insert(Liste(*a));
    }
    EXPECT_GT(mosaiques.size(), 1u);
}

// ---- errors ---------------------------------------------------------------------

TEST(Mosaique, BuildErrorsStopBeforeRasterAndKeepRecords) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Cas {
        const char* quoi;
        std::vector<Lien> liens;
        std::string message;
        std::vector<int> pagesGardees;  // the pages of the records left in Rectangles
    };
    // In the second case 3.5 ends as page 3, but the link itself is not among page 3's rows; its
    // strength of 1 would otherwise make the total nonzero. Pages 3 and 5 are already registered
    // when page 3's division fails. In the other cases the root's own division fails before any
    // child is registered.
    const Cas cas[] = {
        {"all of the root's strengths are 0", {{16, 3, 0}, {16, 5, 0}}, "Invalid floating point operation", {16}},
        {"page 3 reached through 3.5 has only zero strengths",
         {{16, 3.5, 1}, {16, 5, 1}, {3, 7, 0}, {3, 8, 0}},
         "Invalid floating point operation",
         {3, 5, 16}},
        {"a strength that is not a number", {{16, 3, nan}, {16, 5, 1}}, "Invalid floating point operation", {16}},
        {"a page index beyond 32 bits", {{16, 1e10, 2}, {16, 5, 1}}, "Range check error", {16}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        auto etat = EtatAvecLiens(c.liens);
        etat->Grille.Remplit(77);
        auto ancienne = std::make_shared<Bitmap>(50, 50);
        ancienne->SetGris(3, 4, 9);
        // A copy by value, so that a change made inside the old bitmap shows, not just a replaced
        // pointer.
        const Bitmap copie = *ancienne;
        etat->BitmapMosaique = ancienne;

        Generateur gen(2);
        EXPECT_EQ(MessageDe([&] { EtapeMosaique(*etat, gen); }), c.message);

        std::vector<int> pages;
        for (const Bornes& b : Liste(*etat)) pages.push_back(std::get<0>(b));
        // Pages 3 and 5 are tied in the second case, so their order in the list depends on the
        // draw; sorting removes it.
        std::sort(pages.begin(), pages.end());
        EXPECT_EQ(pages, c.pagesGardees);
        EXPECT_EQ(etat->BitmapMosaique, ancienne);
        EXPECT_EQ(*etat->BitmapMosaique, copie);
        for (int x = 1; x <= 50; ++x)
            for (int y = 1; y <= 50; ++y) ASSERT_EQ(etat->Grille(x, y), 77);
    }
}

TEST(Mosaique, RowsOfTheTablesAreRangeChecked) {
    auto lienVers = [](int n) {
        std::vector<Lien> liens;
        // Increasing strengths: the strongest is last, so position 1 exchanges.
        for (int i = 1; i <= n; ++i) liens.push_back({16, double(100 + i), double(i)});
        return liens;
    };
    {
        SCOPED_TRACE("999 working rows use row 1000 as scratch");
        auto etat = EtatAvecLiens(lienVers(999));
        Generateur gen(1);
        ConstruitMosaique(*etat, gen);
        const auto enfants = Enfants(Racine(*etat));
        ASSERT_GE(enfants.size(), 2u);
        EXPECT_EQ(enfants.front()->Noeud, 100 + 999) << "strongest first";
    }
    {
        SCOPED_TRACE("1000 working rows fail at their first exchange");
        // An exchange parks a row just after the last working row. For 1000 rows that would be row
        // 1001, outside the table.
        auto etat = EtatAvecLiens(lienVers(1000));
        Generateur gen(1);
        EXPECT_EQ(MessageDe([&] { ConstruitMosaique(*etat, gen); }), "Range check error");
    }
    {
        SCOPED_TRACE("1000 working rows already in order never touch the scratch row");
        std::vector<Lien> liens = lienVers(1000);
        std::reverse(liens.begin(), liens.end());  // strengths 1000 down to 1: no exchange
        auto etat = EtatAvecLiens(liens);
        Generateur gen(1);
        ConstruitMosaique(*etat, gen);
        EXPECT_EQ(Enfants(Racine(*etat)).front()->Noeud, 100 + 1000);
    }
    {
        SCOPED_TRACE("a link count beyond the table");
        auto etat = EtatAvecLiens({{16, 3, 1}, {16, 5, 1}});
        // Only the count is out of range; the two rows themselves are valid.
        etat->Liens(0, 1) = 1001;
        Generateur gen(1);
        EXPECT_EQ(MessageDe([&] { ConstruitMosaique(*etat, gen); }), "Range check error");
    }
}

TEST(Mosaique, RebuildReplacesThePreviousRecords) {
    auto etat = EtatAvecLiens({{16, 3, 2}, {3, 5, 1}, {5, 16, 1}});
    Generateur gen(1);
    ConstruitMosaique(*etat, gen);
    const std::size_t premiere = etat->StockRectangles.Nombre();
    // The generator is not seeded again. The two new rows are tied, but either order gives a root
    // and two leaves, so the count of 3 holds whatever is drawn.
    PoseLiens(*etat, {{16, 3, 1}, {16, 5, 1}});
    ConstruitMosaique(*etat, gen);
    EXPECT_EQ(Liste(*etat).size(), 3u);
    // The list alone could look right while old records stayed in the stock, so the stock's count
    // is checked too.
    EXPECT_EQ(etat->StockRectangles.Nombre(), 3u) << "the first build had " << premiere;
}

// ---- properties over random link tables ---------------------------------------------

TEST(Mosaique, RandomTablesGiveLeavesThatTileTheGridOnce) {
    int terminees = 0;
    const int essais = 150;
    for (std::uint64_t graine = 1; graine <= std::uint64_t(essais); ++graine) {
        SCOPED_TRACE(graine);
        // The table has its own generator, so changing how tables are made does not move the draws
        // of the build.
        Generateur hasard(graine * 7919);
        const int pages = 16 + hasard.Tire(40);
        const int n = 1 + hasard.Tire(300);
        std::vector<Lien> liens;
        for (int i = 0; i < n; ++i) {
            // Pages 1..pages, page 16 often; small whole strengths for ties and
            // zeros, now and then a dominant one so that whole areas are handed on.
            const double a = hasard.Tire(4) == 0 ? 16 : 1 + hasard.Tire(pages);
            const double b = 1 + hasard.Tire(pages);
            const int genre = hasard.Tire(10);
            const double force = genre == 0 ? 1000.0 : genre == 1 ? 0.25 * (1 + hasard.Tire(20)) : hasard.Tire(4);
            liens.push_back({a, b, force});
        }
        auto etat = EtatAvecLiens(liens);
        Generateur gen(graine);
        try {
            EtapeMosaique(*etat, gen);
        } catch (const InvalidOpError&) {
            // Only this error is expected from these tables; any other exception leaves the loop
            // and fails the test.
            continue;  // a page whose strengths are all 0
        }
        ++terminees;

        CheckedArray2D<int, 1, 50, 1, 50> couverture;
        for (const TRectMosaique* p = etat->Rectangles; p != nullptr; p = p->Suivant) {
            ASSERT_TRUE(p->Traite);
            if (p->Feuille) {
                // Must come before the cells are counted, as couverture and Grille are indexed
                // with these bounds.
                ASSERT_TRUE(p->X1 >= 1 && p->X2 <= 50 && p->Y1 >= 1 && p->Y2 <= 50);
                for (int x = p->X1; x <= p->X2; ++x)
                    for (int y = p->Y1; y <= p->Y2; ++y) {
                        ++couverture(x, y);
                        ASSERT_EQ(etat->Grille(x, y), p->Noeud);
                    }
            } else {
                ASSERT_NE(p->Fils, nullptr);
                // Each divided rectangle is tiled by its children, and the leaves together must
                // cover every cell once. The first check shows at which level a fault arose.
                VerifiePavage(p);
            }
        }
        for (int x = 1; x <= 50; ++x)
            for (int y = 1; y <= 50; ++y) ASSERT_EQ(couverture(x, y), 1) << x << "," << y;
    }
    EXPECT_GE(terminees, essais / 2) << "too few tables completed to say much";
}

// Negative strengths give shares outside 0..1 and cut lines off the grid. The
// build must still end promptly: with the program's error, or with every leaf
// on the grid.
TEST(Mosaique, NegativeStrengthsEndPromptlyOnTheGridOrWithRangeError) {
    // In the first table the total is -4, so page 4, the strongest, has a share of 1 / -4 = -0.25
    // and its cut is 50 + 12.25 = 62.25, beyond column 50. In the second the total is -2, so page
    // 3's share is -5e8 and its cut does not even fit in 32 bits.
    const std::vector<std::vector<Lien>> tables = {
        {{16, 3, -5}, {16, 4, 1}},
        {{16, 3, 1e9}, {16, 4, -1e9 + 1}, {16, 5, -3}},
        {{16, 3, -2}, {16, 4, -1}, {3, 5, 4}, {3, 6, -7}},
        {{16, 3, 2}, {16, 4, -1e300}},
    };
    for (std::size_t t = 0; t < tables.size(); ++t) {
        SCOPED_TRACE(t);
        auto etat = EtatAvecLiens(tables[t]);
        Generateur gen(1);
        // The outcome is left open for each table; only a message outside the list below, or a
        // rectangle off the grid, fails.
        const std::string message = MessageDe([&] { EtapeMosaique(*etat, gen); });
        if (message == "(no error)") {
            for (const TRectMosaique* p = etat->Rectangles; p != nullptr; p = p->Suivant)
                EXPECT_TRUE(p->X1 >= 1 && p->X2 <= 50 && p->Y1 >= 1 && p->Y2 <= 50);
        } else {
            EXPECT_TRUE(message == "Range check error" || message == "Invalid floating point operation" ||
                        message == "Floating point overflow")
                << message;
        }
        // Checked after an error as well: a child whose bounds leave the grid must not have
        // reached the list before the build stopped.
        for (const TRectMosaique* p = etat->Rectangles; p != nullptr; p = p->Suivant)
            EXPECT_TRUE(p->X1 >= 1 && p->X2 <= 50 && p->Y1 >= 1 && p->Y2 <= 50) << "a registered rectangle left the grid";
    }
}

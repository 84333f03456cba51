// The fast mosaic build against the checked one (mosaic/Verifie.h), which
// takes none of its shortcuts. A wrong shortcut would still give a valid
// tiling that the property tests accept, so the two builds must give the same
// records in the same list order, joined the same way, with the same flags,
// leave the generator in the same state, and on tables that raise, raise the
// same error with the same records kept.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/EtatEssai.h"
#include "tests/support/MessageErreur.h"
#include "mosaic/Mosaique.h"
#include "mosaic/Verifie.h"

using namespace sm;
using namespace sm::test;

namespace {

// Page, bounds, flags, and the list positions of the parent and of the
// newest child (-1 for none), for every record, newest first.
using Fiche = std::tuple<int, int, int, int, int, bool, bool, int, int>;

std::vector<Fiche> Fiches(const EtatPartage& etat) {
    std::map<const TRectMosaique*, int> position;
    int k = 0;
    for (const TRectMosaique* p = etat.Rectangles; p != nullptr; p = p->Suivant) position[p] = k++;
    // A child that an error stopped before it was registered is linked to
    // its parent but in no list: -2.
    auto pos = [&](const TRectMosaique* p) {
        if (p == nullptr) return -1;
        const auto it = position.find(p);
        return it == position.end() ? -2 : it->second;
    };
    std::vector<Fiche> v;
    for (const TRectMosaique* p = etat.Rectangles; p != nullptr; p = p->Suivant)
        v.emplace_back(p->Noeud, p->X1, p->X2, p->Y1, p->Y2, p->Traite, p->Feuille, pos(p->Parent), pos(p->Fils));
    return v;
}

// A link table of one of several kinds, each aimed at one shortcut: ties
// among small whole strengths (the ordering's draws), many links on few pages
// (the per-page rows, long working tables), page numbers the direct table
// does not hold (negative, above 1023, fractions), zero, negative and
// non-number strengths (the errors and the fallbacks to the checked parts).
std::vector<Lien> TableAleatoire(Generateur& h) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int genre = h.Tire(5);
    const int pages = genre == 1 ? 4 + h.Tire(8) : 16 + h.Tire(80);
    const int n = genre == 1 ? 200 + h.Tire(800) : 1 + h.Tire(300);
    std::vector<Lien> liens;
    for (int i = 0; i < n; ++i) {
        double a = h.Tire(4) == 0 ? 16 : 1 + h.Tire(pages);
        double b = h.Tire(12) == 0 ? a : 1 + h.Tire(pages);
        double force = genre == 0 ? double(1 + h.Tire(3)) : 0.25 * (1 + h.Tire(40));
        if (genre == 2) {
            const int rare = h.Tire(40);
            if (rare == 0) b = 1024 + h.Tire(5000);
            if (rare == 1) b = -1 - h.Tire(100);
            if (rare == 2) b = 0;
            if (rare == 3) b += 0.5;
            if (rare == 4) a = 2000000000.0 + h.Tire(10);
        }
        if (genre == 3) {
            const int rare = h.Tire(60);
            if (rare == 0) force = 0.0;
            if (rare == 1) force = -double(1 + h.Tire(5));
            if (rare == 2) force = nan;
        }
        liens.push_back({a, b, force});
    }
    return liens;
}

// The two builds on one table: same outcome, same records, same draws.
void CompareLesConstructions(const std::vector<Lien>& liens, std::uint64_t graine, bool compteFractionnaire,
                             std::string& message) {
    auto rapide = EtatAvecLiens(liens);
    auto verifie = EtatAvecLiens(liens);
    if (compteFractionnaire) rapide->Liens(0, 1) = verifie->Liens(0, 1) = double(liens.size()) - 0.5;

    Generateur gr(graine), gv(graine);
    message = MessageDe([&] { ConstruitMosaique(*rapide, gr); });
    EXPECT_EQ(message, MessageDe([&] { ConstruitMosaiqueVerifie(*verifie, gv); }));
    ASSERT_EQ(Fiches(*rapide), Fiches(*verifie));
    EXPECT_EQ(rapide->StockRectangles.Nombre(), verifie->StockRectangles.Nombre());
    EXPECT_EQ(gr.Suivant(), gv.Suivant()) << "the builds drew differently";
}

}  // namespace

TEST(Mosaique, FastBuildMatchesTheCheckedBuild) {
    std::string message;
    {
        SCOPED_TRACE("the three-link example");
        CompareLesConstructions({{16, 3, 2}, {3, 5, 1}, {5, 16, 1}}, 1, false, message);
        EXPECT_EQ(message, "(no error)");
    }
    for (int lignes : {999, 1000}) {
        SCOPED_TRACE(testing::Message() << lignes << " working rows, the strongest last");
        std::vector<Lien> liens;
        for (int i = 1; i <= lignes; ++i) liens.push_back({16, double(100 + i), double(i)});
        CompareLesConstructions(liens, 1, false, message);
        EXPECT_EQ(message, lignes == 1000 ? "Range check error" : "(no error)");
    }

    int completes = 0, erreurs = 0;
    for (std::uint64_t graine = 1; graine <= 300; ++graine) {
        SCOPED_TRACE(graine);
        Generateur h(graine * 6151);
        // Now and then a link count that is not a plain row count.
        CompareLesConstructions(TableAleatoire(h), graine, graine % 25 == 0, message);
        if (HasFatalFailure()) return;
        (message == "(no error)" ? completes : erreurs)++;
    }
    // Both outcomes must be well represented for the comparison to say much.
    EXPECT_GE(completes, 150);
    EXPECT_GE(erreurs, 10);
}

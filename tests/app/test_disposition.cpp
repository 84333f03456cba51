// The window's arithmetic on its own: layout numbers and zoom sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/Disposition.h"
#include "base/Erreurs.h"
#include "data/EtatPartage.h"

using namespace sm;
using namespace sm::disposition;

// Every expected number is the outer size less a constant. For 558 by 333 the page is 558 - 140 =
// 418 by 333 - 80 = 253, the box 558 - 150 = 408 by 333 - 110 = 223, and the memo starts at 558 -
// 130 = 428.
TEST(Disposition, RulesAtTheTwoReferenceSizes) {
    struct Cas {
        int W, H;
        Regles attendu;
    } cas[] = {
        {558, 333, {418, 253, 408, 223, 428, 253}},
        {480, 300, {340, 220, 330, 190, 350, 220}},
    };
    for (const Cas& c : cas) {
        const Regles r = ReglesPour(c.W, c.H);
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        EXPECT_EQ(r.pageLargeur, c.attendu.pageLargeur);
        EXPECT_EQ(r.pageHauteur, c.attendu.pageHauteur);
        EXPECT_EQ(r.boiteLargeur, c.attendu.boiteLargeur);
        EXPECT_EQ(r.boiteHauteur, c.attendu.boiteHauteur);
        EXPECT_EQ(r.memoGauche, c.attendu.memoGauche);
        EXPECT_EQ(r.etiquettesHaut, c.attendu.etiquettesHaut);
    }
}

// Ties go to the even neighbour: 201 / 2 = 100.5 gives 100, while 203 / 2 = 101.5 gives 102. Plain
// integer division would give 101 there.
TEST(Disposition, HalfRoundedToEven) {
    const std::int32_t cas[][2] = {{201, 100}, {203, 102}, {1, 0}, {0, 0}, {100, 50}, {3, 2}, {5, 2}};
    for (auto [avant, apres] : cas) EXPECT_EQ(Moitie(avant), apres) << avant;
}

// 4 / 8 = 0.5 falls to 0, 12 / 8 = 1.5 rises to 2 and 20 / 8 = 2.5 falls to 2. 409 / 8 = 51.125 is
// no tie and goes to the nearest, 51.
TEST(Disposition, EighthRoundedToEven) {
    const std::int32_t cas[][2] = {{400, 50}, {4, 0}, {12, 2}, {20, 2}, {409, 51}};
    for (auto [avant, apres] : cas) EXPECT_EQ(Huitieme(avant), apres) << avant;
}

TEST(Disposition, DoublingChecksForOverflow) {
    EXPECT_EQ(Double(0), 0);
    EXPECT_EQ(Double(1073741823), 2147483646);
    // Twice 1073741824 is 2147483648, one more than a 32-bit signed integer holds.
    EXPECT_THROW(Double(1073741824), IntOverflowError);
    // A 50-pixel picture survives 25 doublings; the 26th overflows.
    std::int32_t t = 50;
    for (int k = 1; k <= 25; ++k) t = Double(t);
    EXPECT_EQ(t, 1677721600);
    try {
        Double(t);
        FAIL() << "no overflow";
    } catch (const Erreur& e) {
        EXPECT_STREQ(e.what(), "Integer overflow");
    }
}

// Zooming needs an exact state: no modifier enlarges and Alt alone reduces. Any other key held,
// even along with Alt, gives Rien.
TEST(Disposition, ZoomByTheModifiers) {
    const struct {
        std::uint8_t shift;
        Zoom attendu;
    } cas[] = {
        {0, Zoom::Agrandit},
        {ssAlt, Zoom::Reduit},
        {ssShift, Zoom::Rien},
        {ssCtrl, Zoom::Rien},
        {ssAlt | ssShift, Zoom::Rien},
        {ssAlt | ssCtrl, Zoom::Rien},
        {ssShift | ssCtrl | ssAlt, Zoom::Rien},
    };
    for (const auto& c : cas) EXPECT_EQ(ZoomPour(c.shift), c.attendu) << int(c.shift);
}

TEST(Disposition, WidgetSizeBounded) {
    EXPECT_EQ(TailleWidget(50), 50);
    EXPECT_EQ(TailleWidget(0), 0);
    EXPECT_EQ(TailleWidget(TailleWidgetMax), TailleWidgetMax);
    EXPECT_EQ(TailleWidget(TailleWidgetMax + 1), TailleWidgetMax);
    EXPECT_EQ(TailleWidget(std::numeric_limits<std::int32_t>::max()), TailleWidgetMax);
}

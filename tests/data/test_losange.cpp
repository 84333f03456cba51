// The diamond D: every border of the grid has one entry of D and each entry
// of D one border; every pixel of a field picture shows the entry the rule
// gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "base/Bitmap.h"
#include "data/Losange.h"

using namespace sm;

namespace {

using Entree = std::pair<int, int>;

// Each border's entry reads back as the border's two cells.
TEST(Losange, EachEntryOfDIsExactlyOneBorder) {
    std::set<Entree> vues;
    int c1, r1, c2, r2;
    for (int i = 1; i <= 50; ++i)
        for (int j = 1; j <= 50; ++j) {
            if (i < 50) {
                const int u = UBordH(i, j), v = VBordH(i, j);
                ASSERT_TRUE(DansD(u, v));
                ASSERT_TRUE(vues.insert({u, v}).second) << u << "," << v;
                ASSERT_TRUE(CellulesDuBord(u, v, c1, r1, c2, r2));
                EXPECT_EQ(std::tuple(c1, r1, c2, r2), std::tuple(i, j, i + 1, j));
            }
            if (j < 50) {
                const int u = UBordV(i, j), v = VBordV(i, j);
                ASSERT_TRUE(DansD(u, v));
                ASSERT_TRUE(vues.insert({u, v}).second) << u << "," << v;
                ASSERT_TRUE(CellulesDuBord(u, v, c1, r1, c2, r2));
                EXPECT_EQ(std::tuple(c1, r1, c2, r2), std::tuple(i, j, i, j + 1));
            }
        }
    EXPECT_FALSE(CellulesDuBord(1, 1, c1, r1, c2, r2));
    EXPECT_FALSE(CellulesDuBord(99, 50, c1, r1, c2, r2));
    int dansD = 0;
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) dansD += DansD(u, v);
    EXPECT_EQ(vues.size(), 4900u);
    EXPECT_EQ(dansD, 4900);
}

// The pixels that show one entry: their number and bounding box.
struct Tache {
    int n = 0, xmin = 400, xmax = -1, ymin = 400, ymax = -1;
};
Tache TacheDe(int u0, int v0) {
    Tache t;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            int u, v;
            if (EntreePixel(x, y, u, v) && u == u0 && v == v0) {
                ++t.n;
                t.xmin = std::min(t.xmin, x), t.xmax = std::max(t.xmax, x);
                t.ymin = std::min(t.ymin, y), t.ymax = std::max(t.ymax, y);
            }
        }
    return t;
}

TEST(RegleImage, PixelsAndSpots) {
    int u = 0, v = 0;
    EXPECT_FALSE(EntreePixel(0, 0, u, v));
    EXPECT_FALSE(EntreePixel(0, 6, u, v));
    EXPECT_FALSE(EntreePixel(399, 399, u, v));
    ASSERT_TRUE(EntreePixel(0, 7, u, v));
    EXPECT_EQ(u, 1);
    EXPECT_EQ(v, 50);

    struct Cas {
        int u, v, xmin, xmax, ymin, ymax;
    } cas[] = {
        {7, 51, 20, 26, 31, 38},  // border (3,5)-(4,5)
        {7, 52, 16, 22, 35, 42},  // border (3,5)-(3,6)
    };
    for (const auto& c : cas) {
        const Tache t = TacheDe(c.u, c.v);
        EXPECT_EQ(t.n, 32);
        EXPECT_EQ(t.xmin, c.xmin);
        EXPECT_EQ(t.xmax, c.xmax);
        EXPECT_EQ(t.ymin, c.ymin);
        EXPECT_EQ(t.ymax, c.ymax);
    }
}

// Every pixel, against the rule applied to it alone: a field whose entries
// all draw differently from their neighbours.
TEST(RegleImage, EachPixelShowsItsEntry) {
    auto champ = std::make_unique<Champ>();
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v) (*champ)(u, v) = 1 + (u * 31 + v * 17) % 254;
    std::shared_ptr<Bitmap> b;
    int appels = 0;
    AppliqueRegleImage(b, *champ, [&](double e) {
        ++appels;
        return std::uint8_t(e);
    });
    ASSERT_TRUE(b);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y) {
            int u, v;
            const std::uint8_t g = EntreePixel(x, y, u, v) ? std::uint8_t((*champ)(u, v)) : 0;
            ASSERT_EQ(b->Pixel(x, y), (Rgb{g, g, g})) << x << "," << y;
        }
    EXPECT_LE(appels, 98 * 98);  // once per entry shown
}

}  // namespace

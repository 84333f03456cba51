// Which reals name a page: the fast paths index their tables by page only
// for those, so a wrong answer would make them find a link the checked
// comparisons never find, or miss one they find.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "data/Page.h"

using namespace sm;

TEST(IndexDePage, OnlyWholeNumbersWithinTheRangeNameAPage) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
    struct Cas {
        double x;
        std::int32_t bas, haut;
        bool page;
        std::int32_t attendu;
    };
    const Cas cas[] = {
        {16.0, min32, max32, true, 16},
        {-0.0, 0, 100, true, 0},  // equal to 0, so it names page 0
        {100.0, 0, 100, true, 100},
        {101.0, 0, 100, false, 0},
        {-1.0, 0, 100, false, 0},
        {-1.0, min32, max32, true, -1},
        {3.5, min32, max32, false, 0},
        {1e-300, min32, max32, false, 0},
        {2147483647.0, min32, max32, true, max32},
        {2147483648.0, min32, max32, false, 0},
        {-2147483648.0, min32, max32, true, min32},
        {-2147483649.0, min32, max32, false, 0},
        {inf, min32, max32, false, 0},
        {-inf, min32, max32, false, 0},
        {nan, min32, max32, false, 0},
    };
    for (const Cas& c : cas) {
        std::int32_t page = 0;
        EXPECT_EQ(EstIndexDePage(c.x, page, c.bas, c.haut), c.page) << c.x << " in " << c.bas << ".." << c.haut;
        if (c.page) {
            EXPECT_EQ(page, c.attendu) << c.x;
        }
    }
}

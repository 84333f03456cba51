/*
 * Exercises the base layer: bounded arrays, integer and real arithmetic that reports errors,
 * rounding, the random generator and the bitmap. An operation expected to fail runs in a lambda
 * given to MessageDe, and the text that comes back is compared, so the wording of an error is part
 * of what is tested. The tests share only two constants and build their own objects, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/Arith.h"
#include "tests/support/MessageErreur.h"
#include "base/Bitmap.h"
#include "base/Generateur.h"
#include "base/Tableaux.h"

using namespace sm;
using sm::test::MessageDe;

namespace {

const double inf = std::numeric_limits<double>::infinity();
// IEEE 754 lets a quiet NaN pass through an addition without signalling, so the error expected of
// qnan+1 is stricter than the standard.
const double qnan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(CheckedArray, AccessOutsideDeclaredRangeIsRangeError) {
    CheckedArray1D<int, 0, 100> a;
    CheckedArray2D<double, 0, 1000, 1, 3> liens;
    a[0] = 1;
    a[100] = 2;
    liens(1000, 3) = 4.0;
    EXPECT_EQ(a[0] + a[100], 3);
    EXPECT_EQ(liens(1000, 3), 4.0);
    EXPECT_EQ(liens(0, 1), 0.0) << "arrays start at zero";

    // The low 32 bits of 1 << 40 are zero, so an index narrowed to 32 bits before the check would
    // pass as 0.
    for (std::int64_t i : {std::int64_t(-1), std::int64_t(101), std::int64_t(1) << 40})
        EXPECT_EQ(MessageDe([&] { (void)a[i]; }), "Range check error") << i;
    EXPECT_EQ(MessageDe([&] { (void)liens(1001, 1); }), "Range check error");
    EXPECT_EQ(MessageDe([&] { (void)liens(0, 0); }), "Range check error");
    // Each index needs its own check: in contiguous storage (0, 4) would fall on the element of
    // (1, 1).
    EXPECT_EQ(MessageDe([&] { (void)liens(0, 4); }), "Range check error");
}

TEST(CheckedArray, SecondIndexIsContiguous) {
    CheckedArray2D<int, 1, 98, 1, 98> c;
    c(2, 1) = 7;
    // Offset (2-1)*98 + (1-1) = 98.
    EXPECT_EQ(c.data()[98], 7);
    EXPECT_EQ(&c(5, 6), c.data() + c.Brut(5, 6));
}

TEST(IntegerArithmetic, OverflowIsReported) {
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(Add32(max - 1, 1), max);
    // 2^30 * -2 is exactly the minimum and must pass, while 2^30 * 2 is one above the maximum.
    EXPECT_EQ(Mul32(1 << 30, -2), min);
    EXPECT_EQ(MessageDe([&] { Add32(max, 1); }), "Integer overflow");
    EXPECT_EQ(MessageDe([&] { Sub32(min, 1); }), "Integer overflow");
    EXPECT_EQ(MessageDe([&] { Mul32(1 << 30, 2); }), "Integer overflow");
    EXPECT_EQ(MessageDe([&] { VersI32(std::int64_t(max) + 1); }), "Range check error");
}

TEST(RealArithmetic, ErrorsFollowTheFloatingPointUnit) {
    struct Cas {
        const char* nom;
        double (*op)(double, double);
        double a, b;
        const char* attendu;
    };
    // Infinity coming from finite operands is an error, but an infinite operand may pass through,
    // as in inf+1.
    const Cas cas[] = {
        {"0/0", Div, 0.0, 0.0, "Invalid floating point operation"},
        {"1/0", Div, 1.0, 0.0, "Floating point division by zero"},
        {"-1/-0", Div, -1.0, -0.0, "Floating point division by zero"},
        {"inf-inf", Sub, inf, inf, "Invalid floating point operation"},
        {"0*inf", Mul, 0.0, inf, "Invalid floating point operation"},
        {"qnan+1", Add, qnan, 1.0, "Invalid floating point operation"},
        {"max*2", Mul, 1e308, 10.0, "Floating point overflow"},
        {"max+max", Add, 1.7e308, 1.7e308, "Floating point overflow"},
        {"big/tiny", Div, 1e300, 1e-300, "Floating point overflow"},
        {"underflow passes", Mul, 1e-300, 1e-300, "(no error)"},
        {"inf+1 passes", Add, inf, 1.0, "(no error)"},
        {"inexact passes", Div, 1.0, 3.0, "(no error)"},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(MessageDe([&] { c.op(c.a, c.b); }), c.attendu) << c.nom;
    // The exact product, 1e-600, is below the smallest subnormal double, so it becomes zero.
    EXPECT_EQ(Mul(1e-300, 1e-300), 0.0);
}

TEST(RealArithmetic, ComparisonWithNaNIsInvalid) {
    EXPECT_TRUE(Lt(1.0, 2.0));
    EXPECT_FALSE(Gt(1.0, 2.0));
    EXPECT_TRUE(Eq(-0.0, 0.0));
    // A plain == would quietly give false here.
    EXPECT_EQ(MessageDe([&] { Eq(qnan, 1.0); }), "Invalid floating point operation");
    EXPECT_EQ(MessageDe([&] { Ge(1.0, qnan); }), "Invalid floating point operation");
}

TEST(Rounding, HalfToEvenAndTowardZero) {
    struct Cas {
        double x;
        std::int64_t round, trunc;
    };
    // Ties go to the even neighbour: 24.5 gives 24 and 25.5 gives 26. The last row is -2^63, the
    // lowest value that still fits.
    const Cas cas[] = {
        {24.5, 24, 24}, {25.5, 26, 25}, {26.5, 26, 26}, {100.5, 100, 100}, {101.5, 102, 101},
        {-2.5, -2, -2}, {-3.5, -4, -3},  {-0.4, 0, 0},    {2.4999999, 2, 2},  {127.5, 128, 127},
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(Round64(c.x), c.round) << c.x;
        EXPECT_EQ(Trunc64(c.x), c.trunc) << c.x;
    }
}

TEST(Rounding, ValuesNoIntegerHoldsAreErrors) {
    // 9223372036854775808.0 is 2^63, one more than the largest 64-bit integer, which a double
    // cannot hold exactly.
    for (double x : {qnan, inf, -inf, 9223372036854775808.0, 1e300})
        EXPECT_EQ(MessageDe([&] { Round64(x); }), "Invalid floating point operation") << x;
    EXPECT_EQ(MessageDe([&] { Trunc64(-1e19); }), "Invalid floating point operation");
    EXPECT_EQ(Round32(2147483647.4), 2147483647);
    // The tie rounds to the even 2147483648, which fits 64 bits but not 32, hence a range error
    // and not an invalid operation.
    EXPECT_EQ(MessageDe([&] { Round32(2147483647.5); }), "Range check error");
    EXPECT_EQ(MessageDe([&] { Trunc32(-2147483649.0); }), "Range check error");
}

TEST(Generateur, SplitMix64Sequence) {
    // Reference values of SplitMix64 from seed 0 (as published with the algorithm).
    Generateur g(0);
    EXPECT_EQ(g.Suivant(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(g.Suivant(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(g.Suivant(), 0x06C45D188009454Full);
}

TEST(Generateur, DrawsFromTheFirstValuesOfSeedZero) {
    // The first three values of seed 0 (above) drawn over 1000, 7 and 100
    // choices: the high 32 bits 0xE220A839, 0x6E789E6A and 0x06C45D18 scaled
    // by the number of choices give 883, 3 and 2.
    Generateur g(0);
    EXPECT_EQ(g.Tire(1000), 883);
    EXPECT_EQ(g.Tire(7), 3);
    // The scaled value is about 2.64, so the fraction is dropped, not rounded.
    EXPECT_EQ(g.Tire(100), 2);
    // No choice to make: 0, and the generator does not move.
    Generateur h(0);
    EXPECT_EQ(h.Tire(0), 0);
    EXPECT_EQ(h.Tire(-5), 0);
    EXPECT_EQ(h.Suivant(), 0xE220A8397B1DCDAFull);
}

TEST(Generateur, ClockSeedIsMillisecondsOfTheDay) {
    const std::uint64_t graine = Generateur::GraineHorloge();
    // The clock varies, so only the bound of 86,400,000 can be tested.
    EXPECT_LT(graine, 24ull * 3600 * 1000);
}

TEST(Bitmap, NewIsWhiteAndPixelsAreChecked) {
    Bitmap b(50, 40);
    EXPECT_EQ(b.Pixel(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(b.Pixel(49, 39), (Rgb{255, 255, 255}));
    b.SetPixel(49, 39, Rgb{1, 2, 3});
    // Rows follow each other without padding: (39*50 + 49)*3 + 2 = 5999, the last of 6000 bytes.
    EXPECT_EQ(b.Data()[(39 * 50 + 49) * 3 + 2], 3);
    // Unchecked, x = 50 on row 0 would land on pixel (0, 1).
    EXPECT_EQ(MessageDe([&] { b.SetGris(50, 0, 0); }), "Range check error");
    EXPECT_EQ(MessageDe([&] { (void)b.Pixel(0, -1); }), "Range check error");
}

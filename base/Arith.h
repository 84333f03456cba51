#pragma once
// Checked arithmetic.
//
// Integers: 32-bit signed; overflow raises "Integer overflow"; storing a wider
// value into a 32-bit variable raises "Range check error".
//
// Reals (double): an invalid operation (a NaN operand, 0/0, inf-inf, 0*inf,
// comparing with a NaN, rounding a value no integer can hold) raises
// "Invalid floating point operation"; a non-zero value over zero raises
// "Floating point division by zero"; a finite computation whose result is
// infinite raises "Floating point overflow". Underflow and inexact results
// pass silently. An infinite operand on its own raises nothing (inf + 1 = inf).
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/Erreurs.h"

namespace sm {

// ---- 32-bit integers ------------------------------------------------------

inline std::int32_t Add32(std::int32_t a, std::int32_t b) {
    std::int32_t r;
    if (__builtin_add_overflow(a, b, &r)) throw IntOverflowError();
    return r;
}
inline std::int32_t Sub32(std::int32_t a, std::int32_t b) {
    std::int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) throw IntOverflowError();
    return r;
}
inline std::int32_t Mul32(std::int32_t a, std::int32_t b) {
    std::int32_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw IntOverflowError();
    return r;
}
// Assignment of a wider integer to a 32-bit variable.
inline std::int32_t VersI32(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw RangeError();
    return std::int32_t(v);
}

// ---- reals -----------------------------------------------------------------

namespace detail {
inline void Operandes(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) throw InvalidOpError();
}
inline double Resultat(double r, double a, double b) {
    if (std::isnan(r)) throw InvalidOpError();
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) throw FloatOverflowError();
    return r;
}
}  // namespace detail

inline double Add(double a, double b) { detail::Operandes(a, b); return detail::Resultat(a + b, a, b); }
inline double Sub(double a, double b) { detail::Operandes(a, b); return detail::Resultat(a - b, a, b); }
inline double Mul(double a, double b) { detail::Operandes(a, b); return detail::Resultat(a * b, a, b); }
inline double Div(double a, double b) {
    detail::Operandes(a, b);
    if (b == 0.0) {
        if (a == 0.0) throw InvalidOpError();
        throw ZeroDivideError();
    }
    return detail::Resultat(a / b, a, b);
}

// Comparisons that refuse a NaN operand, as ordered comparisons of the
// floating-point unit do.
inline bool Lt(double a, double b) { detail::Operandes(a, b); return a < b; }
inline bool Gt(double a, double b) { detail::Operandes(a, b); return a > b; }
inline bool Le(double a, double b) { detail::Operandes(a, b); return a <= b; }
inline bool Ge(double a, double b) { detail::Operandes(a, b); return a >= b; }
inline bool Eq(double a, double b) { detail::Operandes(a, b); return a == b; }

// Round: nearest integer, an exact half to the even neighbour (24.5 -> 24,
// 25.5 -> 26). Trunc: toward zero. Both refuse NaN, infinities and values
// outside the 64-bit range with "Invalid floating point operation".
inline std::int64_t Round64(double x) {
    // -2^63 and 2^63 are exact doubles; every double in [-2^63, 2^63) with a
    // fraction is small enough that rounding it cannot leave the range.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) throw InvalidOpError();
    return std::int64_t(std::nearbyint(x));  // default rounding mode: nearest, ties to even
}
inline std::int64_t Trunc64(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) throw InvalidOpError();
    return std::int64_t(std::trunc(x));
}
// The same stored into a 32-bit integer: a result outside its range is a
// "Range check error".
inline std::int32_t Round32(double x) { return VersI32(Round64(x)); }
inline std::int32_t Trunc32(double x) { return VersI32(Trunc64(x)); }

}  // namespace sm

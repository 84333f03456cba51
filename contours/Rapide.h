#pragma once
// What the fast paths of the contour folder share: the runs of D along its
// rows, vectors of eight doubles in two forms, the choice of the instruction
// set, and the attribute that builds a loop for several sets.
//
// A vector operation is the same IEEE operation in every lane, so a loop gives
// the same bits whichever set runs it; the folder is built without fused
// multiply-add (see its CMakeLists), which would round differently.
#include <algorithm>
#include <cmath>
#include <cstring>

// Whatever takes or returns such vectors (the helpers below, the lambdas of
// the hot loops) is always inlined, so the different passing of vectors
// between instruction sets never shows at a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "data/Losange.h"

namespace sm {

// Every entry of D finite and at most 1e300 in size: the fast paths take a
// field only then, far enough from overflow that no step of theirs can fail.
template <class C>
bool BorneSurD(const C& champ) {
    for (int u = 1; u <= 98; ++u)
        for (int v = DebutLigne(u); v <= FinLigne(u); ++v)
            if (!(std::fabs(champ.data()[C::Brut(u, v)]) <= 1e300)) return false;
    return true;
}

}  // namespace sm

#define SM_TOUJOURS __attribute__((always_inline)) inline

namespace sm::vec {

using v4 = double __attribute__((vector_size(32)));
using m4 = long long __attribute__((vector_size(32)));

// Eight lanes as one vector of the compiler's: one register with AVX-512, and
// the form the loops are written in.
namespace large {

using v8 = double __attribute__((vector_size(64)));
using m8 = long long __attribute__((vector_size(64)));

SM_TOUJOURS v8 Charge(const double* p) {
    v8 x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
SM_TOUJOURS void Range(double* p, v8 x) { std::memcpy(p, &x, sizeof x); }
SM_TOUJOURS v8 Diffuse(double x) { return v8{x, x, x, x, x, x, x, x}; }
// x, x + 1, ..., x + 7
SM_TOUJOURS v8 Suite(double x) { return v8{x, x + 1, x + 2, x + 3, x + 4, x + 5, x + 6, x + 7}; }
// a where c is all ones, b where it is all zeros: the bits of one or the other.
SM_TOUJOURS v8 Choisit(m8 c, v8 a, v8 b) { return (v8)(((m8)a & c) | ((m8)b & ~c)); }
// a where c is all ones, +0 where it is all zeros (x + +0 and x - +0 are x).
SM_TOUJOURS v8 Garde(m8 c, v8 a) { return (v8)((m8)a & c); }
SM_TOUJOURS m8 Inf(v8 a, v8 b) { return (m8)(a < b); }
SM_TOUJOURS m8 InfEg(v8 a, v8 b) { return (m8)(a <= b); }
SM_TOUJOURS m8 SupEg(v8 a, v8 b) { return (m8)(a >= b); }
SM_TOUJOURS m8 Diff(v8 a, v8 b) { return (m8)(a != b); }
// The lanes of x whose bit k is set: all ones there, zeros elsewhere.
SM_TOUJOURS m8 BitMis(m8 x, int k) { return (m8)((x & (1LL << k)) != 0); }

}  // namespace large

// Eight lanes as two vectors of four, for AVX2. A vector of the compiler's
// wider than the set's registers is kept in memory there: its arithmetic is
// split into halves stored and reloaded piece by piece (loads that cannot be
// forwarded from the smaller stores before them), and its comparisons and
// choices into eight scalar steps. That made the AVX2 build of the loops
// several times slower than the AVX-512 one. Two halves of the set's own width
// stay in registers. Each operation is the same one in each lane, so the bits
// are those of the other form.
namespace paire {

struct m8 {
    m4 a, b;
    SM_TOUJOURS long long operator[](int i) const { return i < 4 ? a[i] : b[i - 4]; }
    SM_TOUJOURS m8& operator|=(m8 y) { return a |= y.a, b |= y.b, *this; }
};
SM_TOUJOURS m8 operator&(m8 x, m8 y) { return {x.a & y.a, x.b & y.b}; }
SM_TOUJOURS m8 operator|(m8 x, m8 y) { return {x.a | y.a, x.b | y.b}; }
SM_TOUJOURS m8 operator~(m8 x) { return {~x.a, ~x.b}; }
SM_TOUJOURS m8 operator&(m8 x, long long y) { return {x.a & y, x.b & y}; }

struct v8 {
    v4 a, b;
    SM_TOUJOURS double operator[](int i) const { return i < 4 ? a[i] : b[i - 4]; }
    SM_TOUJOURS v8& operator+=(v8 y) { return a += y.a, b += y.b, *this; }
    SM_TOUJOURS v8& operator-=(v8 y) { return a -= y.a, b -= y.b, *this; }
};
SM_TOUJOURS v8 operator+(v8 x, v8 y) { return {x.a + y.a, x.b + y.b}; }
SM_TOUJOURS v8 operator-(v8 x, v8 y) { return {x.a - y.a, x.b - y.b}; }
SM_TOUJOURS v8 operator*(v8 x, v8 y) { return {x.a * y.a, x.b * y.b}; }
SM_TOUJOURS v8 operator/(v8 x, v8 y) { return {x.a / y.a, x.b / y.b}; }
SM_TOUJOURS v8 operator*(v8 x, double y) { return {x.a * y, x.b * y}; }

SM_TOUJOURS v8 Charge(const double* p) {
    v8 x;
    std::memcpy(&x.a, p, sizeof x.a);
    std::memcpy(&x.b, p + 4, sizeof x.b);
    return x;
}
SM_TOUJOURS void Range(double* p, v8 x) {
    std::memcpy(p, &x.a, sizeof x.a);
    std::memcpy(p + 4, &x.b, sizeof x.b);
}
SM_TOUJOURS v8 Diffuse(double x) { return {v4{x, x, x, x}, v4{x, x, x, x}}; }
SM_TOUJOURS v8 Suite(double x) { return {v4{x, x + 1, x + 2, x + 3}, v4{x + 4, x + 5, x + 6, x + 7}}; }
SM_TOUJOURS v4 Bits(m4 c, v4 a, v4 b) { return (v4)(((m4)a & c) | ((m4)b & ~c)); }
SM_TOUJOURS v8 Choisit(m8 c, v8 a, v8 b) { return {Bits(c.a, a.a, b.a), Bits(c.b, a.b, b.b)}; }
SM_TOUJOURS v8 Garde(m8 c, v8 x) { return {(v4)((m4)x.a & c.a), (v4)((m4)x.b & c.b)}; }
SM_TOUJOURS m8 Inf(v8 x, v8 y) { return {(m4)(x.a < y.a), (m4)(x.b < y.b)}; }
SM_TOUJOURS m8 InfEg(v8 x, v8 y) { return {(m4)(x.a <= y.a), (m4)(x.b <= y.b)}; }
SM_TOUJOURS m8 SupEg(v8 x, v8 y) { return {(m4)(x.a >= y.a), (m4)(x.b >= y.b)}; }
SM_TOUJOURS m8 Diff(v8 x, v8 y) { return {(m4)(x.a != y.a), (m4)(x.b != y.b)}; }
SM_TOUJOURS m8 BitMis(m8 x, int k) { return {(m4)((x.a & (1LL << k)) != 0), (m4)((x.b & (1LL << k)) != 0)}; }

}  // namespace paire

}  // namespace sm::vec

namespace sm {

// The instruction set the loops written for both forms of vectors run with:
// AVX-512 (x86-64-v4) with the one-register form, AVX2 (x86-64-v3) with the
// two halves, or the base set of x86-64 with the compiler's form. Taken once,
// from the processor, unless the build forces one (CMake's SM_CIBLE), to
// measure and test each path on a machine that has both; a forced build runs
// only where its set exists.
enum class Jeu { Base, V3, V4 };
inline Jeu JeuDuProcesseur() {
#if defined(SM_CIBLE_V4)
    return Jeu::V4;
#elif defined(SM_CIBLE_V3)
    return Jeu::V3;
#else
    static const Jeu jeu = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("x86-64-v4")) return Jeu::V4;
        if (__builtin_cpu_supports("x86-64-v3")) return Jeu::V3;
        return Jeu::Base;
    }();
    return jeu;
#endif
}

}  // namespace sm

// Calls f from the namespace of the processor's set: jeu_v4 (one-register form,
// AVX-512), jeu_v3 (two halves, AVX2) or jeu_base.
#define SM_PAR_JEU(f, ...)                                                              \
    (JeuDuProcesseur() == Jeu::V4   ? jeu_v4::f(__VA_ARGS__)                                 \
     : JeuDuProcesseur() == Jeu::V3 ? jeu_v3::f(__VA_ARGS__)                                 \
                                    : jeu_base::f(__VA_ARGS__))

// The loader picks, once, the build for the widest instruction set the
// machine has, for the loops written with one form of vector alone. No
// exception may leave such a function (it would not be unwound through it):
// what needs a check is handed back to the caller.
#if defined(SM_CIBLE_V4)
#define SM_CIBLES_MULTIPLES __attribute__((target("arch=x86-64-v4")))
#elif defined(SM_CIBLE_V3)
#define SM_CIBLES_MULTIPLES __attribute__((target("arch=x86-64-v3")))
#else
#define SM_CIBLES_MULTIPLES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif

#pragma once
// What the fast paths of the contour folder share: the runs of D along its
// rows, vectors of eight doubles, and the attribute that builds a hot loop for
// several instruction sets.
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

namespace sm::vec {

using v4 = double __attribute__((vector_size(32)));
using v8 = double __attribute__((vector_size(64)));
using m8 = long long __attribute__((vector_size(64)));

__attribute__((always_inline)) inline v8 Charge(const double* p) {
    v8 x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
__attribute__((always_inline)) inline void Range(double* p, v8 x) { std::memcpy(p, &x, sizeof x); }
__attribute__((always_inline)) inline v8 Diffuse(double x) { return v8{x, x, x, x, x, x, x, x}; }
// x, x + 1, ..., x + 7
__attribute__((always_inline)) inline v8 Suite(double x) { return v8{x, x + 1, x + 2, x + 3, x + 4, x + 5, x + 6, x + 7}; }

// Comparisons and choices lane by lane. Arithmetic on eight lanes is split by
// the compiler into the widest vectors the set has (two of four lanes on
// x86-64-v3), but a comparison or a `c ? a : b` on a vector wider than the
// set's is split into eight scalar steps through memory, which made the AVX2
// build of the hot loops several times slower than the AVX-512 one. So a
// choice is written as bit operations (split like arithmetic), and a
// comparison is taken on two halves of four lanes, which every build has.
using v4 = double __attribute__((vector_size(32)));
using m4 = long long __attribute__((vector_size(32)));

// a where c is all ones, b where it is all zeros: the bits of one or the other.
__attribute__((always_inline)) inline v8 Choisit(m8 c, v8 a, v8 b) {
    return (v8)(((m8)a & c) | ((m8)b & ~c));
}
// a where c is all ones, +0 where it is all zeros (x + +0 and x - +0 are x).
__attribute__((always_inline)) inline v8 Garde(m8 c, v8 a) { return (v8)((m8)a & c); }

template <class F>
__attribute__((always_inline)) inline m8 ParMoities(v8 a, v8 b, F compare) {
    v4 a0, a1, b0, b1;
    std::memcpy(&a0, &a, sizeof a0), std::memcpy(&a1, reinterpret_cast<const char*>(&a) + sizeof a0, sizeof a1);
    std::memcpy(&b0, &b, sizeof b0), std::memcpy(&b1, reinterpret_cast<const char*>(&b) + sizeof b0, sizeof b1);
    const m4 r0 = compare(a0, b0), r1 = compare(a1, b1);
    m8 r;
    std::memcpy(&r, &r0, sizeof r0), std::memcpy(reinterpret_cast<char*>(&r) + sizeof r0, &r1, sizeof r1);
    return r;
}
__attribute__((always_inline)) inline m8 Inf(v8 a, v8 b) {
    return ParMoities(a, b, [](v4 x, v4 y) __attribute__((always_inline)) { return (m4)(x < y); });
}
__attribute__((always_inline)) inline m8 InfEg(v8 a, v8 b) {
    return ParMoities(a, b, [](v4 x, v4 y) __attribute__((always_inline)) { return (m4)(x <= y); });
}
__attribute__((always_inline)) inline m8 SupEg(v8 a, v8 b) {
    return ParMoities(a, b, [](v4 x, v4 y) __attribute__((always_inline)) { return (m4)(x >= y); });
}
__attribute__((always_inline)) inline m8 Diff(v8 a, v8 b) {
    return ParMoities(a, b, [](v4 x, v4 y) __attribute__((always_inline)) { return (m4)(x != y); });
}
// The lanes of x whose bit k is set: all ones there, zeros elsewhere (shifts
// and subtraction of 64-bit lanes, which every build has).
__attribute__((always_inline)) inline m8 BitMis(m8 x, int k) {
    using u8 = unsigned long long __attribute__((vector_size(64)));
    return (m8)(u8{} - (((u8)x >> k) & 1));
}

}  // namespace sm::vec

// The loader picks, once, the build for the widest instruction set the
// machine has. No exception may leave such a function (it would not be
// unwound through it): what needs a check is handed back to the caller.
// A build may force one set (CMake's SM_CIBLE), to measure and test each path
// on a machine that has both; it then runs only where that set exists.
#if defined(SM_CIBLE_V4)
#define SM_CIBLES_MULTIPLES __attribute__((target("arch=x86-64-v4")))
#elif defined(SM_CIBLE_V3)
#define SM_CIBLES_MULTIPLES __attribute__((target("arch=x86-64-v3")))
#else
#define SM_CIBLES_MULTIPLES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif

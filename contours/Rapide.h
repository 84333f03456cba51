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

}  // namespace sm::vec

// The loader picks, once, the build for the widest instruction set the
// machine has. No exception may leave such a function (it would not be
// unwound through it): what needs a check is handed back to the caller.
// A build may define it beforehand, to try one set alone.
#ifndef SM_CIBLES_MULTIPLES
#define SM_CIBLES_MULTIPLES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif

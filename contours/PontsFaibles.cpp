// Bridges between weak borders on a common diagonal.
//
// Two ways give the same bits. The checked way, PontsFaiblesVerifie, is the
// plain loops with every operation checked, so it raises each error at the
// very step where it arises. The fast way is taken when the weak field and
// its target are apart, finite and at most 1e300 in size on D: then
// no mean, no amount and no subtraction can overflow or be invalid (a point
// loses at most 440 amounts of at most 1e298), so no check could fire. It
// decides the pairs of an entry from a running maximum along each diagonal (the
// same answers as the walks: a maximum reaches the mean exactly when some point
// does), and subtracts from each point the same amounts in the same order,
// point by point instead of pair by pair.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Arith.h"
#include "contours/Lissage.h"
#include "contours/Rapide.h"
#include "contours/Verifie.h"
#include "data/Losange.h"

namespace sm {

void PontsFaiblesVerifie(const Champ& F, Champ& L) {
    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            if (!DansD(u, v)) continue;
            // The 40 diagonal offsets in the order of the full 21 by 21 window:
            // p ascending, and for each p the two q = -|p| then q = +|p|.
            for (int p = -10; p <= 10; ++p) {
                if (p == 0) continue;
                const int n = std::abs(p);
                for (int q : {-n, n}) {
                    const int ub = u + p, vb = v + q;
                    if (!DansD(ub, vb) || Eq(F(u, v), 0.0) || Eq(F(ub, vb), 0.0)) continue;
                    const int du = p / n, dv = q / n;
                    const double m = Mul(Add(F(ub, vb), F(u, v)), 0.5);
                    // Every point is visited, the ends passed over; the scan
                    // does not stop at the first point that reaches the mean.
                    bool pont = false;
                    for (int s = 0; s <= n; ++s) {
                        const double f = F(u + s * du, v + s * dv);
                        if (s >= 1 && s <= n - 1 && Ge(f, m)) pont = true;
                    }
                    if (!pont) continue;
                    for (int s = 0; s <= n; ++s) {
                        double& l = L(u + s * du, v + s * dv);
                        l = Sub(l, Mul(Add(F(ub, vb), F(u, v)), 0.005));
                    }
                }
            }
        }
    }
}

namespace {

using vec::Charge;
using vec::Choisit;
using vec::Diff;
using vec::Diffuse;
using vec::Garde;
using vec::m8;
using vec::SupEg;
using vec::Range;
using vec::v8;

constexpr int kHaut = 10;       // row u of the work fields is at u + kHaut
constexpr int kDecalage = 16;   // column v at v + kDecalage
constexpr int kLargeur = 144;   // columns -15..127
constexpr int kRangees = 120;   // rows -9..109: a walk of 10 steps from D stays inside

// The work fields, about 280 KB, on the caller's stack: nothing is allocated.
struct TravailPonts {
    // ChampFaible on D, 0 elsewhere: a pair with an end outside D then has a
    // zero end and is never bridged, as when its end is skipped.
    alignas(64) double f[kRangees][kLargeur];
    // Bit 10 * direction + n - 1 of entry a: the pair a, a + n (du, dv) is
    // bridged, direction = 2 * (du > 0) + (dv > 0).
    alignas(64) long long ponts[kRangees][kLargeur];
};

inline int Direction(int du, int dv) { return 2 * (du > 0) + (dv > 0); }

// The bridged pairs of every entry of rows u, eight entries at a time: a
// running maximum of the points strictly between decides each n, as the walks
// do (a maximum reaches the mean exactly when some point does).
SM_CIBLES_MULTIPLES void MarquePonts(TravailPonts& w) {
    const v8 zero = Diffuse(0.0), demi = Diffuse(0.5);
    for (int u = 1; u <= 98; ++u)
        for (int v = DebutLigne(u); v <= FinLigne(u); v += 8) {
            const v8 fa = Charge(&w.f[u + kHaut][v + kDecalage]);
            m8 bits = m8{};
            for (int du : {-1, 1})
                for (int dv : {-1, 1}) {
                    const int dir = Direction(du, dv);
                    v8 plusFort = zero;  // of the points strictly between
                    for (int n = 1; n <= 10; ++n) {
                        const v8 fb = Charge(&w.f[u + n * du + kHaut][v + n * dv + kDecalage]);
                        if (n >= 2) {
                            const m8 pont = Diff(fa, zero) & Diff(fb, zero) & SupEg(plusFort, (fb + fa) * demi);
                            bits |= pont & (1LL << (10 * dir + n - 1));
                            plusFort = Choisit(SupEg(plusFort, fb), plusFort, fb);
                        } else {
                            plusFort = fb;
                        }
                    }
                }
            std::memcpy(&w.ponts[u + kHaut][v + kDecalage], &bits, sizeof bits);
        }
}

// Every point of D, eight at a time, loses its amounts in the order the
// checked way subtracts them: that of the entries a' of the pairs, u' then v'
// ascending, and for each a' that of its offsets. Subtractions do not commute
// in floating point, so this order is what keeps the bits the same. Points do
// not interact, so each is done in one go.
SM_CIBLES_MULTIPLES void RetirePonts(const TravailPonts& w, double* l) {
    const v8 centieme = Diffuse(0.005);
    for (int u = 1; u <= 98; ++u)
        for (int v = DebutLigne(u); v <= FinLigne(u); v += 8) {
            // The lanes past the run of D are outside D (no bridge reaches
            // them) and write back what they read.
            double* const px = l + Champ::Brut(u, v);
            v8 x = Charge(px);
            // Pair a, a + n (du, dv) of entries a = [ua, va .. va + 7].
            // Lambdas always inlined: a vector never crosses a call, whose
            // passing would differ between the builds.
            auto retire = [&](int ua, int va, int du, int dv, int n, const m8& bits, const v8& fa)
                              __attribute__((always_inline)) {
                const int dir = Direction(du, dv);
                const m8 pont = vec::BitMis(bits, 10 * dir + n - 1);
                const v8 part = (Charge(&w.f[ua + n * du + kHaut][va + n * dv + kDecalage]) + fa) * centieme;
                x = x - Garde(pont, part);  // x - +0 is x
            };
            // The pairs of a' = X - s (du, dv) that reach X, n = s..10, in the
            // order of the offsets of a': n rising for du > 0, falling for du < 0.
            auto retireDe = [&](int s, int du, int dv) __attribute__((always_inline)) {
                const int ua = u - s * du, va = v - s * dv;
                m8 bits;
                std::memcpy(&bits, &w.ponts[ua + kHaut][va + kDecalage], sizeof bits);
                const long long tous = bits[0] | bits[1] | bits[2] | bits[3] | bits[4] | bits[5] | bits[6] | bits[7];
                if (!((tous >> (10 * Direction(du, dv))) & 0x3FF)) return;
                const v8 fa = Charge(&w.f[ua + kHaut][va + kDecalage]);
                for (int i = s; i <= 10; ++i) retire(ua, va, du, dv, du > 0 ? i : 10 + s - i, bits, fa);
            };
            for (int s = 10; s >= 1; --s) {  // a' above X, u' = u - s, v' ascending
                retireDe(s, 1, 1);
                retireDe(s, 1, -1);
            }
            {  // X's own pairs: p ascending, q = -|p| before q = +|p|
                m8 bits;
                std::memcpy(&bits, &w.ponts[u + kHaut][v + kDecalage], sizeof bits);
                const v8 fa = Charge(&w.f[u + kHaut][v + kDecalage]);
                for (int p = -10; p <= 10; ++p)
                    if (p != 0) {
                        retire(u, v, p > 0 ? 1 : -1, -1, std::abs(p), bits, fa);
                        retire(u, v, p > 0 ? 1 : -1, 1, std::abs(p), bits, fa);
                    }
            }
            for (int s = 1; s <= 10; ++s) {  // a' below X, u' = u + s, v' ascending
                retireDe(s, -1, 1);
                retireDe(s, -1, -1);
            }
            Range(px, x);
        }
}

void PontsFaiblesRapide(const Champ& faible, Champ& lisseFaible) {
    TravailPonts w;
    std::memset(&w, 0, sizeof w);
    for (int u = 1; u <= 98; ++u)
        for (int v = DebutLigne(u); v <= FinLigne(u); ++v) w.f[u + kHaut][v + kDecalage] = faible(u, v);
    MarquePonts(w);
    RetirePonts(w, lisseFaible.data());
}

}  // namespace

void PontsFaibles(const Champ& faible, Champ& lisseFaible) {
    // The fast way reads the whole weak field before it writes: the checked
    // way, reading while it writes, would differ if they were one field.
    if (&faible != &lisseFaible && BorneSurD(faible) && BorneSurD(lisseFaible))
        PontsFaiblesRapide(faible, lisseFaible);
    else
        PontsFaiblesVerifie(faible, lisseFaible);
}

}  // namespace sm

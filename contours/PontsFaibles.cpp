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

#define SM_NOYAUX "contours/PontsFaiblesNoyaux.inl"
#include "contours/ParJeu.inl"
#undef SM_NOYAUX

void PontsFaiblesRapide(const Champ& faible, Champ& lisseFaible) {
    TravailPonts w;
    std::memset(&w, 0, sizeof w);
    for (int u = 1; u <= 98; ++u)
        for (int v = DebutLigne(u); v <= FinLigne(u); ++v) w.f[u + kHaut][v + kDecalage] = faible(u, v);
    SM_PAR_JEU(MarquePonts, w);
    SM_PAR_JEU(RetirePonts, w, lisseFaible.data());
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

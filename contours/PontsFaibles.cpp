// Bridges between weak borders on a common diagonal.
//
// Two ways give the same bits. The checked way follows the written loops with
// every operation checked. The fast way is taken when ChampFaible and
// LisseFaible are finite and at most 1e300 in size on D: then no mean, no
// amount and no subtraction can overflow or be invalid (a point loses at most
// 440 amounts of at most 1e298), so no check could fire. It decides the pairs
// of an entry from a running maximum along each diagonal (the same answers as
// the walks: a maximum reaches the mean exactly when some point does), and
// subtracts from each point the same amounts in the same order, point by
// point instead of pair by pair.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Arith.h"
#include "Lissage.h"
#include "Losange.h"

namespace sm {

namespace {

void PontsVerifies(EtatPartage& etat) {
    const Champ& F = etat.ChampFaible;
    Champ& L = etat.LisseFaible;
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

bool BorneSurD(const Champ& c) {
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (DansD(u, v) && !(std::fabs(c.data()[Champ::Brut(u, v)]) <= 1e300)) return false;
    return true;
}

void PontsRapides(EtatPartage& etat) {
    const double* const f = etat.ChampFaible.data();
    double* const l = etat.LisseFaible.data();
    constexpr int kLigne = int(Champ::Colonnes);
    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            if (!DansD(u, v)) continue;
            const int a = int(Champ::Brut(u, v));
            const double fa = f[a];
            if (fa == 0.0) continue;
            // For each diagonal direction (du, dv): its bridged pairs a,
            // a + n (du, dv) and their amounts, in the written order of the
            // offsets, which takes n falling for du < 0 and rising for du > 0.
            // D is convex, so a walk that leaves it never comes back.
            bool pont[2][2][11] = {};
            double part[2][2][11];
            for (int iu = 0; iu < 2; ++iu)
                for (int iv = 0; iv < 2; ++iv) {
                    const int pas = (iu ? kLigne : -kLigne) + (iv ? 1 : -1);
                    double plusFort = 0.0;  // of the points strictly between (none yet)
                    for (int n = 1; n <= 10 && DansD(u + n * (iu ? 1 : -1), v + n * (iv ? 1 : -1)); ++n) {
                        const double fb = f[a + n * pas];
                        if (n >= 2 && fb != 0.0 && plusFort >= (fb + fa) * 0.5) {
                            pont[iu][iv][n] = true;
                            part[iu][iv][n] = (fb + fa) * 0.005;
                        }
                        plusFort = n == 1 ? fb : std::max(plusFort, fb);
                    }
                }
            // Entry a is in every pair: its amounts in the written order of
            // the offsets (p ascending; q = -|p| before q = +|p|).
            double la = l[a];
            for (int p = -10; p <= 10; ++p) {
                if (p == 0) continue;
                for (int iv = 0; iv < 2; ++iv)
                    if (pont[p > 0][iv][std::abs(p)]) la -= part[p > 0][iv][std::abs(p)];
            }
            l[a] = la;
            // Any other point lies on one direction only and gets the amounts
            // of that direction's pairs that reach it, in the same order: with
            // n falling, those reaching s are the first ones; rising, the last.
            for (int iu = 0; iu < 2; ++iu)
                for (int iv = 0; iv < 2; ++iv) {
                    double parts[10];
                    int portees[10], nb = 0;
                    for (int i = 1; i <= 10; ++i) {
                        const int n = iu ? i : 11 - i;
                        if (pont[iu][iv][n]) parts[nb] = part[iu][iv][n], portees[nb++] = n;
                    }
                    if (nb == 0) continue;
                    const int pas = (iu ? kLigne : -kLigne) + (iv ? 1 : -1);
                    const int loin = iu ? portees[nb - 1] : portees[0];
                    int debut = 0, fin = nb;  // the pairs reaching s: [debut, fin)
                    for (int s = 1; s <= loin; ++s) {
                        if (iu)
                            while (portees[debut] < s) ++debut;
                        else
                            while (portees[fin - 1] < s) --fin;
                        double x = l[a + s * pas];
                        for (int j = debut; j < fin; ++j) x -= parts[j];
                        l[a + s * pas] = x;
                    }
                }
        }
    }
}

}  // namespace

void PontsFaibles(EtatPartage& etat) {
    if (BorneSurD(etat.ChampFaible) && BorneSurD(etat.LisseFaible))
        PontsRapides(etat);
    else
        PontsVerifies(etat);
}

}  // namespace sm

// Bridges between weak borders on a common diagonal.
#include <cstdlib>

#include "Arith.h"
#include "Lissage.h"
#include "Losange.h"

namespace sm {

void PontsFaibles(EtatPartage& etat) {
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

}  // namespace sm

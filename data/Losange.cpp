// The range scan over the diamond, shared by the smoothing and the zones.
#include "data/Losange.h"

#include "base/Arith.h"

namespace sm {

void BornesSurD(const Champ& champ, double& lo, double& hi) {
    // Finite starts, not infinities: a field lying wholly above 1 000 000 keeps
    // lo = 1 000 000 (and likewise for hi), which the callers' formulas rely on.
    lo = 1000000.0;
    hi = -1000000.0;
    const double* c = champ.data();
    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            if (!DansD(u, v)) continue;
            const double x = c[Champ::Brut(u, v)];
            // Two independent tests, the minimum first; a NaN entry stops the
            // scan with the invalid-operation error at its first comparison.
            if (Lt(x, lo)) lo = x;
            if (Gt(x, hi)) hi = x;
        }
    }
}

}  // namespace sm

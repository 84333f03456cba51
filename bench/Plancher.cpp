#include "bench/Plancher.h"

#include "data/Losange.h"

namespace smbench {

// Replays a spread to count its divisions, sweeping a 21 by 21 window twice around each nonzero
// source: first for the weighted moments, then for one divisor per target in D. T must not be S
// itself, or the additions would alter the sources still to be visited.
EtapesEtale CompteEtapesEtale(const sm::Champ& S, int sigma, sm::Champ* T, std::size_t operandesMax) {
    EtapesEtale r;
    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            const double s = S(u, v);
            if (!sm::DansD(u, v) || s == 0.0) continue;
            double mpp = 0.0, mpq = 0.0, mqq = 0.0;
            for (int p = -10; p <= 10; ++p) {
                for (int q = -10; q <= 10; ++q) {
                    if (!sm::DansD(u + p, v + q)) continue;
                    const double st = S(u + p, v + q);
                    const double w = 1.0 + p * p + q * q;
                    mpp += st * (p * p) / w;
                    mpq += st * (p * q) / w;
                    mqq += st * (q * q) / w;
                }
            }
            const double n = mpp + 2.0 * mpq + mqq;
            // Exactly 0 when every other source lies on the anti-diagonal:
            // the cross terms cancel the axis terms to the bit.
            if (n == 0.0) continue;
            ++r.Sources;
            for (int p = -10; p <= 10; ++p) {
                for (int q = -10; q <= 10; ++q) {
                    if (!sm::DansD(u + p, v + q)) continue;
                    // A single neighbour of strength 4 at p = 1, q = 0 gives mpp = 2 and n = 2, so
                    // target (2, 0) divides by 5 and target (0, 2) by 1.
                    const double k = (mpp * (p * p) + 2.0 * mpq * (p * q) + mqq * (q * q)) / n + 1.0;
                    ++r.Etapes;
                    if (T) (*T)(u + p, v + q) += sigma * s / k;
                    // The cap limits only the stored operands; the count and T still take every
                    // step.
                    if (r.Numerateurs.size() < operandesMax) {
                        r.Numerateurs.push_back(s);
                        r.Diviseurs.push_back(k);
                    }
                }
            }
        }
    }
    return r;
}

}  // namespace smbench

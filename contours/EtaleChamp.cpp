// The anisotropic spreading of a border field.
#include "Arith.h"
#include "Lissage.h"
#include "Losange.h"

namespace sm {

void EtaleChamp(const Champ& S, Champ& T, int sigma) {
    const double sig = sigma;
    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            if (!DansD(u, v) || Eq(S(u, v), 0.0)) continue;
            // Second moments of S around [u, v]. The integer products p*p, p*q
            // and q*q are formed first and the source value multiplied by them:
            // an anti-diagonal neighbour then gives exactly opposite terms for
            // Mpq and Mpp, so that such a pattern yields N = 0.
            double mpp = 0.0, mpq = 0.0, mqq = 0.0;
            for (int p = -10; p <= 10; ++p) {
                for (int q = -10; q <= 10; ++q) {
                    if (!DansD(u + p, v + q)) continue;
                    const double st = S(u + p, v + q);
                    const double w = 1 + p * p + q * q;
                    mpp = Add(mpp, Div(Mul(st, p * p), w));
                    mpq = Add(mpq, Div(Mul(st, p * q), w));
                    mqq = Add(mqq, Div(Mul(st, q * q), w));
                }
            }
            const double deuxMpq = Mul(2.0, mpq);
            const double n = Add(Add(mpp, deuxMpq), mqq);
            if (Eq(n, 0.0)) continue;  // nothing is spread, not even onto the entry itself
            for (int p = -10; p <= 10; ++p) {
                for (int q = -10; q <= 10; ++q) {
                    if (!DansD(u + p, v + q)) continue;
                    const double forme = Add(Add(Mul(mpp, p * p), Mul(deuxMpq, p * q)), Mul(mqq, q * q));
                    const double k = Add(Div(forme, n), 1.0);
                    T(u + p, v + q) = Add(T(u + p, v + q), Div(Mul(sig, S(u, v)), k));
                }
            }
        }
    }
}

}  // namespace sm

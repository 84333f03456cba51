// The stages of the contour folder written plainly, operation by operation in
// the written order with every check: the yardstick for the fast versions.
#include "Reference.h"

#include <cstdlib>

#include "Arith.h"
#include "Contours.h"
#include "Losange.h"

namespace sm::reference {

namespace {

// Strength of the first link, in table order, joining pages a and b either
// way; 0 when none does. The link count is read again for every border.
double ForceLien(const EtatPartage& etat, std::int32_t a, std::int32_t b) {
    const std::int32_t n = Trunc32(etat.Liens(0, 1));
    const double da = a, db = b;
    for (std::int32_t k = 1; k <= n; ++k) {
        // Short-circuit order as written: column 1 against a first.
        if ((Eq(etat.Liens(k, 1), da) && Eq(etat.Liens(k, 2), db)) ||
            (Eq(etat.Liens(k, 2), da) && Eq(etat.Liens(k, 1), db)))
            return etat.Liens(k, 3);
    }
    return 0.0;
}

}  // namespace

void CalculeContours(EtatPartage& etat) {
    etat.ChampContour.Remplit(0.0);
    double max = 0.0;
    for (int i = 1; i <= 50; ++i) {
        for (int j = 1; j <= 50; ++j) {
            if (i < 50) {
                const double s = ForceLien(etat, etat.Grille(i, j), etat.Grille(i + 1, j));
                etat.ChampContour(UBordH(i, j), VBordH(i, j)) = s;  // stored before the comparison
                if (Gt(s, max)) max = s;
            }
            if (j < 50) {
                const double s = ForceLien(etat, etat.Grille(i, j), etat.Grille(i, j + 1));
                etat.ChampContour(UBordV(i, j), VBordV(i, j)) = s;
                if (Gt(s, max)) max = s;
            }
        }
    }
}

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

void CalculeLissage(EtatPartage& etat) {
    etat.ChampLisse.Remplit(0.0);
    etat.LisseFaible.Remplit(0.0);
    etat.LisseFort.Remplit(0.0);

    double lo, hi;
    BornesSurD(etat.ChampContour, lo, hi);
    const double milieu = Mul(Add(lo, hi), 0.5);

    for (int u = 1; u <= 98; ++u) {
        for (int v = 1; v <= 98; ++v) {
            double fort = 0.0, faible = 0.0;
            if (DansD(u, v)) {
                const double s = etat.ChampContour(u, v);
                // Strict on both sides: a border at the midpoint is in neither field.
                if (Gt(s, milieu))
                    fort = Sub(s, milieu);
                else if (Lt(s, milieu))
                    faible = Sub(milieu, s);
            }
            etat.ChampFort(u, v) = fort;
            etat.ChampFaible(u, v) = faible;
        }
    }

    EtaleChamp(etat.ChampFort, etat.LisseFort, +1);

    // To 0..100; a field constant on D is left as it is.
    BornesSurD(etat.LisseFort, lo, hi);
    if (!Eq(hi, lo)) {
        for (int u = 1; u <= 98; ++u)
            for (int v = 1; v <= 98; ++v)
                if (DansD(u, v)) {
                    double& x = etat.LisseFort(u, v);
                    x = Div(Mul(Sub(x, lo), 100.0), Sub(hi, lo));
                }
    }

    EtaleChamp(etat.ChampFaible, etat.LisseFaible, -1);
    PontsFaibles(etat);

    // To -100..0, hi going to 0 and lo to -100; constant stays as it is.
    BornesSurD(etat.LisseFaible, lo, hi);
    if (!Eq(hi, lo)) {
        for (int u = 1; u <= 98; ++u)
            for (int v = 1; v <= 98; ++v)
                if (DansD(u, v)) {
                    double& x = etat.LisseFaible(u, v);
                    x = Sub(0.0, Div(Mul(Sub(x, hi), 100.0), Sub(lo, hi)));
                }
    }

    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            etat.ChampLisse(u, v) = Add(etat.LisseFaible(u, v), etat.LisseFort(u, v));
}

}  // namespace sm::reference

// The contour stage: ChampContour from Grille and Liens, and its picture.
#include "Contours.h"

#include "Arith.h"

namespace sm {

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

namespace {

// The largest entry written by CalculeContours, starting at 0: the entries of
// D are exactly the borders it wrote, and a strict maximum does not depend on
// the visiting order.
double MaxContours(const Champ& champ) {
    double max = 0.0;
    for (int u = 1; u <= 98; ++u)
        for (int v = 1; v <= 98; ++v)
            if (DansD(u, v) && Gt(champ(u, v), max)) max = champ(u, v);
    return max;
}

}  // namespace

void DessineContours(EtatPartage& etat) {
    const double max = MaxContours(etat.ChampContour);
    AppliqueRegleImage(etat.BitmapContours, etat.ChampContour, [max](double e) {
        // Multiply first, then divide: e x 255 / Max, rounded half to even.
        return OctetGris(Round64(Div(Mul(e, 255.0), max)));
    });
}

void EtapeContours(EtatPartage& etat) {
    CalculeContours(etat);
    DessineContours(etat);
}

}  // namespace sm

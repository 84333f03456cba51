// The contour stage: ChampContour from Grille and Liens, and its picture.
#include "contours/Contours.h"

#include <array>
#include <cmath>

#include "base/Arith.h"
#include "contours/Verifie.h"
#include "data/EtatPartage.h"
#include "data/Geometrie.h"
#include "data/Losange.h"
#include "data/Page.h"

namespace sm {

namespace {

// Strength of the first link, in table order, joining pages a and b either
// way; 0 when none does. Scans rows 1..n with every check.
double ForceLienVerifie(const EtatPartage& etat, std::int32_t n, std::int32_t a, std::int32_t b) {
    const double da = a, db = b;
    for (std::int32_t k = 1; k <= n; ++k) {
        // Column 1 against a first: a NaN met there raises before column 2
        // is read, so the error comes from the same comparison everywhere.
        if ((Eq(etat.Liens(k, 1), da) && Eq(etat.Liens(k, 2), db)) ||
            (Eq(etat.Liens(k, 2), da) && Eq(etat.Liens(k, 1), db)))
            return etat.Liens(k, 3);
    }
    return 0.0;
}

// The first-link strength of every pair of pages 0..100, built once per run.
// It answers what the scan answers only where the scan cannot fail: at most
// 1000 rows (no index beyond the table) and no NaN among the page columns (no
// comparison error). A row whose pages are not whole numbers in 0..100 can
// never match such a pair and is left out.
class IndexLiens {
public:
    // False when the scan could fail: the lookups must then go through it.
    bool Construit(const EtatPartage& etat, std::int32_t n) {
        if (n > 1000) return false;
        for (std::int32_t k = 1; k <= n; ++k)
            if (std::isnan(etat.Liens(k, 1)) || std::isnan(etat.Liens(k, 2))) return false;
        force_.fill(0.0);
        // Table order backwards, so that the first matching row is written last.
        for (std::int32_t k = n; k >= 1; --k) {
            std::int32_t a, b;
            if (!EstIndexDePage(etat.Liens(k, 1), a, 0, PageMax) || !EstIndexDePage(etat.Liens(k, 2), b, 0, PageMax))
                continue;
            force_[Case(a, b)] = etat.Liens(k, 3);
            force_[Case(b, a)] = etat.Liens(k, 3);
        }
        return true;
    }
    static bool Couvre(std::int32_t a) { return a >= 0 && a <= PageMax; }
    double Force(std::int32_t a, std::int32_t b) const { return force_[Case(a, b)]; }

private:
    static std::size_t Case(std::int32_t a, std::int32_t b) { return std::size_t(a) * (PageMax + 1) + std::size_t(b); }
    std::array<double, (PageMax + 1) * (PageMax + 1)> force_;
};

}  // namespace

namespace {

// Stores force(page, neighbouring page) at every border, i outer, j inner, the
// vertical border after the horizontal one, each stored before it is compared
// (an error part-way leaves the borders before it written). The maximum is
// taken as the stage takes it, though nothing reads it.
template <class Force>
void RemplitBords(EtatPartage& etat, Force force) {
    double max = 0.0;
    for (int i = 1; i <= CoteGrille; ++i) {
        for (int j = 1; j <= CoteGrille; ++j) {
            if (i < CoteGrille) {
                const double s = force(etat.Grille(i, j), etat.Grille(i + 1, j));
                etat.ChampContour(UBordH(i, j), VBordH(i, j)) = s;  // stored before the comparison
                if (Gt(s, max)) max = s;
            }
            if (j < CoteGrille) {
                const double s = force(etat.Grille(i, j), etat.Grille(i, j + 1));
                etat.ChampContour(UBordV(i, j), VBordV(i, j)) = s;
                if (Gt(s, max)) max = s;
            }
        }
    }
}

}  // namespace

// Every border through the scan. The count is read once: nothing in this
// stage writes Liens, and an error in reading it stops the stage at its first
// border either way, before anything but the clearing is written.
void CalculeContoursVerifie(EtatPartage& etat) {
    etat.ChampContour.Remplit(0.0);
    const std::int32_t n = Trunc32(etat.Liens(0, 1));
    RemplitBords(etat, [&](std::int32_t a, std::int32_t b) { return ForceLienVerifie(etat, n, a, b); });
}

void CalculeContours(EtatPartage& etat) {
    etat.ChampContour.Remplit(0.0);
    // The count is read once, as in CalculeContoursVerifie.
    const std::int32_t n = Trunc32(etat.Liens(0, 1));
    IndexLiens index;  // on the stack: nothing is allocated per run
    const bool indexe = n >= 1 && index.Construit(etat, n);
    // Through the scan wherever the index cannot answer for it.
    RemplitBords(etat, [&](std::int32_t a, std::int32_t b) {
        if (n < 1) return 0.0;
        if (indexe && IndexLiens::Couvre(a) && IndexLiens::Couvre(b)) return index.Force(a, b);
        return ForceLienVerifie(etat, n, a, b);
    });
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

}  // namespace sm

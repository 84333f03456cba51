// The smoothing stage: split at the midpoint, spread, bridge, rescale, add.
#include "contours/Lissage.h"

#include "base/Arith.h"
#include "contours/Verifie.h"
#include "data/EtatPartage.h"
#include "data/Losange.h"

namespace sm {

namespace {

// The stage with its spreading and its bridging given as template arguments,
// so that the stage calls them directly: the fast ones for CalculeLissage,
// the checked ones for CalculeLissageVerifie.
template <void (*Etale)(const Champ&, Champ&, int), void (*Ponts)(const Champ&, Champ&)>
void CalculeLissageAvec(EtatPartage& etat) {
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

    Etale(etat.ChampFort, etat.LisseFort, +1);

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

    Etale(etat.ChampFaible, etat.LisseFaible, -1);
    Ponts(etat.ChampFaible, etat.LisseFaible);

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

}  // namespace

void CalculeLissage(EtatPartage& etat) { CalculeLissageAvec<EtaleChamp, PontsFaibles>(etat); }
void CalculeLissageVerifie(EtatPartage& etat) { CalculeLissageAvec<EtaleChampVerifie, PontsFaiblesVerifie>(etat); }

void DessineLissage(EtatPartage& etat) {
    // The range of ChampLisse over D, as the last scan of the computation finds it.
    double lo, hi;
    BornesSurD(etat.ChampLisse, lo, hi);
    AppliqueRegleImage(etat.BitmapLisse, etat.ChampLisse, [lo, hi](double e) {
        // Subtract, divide, then multiply; a constant field stops here with 0 / 0.
        return OctetGris(Round64(Mul(Div(Sub(e, lo), Sub(hi, lo)), 255.0)));
    });
}

}  // namespace sm

/*
 * Stateless arithmetic that turns window sizes, image sizes and modifier keys into layout
 * positions, new sizes and a zoom choice.
 */
#include "app/Disposition.h"

#include "base/Arith.h"
#include "data/EtatPartage.h"

namespace sm::disposition {

Regles ReglesPour(int W, int H) {
    Regles r;
    r.pageHauteur = H - 80;
    r.pageLargeur = W - 140;
    r.boiteHauteur = H - 110;
    r.boiteLargeur = W - 150;
    // Leaves 10 pixels after the page control: W = 558 gives 428 against its width of 418.
    r.memoGauche = W - 130;
    r.etiquettesHaut = H - 80;
    return r;
}

int TailleWidget(std::int32_t taille) {
    if (taille < 0) return 0;
    return taille > TailleWidgetMax ? TailleWidgetMax : int(taille);
}

std::int32_t Double(std::int32_t taille) { return Mul32(taille, 2); }

// In floating point as the window computes it, then Round (half to even).
std::int32_t Moitie(std::int32_t taille) { return Round32(Mul(double(taille), 0.5)); }

// 400 gives 50; the tie 20 * 0.125 = 2.5 gives 2.
std::int32_t Huitieme(std::int32_t taille) { return Round32(Mul(double(taille), 0.125)); }

Zoom ZoomPour(std::uint8_t etatShift) {
    if (etatShift == 0) return Zoom::Agrandit;
    // Equality, not a bit test: Shift with Alt (1 + 2 = 3) gives Rien.
    if (etatShift == ssAlt) return Zoom::Reduit;
    return Zoom::Rien;
}

}  // namespace sm::disposition

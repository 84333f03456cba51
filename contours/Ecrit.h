#pragma once
// The contour stages written plainly, operation by operation in the written
// order with every check. The stages fall back on them for the inputs their
// fast ways cannot prove harmless, and the tests hold the fast ways to them
// bit for bit: the fast ways are separate code, so the comparison is real.
#include "data/EtatPartage.h"

namespace sm {

void CalculeContoursEcrit(EtatPartage& etat);                 // as CalculeContours
void EtaleChampEcrit(const Champ& S, Champ& T, int sigma);    // as EtaleChamp
void PontsFaiblesEcrit(EtatPartage& etat);                    // as PontsFaibles
// As CalculeLissage, spreading and bridging with the two functions above.
void CalculeLissageEcrit(EtatPartage& etat);

}  // namespace sm

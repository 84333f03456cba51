#pragma once
// Plain written-order versions of the contour and smoothing computations.
#include "EtatPartage.h"

namespace sm::reference {

void CalculeContours(EtatPartage& etat);
void EtaleChamp(const Champ& S, Champ& T, int sigma);
void PontsFaibles(EtatPartage& etat);
void CalculeLissage(EtatPartage& etat);  // calls the two above, and the shared BornesSurD

}  // namespace sm::reference

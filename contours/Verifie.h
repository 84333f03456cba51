#pragma once
// The contour and smoothing computations with every operation checked, in
// the plain order of their loops: each error is raised at the very step where
// it arises, and each sum is taken in the one order that fixes its bits. The
// fast ways fall back on them for the inputs they cannot prove harmless, and
// the tests hold the fast ways to them bit for bit: they share no fast code,
// so the comparison is real.
#include "data/Champ.h"
#include "data/EtatDeclare.h"

namespace sm {

void CalculeContoursVerifie(EtatPartage& etat);                  // as CalculeContours
void EtaleChampVerifie(const Champ& S, Champ& T, int sigma);     // as EtaleChamp
void PontsFaiblesVerifie(const Champ& faible, Champ& lisseFaible);  // as PontsFaibles
// As CalculeLissage, spreading and bridging with the two functions above.
void CalculeLissageVerifie(EtatPartage& etat);

}  // namespace sm

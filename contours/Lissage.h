#pragma once
// The smoothed contours: split at the midpoint, spread, bridge, rescale, add.
#include "data/EtatPartage.h"

namespace sm {

// Adds the spread of S into T with sign sigma (+1 or -1).
void EtaleChamp(const Champ& S, Champ& T, int sigma);
// Pushes straight runs of weak borders further down in LisseFaible.
void PontsFaibles(EtatPartage& etat);

void CalculeLissage(EtatPartage& etat);  // ChampFort .. ChampLisse
void DessineLissage(EtatPartage& etat);  // BitmapLisse

}  // namespace sm

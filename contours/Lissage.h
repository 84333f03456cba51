#pragma once
// The smoothed contours: split at the midpoint, spread, bridge, rescale, add.
#include "data/Champ.h"
#include "data/EtatDeclare.h"

namespace sm {

// Adds the spread of S into T with sign sigma (+1 or -1).
void EtaleChamp(const Champ& S, Champ& T, int sigma);
// Subtracts from lisseFaible along the straight runs of weak borders of
// `faible`, pushing those runs further down.
void PontsFaibles(const Champ& faible, Champ& lisseFaible);

// reads ChampContour; writes ChampFort, ChampFaible, LisseFort, LisseFaible, ChampLisse
void CalculeLissage(EtatPartage& etat);
// reads ChampLisse; writes BitmapLisse
void DessineLissage(EtatPartage& etat);

}  // namespace sm

#pragma once
// The thresholded zones: the top quarter of ChampLisse, its islands, its picture.
#include "data/EtatPartage.h"

namespace sm {

void SeuilleZones(EtatPartage& etat);    // ChampSeuil
void ConstruitIlots(EtatPartage& etat);  // Ilots from ChampSeuil
void DessineZones(EtatPartage& etat);    // BitmapLisse := the zones picture

}  // namespace sm

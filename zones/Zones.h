#pragma once
// The thresholded zones: the top quarter of ChampLisse, its islands, its picture.
#include "data/EtatDeclare.h"

namespace sm {

// reads ChampLisse; writes ChampSeuil
void SeuilleZones(EtatPartage& etat);
// reads ChampSeuil; writes Ilots (and the storage of their records)
void ConstruitIlots(EtatPartage& etat);
// reads ChampSeuil; writes BitmapLisse, which then holds the zones picture
void DessineZones(EtatPartage& etat);

}  // namespace sm

#include "data/Chargement.h"

#include <string>

#include "data/EtatPartage.h"
#include "base/Arith.h"

namespace sm {

void ChargeTables(EtatPartage& etat, TDataModule1& module) {
    // Both arrays are cleared before either table is touched, so a failed
    // open leaves nothing of an earlier load behind.
    for (std::int32_t r = 0; r <= 1000; ++r)
        for (std::int32_t c = 1; c <= 3; ++c) etat.Liens(r, c) = 0.0;
    for (std::int32_t k = 0; k <= 100; ++k) etat.URLs[k].clear();

    TTable& liens = module.TableLiens;
    liens.Open();  // a table left open by a failed load is simply read again
    liens.First();
    std::int32_t r = 1;
    while (!liens.Eof()) {
        // Fields are looked up by name on every record; the row index is
        // checked by Liens itself, so the 1001st record stops the load with
        // rows 1..1000 written and the count in row 0 still 0.
        etat.Liens(r, 1) = double(liens.FieldByName(schema::kIndexUrl).AsInteger());
        etat.Liens(r, 2) = double(liens.FieldByName(schema::kIndexUrlLiee).AsInteger());
        etat.Liens(r, 3) = liens.FieldByName(schema::kForceLien).AsFloat();
        r = Add32(r, 1);
        liens.Next();
    }
    etat.Liens(0, 1) = double(Sub32(r, 1));
    liens.Close();

    TTable& noeuds = module.TableNoeuds;
    noeuds.Open();
    noeuds.First();
    std::int32_t m = 1;
    while (!noeuds.Eof()) {
        const std::int32_t k = noeuds.FieldByName(schema::kIndexUrl).AsInteger();
        etat.URLs[k] = noeuds.FieldByName(schema::kUrl).AsString();
        // Index 0 passes the check above; its URL is overwritten by the
        // highest index below.
        const std::int32_t index = noeuds.FieldByName(schema::kIndexUrl).AsInteger();
        if (index > m) m = index;
        noeuds.Next();
    }
    etat.URLs[0] = std::to_string(m);
    noeuds.Close();
}

}  // namespace sm

#pragma once
// The load behind "Nouveau...": the two tables of the site into Liens and URLs.
#include <string>

#include "data/EtatDeclare.h"
#include "tables/SchemaSite.h"
#include "tables/Table.h"

namespace sm {

// The data module: the two table components, closed at start.
class TDataModule1 {
public:
    explicit TDataModule1(const std::string& repertoire = ".")
        : TableLiens(repertoire, schema::kTableLiens), TableNoeuds(repertoire, schema::kTableNoeuds) {}
    TTable TableLiens;
    TTable TableNoeuds;
};

// Clears Liens and URLs, then reads the link table and the node table. On an
// error the state keeps what the load stored so far and the table being read stays open.
void ChargeTables(EtatPartage& etat, TDataModule1& module);

}  // namespace sm

#pragma once
// Writing the two tables of a site (tablelien.DB, tablenoeuds.DB) into a
// folder as one step, for every program that makes them.
//
// A reader of the folder sees the old pair or the new pair, never one of each:
//   - the folder is locked (flock on the folder itself) for the whole step,
//     so two writers into one folder take turns;
//   - both tables are written under temporary names in the folder and flushed
//     to disk, then a journal naming them is written and flushed, and only
//     then are they renamed into place; the journal goes last;
//   - the next writer into the folder finds a journal left by one that died
//     between the renames and completes its renames first, then removes the
//     temporary files that writers which died earlier left behind.
// A failure that is not a crash (a table that cannot be written, a name that
// cannot be replaced) leaves the folder's tables as they were.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/Erreurs.h"
#include "tables/EcritureParadox.h"

namespace sm {

// One table's fields and records (text in UTF-8), as the caller holds them.
struct TableAEcrire {
    const std::vector<DefChamp>& Champs;
    const std::vector<Enregistrement>& Enregistrements;
};

// A table name already in use in the folder when replacing was not asked for.
class TableExistante : public DatabaseError {
public:
    explicit TableExistante(const std::string& chemin)
        : DatabaseError(chemin + " already exists"), Chemin(chemin) {}
    std::string Chemin;
};

// Where a writer stands; a test may stop the process at any of these.
enum class EtapeEcritureSite {
    TablesEcrites,    // both temporaries written and flushed, no journal yet
    JournalEcrit,     // the journal flushed, nothing renamed
    EntreLesRenommages,  // the link table in place, the node table not yet
    TablesEnPlace,    // both in place, the journal not yet removed
};

struct OptionsEcritureSite {
    bool Remplace = false;  // replace tables already there; otherwise TableExistante
    int CodePage = 1252;
    // How long to wait for another writer's lock before giving up.
    std::chrono::milliseconds AttenteVerrou{std::chrono::seconds(60)};
    // Writes one table at a temporary path; by default EcritTableParadox,
    // with nomTable the table's final name, which it stores in its header.
    std::function<void(const std::string& chemin, const std::string& nomTable, const TableAEcrire& table)> Ecrivain;
    // Called at each step, for the tests.
    std::function<void(EtapeEcritureSite)> Etape;
};

struct BilanEcritureSite {
    // What was found and repaired before writing: an interrupted writer's
    // renames completed, stale temporaries removed (one line each).
    std::vector<std::string> Reparations;
};

// Throws DatabaseError naming the folder or the file on any failure:
// TableExistante; a writer's failure as "writing the tables failed, nothing
// replaced: WHY"; the lock still held by another writer after AttenteVerrou.
BilanEcritureSite EcritTablesSite(const std::string& dossier, const TableAEcrire& liens, const TableAEcrire& noeuds,
                                  const OptionsEcritureSite& options = {});

// The repairs alone, under the folder's lock: what EcritTablesSite does first.
BilanEcritureSite RepareDossierSite(const std::string& dossier,
                                    std::chrono::milliseconds attenteVerrou = std::chrono::seconds(60));

}  // namespace sm

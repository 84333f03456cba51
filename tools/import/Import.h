#pragma once
// The two CSV files of a site into tablelien.DB and tablenoeuds.DB.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tables/EcritureParadox.h"
#include "tools/import/Site.h"

namespace sm::import {

// Writes one table at a path; EcritTableParadox unless a test wants otherwise.
using Ecrivain = std::function<void(const std::string& chemin, const std::vector<DefChamp>& champs,
                                    const std::vector<Enregistrement>& enregistrements)>;

struct BilanImport {
    std::size_t Liens = 0;
    std::size_t Noeuds = 0;
    std::vector<std::string> Avertissements;
};

// Reads and checks both files before anything is written, and refuses tables
// the map would stop on (VerifieCarte): a refused line
// throws ErreurImport naming the file and the line, and leaves the directory
// as it was. An existing table is replaced only when remplace is true. Both
// tables are first written under temporary names in the directory and
// flushed to disk, then renamed into place, so a table is never seen half
// written and a failure while writing leaves the old tables intact.
// Refuses (ErreurImport) tables the map would stop on: the load's limits
// first, then a run of the five stages on the tables written to a private
// temporary folder; the message names the stage, the program's message and
// the cause in words.
void VerifieCarte(const TableSite& liens, const TableSite& noeuds);

BilanImport ImporteSite(const std::string& liensCsv, const std::string& noeudsCsv, const std::string& dossier,
                        bool remplace, const Ecrivain& ecrit = {});

// The writing half of ImporteSite: the two tables into `dossier` as
// described above, for every importer of the program (CSV files, edge lists).
BilanImport EcritTables(const TableSite& liens, const TableSite& noeuds, const std::string& dossier, bool remplace,
                        const Ecrivain& ecrit = {});

}  // namespace sm::import

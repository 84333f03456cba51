#pragma once
// The two CSV files of a site into tablelien.DB and tablenoeuds.DB.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ecriture/Ensemble.h"
#include "tables/EcritureParadox.h"
#include "import/Site.h"

namespace sm::import {

// Makes one table's bytes under its name; OctetsTableParadox unless a test
// wants otherwise.
using Ecrivain = std::function<std::string(const std::string& nomTable, const std::vector<DefChamp>& champs,
                                           const std::vector<Enregistrement>& enregistrements)>;

struct BilanImport {
    std::size_t Liens = 0;
    std::size_t Noeuds = 0;
    std::vector<std::string> Avertissements;
};

// Reads and checks both files before anything is written, and refuses tables
// the map would stop on (VerifieCarte): a refused line
// throws ErreurImport naming the file and the line, and leaves the directory
// as it was. An existing table is replaced only when remplace is true. The
// pair is written as one set (ecriture/Ensemble.h): under the folder's lock,
// waiting for another writer a minute at most, so that the folder holds one
// import's complete pair whatever happens; what it repaired of an earlier
// interrupted writing comes first among the warnings.
BilanImport ImporteSite(const std::string& liensCsv, const std::string& noeudsCsv, const std::string& dossier,
                        bool remplace, const Ecrivain& ecrit = {});

// Refuses (ErreurImport) tables the map would stop on: the load's limits
// first, then a run of the five stages on the tables written to a private
// temporary folder; the message names the stage, the program's message and
// the cause in words.
void VerifieCarte(const TableSite& liens, const TableSite& noeuds);

// The writing half of ImporteSite: the two tables into `dossier` as
// described above, for every importer of the program (CSV files, edge lists).
// `autres` are files written in the same set: an atlas's maps and atlas.json.
BilanImport EcritTables(const TableSite& liens, const TableSite& noeuds, const std::string& dossier, bool remplace,
                        const Ecrivain& ecrit = {}, const std::vector<ecriture::Fichier>& autres = {});

// The two tables as files of a set, for a program that writes them with
// files of its own (the crawler). Throws ErreurImport "writing the tables
// failed, nothing replaced: WHY" when a table cannot be made.
std::vector<ecriture::Fichier> FichiersTables(const TableSite& liens, const TableSite& noeuds, const Ecrivain& ecrit = {});

}  // namespace sm::import

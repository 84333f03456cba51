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

// Reads and checks both files before anything is written: a refused line
// throws ErreurImport naming the file and the line, and leaves the directory
// as it was. An existing table is replaced only when remplace is true. The
// pair is written by EcritTablesSite (tables/EcritureSite.h): under the
// folder's lock, through temporaries and a journal, so that the folder holds
// one import's complete pair whatever happens; what it repaired of an earlier
// interrupted import comes first among the warnings.
BilanImport ImporteSite(const std::string& liensCsv, const std::string& noeudsCsv, const std::string& dossier,
                        bool remplace, const Ecrivain& ecrit = {});

}  // namespace sm::import

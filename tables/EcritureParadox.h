#pragma once
// Writing Paradox tables, for the importer and the tests.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sm {

struct DefChamp {
    std::string Nom;
    char Type;       // 'I' Long Integer, 'S' Short, 'N' Number, 'A' Alpha
    int Taille = 0;  // bytes, for Alpha (1..255); ignored otherwise
};

// std::monostate is NULL.
using ValeurChamp = std::variant<std::monostate, std::int32_t, double, std::string>;
using Enregistrement = std::vector<ValeurChamp>;

// Writes a new table at chemin (replacing any file there). Text is given in
// UTF-8 and stored in the code page named (1252 by default). The header
// carries nomTable as the table's name, or the file name of chemin when it is
// empty (a table written under a temporary name passes its final one).
// Throws DatabaseError with a message naming the file on failure.
void EcritTableParadox(const std::string& chemin, const std::vector<DefChamp>& champs,
                       const std::vector<Enregistrement>& enregistrements, int codePage = 1252,
                       const std::string& nomTable = {});

// The same table as bytes, for a writer that puts them in place itself
// (ecriture/Ensemble.h); nomTable is stored in the header and names the
// table in the messages.
std::string OctetsTableParadox(const std::string& nomTable, const std::vector<DefChamp>& champs,
                               const std::vector<Enregistrement>& enregistrements, int codePage = 1252);

}  // namespace sm

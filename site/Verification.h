#pragma once
// What would stop the map, found before the tables are written: the two
// tables are written into a private temporary folder, the five stages run on
// them, and a stage that stops is explained in words a user can act on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/EtatDeclare.h"
#include "pipeline/Pipeline.h"
#include "tables/EcritureParadox.h"

namespace sm::site {

// A stage that stops, the program's own message and the cause in words.
struct Arret {
    sm::Etape Etape;
    std::string Message;
    std::string Cause;
};

// `contours ("Invalid floating point operation"): page 16 has no links`
std::string DecritArret(const Arret& a);

// The cause of the error that stopped `d`, read from what the stages left in
// `etat` (the links, the URLs). The words name the page or the count at
// fault wherever the state tells them: "page 16 has no links", "every
// strength is 0", "more than 1000 links, the tables hold at most 1000". When
// no known cause fits, the words say so.
std::string ExpliqueEchec(const EtatPartage& etat, const Deroulement& d);

// The same for tables in a folder: for a load that stops, the tables are
// read again to count the link records and to find the page index at fault
// ("1432 links, the tables hold at most 1000").
std::string ExpliqueEchecDossier(const EtatPartage& etat, const Deroulement& d, const std::string& repertoire);

// The load's own limits, known from the data before anything is written:
// more than 1000 links, or a node index outside 0..100 (`ou` names where it
// stands, for the words).
std::optional<Arret> ArretChargement(std::size_t liens, std::optional<std::int32_t> indexHorsBornes = {},
                                     const std::string& ou = {});

// Writes both tables into a fresh private folder under the system's
// temporary directory, runs the pipeline on them with the given seed and
// removes the folder. nullopt when every stage completes. The draws of the
// mosaic only order links of equal strength, so the causes found here do not
// depend on the seed.
std::optional<Arret> VerifieTables(const std::vector<DefChamp>& champsLiens, const std::vector<Enregistrement>& liens,
                                   const std::vector<DefChamp>& champsNoeuds, const std::vector<Enregistrement>& noeuds,
                                   std::uint64_t graine = 1);

}  // namespace sm::site

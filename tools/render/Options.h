#pragma once
// The command line of sitemosaic-render.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sm::render {

struct Options {
    std::string repertoire = ".";  // where the two tables are read
    std::optional<std::uint64_t> graine;
    std::string sortie;            // OUTDIR
    std::vector<std::pair<int, int>> cellules;  // --inspect C,R, in the order given
    int echelle = 1;               // --scale: the pictures N times larger
    bool silencieux = false;       // --quiet: no seed line, no list of the files of the run
};

// Reads the command line into `options`, as every program does
// (tools/common/LigneCommande.h): the exit status to end with after --help,
// --version or a usage error, nothing when the run goes on.
std::optional<int> LitOptions(const std::vector<std::string>& arguments, Options& options, std::ostream& sortie,
                              std::ostream& erreurs);

extern const char* const TexteAide;

}  // namespace sm::render

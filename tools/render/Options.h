#pragma once
// The command line of sitemosaic-render.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sm::rendu {

struct Options {
    std::string repertoire = ".";  // where the two tables are read
    std::optional<std::uint64_t> graine;
    std::string sortie;            // OUTDIR
    std::vector<std::pair<int, int>> cellules;  // --inspect C,R, in the order given
    int echelle = 1;               // --scale: the pictures N times larger
    bool silencieux = false;       // --quiet: no seed line, no list of the files of the run
    bool aide = false;
};

// A command line the program cannot act on; the message says why.
class ErreurUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options LitOptions(const std::vector<std::string>& arguments);

extern const char* const TexteAide;

}  // namespace sm::rendu

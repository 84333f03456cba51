#pragma once
// Tables holding extreme values, and what the whole pipeline must answer for
// each: either every stage completes, or one stage stops with the program's
// own message. The same table drives the headless renderer and the window.
//
// Every case starts from one small site, whose mosaic needs no draw to settle
// (every page's links have distinct strengths):
//
//   link 1: 16 -> 3, strength 3       the root's rows, strongest first:
//   link 2: 16 -> 5, strength 2         page 3 takes columns 26..50,
//   link 3: 16 -> 7, strength 1         page 5 columns 1..25, rows 17..50,
//   link 4:  3 -> 9, strength 2         page 7 columns 1..25, rows 1..16
//   link 5:  3 -> 11, strength 1      (pages 5 and 7 have one row each and
//                                       stay whole; cell (1, 1) is page 7)
//
// and changes one value. The expected outcome of each case is worked out in
// its comment from the rules of the stages; the tests then check the program
// against it.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tables/EcritureParadox.h"
#include "tests/support/TablesDeSite.h"

namespace sm::test {

namespace fs = std::filesystem;

struct CasExtreme {
    std::string nom;
    std::function<void(const fs::path&)> ecrit;
    // The stage that stops ("load", "mosaic", "contours", "smoothing",
    // "zones"), or empty when all five complete.
    std::string etape;
    // Its exact message; "{dir}" stands for the tables' folder.
    std::string message;
    // For a complete run: what cell (1, 1) holds, and URL entries (index,
    // text in UTF-8) that the load must leave.
    std::optional<std::int32_t> grille11;
    std::vector<std::pair<int, std::string>> urls;
    // The largest entry of the contour field, when it says something.
    std::optional<double> maxContour;
};

inline std::string MessageDans(const std::string& modele, const std::string& dossier) {
    std::string m = modele;
    const std::string cle = "{dir}";
    if (auto k = m.find(cle); k != std::string::npos) m.replace(k, cle.size(), dossier);
    return m;
}

const std::vector<std::string>& EtapesDansLOrdre();

// Writes the site described above, link 3 going to `page7` with strength
// `force7`, with the links of `autres` after it. Page 7's URL is `url7`.
void EcritSiteDeBase(const fs::path& dossier, ValeurChamp force7 = 1.0, ValeurChamp page7 = std::int32_t(7),
                     const std::vector<Enregistrement>& autres = {},
                     const std::string& url7 = "http://site.example/p7");

const std::vector<CasExtreme>& CasExtremes();

// How GoogleTest names a case in its output.
inline void PrintTo(const CasExtreme& cas, std::ostream* os) { *os << cas.nom; }

}  // namespace sm::test

#include "tools/render/Options.h"

#include <charconv>

namespace sm::rendu {

namespace {

// Decimal digits only: no sign, no spaces, nothing after the number.
template <class T>
bool LitEntier(const std::string& texte, T& valeur) {
    if (texte.empty() || texte.front() < '0' || texte.front() > '9') return false;
    const char* fin = texte.data() + texte.size();
    auto [p, ec] = std::from_chars(texte.data(), fin, valeur);
    return ec == std::errc() && p == fin;
}

std::pair<int, int> LitCellule(const std::string& texte) {
    const auto virgule = texte.find(',');
    int c = 0, r = 0;
    if (virgule == std::string::npos || !LitEntier(texte.substr(0, virgule), c) ||
        !LitEntier(texte.substr(virgule + 1), r) || c < 1 || c > 50 || r < 1 || r > 50)
        throw ErreurUsage("--inspect expects C,R with C and R in 1..50, got '" + texte + "'");
    return {c, r};
}

}  // namespace

Options LitOptions(const std::vector<std::string>& arguments) {
    Options o;
    bool sortieDonnee = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        std::string nom = arguments[k];
        std::optional<std::string> valeur;
        // Both "--opt value" and "--opt=value".
        if (const auto egal = nom.find('='); nom.rfind("--", 0) == 0 && egal != std::string::npos) {
            valeur = nom.substr(egal + 1);
            nom = nom.substr(0, egal);
        }
        if (nom == "--help" || nom == "-h") {
            if (valeur) throw ErreurUsage("--help takes no value");
            o.aide = true;
            continue;
        }
        if (nom != "--dir" && nom != "--seed" && nom != "--out" && nom != "--inspect")
            throw ErreurUsage("unknown argument '" + arguments[k] + "'");
        if (!valeur) {
            if (k + 1 >= arguments.size()) throw ErreurUsage(nom + " needs a value");
            valeur = arguments[++k];
        }
        if (nom == "--dir") {
            if (valeur->empty()) throw ErreurUsage("--dir needs a directory");
            o.repertoire = *valeur;
        } else if (nom == "--seed") {
            std::uint64_t g = 0;
            if (!LitEntier(*valeur, g))
                throw ErreurUsage("--seed expects a whole number from 0 to 18446744073709551615, got '" + *valeur + "'");
            o.graine = g;
        } else if (nom == "--out") {
            if (valeur->empty()) throw ErreurUsage("--out needs a directory");
            o.sortie = *valeur;
            sortieDonnee = true;
        } else {
            o.cellules.push_back(LitCellule(*valeur));
        }
    }
    if (!o.aide && !sortieDonnee) throw ErreurUsage("--out OUTDIR is required");
    return o;
}

const char* const TexteAide = R"(Usage: sitemosaic-render [--dir DIR] [--seed N] --out OUTDIR [--inspect C,R]...

Runs the five stages of sitemosaic without a window - load, mosaic, contours,
smoothing, zones - on the tables tablelien.DB and tablenoeuds.DB of DIR, and
writes what they computed into OUTDIR.

Options:
  --dir DIR       directory holding the two tables (default: the working
                  directory)
  --seed N        seed of the random generator, a whole number from 0 to
                  18446744073709551615 (default: milliseconds since midnight
                  UTC, as the window does)
  --out OUTDIR    output directory, created if missing (required)
  --inspect C,R   also give the inspector's memo lines for the grid cell in
                  column C, row R (both 1..50), as the window shows them over
                  a picture when every drawing item is checked (island line
                  included), taken from the state at the end of the run, also
                  after an error; may be repeated
  --help          show this text and exit

The stages run in order and the first error stops the run: its message goes
to standard error, followed by a line naming the stage and the cause in words
("sitemosaic-render: contours: page 16 has no links"), the exit status is 1,
and everything computed up to that point is still written.

Files written in OUTDIR, under these fixed names only:
  state.json           the computed state, described below
  mosaique.png         50x50, when the mosaic stage completed
  contours.png         400x400, when the contours stage completed
  contours-lisses.png  400x400, when the smoothing stage completed
  zones.png            400x400, when the zones stage completed
The pictures are 8-bit RGB PNG. The picture of a stage that did not complete
is not written, and a file of that name left in OUTDIR by an earlier run is
removed, so the pictures present always belong to this run. Each file is
written under a temporary name in OUTDIR and then renamed into place; no
other file is touched.

state.json holds one object:
  seed              the seed used
  stages_completed  the stages that completed, in order, among "load",
                    "mosaic", "contours", "smoothing", "zones"
  error             null, or {"stage": the stage that failed, named as in
                    stages_completed, "message": the exact error text,
                    "cause": what in the tables made it fail, in words}
  liens_count       number of links loaded
  urls              101 strings: the URL of page 0..100 (entry 0 holds the
                    highest page index as text)
  rectangles        the mosaic rectangles from the list head along Suivant
                    (newest first, the root last): objects with "noeud",
                    "x1", "x2", "y1", "y2" and "feuille" (true or false)
  grille            50 arrays, column 1..50, each of 50 page indices, row
                    1..50
  champ_contour, champ_lisse, champ_seuil
                    98 arrays, u = 1..98, each of 98 reals, v = 1..98
  ilots             the islands from the list head (island number 1 first),
                    each an array of its [u, v] members in member order
  inspect           {"C,R": [memo lines], ...}, one entry per --inspect

A field is null when the stage that writes it had not started writing it:
  liens_count, urls    never null: the load clears them before anything else
  rectangles           from the start of the mosaic stage (its root record is
                       made first)
  grille               from the start of the raster step, which follows a
                       complete rectangle tree: a mosaic that failed while
                       building the tree leaves rectangles but a null grille
  champ_contour        from the start of the contours stage (it clears the
                       field first), so a contours stage that failed while
                       drawing leaves the complete field
  champ_lisse          from the start of the smoothing stage
  champ_seuil, ilots   from the start of the zones stage
A stage that stops part-way leaves what it wrote, as the window does.

Reals are written so that they read back to the same double. A real that is
not finite cannot be JSON; it is written as the string "NaN", "Infinity" or
"-Infinity".

Exit status: 0 when all five stages completed; 1 when a stage failed; 2 on a
usage error (nothing is run or written); 3 when the output could not be
written.
)";

}  // namespace sm::rendu

/*
 * Turns the command line into an Options in two steps. CLI11 first collects the text of the valued
 * options into local optionals, which keeps an option left out distinct from one given an empty
 * value. A callback handed to LitLigne then checks each text, converts it and stores it in the
 * caller's Options, throwing ErreurUsage with the option's name when a value will not do. Options
 * that were not given leave the defaults of the struct alone. The help text at the end repeats the
 * accepted ranges by hand, so a changed limit has to be changed in both places.
 */
#include "tools/render/Options.h"

#include "tools/common/LigneCommande.h"

namespace sm::render {

namespace {

using common::ErreurUsage;
using common::LitEntier;

// Column first, then row, both counted from 1: "3,7" gives {3, 7}, while "0,7", "51,7" and "3" are
// refused. Nothing is clamped, so the caller gets a cell inside the 50 by 50 grid or an exception.
std::pair<int, int> LitCellule(const std::string& texte) {
    // Only the first comma separates. In "1,2,3" the second half is "2,3", and it is left to
    // LitEntier to accept or refuse that as one number.
    const auto virgule = texte.find(',');
    int c = 0, r = 0;
    // The npos test has to come first. npos + 1 wraps to 0, so without it a text with no comma,
    // such as "7", would go whole to both LitEntier calls and pass as the cell 7,7. The range
    // tests come last because c and r hold 0 until the conversions have run.
    if (virgule == std::string::npos || !LitEntier(texte.substr(0, virgule), c) ||
        !LitEntier(texte.substr(virgule + 1), r) || c < 1 || c > 50 || r < 1 || r > 50)
        throw ErreurUsage("--inspect expects C,R with C and R in 1..50, got '" + texte + "'");
    return {c, r};
}

}  // namespace

std::optional<int> LitOptions(const std::vector<std::string>& arguments, Options& o, std::ostream& sortie,
                              std::ostream& erreurs) {
    // Kept as text rather than numbers so that the messages below can quote what was typed, and so
    // that LitEntier, not CLI11's own conversion, decides what counts as a number.
    std::optional<std::string> repertoire, graine, dossier, echelle;
    std::vector<std::string> cellules;
    CLI::App app("", "sitemosaic-render");
    common::Prepare(app);
    // The flag is bound straight to o because it carries no text to check.
    app.add_flag("-q,--quiet", o.silencieux);
    app.add_option("--dir", repertoire);
    app.add_option("--seed", graine);
    app.add_option("--out", dossier);
    app.add_option("--scale", echelle);
    // expected(1) gives each --inspect exactly one value; a vector option would otherwise go on
    // taking the arguments that follow it. TakeAll then lets the option be repeated and keeps all
    // the values, where CLI11's default policy would refuse the second one.
    app.add_option("--inspect", cellules)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // A help text that cannot be written is a failed write, as every other output.
    const common::Programme rendu{"sitemosaic-render", [](const CLI::App&) { return std::string(TexteAide); }, 3};
    // The lambda captures the locals by reference, so it must run before this function returns,
    // and after app has parsed, as the optionals are empty until then. Its checks follow a fixed
    // order and the first failure ends them, so one message is given even when several options are
    // wrong.
    return common::LitLigne(rendu, app, arguments, sortie, erreurs, [&] {
        if (repertoire) {
            // An empty path is an error and does not fall back to the default "."; that default
            // applies only when --dir is left out.
            if (repertoire->empty()) throw ErreurUsage("--dir needs a directory");
            o.repertoire = *repertoire;
        }
        if (graine) {
            // Unsigned 64 bits, because the upper limit 18446744073709551615 is 2^64 - 1 and would
            // not fit a signed type.
            std::uint64_t g = 0;
            if (!LitEntier(*graine, g))
                throw ErreurUsage("--seed expects a whole number from 0 to 18446744073709551615, got '" + *graine +
                                  "'");
            // Assigned only when --seed was given, which keeps a given seed of 0 distinct from no
            // seed at all.
            o.graine = g;
        }
        if (dossier) {
            if (dossier->empty()) throw ErreurUsage("--out needs a directory");
            o.sortie = *dossier;
        }
        // The number is read straight into o.echelle, ahead of the range test. When the option is
        // absent the field keeps its default of 1.
        if (echelle) {
            // 16 keeps the largest picture at 6400 by 6400 pixels.
            if (!LitEntier(*echelle, o.echelle) || o.echelle < 1 || o.echelle > 16)
                throw ErreurUsage("--scale expects a whole number from 1 to 16, got '" + *echelle + "'");
        }
        // Order and duplicates are kept: giving 1,2 twice yields two entries. The first bad cell
        // throws, with the good ones before it already stored.
        for (const std::string& c : cellules) o.cellules.push_back(LitCellule(c));
        // Tested last, so a bad value elsewhere is reported ahead of a missing --out: --scale 99
        // alone complains about the scale. An --out given as an empty text has already been
        // refused above with its own message.
        if (!dossier) throw ErreurUsage("--out OUTDIR is required");
    });
}

// The raw string needs its AIDE delimiter: the text itself contains a closing parenthesis followed
// by a quote, in the line about the seed, which would end a plain raw string there. The extern
// declaration in the header gives this const pointer external linkage; without it the name would
// be private to this translation unit.
const char* const TexteAide = R"AIDE(Usage: sitemosaic-render [--dir DIR] [--seed N] --out OUTDIR [--scale N] [--inspect C,R]... [--quiet]

Runs the five stages of sitemosaic without a window - load, mosaic, contours,
smoothing, zones - on the tables tablelien.DB and tablenoeuds.DB of DIR, and
writes what they computed into OUTDIR.

When DIR also holds atlas.json (an atlas: a site map and one map per
section, as the importer and the crawler write them for a large site), the
stages also run on every map it lists, each on its own tables in
DIR/maps/NAME and with its own seed; the report then holds every map and
cells.csv and islands.csv list every map's lines. A map whose stages stop is
named on standard error and in the report, and the others still run. The
top-level pictures and state.json stay those of DIR's own tables, the site
map.

Options:
  --dir DIR       directory holding the two tables (default: the working
                  directory)
  --seed N        seed of the random generator, a whole number from 0 to
                  18446744073709551615, for every map (default: each map's
                  own seed drawn from its tables, the FNV-1a hash of the
                  bytes of tablelien.DB followed by those of tablenoeuds.DB,
                  so that the same tables always give the same files)
  --out OUTDIR    output directory, created if missing (required); see
                  below for what it may already hold
  --scale N       write the pictures N times larger, each pixel an N by N
                  block (1 to 16, default 1: the pictures as the window draws
                  them)
  --inspect C,R   also give the inspector's memo lines for the grid cell in
                  column C, row R (both 1..50), as the window shows them over
                  a picture when every drawing item is checked (island line
                  included), taken from the state at the end of the run, also
                  after an error; may be repeated (the site map's cells)
  -q, --quiet     write nothing on standard error but errors
  --help          show this text and exit
  --version       show the version and exit

Standard error gets the seed ("sitemosaic-render: seed N (from the
tables)" or "(given)") and, once the files are written, one line for each
group of them, the path of report.html last.

--dir, --seed, --out and --scale may each be given once.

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
  render-manifest.json the files this run wrote, with their sizes and
                       checksums
  report.html          the map to open in a browser, one file with
                       everything inside: the pictures, the colour view,
                       the inspector's lines for any cell under the pointer,
                       the pages with their cells and depth, a search, the
                       islands; with an atlas every map (a click on a
                       section opens its map), the search across maps, the
                       sections, the summary and the problems; the stage
                       pictures of the section maps while they stay within
                       5 MB less 24 kB a map; it makes no request to any
                       file or host
  mosaique-couleurs.png
                       the mosaic with each page in its own colour,
                       neighbours far apart, 8 pixels a cell (times --scale),
                       when the mosaic stage completed
  cells.csv            column,row,page,url,island: one line a cell, row by
                       row; island is the number the inspector names for the
                       cell (0: "Hors Ilots"), when the mosaic completed;
                       with an atlas, map,column,row,page,url,island for
                       every map with a mosaic, the site map first (map:
                       the map's NAME; a section drawn as one region gives
                       its URL prefix)
  islands.csv          island,borders,cells,pages: each island's number,
                       its field entries, the cells the inspector names it
                       for (those of cells.csv) and the pages on either side
                       of its borders, what it joins (space-separated, most
                       cells first), when the zones stage completed; with
                       an atlas, map first, every map whose zones completed
  graph.gexf           GEXF 1.3: the pages of the tables, the links and the
                       map (id = page index, url, cells, depth = layout steps
                       from page 16, the colour of the colour view) and every
                       link with its strength as weight, when the load
                       completed
The pictures are 8-bit RGB PNG. The picture of a stage that did not complete
is not written.

OUTDIR must be new, empty, or a folder an earlier run wrote (it holds that
run's render-manifest.json). The run replaces the earlier run's files as one
set and removes those it does not write again, so the files present always
belong to one run, and state.json says which. It never removes or replaces a
file that the earlier run did not write or that has changed since: such a
file, or any file in a folder without a manifest, stops the run before it
starts with exit status 3. Other files are left alone. The files are written
completely in a hidden folder inside OUTDIR first; if that fails, the earlier
set stays as it was. Then the earlier set is moved aside and the new one
moved in, state.json last. A run interrupted while doing so leaves no
state.json; the next run into OUTDIR puts the earlier set back first. While
one run uses OUTDIR, another run into it stops at once with exit status 3.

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

Exit status: 0 when all five stages completed (on every map of an atlas); 1
when a stage failed or atlas.json cannot be used (the site map alone is then
drawn); 2 on a
usage error (nothing is run or written); 3 when the output could not be
written (OUTDIR unusable, a failed write, or this text not written).
)AIDE";

}  // namespace sm::render

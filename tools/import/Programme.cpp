/*
 * Runs the import tool's command line and turns the outcome into an exit status. Principal binds
 * each option to a field of Options, VerifieForme decides whether the given set makes sense, and
 * LitOptionsAretes translates the text values of the edge-list form. Only then does one of three
 * jobs start: dumping a table, building maps from link data, or importing two CSV files. Results
 * go to the output stream, warnings and errors to the error stream.
 */
#include "tools/import/Programme.h"

#include <exception>
#include <optional>

#include "site/Url.h"
#include "tools/common/LigneCommande.h"
#include "import/Aretes.h"
#include "tools/import/Dump.h"
#include "import/Import.h"

namespace sm::import {

namespace {

// The literals join into one string, so each line carries its own \n. The limits, defaults and
// accepted values quoted here are plain text: a change to VerifieForme or LitOptionsAretes has to
// be repeated here by hand.
constexpr const char* kAide =
    "Usage:\n"
    "  sitemosaic-import --links LINKS.csv --nodes NODES.csv --out DIR [--force]\n"
    "  sitemosaic-import --edges FILE [--format auto|csv|inlinks|wget2|graphml|gexf] [--root URL]\n"
    "                    [--base URL]\n"
    "                    [--source-col NAME] [--target-col NAME] [--weight-col NAME]\n"
    "                    [--self-links drop|keep] [--layout atlas|single] [--pages PAGES.csv]\n"
    "                    [--keep-non-pages] [--report FILE] --out DIR [--force]\n"
    "  sitemosaic-import --dump FILE.DB\n"
    "  sitemosaic-import --help | --version\n"
    "\n"
    "The first form makes the two tables sitemosaic reads, DIR/tablelien.DB and\n"
    "DIR/tablenoeuds.DB, from two CSV files (UTF-8, RFC 4180 quoting, LF or CRLF\n"
    "line ends, an empty cell is NULL):\n"
    "  LINKS.csv  header Index_URL,Index_URL_liee,Force_lien: one link a row, the\n"
    "             page it starts from, the page it leads to (whole numbers) and\n"
    "             its strength (a decimal number)\n"
    "  NODES.csv  header Index_URL,URL: one page a row, its index and its URL\n"
    "URLs are stored in code page 1252, at most 255 bytes each. Both files are\n"
    "checked before anything is written; a refused line is reported as FILE:LINE\n"
    "and nothing is written. Existing tables are kept unless --force is given;\n"
    "then both are written under temporary names in DIR and renamed into place.\n"
    "Before writing, the five stages of the map run on the tables; if one would\n"
    "stop (a page index outside 0..100, more than 1000 links, page 16 without\n"
    "links...), nothing is written and the stage, its message and the cause are\n"
    "given.\n"
    "\n"
    "The second form makes an atlas of maps from a site's link data: every page\n"
    "on a map, a site map (the two tables in DIR) and a map per section of the\n"
    "URL tree, as deep as needed (DIR/maps/NAME/, described by DIR/atlas.json),\n"
    "each a treemap of its pages and sections; links that most pages carry are\n"
    "navigation and the backbone (each page under one parent) orders them.\n"
    "--pages PAGES.csv (the crawler's pages.csv, a crawler's page export with\n"
    "Address, Status Code, Content Type, Title 1, or a CSV with a url column)\n"
    "gives titles and statuses: a URL not fetched as HTML with status 200 is left\n"
    "off the maps (--keep-non-pages draws it). --layout single makes the two\n"
    "tables of one map instead: at most 100 pages reachable from the root, which\n"
    "is page 16, and at most 1000 links, as described below. FILE is one of:\n"
    "  csv      a URL edge list with a header; the columns named source/from/src,\n"
    "           target/to/destination and weight/count (optional) in any case, or\n"
    "           as the --*-col options name them; comma, semicolon or tab\n"
    "  inlinks  a crawler's per-link export, header Type,Source,Destination,...;\n"
    "           only Hyperlink rows count, the others are skipped and counted\n"
    "  wget2    the table wget2 --stats-site=csv:FILE writes, header ID,ParentID,\n"
    "           URL,...: a link from each row's parent URL to its URL\n"
    "  graphml  nodes with a url (or label) data key, edges with a weight key\n"
    "  gexf     nodes with a url attribute (or a label), edges with a weight\n"
    "--format auto (the default) tells them apart from the file's first bytes.\n"
    "The CSV forms take comma, semicolon or tab, skip a title line above the\n"
    "header, and read UTF-8 or UTF-16 with its byte order mark. URLs must be\n"
    "absolute; --base URL resolves relative ones (/a/b.html) against URL.\n"
    "URLs are normalised (scheme and host in lower case, default port and\n"
    "fragment dropped, dot segments resolved, percent-encoding normalised); only\n"
    "http and https URLs count. A link's strength is the number of rows from one\n"
    "page to the other, or the sum of their weights. Links of a page to itself\n"
    "are dropped unless --self-links keep. The root is --root URL, or else the\n"
    "shortest URL with links out on the host with the most pages. Pages are kept\n"
    "by distance from the root, then PageRank, and every kept page is reachable\n"
    "from the root through kept links; the root's links are kept first. A URL\n"
    "longer than a table holds is stored shortened with a final \"...\" mark.\n"
    "--report FILE writes one CSV row per page seen (URL, index, depth, inlinks,\n"
    "outlinks, importance, kept or why not; with an atlas: URL, title, status, map,\n"
    "index, and why a URL is left out), also when the map would stop. A summary\n"
    "goes to standard error.\n"
    "\n"
    "The third form prints any Paradox table as CSV on standard output: a header\n"
    "row of field names, then one row per record; NULL is an empty cell, numbers\n"
    "are in shortest round-trip form, dates YYYY-MM-DD, logicals true/false.\n"
    "\n"
    "Exit status: 0 done, 1 refused input or failed write, 2 wrong command line.\n";

// An optional tells an option that was not given from one given with whatever value. VerifieForme
// relies on this: "--format auto" counts as an edge option although auto is also the default. The
// fields hold raw text, which LitOptionsAretes checks.
struct Options {
    std::optional<std::string> liens, noeuds, dossier, dump, aretes, format, racine, colSource, colCible, colPoids,
        rapport, boucles, base, disposition, pages;
    bool garderNonPages = false;
    bool force = false;
};

const common::Programme kProgramme{"sitemosaic-import", [](const CLI::App&) { return std::string(kAide); }};

// Which of the three forms the line asks for, and that it holds together;
// throws ErreurUsage otherwise.
void VerifieForme(const Options& o) {
    // Gathers what only --edges accepts. A new option of that form must be added here, or the
    // other two forms would accept it and ignore it.
    const bool optionsAretes = o.format || o.racine || o.colSource || o.colCible || o.colPoids || o.rapport ||
                               o.boucles || o.base || o.disposition || o.pages || o.garderNonPages;
    if (o.dump) {
        // --dump is looked at first, so "--dump T.DB --edges F" is refused here and not taken for
        // the second form.
        if (o.liens || o.noeuds || o.dossier || o.force || o.aretes || optionsAretes)
            throw common::ErreurUsage("--dump takes no other option");
    } else if (o.aretes) {
        if (o.liens || o.noeuds) throw common::ErreurUsage("--edges takes neither --links nor --nodes");
        // --force is not tested because it is valid with this form. The check on --out is what
        // lets LitOptionsAretes and Principal dereference dossier.
        if (!o.dossier) throw common::ErreurUsage("--edges needs --out");
    } else {
        if (optionsAretes)
            throw common::ErreurUsage("--format, --root, --base, --*-col, --self-links, --report, --layout, --pages and "
                                     "--keep-non-pages go with --edges");
        // Past this point all three values are set, so Principal can dereference them without a
        // test.
        if (!o.liens || !o.noeuds || !o.dossier) throw common::ErreurUsage("--links, --nodes and --out are all needed");
    }
}

// The options of the second form; throws ErreurUsage on a value it cannot take.
OptionsAretes LitOptionsAretes(const Options& o) {
    // VerifieForme must have passed first: aretes and dossier are dereferenced below, which is
    // undefined on an empty optional.
    OptionsAretes a;
    a.Fichier = *o.aretes;
    // The names are compared exactly, so "CSV" in capitals is refused.
    const std::string format = o.format.value_or("auto");
    if (format == "auto") a.Lecture.Format = site::FormatAretes::Auto;
    else if (format == "csv") a.Lecture.Format = site::FormatAretes::Csv;
    else if (format == "inlinks") a.Lecture.Format = site::FormatAretes::Inlinks;
    else if (format == "graphml") a.Lecture.Format = site::FormatAretes::GraphML;
    else if (format == "gexf") a.Lecture.Format = site::FormatAretes::Gexf;
    else if (format == "wget2") a.Lecture.Format = site::FormatAretes::Wget2;
    else throw common::ErreurUsage("--format is auto, csv, inlinks, wget2, graphml or gexf, not " + format);
    // NormaliseUrl serves only as a test here; the URL is passed on as it was typed.
    if (o.base && !site::NormaliseUrl(*o.base))
        throw common::ErreurUsage("--base is an http or https URL, not " + *o.base);
    a.Lecture.Base = o.base.value_or("");
    const std::string boucles = o.boucles.value_or("drop");
    if (boucles != "drop" && boucles != "keep") throw common::ErreurUsage("--self-links is drop or keep, not " + boucles);
    // The check above leaves only two possible values, so one comparison settles the flag.
    a.GarderBoucles = boucles == "keep";
    a.Lecture.ColonneSource = o.colSource.value_or("");
    a.Lecture.ColonneCible = o.colCible.value_or("");
    a.Lecture.ColonnePoids = o.colPoids.value_or("");
    // Passed on as an optional, unlike the column names above, so the import can still see that
    // --root was not given.
    a.Racine = o.racine;
    const std::string disposition = o.disposition.value_or("atlas");
    if (disposition != "atlas" && disposition != "single")
        throw common::ErreurUsage("--layout is atlas or single, not " + disposition);
    a.Atlas = disposition == "atlas";
    a.Pages = o.pages;
    a.GarderNonPages = o.garderNonPages;
    a.Rapport = o.rapport;
    a.Dossier = *o.dossier;
    a.Remplace = o.force;
    return a;
}

}  // namespace

// The command line is settled by LitLigne, which yields a status when the run must end there.
// After that each job returns its own status, and the handler at the end covers their failures.
int Principal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    // Filled by the callback given to LitLigne, and only when --edges is given; the job below
    // reads it under the same condition.
    OptionsAretes a;
    CLI::App app{"", "sitemosaic-import"};
    common::Prepare(app);
    app.add_flag("--force", o.force);
    auto option = [&](const char* nom, std::optional<std::string>& cible) {
        // cible refers to a field of o, so the stored lambda stays valid after option returns. It
        // needs o to outlive the parsing, which it does as a local of this function.
        app.add_option_function<std::string>(nom, [&cible](const std::string& v) { cible = v; });
    };
    option("--links", o.liens);
    option("--nodes", o.noeuds);
    option("--out", o.dossier);
    option("--dump", o.dump);
    option("--edges", o.aretes);
    option("--format", o.format);
    option("--root", o.racine);
    option("--source-col", o.colSource);
    option("--target-col", o.colCible);
    option("--weight-col", o.colPoids);
    option("--report", o.rapport);
    option("--self-links", o.boucles);
    option("--layout", o.disposition);
    option("--pages", o.pages);
    app.add_flag("--keep-non-pages", o.garderNonPages);
    option("--base", o.base);
    // The form is checked before the values are translated, because LitOptionsAretes dereferences
    // what VerifieForme guarantees. Both run here and not in the try block below, whose handler
    // reports failed work with status 1.
    if (auto fin = common::LitLigne(kProgramme, app, args, out, err, [&] {
            VerifieForme(o);
            if (o.aretes) a = LitOptionsAretes(o);
        }))
        return *fin;
    try {
        if (o.dump) {
            DumpTable(*o.dump, out);
            // The stream may buffer, so a full disk can show up only at the flush. Without the
            // test that follows, a cut dump would end with status 0.
            out.flush();
            if (!out) {
                err << "sitemosaic-import: cannot write the output\n";
                return 1;
            }
            return 0;
        }
        if (o.aretes) {
            const BilanAretes b = ImporteAretes(a, err);
            out << "wrote " << b.Liens << " links and " << b.Pages << " pages to " << *o.dossier;
            if (a.Atlas) out << " (the site map), and " << b.Cartes << " maps to " << *o.dossier << "/maps";
            out << '\n';
            return 0;
        }
        const BilanImport b = ImporteSite(*o.liens, *o.noeuds, *o.dossier, o.force);
        // Warnings do not change the status: the tables are already written and the run still ends
        // with 0.
        for (const auto& w : b.Avertissements) err << "sitemosaic-import: warning: " << w << '\n';
        out << "wrote " << b.Liens << " links and " << b.Noeuds << " pages to " << *o.dossier << '\n';
        return 0;
    } catch (const std::exception& e) {
        // A standard exception from one of the three jobs ends here as a message and status 1.
        // Rows already dumped stay in the output.
        err << "sitemosaic-import: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace sm::import

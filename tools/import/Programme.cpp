#include "tools/import/Programme.h"

#include <exception>
#include <optional>

#include "tools/import/Dump.h"
#include "tools/import/Import.h"

namespace sm::import {

namespace {

constexpr const char* kAide =
    "Usage:\n"
    "  sitemosaic-import --links LINKS.csv --nodes NODES.csv --out DIR [--force]\n"
    "  sitemosaic-import --dump FILE.DB\n"
    "  sitemosaic-import --help\n"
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
    "Page indices outside 0..100 and more than 1000 links are accepted with a\n"
    "warning, since sitemosaic's load stops on them.\n"
    "\n"
    "The second form prints any Paradox table as CSV on standard output: a header\n"
    "row of field names, then one row per record; NULL is an empty cell, numbers\n"
    "are in shortest round-trip form, dates YYYY-MM-DD, logicals true/false.\n";

struct Options {
    std::optional<std::string> liens, noeuds, dossier, dump;
    bool force = false;
    bool aide = false;
};

}  // namespace

int Principal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    auto usage = [&](const std::string& quoi) {
        err << "sitemosaic-import: " << quoi << "\n(sitemosaic-import --help describes the command line)\n";
        return 2;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::optional<std::string>* cible = nullptr;
        if (a == "--help" || a == "-h") {
            o.aide = true;
            continue;
        }
        if (a == "--force") {
            o.force = true;
            continue;
        }
        if (a == "--links") cible = &o.liens;
        else if (a == "--nodes") cible = &o.noeuds;
        else if (a == "--out") cible = &o.dossier;
        else if (a == "--dump") cible = &o.dump;
        else return usage("unknown argument " + a);
        if (i + 1 >= args.size()) return usage(a + " needs a value");
        if (cible->has_value()) return usage(a + " given twice");
        *cible = args[++i];
    }
    if (o.aide) {
        out << kAide;
        return 0;
    }
    try {
        if (o.dump) {
            if (o.liens || o.noeuds || o.dossier || o.force) return usage("--dump takes no other option");
            DumpTable(*o.dump, out);
            out.flush();
            if (!out) {
                err << "sitemosaic-import: cannot write the output\n";
                return 1;
            }
            return 0;
        }
        if (!o.liens || !o.noeuds || !o.dossier) return usage("--links, --nodes and --out are all needed");
        const BilanImport b = ImporteSite(*o.liens, *o.noeuds, *o.dossier, o.force);
        for (const auto& a : b.Avertissements) err << "sitemosaic-import: warning: " << a << '\n';
        out << "wrote " << b.Liens << " links and " << b.Noeuds << " pages to " << *o.dossier << '\n';
        return 0;
    } catch (const std::exception& e) {
        err << "sitemosaic-import: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace sm::import

// sitemosaic: the window. Reads its two tables from DIR, by default the
// working directory.
#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "tools/common/LigneCommande.h"

#ifndef SITEMOSAIC_VERSION
#define SITEMOSAIC_VERSION "unknown"
#endif

namespace {

const char* const TexteAide = R"(Usage: sitemosaic [--seed N] [DIR]

Opens the sitemosaic window on the site whose tables tablelien.DB and
tablenoeuds.DB are in DIR (default: the working directory). "Fichier" >
"Nouveau..." reads them, "Nouveau !" runs every stage; the window writes
nothing.

Options:
  --seed N     seed of the random generator, a whole number from 0 to
               18446744073709551615; the map then matches the one
               sitemosaic-render --seed N draws from the same tables.
               Without it the seed is the milliseconds since midnight UTC,
               and it is printed on standard error at start.
  --help       show this text and exit
  --version    show the version and exit

Exit status: 0 when the window was closed; 2 on a usage error or when there
is no display to open the window on.
)";

struct Options {
    bool aide = false, version = false;
    std::optional<std::uint64_t> graine;
    std::string repertoire = ".";
};

// Throws CLI::ParseError on a usage error.
Options LitOptions(const std::vector<std::string>& arguments) {
    Options o;
    CLI::App app("", "sitemosaic");
    sm::ligne::Prepare(app);
    app.add_flag("-h,--help", o.aide);
    app.add_flag("--version", o.version);
    std::optional<std::string> graine, repertoire;
    app.add_option("--seed", graine);
    app.add_option("DIR", repertoire);
    sm::ligne::Analyse(app, arguments);
    if (graine) {
        std::uint64_t g = 0;
        if (!sm::ligne::LitEntier(*graine, g))
            throw CLI::ValidationError("--seed expects a whole number from 0 to 18446744073709551615, got '" +
                                       *graine + "'");
        o.graine = g;
    }
    if (repertoire) {
        if (repertoire->empty()) throw CLI::ValidationError("DIR must not be empty");
        o.repertoire = *repertoire;
    }
    return o;
}

bool AUnAffichage() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* s = std::getenv(v);
        if (s != nullptr && *s != '\0') return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = LitOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CLI::ParseError& e) {
        sm::ligne::SignaleUsage(std::cerr, "sitemosaic", e.what());
        return sm::ligne::SortieUsage;
    }
    if (options.aide || options.version) {
        const std::string texte = options.aide ? TexteAide : std::string("sitemosaic ") + SITEMOSAIC_VERSION + "\n";
        if (sm::ligne::Ecrit(std::cout, texte)) return 0;
        std::cerr << "sitemosaic: cannot write to standard output\n";
        return 1;
    }

    // Without a display Qt would abort with a message of its own.
    if (!AUnAffichage()) {
        std::fputs("sitemosaic: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "sitemosaic-render draws the same maps without a window.\n",
                   stderr);
        return 2;
    }
    QApplication application(argc, argv);
    sm::fenetre::TForm1 Form1(options.graine);  // its creation seeds the generator
    if (!options.graine)
        std::cerr << "sitemosaic: seed " << Form1.Graine() << " (--seed " << Form1.Graine()
                  << " draws the same map again)\n";
    // After the window, with both tables closed.
    Form1.CreeDataModule(sm::ligne::RepertoireTelQuel(options.repertoire));
    Form1.show();
    // Closing the window ends the loop and the program; nothing is saved.
    return application.exec();
}

// sitemosaic: the window. Reads its two tables from DIR, by default the
// working directory.
#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "tools/common/LigneCommande.h"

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
    std::optional<std::uint64_t> graine;
    std::string repertoire = ".";
};

const sm::common::Programme Fenetre{"sitemosaic", [](const CLI::App&) { return std::string(TexteAide); }};

// The window's command line, read before Qt starts so that --help, --version
// and a usage error need no display. Qt is handed argc and argv as they are.
std::optional<int> LitOptions(const std::vector<std::string>& arguments, Options& o, std::ostream& sortie,
                              std::ostream& erreurs) {
    CLI::App app("", "sitemosaic");
    sm::common::Prepare(app);
    std::optional<std::string> graine, repertoire;
    app.add_option("--seed", graine);
    app.add_option("DIR", repertoire);
    return sm::common::LitLigne(Fenetre, app, arguments, sortie, erreurs, [&] {
        if (graine) {
            std::uint64_t g = 0;
            if (!sm::common::LitEntier(*graine, g))
                throw sm::common::ErreurUsage("--seed expects a whole number from 0 to 18446744073709551615, got '" +
                                             *graine + "'");
            o.graine = g;
        }
        if (repertoire) {
            if (repertoire->empty()) throw sm::common::ErreurUsage("DIR must not be empty");
            o.repertoire = *repertoire;
        }
    });
}

bool AUnAffichage() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* s = std::getenv(v);
        if (s != nullptr && *s != '\0') return true;
    }
    return false;
}

// The program as every other one: its arguments and the two streams in, the
// exit status out; Qt takes argc and argv itself.
int Principal(int& argc, char** argv, std::ostream& sortie, std::ostream& erreurs) {
    Options options;
    if (auto fin = LitOptions(std::vector<std::string>(argv + 1, argv + argc), options, sortie, erreurs)) return *fin;

    // Without a display Qt would abort with a message of its own.
    if (!AUnAffichage()) {
        erreurs << "sitemosaic: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "sitemosaic-render draws the same maps without a window."
                << std::endl;
        return 2;
    }
    QApplication application(argc, argv);
    sm::fenetre::TForm1 Form1(options.graine);  // its creation seeds the generator
    if (!options.graine)
        erreurs << "sitemosaic: seed " << Form1.Graine() << " (--seed " << Form1.Graine()
                << " draws the same map again)" << std::endl;
    // After the window, with both tables closed.
    Form1.CreeDataModule(sm::common::RepertoireTelQuel(options.repertoire));
    Form1.show();
    // Closing the window ends the loop and the program; nothing is saved.
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) { return Principal(argc, argv, std::cout, std::cerr); }

// The four programs read their command lines one way: --help and --version
// everywhere, winning over the rest of the line; a usage error ends with
// status 2, nothing on standard output, and "Try 'PROGRAM --help'." as the
// last line of standard error. Each case runs the real program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DossierTemporaire.h"
#include "tests/support/LancementProgramme.h"

namespace sm {
namespace {

std::string PremiereLigne(const std::string& texte) { return texte.substr(0, texte.find('\n')); }

std::string DerniereLigne(const std::string& texte) {
    std::string t = texte;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

struct Programme {
    const char* nom;
    std::string chemin;
};

TEST(Programmes, OneCommandLineShape) {
    // The window reads its command line before it needs a display; with the
    // offscreen platform a case that slipped through would not hang on one.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const test::DossierTemporaire d("sm-programmes-");
    const std::string sortie = (d / "out").string(), aretes = (d / "e.csv").string();
    const std::string version = " " SITEMOSAIC_VERSION;

    const Programme fenetre{"sitemosaic", SM_FENETRE}, rendu{"sitemosaic-render", SM_RENDU},
        import{"sitemosaic-import", SM_IMPORT}, crawl{"sitemosaic-crawl", SM_CRAWL};
    struct Cas {
        const Programme& programme;
        std::vector<std::string> arguments;
        int statut;
        std::string premiereLigne;  // of standard output when the status is 0, else of standard error
    };
    const Cas cas[] = {
        {fenetre, {"--help"}, 0, "Usage: sitemosaic [--seed N] [DIR]"},
        {fenetre, {"--version"}, 0, "sitemosaic" + version},
        {fenetre, {"--seed", "x", "-h"}, 0, "Usage: sitemosaic [--seed N] [DIR]"},
        {fenetre, {"--frobnicate"}, 2, "sitemosaic: unknown argument --frobnicate"},
        {fenetre, {"--seed"}, 2, "sitemosaic: --seed needs a value"},
        {fenetre, {"--seed", "1", "--seed=2"}, 2, "sitemosaic: --seed given twice"},
        {fenetre, {"--seed", "-1"}, 2, "sitemosaic: --seed expects a whole number from 0 to 18446744073709551615, got '-1'"},
        {fenetre, {"a", "b"}, 2, "sitemosaic: unexpected argument b"},

        {rendu, {"--help"}, 0,
         "Usage: sitemosaic-render [--dir DIR] [--seed N] --out OUTDIR [--scale N] [--inspect C,R]... [--quiet]"},
        {rendu, {"--version"}, 0, "sitemosaic-render" + version},
        {rendu, {"--scale", "0", "--version"}, 0, "sitemosaic-render" + version},
        {rendu, {}, 2, "sitemosaic-render: --out OUTDIR is required"},
        {rendu, {"--out", sortie, "--frobnicate"}, 2, "sitemosaic-render: unknown argument --frobnicate"},
        {rendu, {"--out", sortie, "--scale", "17"}, 2, "sitemosaic-render: --scale expects a whole number from 1 to 16, got '17'"},
        {rendu, {"--out", sortie, "--out", sortie}, 2, "sitemosaic-render: --out given twice"},

        {import, {"--help"}, 0, "Usage:"},
        {import, {"--version"}, 0, "sitemosaic-import" + version},
        {import, {}, 2, "sitemosaic-import: --links, --nodes and --out are all needed"},
        {import, {"--links"}, 2, "sitemosaic-import: --links needs a value"},
        {import, {"--frobnicate"}, 2, "sitemosaic-import: unknown argument --frobnicate"},
        {import, {"--edges", aretes, "--out", sortie, "--layout", "tree"}, 2,
         "sitemosaic-import: --layout is atlas or single, not tree"},
        {import, {"--dump", "x.DB", "--out", sortie}, 2, "sitemosaic-import: --dump takes no other option"},

        {crawl, {"--help"}, 0, "Crawls a web site from URL and writes its link graph into DIR:"},
        {crawl, {"--version"}, 0, "sitemosaic-crawl" + version},
        {crawl, {"--max-pages", "0", "--help"}, 0, "Crawls a web site from URL and writes its link graph into DIR:"},
        {crawl, {}, 2, "sitemosaic-crawl: URL is required"},
        // The misspelt option is named, not the required one it left out.
        {crawl, {"http://127.0.0.1:9/", "--frobnicate", sortie}, 2, "sitemosaic-crawl: unknown argument --frobnicate"},
        {crawl, {"http://127.0.0.1:9/", "--out", sortie, "--scope", "planet"}, 2,
         "sitemosaic-crawl: --scope: planet not in {host,domain,prefix}"},
        {crawl, {"http://127.0.0.1:9/", "--out", sortie, "--max-pages", "0"}, 2,
         "sitemosaic-crawl: --max-pages: expects a whole number of at least 1, got '0'"},
    };
    for (const Cas& c : cas) {
        std::vector<std::string> ligne = {c.programme.chemin};
        ligne.insert(ligne.end(), c.arguments.begin(), c.arguments.end());
        std::ostringstream trace;
        for (const auto& a : ligne) trace << a << ' ';
        SCOPED_TRACE(trace.str());
        test::OptionsLancement options;
        options.limite = std::chrono::seconds(30);
        const test::Issue r = test::LanceProgramme(ligne, options);
        EXPECT_EQ(r.statut, c.statut) << r.erreurs;
        if (c.statut == 0) {
            EXPECT_EQ(PremiereLigne(r.sortie), c.premiereLigne);
            EXPECT_EQ(r.erreurs, "");
        } else {
            EXPECT_EQ(PremiereLigne(r.erreurs), c.premiereLigne);
            EXPECT_EQ(DerniereLigne(r.erreurs), std::string("Try '") + c.programme.nom + " --help'.");
            EXPECT_EQ(r.sortie, "");
        }
    }

    // A help text that cannot be written is a failure, with the renderer's
    // status for a failed write.
    const std::pair<const Programme&, int> pleine[] = {{fenetre, 1}, {rendu, 3}, {import, 1}, {crawl, 1}};
    for (const auto& [p, statut] : pleine) {
        test::OptionsLancement options;
        options.sortieStandard = "/dev/full";
        const test::Issue r = test::LanceProgramme({p.chemin, "--help"}, options);
        EXPECT_EQ(r.statut, statut) << p.nom;
        EXPECT_EQ(r.erreurs, std::string(p.nom) + ": cannot write to standard output\n");
    }
    // No output is created by a refused line.
    EXPECT_FALSE(std::filesystem::exists(sortie));
}

}  // namespace
}  // namespace sm

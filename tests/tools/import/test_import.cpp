// The importer end to end: CSV files into tables in a directory, read back by
// the program's own load, with the overwrite and failure rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/EtatPartage.h"
#include "data/Chargement.h"
#include "import/Import.h"
#include "tables/ParadoxLecture.h"
#include "tests/support/CommandeImport.h"
#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tools/import/Programme.h"

namespace sm::import {
namespace {

namespace fs = std::filesystem;

class Importeur : public ::testing::Test, protected test::CommandeImport {
protected:
    void SetUp() override { fs::create_directory(sortie_); }

    std::string Csv(const std::string& nom, const std::string& texte) {
        test::EcritFichier(racine_ / nom, texte);
        return (racine_ / nom).string();
    }
    std::set<std::string> Contenu() const {
        std::set<std::string> s;
        for (const auto& e : fs::directory_iterator(sortie_)) s.insert(e.path().filename().string());
        return s;
    }
    std::unique_ptr<EtatPartage> Charge() const {
        auto etat = std::make_unique<EtatPartage>();
        TDataModule1 module(sortie_.string());
        ChargeTables(*etat, module);
        return etat;
    }

    test::DossierTemporaire temp_{"sm-import-"};
    fs::path racine_ = temp_.Chemin(), sortie_ = racine_ / "tables";
};

const std::string kLiens =
    "Index_URL,Index_URL_liee,Force_lien\n"
    "16,1,3\n"
    "16,2,0.5\n"
    "1,16,1e-7\n"
    "2,,\n"
    "7,99,-12.75\n";
const std::string kNoeuds =
    "Index_URL,URL\n"
    "16,http://exemple.fr/\n"
    "1,\"http://exemple.fr/a,b?x=\"\"1\"\"\"\n"
    "2,http://exemple.fr/caf\xC3\xA9/\xE2\x82\xAC\n"
    "7,\n"
    "\n"
    "0,http://zero/\n";

TEST_F(Importeur, TheLoadReadsBackWhatTheCsvSays) {
    const auto b = ImporteSite(Csv("l.csv", kLiens), Csv("n.csv", kNoeuds), sortie_.string(), false);
    EXPECT_EQ(b.Liens, 5u);
    EXPECT_EQ(b.Noeuds, 5u);
    EXPECT_EQ(Contenu(), (std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"}));
    // Readable as any new file is, not private as a temporary file starts.
    const mode_t masque = umask(0);
    umask(masque);
    for (const char* t : {"tablelien.DB", "tablenoeuds.DB"})
        EXPECT_EQ(fs::status(sortie_ / t).permissions(), fs::perms(0666 & ~masque)) << t;

    const auto etat = Charge();
    const double liens[6][3] = {{5, 0, 0}, {16, 1, 3}, {16, 2, 0.5}, {1, 16, 1e-7}, {2, 0, 0}, {7, 99, -12.75}};
    for (int r = 0; r < 6; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(etat->Liens(r, c), liens[r][c - 1]) << r << "," << c;
    EXPECT_EQ(etat->Liens(6, 1), 0.0);
    EXPECT_EQ(etat->URLs[0], "16");
    EXPECT_EQ(etat->URLs[16], "http://exemple.fr/");
    EXPECT_EQ(etat->URLs[1], "http://exemple.fr/a,b?x=\"1\"");
    EXPECT_EQ(etat->URLs[2], "http://exemple.fr/caf\xC3\xA9/\xE2\x82\xAC");
    EXPECT_EQ(etat->URLs[7], "");

    // The URLs are stored in code page 1252: é and € take one byte each.
    const auto noeuds = TableParadox::OuvreFichier((sortie_ / "tablenoeuds.DB").string());
    EXPECT_EQ(noeuds->CodePage(), 1252);
    const std::string octets = test::LitFichier(sortie_ / "tablenoeuds.DB");
    EXPECT_NE(octets.find("caf\xE9/\x80"), std::string::npos);
}

TEST_F(Importeur, DumpGivesBackTheCsvItWasMadeFrom) {
    const std::string liens =
        "Index_URL,Index_URL_liee,Force_lien\n16,1,3\n16,2,0.1\n1,2,1\n,,\n-5,2147483647,-1e+300\n";
    const std::string noeuds = "Index_URL,URL\n1,\"a,\"\"b\"\"\nc\"\n2,\n";
    ASSERT_EQ(Lance({"--links", Csv("l.csv", liens), "--nodes", Csv("n.csv", noeuds), "--out", sortie_.string()}), 0)
        << err_;
    ASSERT_EQ(Lance({"--dump", (sortie_ / "tablelien.DB").string()}), 0) << err_;
    EXPECT_EQ(out_, liens);
    ASSERT_EQ(Lance({"--dump", (sortie_ / "tablenoeuds.DB").string()}), 0) << err_;
    EXPECT_EQ(out_, noeuds);
}

TEST_F(Importeur, ARefusedLineWritesNothing) {
    const std::string mauvais = "Index_URL,URL\n1,a\n2,b\n3,c\n4,\"oops\n";
    try {
        ImporteSite(Csv("l.csv", kLiens), Csv("nodes.csv", mauvais), sortie_.string(), false);
        FAIL() << "accepted";
    } catch (const ErreurImport& e) {
        EXPECT_EQ(std::string(e.what()), (racine_ / "nodes.csv").string() + ":5: quoted field not closed");
    }
    EXPECT_TRUE(Contenu().empty());

    // Nor does it touch tables already there, even with --force.
    ImporteSite(Csv("l.csv", kLiens), Csv("n.csv", kNoeuds), sortie_.string(), false);
    const std::string avant[2] = {test::LitFichier(sortie_ / "tablelien.DB"), test::LitFichier(sortie_ / "tablenoeuds.DB")};
    EXPECT_THROW(ImporteSite(Csv("l2.csv", "Index_URL,Index_URL_liee,Force_lien\n1,2,x\n"), Csv("n.csv", kNoeuds),
                             sortie_.string(), true),
                 ErreurImport);
    EXPECT_EQ(Contenu(), (std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"}));
    EXPECT_EQ(test::LitFichier(sortie_ / "tablelien.DB"), avant[0]);
    EXPECT_EQ(test::LitFichier(sortie_ / "tablenoeuds.DB"), avant[1]);
}

TEST_F(Importeur, ExistingTablesAreKeptUnlessForced) {
    // Either table alone already counts.
    for (const char* present : {"tablelien.DB", "tablenoeuds.DB"}) {
        SCOPED_TRACE(present);
        test::EcritFichier(sortie_ / present, "ancien");
        try {
            ImporteSite(Csv("l.csv", kLiens), Csv("n.csv", kNoeuds), sortie_.string(), false);
            FAIL() << "overwrote";
        } catch (const ErreurImport& e) {
            EXPECT_EQ(std::string(e.what()), (sortie_ / present).string() + " already exists; use --force to replace it");
        }
        EXPECT_EQ(Contenu(), std::set<std::string>{present});
        EXPECT_EQ(test::LitFichier(sortie_ / present), "ancien");
        fs::remove(sortie_ / present);
    }

    ImporteSite(Csv("l.csv", kLiens), Csv("n.csv", kNoeuds), sortie_.string(), false);
    ImporteSite(Csv("l.csv", "Index_URL,Index_URL_liee,Force_lien\n16,3,5\n16,4,1\n3,4,2\n"),
                Csv("n.csv", "Index_URL,URL\n3,neuf\n"), sortie_.string(), true);
    EXPECT_EQ(Contenu(), (std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"}));
    const auto etat = Charge();
    EXPECT_EQ(etat->Liens(0, 1), 3);
    EXPECT_EQ(etat->Liens(1, 3), 5);
    EXPECT_EQ(etat->URLs[0], "3");
    EXPECT_EQ(etat->URLs[3], "neuf");
    EXPECT_EQ(etat->URLs[16], "");
}

TEST_F(Importeur, AFailureWhileWritingLeavesTheOldTablesIntact) {
    ImporteSite(Csv("l.csv", kLiens), Csv("n.csv", kNoeuds), sortie_.string(), false);
    const std::string avant[2] = {test::LitFichier(sortie_ / "tablelien.DB"), test::LitFichier(sortie_ / "tablenoeuds.DB")};
    int appels = 0;
    // The second table cannot be made (a failing disk is the writer's own test).
    const Ecrivain casse = [&](const std::string& nom, const std::vector<DefChamp>& champs,
                               const std::vector<Enregistrement>& enr) {
        if (++appels == 2) throw std::runtime_error("disk full");
        return OctetsTableParadox(nom, champs, enr);
    };
    try {
        ImporteSite(Csv("l.csv", "Index_URL,Index_URL_liee,Force_lien\n16,3,5\n16,4,1\n3,4,2\n"), Csv("n.csv", kNoeuds),
                    sortie_.string(), true, casse);
        FAIL() << "no error";
    } catch (const ErreurImport& e) {
        EXPECT_EQ(std::string(e.what()), "writing the tables failed, nothing replaced: disk full");
    }
    EXPECT_EQ(appels, 2);
    EXPECT_EQ(Contenu(), (std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"}));  // no temporary left
    EXPECT_EQ(test::LitFichier(sortie_ / "tablelien.DB"), avant[0]);
    EXPECT_EQ(test::LitFichier(sortie_ / "tablenoeuds.DB"), avant[1]);
}

TEST_F(Importeur, APlantedLinkIsNeitherFollowedNorReplaced) {
    // A link at a table's name, to a file outside the folder: even --force
    // leaves both as they are.
    test::EcritFichier(racine_ / "dehors.DB", "keep");
    fs::create_symlink(racine_ / "dehors.DB", sortie_ / "tablenoeuds.DB");
    try {
        ImporteSite(Csv("l.csv", kLiens), Csv("n.csv", kNoeuds), sortie_.string(), true);
        FAIL() << "wrote through a link";
    } catch (const ErreurImport& e) {
        EXPECT_EQ(std::string(e.what()), (sortie_ / "tablenoeuds.DB").string() +
                                             " is a symbolic link; sitemosaic-import never writes through one: remove "
                                             "it or choose another folder");
    }
    EXPECT_EQ(test::LitFichier(racine_ / "dehors.DB"), "keep");
    EXPECT_TRUE(fs::is_symlink(sortie_ / "tablenoeuds.DB"));
    EXPECT_EQ(Contenu(), std::set<std::string>{"tablenoeuds.DB"});
}

TEST_F(Importeur, TheCommandLineReportsEachOutcome) {
    const std::string l = Csv("l.csv", kLiens), n = Csv("n.csv", kNoeuds), d = sortie_.string();
    const std::string warn = Csv("w.csv", "Index_URL,URL\n16,a\n150,b\n");
    struct Cas {
        std::vector<std::string> args;
        int statut;
        std::string dansSortie, dansErreurs;
    };
    const Cas cas[] = {
        {{"--help"}, 0, "sitemosaic-import --dump FILE.DB", ""},
        {{}, 2, "", "--links, --nodes and --out are all needed"},
        {{"--links", l, "--nodes", n}, 2, "", "--links, --nodes and --out are all needed"},
        {{"--links"}, 2, "", "--links needs a value"},
        {{"--frobnicate"}, 2, "", "unknown argument --frobnicate"},
        {{"--dump", "x.DB", "--out", d}, 2, "", "--dump takes no other option"},
        // The folder is made, as the crawler and the renderer make theirs.
        {{"--links", l, "--nodes", n, "--out", (racine_ / "new" / "site").string()}, 0,
         "wrote 5 links and 5 pages to " + (racine_ / "new" / "site").string(), ""},
        {{"--links", l, "--nodes", n, "--out", l + "/site"}, 1, "", "cannot create the directory " + l + "/site"},
        {{"--links", (racine_ / "nul.csv").string(), "--nodes", n, "--out", d}, 1, "", "cannot read"},
        {{"--links", l, "--nodes", n, "--out", d}, 0, "wrote 5 links and 5 pages to " + d, ""},
        {{"--links", l, "--nodes", n, "--out", d}, 1, "", "already exists; use --force"},
        // Tables the load would stop on are refused with the cause.
        {{"--links", l, "--nodes", warn, "--out", d, "--force"}, 1, "",
         "the map would stop at load (\"Range check error\"): page index 150 (" + warn +
             ":3) lies outside 0..100; the tables were left untouched"},
        {{"--dump", (racine_ / "absent.DB").string()}, 1, "", "absent.DB"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(LigneDeCommande(c.args));
        EXPECT_EQ(Lance(c.args), c.statut);
        EXPECT_NE(out_.find(c.dansSortie), std::string::npos) << out_;
        EXPECT_NE(err_.find(c.dansErreurs), std::string::npos) << err_;
        if (c.statut != 0) {
            EXPECT_EQ(out_, "");
        }
    }
}

TEST(ProgrammeImport, TheInstalledProgramRunsTheSameCommandLine) {
    const test::DossierTemporaire d("sm-import-aide-");
    const std::string sortie = (d / "aide.txt").string();
    const std::string commande = std::string("'") + SM_IMPORT_EXE + "' --help > '" + sortie + "'";
    ASSERT_EQ(std::system(commande.c_str()), 0);
    const std::string aide = test::LitFichier(sortie);
    EXPECT_NE(aide.find("--links LINKS.csv --nodes NODES.csv --out DIR [--force]"), std::string::npos);
    EXPECT_NE(aide.find("--dump FILE.DB"), std::string::npos);
    EXPECT_NE(std::system((std::string("'") + SM_IMPORT_EXE + "' --nonsense 2>/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace sm::import

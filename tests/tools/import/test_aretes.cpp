// sitemosaic-import --edges end to end: real link data in five formats, the
// summary, the report, and the refusals with their causes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/EtatPartage.h"
#include "pipeline/Pipeline.h"
#include "tests/support/CommandeImport.h"
#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tools/import/Programme.h"

namespace sm::import {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = SM_DONNEES_ARETES;

class Aretes : public ::testing::Test, protected test::CommandeImport {
protected:
    std::string Dump(const fs::path& dossier) {
        std::string d;
        for (const char* t : {"tablelien.DB", "tablenoeuds.DB"}) {
            EXPECT_EQ(Lance({"--dump", (dossier / t).string()}), 0) << err_;
            d += out_;
        }
        return d;
    }
    test::DossierTemporaire temp_{"sm-aretes-"};
    fs::path racine_ = temp_.Chemin();
};

TEST_F(Aretes, TheFiveFormatsOfOneRealSiteGiveTheSameMappableTables) {
    const char* fichiers[] = {"edges.csv", "edges.tsv", "inlinks.csv", "site.graphml", "site.gexf"};
    std::string premier, premierAtlas;
    for (const char* f : fichiers) {
        SCOPED_TRACE(f);
        // The folder is made, as the README's recipe expects.
        const fs::path sortie = racine_ / f / "site";
        ASSERT_EQ(Lance({"--edges", (kFixtures / "python-extending" / f).string(), "--layout", "single", "--out",
                         sortie.string()}),
                  0)
            << err_;
        EXPECT_EQ(out_, "wrote 194 links and 82 pages to " + sortie.string() + "\n");
        // One summary of three lines, whatever the number of rows.
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 3) << err_;
        EXPECT_NE(err_.find("82 pages and 194 links seen"), std::string::npos) << err_;
        const std::string d = Dump(sortie);
        if (premier.empty()) premier = d;
        EXPECT_EQ(d, premier);

        auto etat = std::make_unique<EtatPartage>();
        const Deroulement r = ExecutePipeline(*etat, sortie.string(), 12345);
        EXPECT_FALSE(r.etapeEnErreur.has_value()) << r.message;
        EXPECT_EQ(etat->URLs[16], "https://docs.python.org/3.11/extending/index.html");

        // The atlas too is the same whatever the format lists first.
        const fs::path atlas = racine_ / f / "atlas";
        ASSERT_EQ(Lance({"--edges", (kFixtures / "python-extending" / f).string(), "--out", atlas.string()}), 0) << err_;
        EXPECT_NE(err_.find("82 pages"), std::string::npos) << err_;
        const std::string a = test::LitFichier(atlas / "atlas.json");
        if (premierAtlas.empty()) premierAtlas = a;
        EXPECT_EQ(a, premierAtlas);
    }
    // The crawler's export says what it skipped.
    ASSERT_EQ(Lance({"--edges", (kFixtures / "python-extending" / "inlinks.csv").string(), "--out",
                     (racine_ / "inlinks.csv").string(), "--force"}),
              0);
    EXPECT_NE(err_.find("162 skipped (14 type CSS, 7 type Canonical, 21 type Image, 63 type JavaScript, 56 type Link, "
                        "1 not an http(s) URL); 177 self-links dropped"),
              std::string::npos)
        << err_;
}

TEST_F(Aretes, ARootWithoutLinksIsRefusedWithTheCauseAndNothingIsWritten) {
    const fs::path sortie = racine_ / "out", rapport = racine_ / "rapport.csv";
    fs::create_directory(sortie);
    // python.org is linked to by every page, and links nowhere in this data.
    EXPECT_EQ(Lance({"--edges", (kFixtures / "python-extending" / "edges.csv").string(), "--layout", "single", "--root",
                     "https://WWW.python.org:443/#top", "--out", sortie.string(), "--report", rapport.string()}),
              1);
    EXPECT_NE(err_.find("sitemosaic-import: the map would stop at contours (\"Invalid floating point operation\"): "
                        "page 16 has no links; the tables were left untouched"),
              std::string::npos)
        << err_;
    EXPECT_TRUE(fs::is_empty(sortie));
    // The report still says why: the root reaches no other page.
    const std::string r = test::LitFichier(rapport);
    EXPECT_NE(r.find("https://www.python.org/,,16,0,"), std::string::npos) << r.substr(0, 300);
    EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 1 + 82);
    EXPECT_NE(r.find("not reachable from the root"), std::string::npos);
}

// Credentials never reach the tables or the report, and the summary says how
// many URLs carried them; an IDN host and its punycode spelling are one page.
TEST_F(Aretes, CredentialsAreDroppedAndCountedAndIdnHostsAreOnePage) {
    const fs::path edges = racine_ / "e.csv", sortie = racine_ / "out", rapport = racine_ / "r.csv";
    test::EcritFichier(edges,
                       "source,target\n"
                       "http://admin:hunter2@caf\xC3\xA9.fr/,http://xn--caf-dma.fr/a\n"
                       "http://xn--caf-dma.fr/a,http://CAF\xC3\x89.fr/b\n"
                       "http://xn--caf-dma.fr/b,http://bob@xn--caf-dma.fr/\n"
                       "http://caf\xC3\xA9.fr/,http://xn--caf-dma.fr/b\n");
    ASSERT_EQ(Lance({"--edges", edges.string(), "--layout", "single", "--out", sortie.string(), "--report",
                     rapport.string()}),
              0)
        << err_;
    EXPECT_NE(err_.find("; 2 URLs had credentials, dropped"), std::string::npos) << err_;
    EXPECT_NE(err_.find("3 pages and 4 links seen"), std::string::npos) << err_;
    const std::string tables = Dump(sortie);
    EXPECT_EQ(tables.find("hunter2"), std::string::npos) << tables;
    EXPECT_NE(tables.find("16,http://xn--caf-dma.fr/\n"), std::string::npos) << tables;
    const std::string r = test::LitFichier(rapport);
    EXPECT_EQ(r.find("hunter2"), std::string::npos) << r;
    EXPECT_EQ(r.find("bob"), std::string::npos) << r;
    EXPECT_NE(r.find("http://xn--caf-dma.fr/,,16,"), std::string::npos) << r;
}

TEST_F(Aretes, TheCommandLineRefusesWhatItCannotDo) {
    const std::string e = (kFixtures / "python-extending" / "edges.csv").string(), d = racine_.string();
    const std::string relatives = (racine_ / "relatives.csv").string();
    test::EcritFichier(relatives, "source,target\n/library/os.html,/library/sys.html\n/library/sys.html,/library/os.html\n");
    struct Cas {
        std::vector<std::string> args;
        int statut;
        std::string dansErreurs;
    };
    const Cas cas[] = {
        {{"--edges", e}, 2, "--edges needs --out"},
        {{"--edges", e, "--links", e, "--out", d}, 2, "--edges takes neither --links nor --nodes"},
        {{"--edges", e, "--out", d, "--format", "xml"}, 2, "--format is auto, csv, inlinks, wget2, graphml or gexf, not xml"},
        {{"--edges", e, "--out", d, "--self-links", "yes"}, 2, "--self-links is drop or keep, not yes"},
        {{"--edges", e, "--edges", e, "--out", d}, 2, "--edges given twice"},
        {{"--links", e, "--nodes", e, "--out", d, "--root", "http://a/"}, 2, "go with --edges"},
        {{"--dump", e, "--report", "r.csv"}, 2, "--dump takes no other option"},
        {{"--edges", e, "--out", d, "--root", "http://elsewhere.org/"}, 1, "the root http://elsewhere.org/ is not in the data"},
        {{"--edges", e, "--out", d, "--format", "inlinks"}, 1, "expected a header starting Type,Source,Destination"},
        {{"--edges", e, "--out", d, "--format", "graphml"}, 1, "XML"},
        {{"--edges", (racine_ / "absent.csv").string(), "--out", d}, 1, "cannot read"},
        {{"--edges", relatives, "--out", d}, 1,
         "no link between two web pages in the data; 2 URLs are relative (/library/os.html): URLs must be absolute; "
         "give --base URL (the site's address) to resolve them"},
        {{"--edges", relatives, "--out", d, "--base", "library/"}, 2, "--base is an http or https URL, not library/"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(LigneDeCommande(c.args));
        EXPECT_EQ(Lance(c.args), c.statut);
        EXPECT_NE(err_.find(c.dansErreurs), std::string::npos) << err_;
        EXPECT_EQ(out_, "");
    }
    EXPECT_FALSE(fs::exists(racine_ / "tablelien.DB"));
}

}  // namespace
}  // namespace sm::import

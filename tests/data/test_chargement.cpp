// The load: the two site tables, written with the project's writer into a
// temporary directory, read into Liens and URLs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "data/EtatPartage.h"
#include "data/Chargement.h"
#include "tables/EcritureParadox.h"
#include "base/Erreurs.h"
#include "tables/SchemaSite.h"
#include "tests/support/ContenuFichiers.h"
#include "tests/support/DansUnEnfant.h"
#include "tests/support/DossierTemporaire.h"
#include "tests/support/TablesDeSite.h"

namespace sm {
namespace {

namespace fs = std::filesystem;

const std::vector<DefChamp> kChampsLiens = schema::ChampsLiens();
const std::vector<DefChamp> kChampsNoeuds = schema::ChampsNoeuds(80);

class Chargement : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = std::make_unique<TDataModule1>(dossier_.string());
        etat_ = std::make_unique<EtatPartage>();
        // Leftovers of an earlier load, which every load must clear.
        etat_->Liens(0, 1) = 77;
        etat_->Liens(999, 3) = 5.5;
        etat_->Liens(1000, 2) = -3;
        etat_->URLs[0] = "99";
        etat_->URLs[42] = "http://ancien/";
    }

    std::string Chemin(const std::string& nom) const { return (dossier_ / nom).string(); }
    void Liens(const std::vector<Enregistrement>& e, const std::vector<DefChamp>& champs = kChampsLiens) {
        test::EcritLiens(dossier_, e, champs);
    }
    void Noeuds(const std::vector<Enregistrement>& e, const std::vector<DefChamp>& champs = kChampsNoeuds,
                int codePage = 1252) {
        test::EcritNoeuds(dossier_, e, champs, codePage);
    }
    static std::vector<Enregistrement> LiensNumerotes(int n) {
        std::vector<Enregistrement> e;
        for (int i = 1; i <= n; ++i) e.push_back({std::int32_t(i), std::int32_t(i % 100 + 1), double(i) / 4});
        return e;
    }

    // Every entry of Liens from row `depuis` on is 0.
    bool LiensNulsDepuis(int depuis) const {
        for (int r = depuis; r <= 1000; ++r)
            for (int c = 1; c <= 3; ++c)
                if (etat_->Liens(r, c) != 0.0) return false;
        return true;
    }
    bool URLsVides() const {
        for (int k = 0; k <= 100; ++k)
            if (!etat_->URLs[k].empty()) return false;
        return true;
    }

    test::DossierTemporaire temp_{"sm-chargement-"};
    fs::path dossier_ = temp_.Chemin();
    std::unique_ptr<TDataModule1> module_;
    std::unique_ptr<EtatPartage> etat_;
};

TEST_F(Chargement, FillsLiensAndURLsInReadingOrderAndClearsTheRest) {
    Liens({{std::int32_t(16), std::int32_t(3), 2.5}, {std::int32_t(3), std::int32_t(16), -1.25},
           {std::int32_t(7), std::int32_t(250), 1e9}});
    Noeuds({{std::int32_t(2), std::string("http://site/b")},
            {std::int32_t(1), std::string("http://site/a")},
            {std::int32_t(7), std::string("http://site/g")}});
    ChargeTables(*etat_, *module_);

    const double attendu[4][3] = {{3, 0, 0}, {16, 3, 2.5}, {3, 16, -1.25}, {7, 250, 1e9}};
    for (int r = 0; r < 4; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(etat_->Liens(r, c), attendu[r][c - 1]) << r << "," << c;
    EXPECT_TRUE(LiensNulsDepuis(4));

    EXPECT_EQ(etat_->URLs[0], "7");  // the highest index, not the number of pages
    EXPECT_EQ(etat_->URLs[1], "http://site/a");
    EXPECT_EQ(etat_->URLs[2], "http://site/b");
    EXPECT_EQ(etat_->URLs[7], "http://site/g");
    for (int k : {3, 4, 5, 6, 8, 42, 100}) EXPECT_EQ(etat_->URLs[k], "") << k;
    EXPECT_FALSE(module_->TableLiens.Active());
    EXPECT_FALSE(module_->TableNoeuds.Active());
}

TEST_F(Chargement, EmptyTablesGiveNoLinksAndHighestIndexOne) {
    Liens({});
    Noeuds({});
    ChargeTables(*etat_, *module_);
    EXPECT_TRUE(LiensNulsDepuis(0));
    EXPECT_EQ(etat_->URLs[0], "1");
    for (int k = 1; k <= 100; ++k) EXPECT_EQ(etat_->URLs[k], "") << k;
}

TEST_F(Chargement, FieldsAreFoundByNameWhateverTheirOrderAndExtraFieldsAreIgnored) {
    Liens({{7.5, std::string("x"), std::int32_t(9), std::int32_t(4)}},
          {{"Force_lien", 'N'}, {"Remarque", 'A', 10}, {"Index_URL_liee", 'I'}, {"Index_URL", 'I'}});
    Noeuds({{std::string("http://p/"), std::int32_t(4)}}, {{"URL", 'A', 20}, {"Index_URL", 'I'}});
    ChargeTables(*etat_, *module_);
    EXPECT_EQ(etat_->Liens(0, 1), 1);
    EXPECT_EQ(etat_->Liens(1, 1), 4);
    EXPECT_EQ(etat_->Liens(1, 2), 9);
    EXPECT_EQ(etat_->Liens(1, 3), 7.5);
    EXPECT_EQ(etat_->URLs[4], "http://p/");
    EXPECT_EQ(etat_->URLs[0], "4");
}

TEST_F(Chargement, NullsReadAsZeroOrEmptyText) {
    Liens({{std::monostate{}, std::monostate{}, std::monostate{}}, {std::int32_t(1), std::int32_t(2), 3.0}});
    Noeuds({{std::int32_t(3), std::monostate{}},
            {std::monostate{}, std::string("http://null-index/")},
            {std::int32_t(2), std::string("http://b/")}});
    ChargeTables(*etat_, *module_);
    EXPECT_EQ(etat_->Liens(0, 1), 2);  // the NULL record counts as a link of zeros
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(etat_->Liens(1, c), 0.0);
    EXPECT_EQ(etat_->Liens(2, 3), 3.0);
    EXPECT_EQ(etat_->URLs[3], "");
    // A NULL index is page 0, whose URL the highest index then replaces.
    EXPECT_EQ(etat_->URLs[0], "3");
    EXPECT_EQ(etat_->URLs[2], "http://b/");
}

TEST_F(Chargement, NodeIndexZeroKeepsNoURLAndTheLaterOfTwoEqualIndicesWins) {
    Liens({});
    Noeuds({{std::int32_t(0), std::string("http://zero/")},
            {std::int32_t(5), std::string("http://premier/")},
            {std::int32_t(5), std::string("http://second/")}});
    ChargeTables(*etat_, *module_);
    EXPECT_EQ(etat_->URLs[0], "5");
    EXPECT_EQ(etat_->URLs[5], "http://second/");
    for (int k = 0; k <= 100; ++k) EXPECT_NE(etat_->URLs[k], "http://zero/");
}

TEST_F(Chargement, URLsComeBackAsUtf8FromTheTablesCodePage) {
    Liens({});
    const std::string url = "http://exemple.fr/caf\u00e9/\u20ac\u0153";  // é, €, œ
    for (int page : {1252, 437}) {
        SCOPED_TRACE(page);
        // Code page 437 has é but neither € nor œ.
        const std::string u = page == 1252 ? url : std::string("http://exemple.fr/caf\u00e9/\u00e0");
        Noeuds({{std::int32_t(1), u}}, kChampsNoeuds, page);
        ChargeTables(*etat_, *module_);
        EXPECT_EQ(etat_->URLs[1], u);
    }
}

TEST_F(Chargement, ExactlyOneThousandLinksLoad) {
    Liens(LiensNumerotes(1000));
    Noeuds({{std::int32_t(1), std::string("a")}});
    ChargeTables(*etat_, *module_);
    EXPECT_EQ(etat_->Liens(0, 1), 1000);
    EXPECT_EQ(etat_->Liens(1000, 1), 1000);
    EXPECT_EQ(etat_->Liens(1000, 3), 250);
}

TEST_F(Chargement, TheThousandAndFirstLinkStopsTheLoadLeavingTheCountAtZero) {
    Liens(LiensNumerotes(1001));
    Noeuds({{std::int32_t(1), std::string("a")}});
    try {
        ChargeTables(*etat_, *module_);
        FAIL() << "no error";
    } catch (const RangeError& e) {
        EXPECT_STREQ(e.what(), "Range check error");
    }
    EXPECT_EQ(etat_->Liens(0, 1), 0);
    EXPECT_EQ(etat_->Liens(1, 1), 1);
    EXPECT_EQ(etat_->Liens(1000, 1), 1000);
    EXPECT_EQ(etat_->Liens(1000, 2), 1000 % 100 + 1);
    EXPECT_EQ(etat_->Liens(1000, 3), 250);
    EXPECT_TRUE(URLsVides());
    EXPECT_TRUE(module_->TableLiens.Active());
}

TEST_F(Chargement, ATableLeftOpenByAFailedLoadIsReadAgainFromItsFirstRecord) {
    Liens(LiensNumerotes(1001));
    Noeuds({{std::int32_t(1), std::string("a")}});
    EXPECT_THROW(ChargeTables(*etat_, *module_), RangeError);
    // The file changes on disk, but the open table is what the next load reads:
    // opening it again does nothing, and it starts over from record 1.
    Liens(LiensNumerotes(2));
    etat_->Liens(1, 1) = -8;
    EXPECT_THROW(ChargeTables(*etat_, *module_), RangeError);
    EXPECT_EQ(etat_->Liens(1, 1), 1);
    EXPECT_EQ(etat_->Liens(1000, 1), 1000);
    EXPECT_EQ(etat_->Liens(0, 1), 0);

    // Once closed, the table is opened afresh and the new file is read.
    module_->TableLiens.Close();
    ChargeTables(*etat_, *module_);
    EXPECT_EQ(etat_->Liens(0, 1), 2);
    EXPECT_TRUE(LiensNulsDepuis(3));
    EXPECT_EQ(etat_->URLs[1], "a");
}

TEST_F(Chargement, ANodeIndexOutsideZeroToHundredStopsTheLoadAtThatRecord) {
    for (std::int32_t mauvais : {101, -1}) {
        SCOPED_TRACE(mauvais);
        module_ = std::make_unique<TDataModule1>(dossier_.string());
        Liens({{std::int32_t(16), std::int32_t(2), 1.0}});
        Noeuds({{std::int32_t(100), std::string("http://cent/")},
                {mauvais, std::string("http://hors/")},
                {std::int32_t(2), std::string("http://deux/")}});
        try {
            ChargeTables(*etat_, *module_);
            FAIL() << "no error";
        } catch (const RangeError& e) {
            EXPECT_STREQ(e.what(), "Range check error");
        }
        EXPECT_EQ(etat_->Liens(0, 1), 1);
        EXPECT_EQ(etat_->Liens(1, 1), 16);
        EXPECT_EQ(etat_->URLs[100], "http://cent/");
        EXPECT_EQ(etat_->URLs[2], "");
        EXPECT_EQ(etat_->URLs[0], "");
        EXPECT_TRUE(module_->TableNoeuds.Active());
    }
}

TEST_F(Chargement, AMissingLinkTableLeavesEverythingCleared) {
    Noeuds({{std::int32_t(1), std::string("a")}});
    EXPECT_THROW(ChargeTables(*etat_, *module_), DatabaseError);
    EXPECT_TRUE(LiensNulsDepuis(0));
    EXPECT_TRUE(URLsVides());
}

TEST_F(Chargement, AMissingNodeTableLeavesTheLinksCompleteAndNoURL) {
    Liens({{std::int32_t(16), std::int32_t(2), 1.0}, {std::int32_t(2), std::int32_t(16), 4.0}});
    EXPECT_THROW(ChargeTables(*etat_, *module_), DatabaseError);
    EXPECT_EQ(etat_->Liens(0, 1), 2);
    EXPECT_EQ(etat_->Liens(2, 3), 4.0);
    EXPECT_TRUE(LiensNulsDepuis(3));
    EXPECT_TRUE(URLsVides());
    EXPECT_FALSE(module_->TableLiens.Active());
}

// A FIFO or a socket in place of a table is refused at once, naming the
// file, by the load that "Nouveau..." and the renderer run: each load runs in
// a child process, so that one waiting on the FIFO shows as blocked.
TEST_F(Chargement, AFifoOrASocketInPlaceOfATableIsRefusedWithoutWaiting) {
    struct Cas {
        const char* speciale;  // the table replaced by a FIFO or a socket
        bool fifo;
    };
    for (const Cas c : {Cas{"tablenoeuds.DB", true}, Cas{"tablelien.DB", true}, Cas{"tablenoeuds.DB", false}}) {
        SCOPED_TRACE(std::string(c.speciale) + (c.fifo ? " FIFO" : " socket"));
        fs::remove(Chemin("tablelien.DB"));
        fs::remove(Chemin("tablenoeuds.DB"));
        Liens(LiensNumerotes(3));
        Noeuds({{std::int32_t(1), std::string("http://a/")}});
        fs::remove(Chemin(c.speciale));
        int s = -1;
        if (c.fifo) {
            ASSERT_EQ(mkfifo(Chemin(c.speciale).c_str(), 0600), 0);
        } else {
            s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, Chemin(c.speciale).c_str(), sizeof a.sun_path - 1);
            ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        }
        const auto fin = test::DansUnEnfant([&] {
            try {
                ChargeTables(*etat_, *module_);
            } catch (const DatabaseError& e) {
                return std::string(e.what());
            }
            return std::string("loaded");
        });
        if (s >= 0) close(s);
        ASSERT_FALSE(fin.bloque);
        EXPECT_EQ(fin.texte, "Paradox table '" + Chemin(c.speciale) + "': not a regular file");
    }
}

TEST_F(Chargement, AMissingFieldIsReportedByNameAtTheFirstRecord) {
    struct Cas {
        const char* manquant;
        bool tableLiens;
    };
    for (const Cas& cas : {Cas{"Index_URL", true}, Cas{"Index_URL_liee", true}, Cas{"Force_lien", true},
                           Cas{"Index_URL", false}, Cas{"URL", false}}) {
        SCOPED_TRACE(cas.manquant);
        module_ = std::make_unique<TDataModule1>(dossier_.string());
        const auto& complets = cas.tableLiens ? kChampsLiens : kChampsNoeuds;
        std::vector<DefChamp> champs;
        Enregistrement enr;
        for (const auto& c : complets) {
            if (c.Nom == cas.manquant) continue;
            champs.push_back(c);
            enr.push_back(c.Type == 'A' ? ValeurChamp(std::string("u")) : ValeurChamp(std::int32_t(3)));
        }
        if (cas.tableLiens) {
            Liens({enr, enr}, champs);
            Noeuds({});
        } else {
            Liens({{std::int32_t(1), std::int32_t(2), 3.0}});
            Noeuds({enr}, champs);
        }
        try {
            ChargeTables(*etat_, *module_);
            FAIL() << "no error";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Field '") + cas.manquant + "' not found");
        }
        // The link fields before the missing one were read into row 1.
        bool avant = true;
        for (int c = 1; c <= 3; ++c) {
            if (cas.tableLiens && kChampsLiens[c - 1].Nom == cas.manquant) avant = false;
            const double attendu = cas.tableLiens ? (avant ? 3 : 0) : c;
            EXPECT_EQ(etat_->Liens(1, c), attendu) << c;
        }
        EXPECT_EQ(etat_->Liens(0, 1), cas.tableLiens ? 0 : 1);
        EXPECT_TRUE(LiensNulsDepuis(2));
        EXPECT_TRUE(URLsVides());
    }
}

TEST_F(Chargement, ATableWithoutRecordsNeverLooksItsFieldsUp) {
    Liens({}, {{"Autre", 'I'}});
    Noeuds({}, {{"Autre", 'I'}});
    ChargeTables(*etat_, *module_);
    EXPECT_TRUE(LiensNulsDepuis(0));
    EXPECT_EQ(etat_->URLs[0], "1");
}

TEST_F(Chargement, ASecondLoadReplacesTheFirstEntirely) {
    Liens(LiensNumerotes(5));
    Noeuds({{std::int32_t(1), std::string("a")}, {std::int32_t(9), std::string("i")}});
    ChargeTables(*etat_, *module_);
    ChargeTables(*etat_, *module_);  // twice in a row: same result as once
    EXPECT_EQ(etat_->Liens(0, 1), 5);
    EXPECT_EQ(etat_->Liens(5, 3), 1.25);
    EXPECT_EQ(etat_->URLs[9], "i");

    Liens(LiensNumerotes(2));
    Noeuds({{std::int32_t(1), std::string("A")}});
    ChargeTables(*etat_, *module_);
    EXPECT_EQ(etat_->Liens(0, 1), 2);
    EXPECT_TRUE(LiensNulsDepuis(3));
    EXPECT_EQ(etat_->URLs[0], "1");
    EXPECT_EQ(etat_->URLs[1], "A");
    EXPECT_EQ(etat_->URLs[9], "");
}

TEST_F(Chargement, TheTablesAreLeftByteForByteAndTimeForTimeAsTheyWere) {
    Liens(LiensNumerotes(30));
    Noeuds({{std::int32_t(1), std::string("http://a/")}, {std::int32_t(16), std::string("http://p/")}});
    auto mtime = [](const std::string& chemin) {
        struct stat s {};
        EXPECT_EQ(stat(chemin.c_str(), &s), 0);
        return std::pair(s.st_mtim.tv_sec, s.st_mtim.tv_nsec);
    };
    const std::string noms[2] = {Chemin("tablelien.DB"), Chemin("tablenoeuds.DB")};
    std::string avant[2];
    std::pair<long, long> tAvant[2];
    for (int i = 0; i < 2; ++i) {
        avant[i] = test::LitFichier(noms[i]);
        tAvant[i] = mtime(noms[i]);
    }
    ChargeTables(*etat_, *module_);
    ASSERT_EQ(etat_->Liens(0, 1), 30);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(test::LitFichier(noms[i]), avant[i]) << noms[i];
        EXPECT_EQ(mtime(noms[i]), tAvant[i]) << noms[i];
    }
    // Nor does the load leave any file of its own (a lock, a journal) beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier_), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace sm

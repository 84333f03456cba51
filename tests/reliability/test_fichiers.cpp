// What the programs do to files: the load neither locks nor keeps the tables
// open, the renderer writes only its fixed names inside its output folder
// whatever the tables say, and the importer leaves the old tables whole when
// it cannot finish.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/EtatPartage.h"
#include "tests/reliability/CasExtremes.h"
#include "data/Chargement.h"
#include "base/Erreurs.h"
#include "tables/Table.h"
#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tests/support/LancementProgramme.h"
#include "tests/support/TablesDeSite.h"

namespace sm::test {
namespace {

// Lines of /proc/locks, which lists every lock of the system, that name this
// file (by device and inode, as the kernel writes them).
int VerrousSur(const fs::path& fichier) {
    struct stat s {};
    if (stat(fichier.c_str(), &s) != 0) return -1;
    char cle[64];
    std::snprintf(cle, sizeof cle, " %02x:%02x:%lu ", major(s.st_dev), minor(s.st_dev),
                  static_cast<unsigned long>(s.st_ino));
    const std::string verrous = LitFichier("/proc/locks");
    int n = 0;
    for (auto k = verrous.find(cle); k != std::string::npos; k = verrous.find(cle, k + 1)) ++n;
    return n;
}

// Descriptors of this process open on the file.
int DescripteursSur(const fs::path& fichier) {
    const fs::path vrai = fs::canonical(fichier);
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(e.path(), ec) == vrai) ++n;
    }
    return n;
}

// In another process: open the file for writing, take a POSIX write lock and
// a BSD exclusive lock without waiting. 0 when all three succeed.
int EssaieDEcrireAilleurs(const fs::path& fichier) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(fichier.c_str(), O_WRONLY);
        if (fd < 0) _exit(1);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &l) != 0) _exit(2);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(3);
        _exit(0);
    }
    int etat = 0;
    if (pid < 0 || waitpid(pid, &etat, 0) != pid || !WIFEXITED(etat)) return -1;
    return WEXITSTATUS(etat);
}

void AucunVerrouNiDescripteur(const fs::path& fichier) {
    SCOPED_TRACE(fichier.string());
    EXPECT_EQ(VerrousSur(fichier), 0);
    EXPECT_EQ(DescripteursSur(fichier), 0);
    EXPECT_EQ(EssaieDEcrireAilleurs(fichier), 0);
}

TEST(Verrous, TheChecksSeeALockAndAnOpenDescriptor) {
    // The checks below would pass vacuously if they could not see these.
    DossierTemporaire d;
    EcritSiteDeBase(d.Chemin());
    const fs::path f = d / "tablelien.DB";
    const int fd = open(f.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(VerrousSur(f), 1);
    EXPECT_EQ(DescripteursSur(f), 1);
    EXPECT_EQ(EssaieDEcrireAilleurs(f), 3);
    close(fd);
    EXPECT_EQ(VerrousSur(f), 0);
}

TEST(Verrous, AnOpenTableHoldsNoLockAndNoDescriptorAndSurvivesTheFileChanging) {
    DossierTemporaire d;
    EcritSiteDeBase(d.Chemin());
    const fs::path f = d / "tablelien.DB";
    TTable t(d.Chemin().string(), "tablelien.DB");
    t.Open();
    t.First();
    t.Next();  // in the middle of the walk, as during a load
    AucunVerrouNiDescripteur(f);

    // Another process empties the file meanwhile: the table goes on with
    // what it read when it was opened.
    const pid_t pid = fork();
    if (pid == 0) _exit(truncate(f.c_str(), 0) == 0 ? 0 : 1);
    int etat = 0;
    ASSERT_EQ(waitpid(pid, &etat, 0), pid);
    ASSERT_EQ(fs::file_size(f), 0u);
    std::vector<double> forces;
    for (t.First(); !t.Eof(); t.Next()) forces.push_back(t.FieldByName("Force_lien").AsFloat());
    EXPECT_EQ(forces, (std::vector<double>{3, 2, 1, 2, 1}));
    t.Close();
    // Reopened, the empty file is refused with a message, not read.
    EXPECT_THROW(t.Open(), DatabaseError);
}

TEST(Verrous, NeitherACompleteNorAFailedLoadLocksOrKeepsTheTables) {
    DossierTemporaire d;
    EcritSiteDeBase(d.Chemin());
    auto etat = std::make_unique<EtatPartage>();
    TDataModule1 module(d.Chemin().string());
    ChargeTables(*etat, module);
    for (const char* nom : {"tablelien.DB", "tablenoeuds.DB"}) AucunVerrouNiDescripteur(d / nom);

    // A node index of 101 stops the load with the node table left open.
    EcritNoeuds(d.Chemin(), {{std::int32_t(3), std::string("a")}, {std::int32_t(101), std::string("b")}});
    EXPECT_THROW(ChargeTables(*etat, module), RangeError);
    ASSERT_TRUE(module.TableNoeuds.Active());
    for (const char* nom : {"tablelien.DB", "tablenoeuds.DB"}) AucunVerrouNiDescripteur(d / nom);
}

// ---- the renderer and paths named in the tables ----------------------------------

TEST(Chemins, TheRendererNeverTurnsATableValueIntoAPath) {
    DossierTemporaire racine;
    const fs::path tables = racine / "tables", sortie = racine / "out" / "run", temoin = racine / "sentinel";
    for (const fs::path& p : {tables, sortie, temoin}) fs::create_directories(p);
    const std::string horsDeTout = "/tmp/sm-fiab-evil-" + std::to_string(getpid());
    // Relative to the output folder (the renderer's working directory below),
    // absolute, through a fixed output name, and a printf format.
    const std::vector<Enregistrement> noeuds = {
        {std::int32_t(7), std::string("../../sentinel/pwn")},
        {std::int32_t(3), (temoin / "evil").string()},
        {std::int32_t(5), ".." + horsDeTout},
        {std::int32_t(9), std::string("state.json/../../x")},
        {std::int32_t(11), std::string("%s%n%x%p")},
        {std::int32_t(16), std::string("..")},
    };
    EcritLiens(tables, {{std::int32_t(16), std::int32_t(3), 3.0},
                        {std::int32_t(16), std::int32_t(5), 2.0},
                        {std::int32_t(16), std::int32_t(7), 1.0},
                        {std::int32_t(3), std::int32_t(9), 2.0},
                        {std::int32_t(3), std::int32_t(11), 1.0}});
    EcritNoeuds(tables, noeuds);
    const std::string avant[2] = {LitFichier(tables / "tablelien.DB"), LitFichier(tables / "tablenoeuds.DB")};

    const Issue r = LanceProgramme({SITEMOSAIC_RENDER, "--dir", tables.string(), "--seed", "3", "--out", ".", "--inspect",
                           "1,1", "--inspect", "50,50"},
                          {.repertoire = sortie});
    ASSERT_EQ(r.statut, 0) << r.erreurs;

    EXPECT_EQ(Noms(sortie),
              (std::set<std::string>{"state.json", "mosaique.png", "contours.png", "contours-lisses.png", "zones.png",
                                     "render-manifest.json", "report.html", "mosaique-couleurs.png", "cells.csv",
                                     "islands.csv", "graph.gexf"}));
    EXPECT_TRUE(Noms(temoin).empty());
    EXPECT_EQ(Noms(racine.Chemin()), (std::set<std::string>{"tables", "out", "sentinel"}));
    EXPECT_EQ(Noms(racine / "out"), std::set<std::string>{"run"});
    EXPECT_EQ(Noms(tables), (std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"}));
    EXPECT_EQ(LitFichier(tables / "tablelien.DB"), avant[0]);
    EXPECT_EQ(LitFichier(tables / "tablenoeuds.DB"), avant[1]);
    EXPECT_FALSE(fs::exists(fs::symlink_status(horsDeTout)));

    // The texts were read and shown as texts.
    const auto j = nlohmann::json::parse(LitFichier(sortie / "state.json"));
    for (const auto& n : noeuds) EXPECT_EQ(j["urls"][std::get<std::int32_t>(n[0])], std::get<std::string>(n[1]));
    EXPECT_EQ(j["inspect"]["1,1"].back(), "> ../../sentinel/pwn   (9)");
}

// ---- the importer when it cannot finish -----------------------------------------

class Importeur : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(cible_);
        // A site the map can draw: the importer refuses the others before writing.
        EcritFichier(racine_ / "liens.csv", "Index_URL,Index_URL_liee,Force_lien\n16,3,3\n16,5,2\n3,9,1\n3,5,1\n");
        EcritFichier(racine_ / "noeuds.csv", "Index_URL,URL\n3,http://a/\n5,http://b/\n9,http://c/\n16,http://d/\n");
    }
    Issue Importe(const std::string& noeuds, bool force) {
        std::vector<std::string> a = {SITEMOSAIC_IMPORT, "--links", (racine_ / "liens.csv").string(), "--nodes",
                                      (racine_ / noeuds).string(), "--out", cible_.string()};
        if (force) a.push_back("--force");
        return LanceProgramme(a);
    }

    DossierTemporaire racine_;
    fs::path cible_ = racine_ / "site";
};

TEST_F(Importeur, ARefusedNodeLineAfterGoodLinksLeavesTheOldTablesAsTheyWere) {
    ASSERT_EQ(Importe("noeuds.csv", false).statut, 0);
    const std::string avant[2] = {LitFichier(cible_ / "tablelien.DB"), LitFichier(cible_ / "tablenoeuds.DB")};
    // Different links, and a node file whose last line is refused.
    EcritFichier(racine_ / "liens.csv", "Index_URL,Index_URL_liee,Force_lien\n16,7,1\n");
    EcritFichier(racine_ / "mauvais.csv", "Index_URL,URL\n7,http://e/\n8,\"http://f/\n");

    const Issue r = Importe("mauvais.csv", true);
    EXPECT_EQ(r.statut, 1);
    EXPECT_NE(r.erreurs.find("mauvais.csv:3:"), std::string::npos) << r.erreurs;
    EXPECT_EQ(Noms(cible_), (std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"}));
    EXPECT_EQ(LitFichier(cible_ / "tablelien.DB"), avant[0]);
    EXPECT_EQ(LitFichier(cible_ / "tablenoeuds.DB"), avant[1]);
}

TEST_F(Importeur, ANodeTableThatCannotBePutInPlaceLeavesTheLinkTableAsItWas) {
    // tablenoeuds.DB is a folder, which no file can replace: the second
    // rename fails after the first has succeeded.
    struct Cas {
        const char* quoi;
        bool ancienneTable;
    };
    for (const Cas& c : {Cas{"over an old link table", true}, Cas{"with no link table before", false}}) {
        SCOPED_TRACE(c.quoi);
        fs::remove_all(cible_);
        fs::create_directories(cible_ / "tablenoeuds.DB");
        EcritFichier(cible_ / "tablenoeuds.DB" / "garde", "x");
        if (c.ancienneTable) EcritFichier(cible_ / "tablelien.DB", "ancienne");

        const Issue r = Importe("noeuds.csv", true);
        EXPECT_EQ(r.statut, 1) << r.erreurs;
        EXPECT_NE(r.erreurs.find("tablenoeuds.DB"), std::string::npos) << r.erreurs;
        const std::set<std::string> attendus =
            c.ancienneTable ? std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"} : std::set<std::string>{"tablenoeuds.DB"};
        EXPECT_EQ(Noms(cible_), attendus);
        if (c.ancienneTable) {
            EXPECT_TRUE(LitFichier(cible_ / "tablelien.DB") == "ancienne");
        }
        EXPECT_EQ(Noms(cible_ / "tablenoeuds.DB"), std::set<std::string>{"garde"});
    }
}

// Import number n: links all from page n, one page n with its own URL. The
// folder holds one import's complete pair when its links and its page agree.
class ImportsConcurrents : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(cible_); }
    std::vector<std::string> Arguments(int n) {
        const fs::path l = racine_ / ("l" + std::to_string(n) + ".csv"), m = racine_ / ("n" + std::to_string(n) + ".csv");
        if (!fs::exists(l)) {
            std::string liens = "Index_URL,Index_URL_liee,Force_lien\n";
            for (int i = 0; i < 400; ++i) liens += std::to_string(n) + "," + std::to_string(i % 100) + ",1\n";
            EcritFichier(l, liens);
            EcritFichier(m, "Index_URL,URL\n" + std::to_string(n) + ",http://site.example/" + std::to_string(n) + "\n");
        }
        return {SITEMOSAIC_IMPORT, "--links", l.string(), "--nodes", m.string(), "--out", cible_.string(), "--force"};
    }
    // The import whose pair the folder holds, -1 for a mixed or unreadable pair.
    int Paire() {
        auto etat = std::make_unique<EtatPartage>();
        TDataModule1 module(cible_.string());
        try {
            ChargeTables(*etat, module);
        } catch (const std::exception&) {
            return -1;
        }
        const int n = static_cast<int>(etat->Liens(1, 1));
        const bool accord = etat->Liens(0, 1) == 400 && etat->Liens(400, 1) == n && n >= 0 && n <= 100 &&
                            etat->URLs[n] == "http://site.example/" + std::to_string(n);
        return accord ? n : -1;
    }

    DossierTemporaire racine_;
    fs::path cible_ = racine_ / "site";
};

TEST_F(ImportsConcurrents, ForcedImportsAtOnceAllSucceedOneAfterAnother) {
    for (int tour = 0; tour < 3; ++tour) {
        std::vector<Issue> issues(4);
        std::vector<std::thread> fils;
        for (int n = 0; n < 4; ++n) fils.emplace_back([&, n] { issues[n] = LanceProgramme(Arguments(n + 1)); });
        for (auto& f : fils) f.join();
        for (const Issue& i : issues) {
            EXPECT_EQ(i.statut, 0) << i.erreurs;
            EXPECT_NE(i.sortie.find("wrote 400 links and 1 pages"), std::string::npos) << i.sortie;
        }
        EXPECT_GE(Paire(), 1) << "round " << tour;
        EXPECT_EQ(Noms(cible_), (std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"}));
    }
}

// The program killed at random moments of a forced import (a bounded count):
// the next import completes or drops what it left, and the folder holds one
// import's pair and nothing else.
TEST_F(ImportsConcurrents, AKilledImportIsMendedByTheNext) {
    ASSERT_EQ(LanceProgramme(Arguments(1)).statut, 0);
    const auto debut = std::chrono::steady_clock::now();
    ASSERT_EQ(LanceProgramme(Arguments(2)).statut, 0);
    const auto duree = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - debut);
    std::mt19937 g(5);
    int anciennes = 0;
    for (int essai = 0; essai < 15; ++essai) {
        SCOPED_TRACE(essai);
        ASSERT_EQ(LanceProgramme(Arguments(1)).statut, 0);
        const pid_t pid = DemarreProgramme(Arguments(2));
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(g() % (duree.count() + 1)));
        kill(pid, SIGKILL);  // the import started above, by its id
        int etat = 0;
        ASSERT_EQ(waitpid(pid, &etat, 0), pid);
        // An import without --force repairs, then refuses the tables it finds.
        std::vector<std::string> sansForce = Arguments(3);
        sansForce.pop_back();
        const Issue i = LanceProgramme(sansForce);
        EXPECT_EQ(i.statut, 1);
        EXPECT_NE(i.erreurs.find("already exists; use --force"), std::string::npos) << i.erreurs;
        const int p = Paire();
        ASSERT_TRUE(p == 1 || p == 2) << i.erreurs;
        anciennes += p == 1;
        ASSERT_EQ(Noms(cible_), (std::set<std::string>{"tablelien.DB", "tablenoeuds.DB"}));
    }
    std::printf("[ info ] 15 kills: %d left the old pair, %d the new one\n", anciennes, 15 - anciennes);
}

}  // namespace
}  // namespace sm::test

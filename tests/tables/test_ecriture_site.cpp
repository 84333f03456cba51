// Writing a site's two tables into a folder: one writer's complete pair
// whatever other writers and crashes do, and nothing left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "base/Erreurs.h"
#include "tables/EcritureSite.h"
#include "tables/FormatParadox.h"
#include "tables/ParadoxLecture.h"
#include "tables/SchemaSite.h"

namespace sm {
namespace {

namespace fs = std::filesystem;
using test::DossierTemporaire;

// Pair number n: every link starts from page n and the one page is n, so
// that a folder holding one pair's links and another's pages shows it.
struct Paire {
    explicit Paire(int n) : champsNoeuds(schema::ChampsNoeuds(40)) {
        for (int i = 0; i < 50; ++i) liens.push_back({n, i, 1.0});
        noeuds.push_back({n, std::string("http://site.example/") + std::to_string(n)});
    }
    std::vector<DefChamp> champsLiens = schema::ChampsLiens();
    std::vector<DefChamp> champsNoeuds;
    std::vector<Enregistrement> liens, noeuds;
    TableAEcrire Liens() const { return {champsLiens, liens}; }
    TableAEcrire Noeuds() const { return {champsNoeuds, noeuds}; }
};

BilanEcritureSite Ecrit(const DossierTemporaire& rep, int n, OptionsEcritureSite o = {}) {
    const Paire p(n);
    return EcritTablesSite(rep.Chemin().string(), p.Liens(), p.Noeuds(), o);
}

// The pair number the folder holds: -1 when its two tables disagree or
// cannot be read.
int PaireDuDossier(const DossierTemporaire& rep) {
    try {
        const auto l = TableParadox::OuvreFichier(rep / schema::kTableLiens);
        const auto n = TableParadox::OuvreFichier(rep / schema::kTableNoeuds);
        const auto a = std::get<std::int32_t>(l->Valeur(0, 0));
        const auto b = std::get<std::int32_t>(n->Valeur(0, 0));
        return a == b && l->NombreEnregistrements() == 50 ? a : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

std::set<std::string> Contenu(const DossierTemporaire& rep) {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(rep.Chemin())) s.insert(e.path().filename().string());
    return s;
}
const std::set<std::string> kLesDeux = {schema::kTableLiens, schema::kTableNoeuds};

// The table name a header carries, after the field descriptors and two
// pointer areas.
std::string NomDansLEntete(const std::string& chemin) {
    const std::vector<std::uint8_t> o = test::LitOctets(chemin);
    const std::size_t n = paradox::Lit16(&o[paradox::kNombreChamps]);
    const std::size_t pos = paradox::kChampsAvecExtension + 2 * n + 4 + 4 * n;
    return std::string(reinterpret_cast<const char*>(&o[pos]));
}

TEST(EcritureSite, EachTableCarriesItsFinalNameAndNothingElseIsLeft) {
    DossierTemporaire rep;
    EXPECT_TRUE(Ecrit(rep, 1).Reparations.empty());
    EXPECT_EQ(Contenu(rep), kLesDeux);
    EXPECT_EQ(PaireDuDossier(rep), 1);
    for (const char* t : {schema::kTableLiens, schema::kTableNoeuds}) EXPECT_EQ(NomDansLEntete(rep / t), t);
    // A stale temporary is removed, and the caller told.
    test::EcritOctets(rep / ".tablelien.DB.a1B2c3", {1, 2, 3});

    try {
        Ecrit(rep, 2);
        FAIL() << "replaced without being asked";
    } catch (const TableExistante& e) {
        EXPECT_EQ(e.Chemin, rep / schema::kTableLiens);
    }
    EXPECT_EQ(Contenu(rep), kLesDeux);
    test::EcritOctets(rep / ".tablenoeuds.DB.a1B2c3", {1, 2, 3});
    OptionsEcritureSite remplace;
    remplace.Remplace = true;
    const auto r = Ecrit(rep, 2, remplace).Reparations;
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], "removed 1 temporary file left in " + rep.Chemin().string() +
                        " by an interrupted writing of the tables");
    EXPECT_EQ(PaireDuDossier(rep), 2);
    EXPECT_EQ(Contenu(rep), kLesDeux);
}

// Writers in separate processes, each pausing between its two renames, which
// is where two writers that do not take turns would interleave.
TEST(EcritureSite, ConcurrentWritersTakeTurns) {
    DossierTemporaire rep;
    std::vector<pid_t> enfants;
    for (int n = 1; n <= 4; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            OptionsEcritureSite o;
            o.Remplace = true;
            // Earlier writers pause longer, so that without the lock a later
            // one would put both its tables between an earlier one's two.
            o.Etape = [n](EtapeEcritureSite e) {
                if (e == EtapeEcritureSite::EntreLesRenommages)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10 + 20 * (4 - n)));
            };
            try {
                for (int k = 0; k < 4; ++k) Ecrit(rep, n, o);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        enfants.push_back(pid);
    }
    for (pid_t pid : enfants) {
        int etat = 0;
        ASSERT_EQ(waitpid(pid, &etat, 0), pid);
        EXPECT_TRUE(WIFEXITED(etat) && WEXITSTATUS(etat) == 0) << etat;
    }
    EXPECT_GE(PaireDuDossier(rep), 1);
    EXPECT_EQ(Contenu(rep), kLesDeux);
}

TEST(EcritureSite, AWriterThatCannotWaitForTheLockIsRefusedClearly) {
    DossierTemporaire rep;
    Ecrit(rep, 1);
    const int fd = open(rep.Chemin().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    OptionsEcritureSite o;
    o.Remplace = true;
    o.AttenteVerrou = std::chrono::milliseconds(100);
    try {
        Ecrit(rep, 2, o);
        ADD_FAILURE() << "wrote while the folder was locked";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "another program is writing the tables in " + rep.Chemin().string() +
                                             " (it holds the folder's lock); nothing written");
    }
    close(fd);
    EXPECT_EQ(PaireDuDossier(rep), 1);
    Ecrit(rep, 2, o);
    EXPECT_EQ(PaireDuDossier(rep), 2);
}

// Each step of a writer of pair 2 over pair 1 where it may die, and what the
// repair finds there: before the journal, the old pair and two temporaries;
// from the journal on, a write to complete.
TEST(EcritureSite, AWriterKilledAtAnyStepIsCompletedOrLeavesTheOldPair) {
    struct Cas {
        EtapeEcritureSite etape;
        int pair;
        std::string reparation;
    };
    const std::string complete = "completed the writing of the tables interrupted earlier in ";
    const Cas cas[] = {
        {EtapeEcritureSite::TablesEcrites, 1, "removed 2 temporary files left in "},
        {EtapeEcritureSite::JournalEcrit, 2, complete},
        {EtapeEcritureSite::EntreLesRenommages, 2, complete},
        {EtapeEcritureSite::TablesEnPlace, 2, complete},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(static_cast<int>(c.etape));
        DossierTemporaire rep;
        Ecrit(rep, 1);
        const pid_t pid = fork();
        if (pid == 0) {
            OptionsEcritureSite o;
            o.Remplace = true;
            o.Etape = [&](EtapeEcritureSite e) {
                if (e == c.etape) raise(SIGKILL);
            };
            Ecrit(rep, 2, o);
            _exit(0);
        }
        int etat = 0;
        ASSERT_EQ(waitpid(pid, &etat, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(etat) && WTERMSIG(etat) == SIGKILL);
        if (c.etape == EtapeEcritureSite::EntreLesRenommages) {
            EXPECT_EQ(PaireDuDossier(rep), -1);  // the mixed pair the repair must mend
        }
        EXPECT_GT(Contenu(rep).size(), 2u);
        const auto r = RepareDossierSite(rep.Chemin().string()).Reparations;
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].rfind(c.reparation + rep.Chemin().string(), 0), 0u) << r[0];
        EXPECT_EQ(PaireDuDossier(rep), c.pair);
        EXPECT_EQ(Contenu(rep), kLesDeux);
        EXPECT_TRUE(RepareDossierSite(rep.Chemin().string()).Reparations.empty());
    }
}

// SIGKILL at random moments of a write of pair 2 over pair 1 (a bounded
// count): each time the next writer, which here does not replace and so
// stops at the tables it finds, repairs first and leaves one complete pair.
TEST(EcritureSite, KilledAtRandomMomentsTheNextWriterLeavesOnePair) {
    DossierTemporaire rep;
    OptionsEcritureSite remplace;
    remplace.Remplace = true;
    const auto debut = std::chrono::steady_clock::now();
    Ecrit(rep, 2, remplace);
    const auto duree = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - debut);
    std::mt19937 g(11);
    int anciennes = 0, nouvelles = 0;
    for (int essai = 0; essai < 25; ++essai) {
        SCOPED_TRACE(essai);
        Ecrit(rep, 1, remplace);
        const auto attente = std::chrono::microseconds(g() % (2 * duree.count() + 1));
        const pid_t pid = fork();
        if (pid == 0) {
            Ecrit(rep, 2, remplace);
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(attente);
        kill(pid, SIGKILL);  // the child forked for this write, by its id
        int etat = 0;
        ASSERT_EQ(waitpid(pid, &etat, 0), pid);
        EXPECT_THROW(Ecrit(rep, 3), TableExistante);
        const int pair = PaireDuDossier(rep);
        ASSERT_TRUE(pair == 1 || pair == 2) << "killed after " << attente.count() << " us";
        ASSERT_EQ(Contenu(rep), kLesDeux);
        (pair == 1 ? anciennes : nouvelles)++;
    }
    std::printf("[ info ] 25 kills: %d left the old pair, %d the new one\n", anciennes, nouvelles);
}

TEST(EcritureSite, OnlyOwnTemporariesAndValidJournalsAreActedOn) {
    DossierTemporaire rep;
    Ecrit(rep, 1);
    // Stale temporaries go; names that only look alike, and a folder, stay.
    for (const char* nom : {".tablelien.DB.Ab12Cd", ".tablenoeuds.DB.000000"}) test::EcritOctets(rep / nom, {0});
    for (const char* nom : {".tablelien.DB.keep", "tablelien.DB.Ab12Cd", ".autre.DB.Ab12Cd", "notes.txt"})
        test::EcritOctets(rep / nom, {0});
    fs::create_directory(rep / ".tablenoeuds.DB.dossie");
    // A journal cut short, and one naming a file outside our own names: the
    // renames never began, so they are removed without acting on them.
    for (const std::string& journal :
         {std::string("sitemosaic-tables 1\ntablelien.DB\t.tablelien.DB.Ab12Cd\t-\treplace\n"),
          std::string("sitemosaic-tables 1\ntablelien.DB\t../x\t-\treplace\nend\n")}) {
        SCOPED_TRACE(journal);
        test::EcritOctets(rep / ".sitemosaic-tables.journal", std::vector<std::uint8_t>(journal.begin(), journal.end()));
        test::EcritOctets(rep / ".tablelien.DB.Ab12Cd", {0});
        RepareDossierSite(rep.Chemin().string());
        EXPECT_EQ(PaireDuDossier(rep), 1);
        EXPECT_EQ(Contenu(rep), (std::set<std::string>{schema::kTableLiens, schema::kTableNoeuds, ".tablelien.DB.keep",
                                                       "tablelien.DB.Ab12Cd", ".autre.DB.Ab12Cd", "notes.txt",
                                                       ".tablenoeuds.DB.dossie"}));
    }
}

}  // namespace
}  // namespace sm

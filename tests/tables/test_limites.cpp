// What no file may do to the reader: make it wait (a FIFO, a socket in place
// of a table) or make its memory grow with the file. Each case runs in a
// child process; the memory cases under an address-space limit of 512 MB, with
// sparse files so that gigabytes cost little disk and no time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tests/support/DansUnEnfant.h"
#include "tests/support/MemoireProcessus.h"
#include "base/Erreurs.h"
#include "tables/EcritureParadox.h"
#include "tables/FormatParadox.h"
#include "tables/ParadoxLecture.h"
#include "tables/Table.h"

namespace sm {
namespace {

using test::DansUnEnfant;
using test::DossierTemporaire;

constexpr std::uint64_t kLimite = 512ull << 20;

// What opening the file answers: "ok N" with its record count, or the
// message of the DatabaseError (any other exception escapes to the child's
// report).
std::string Ouvre(const std::string& chemin) {
    try {
        auto t = TableParadox::OuvreFichier(chemin);
        return "ok " + std::to_string(t->NombreEnregistrements());
    } catch (const DatabaseError& e) {
        return e.what();
    }
}

// A socket bound at chemin, closed at the end (its name stays until the
// folder goes).
class Socket {
public:
    explicit Socket(const std::string& chemin) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, chemin.c_str(), sizeof a.sun_path - 1);
        lie_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    bool Lie() const { return lie_; }

private:
    int fd_;
    bool lie_ = false;
};

TEST(FichiersSpeciaux, AFifoASocketAndAFolderAreRefusedWithoutWaiting) {
    DossierTemporaire rep;
    ASSERT_EQ(mkfifo((rep / "fifo.DB").c_str(), 0600), 0);
    Socket s(rep / "socket.DB");
    ASSERT_TRUE(s.Lie());
    ASSERT_EQ(mkdir((rep / "dossier.DB").c_str(), 0700), 0);
    // A link to a FIFO is followed, and refused as the FIFO is.
    ASSERT_EQ(symlink((rep / "fifo.DB").c_str(), (rep / "lien.DB").c_str()), 0);
    for (const char* nom : {"fifo.DB", "socket.DB", "dossier.DB", "lien.DB"}) {
        SCOPED_TRACE(nom);
        const std::string chemin = rep / nom;
        // Through the reader, and through the table component the load uses.
        const auto lecteur = DansUnEnfant([&] { return Ouvre(chemin); });
        ASSERT_FALSE(lecteur.bloque);
        EXPECT_EQ(lecteur.texte, "Paradox table '" + chemin + "': not a regular file");
        const auto table = DansUnEnfant([&] {
            TTable t(rep.Chemin().string(), nom);
            try {
                t.Open();
            } catch (const DatabaseError& e) {
                return std::string(e.what()) + (t.Active() ? " (left open)" : "");
            }
            return std::string("opened");
        });
        ASSERT_FALSE(table.bloque);
        EXPECT_EQ(table.texte, "Paradox table '" + chemin + "': not a regular file");
    }
}

// A header for a table of one-byte records in 32 KB blocks, written by our own
// writer and then given the block size and counts below; the file is then
// stretched to its full size without writing it (a sparse file).
struct TableCreuse {
    unsigned blocs;             // blocks of the file
    unsigned blocsEnChaine;     // how many of them, from the first, are chained and full
    std::uint32_t annonces;     // the header's record count
    unsigned kilos = 32;
};
constexpr std::size_t kEntete = 2048;
constexpr std::uint32_t kParBloc = 32 * 1024 - paradox::kEnteteBloc;  // one-byte records

void EcritTableCreuse(const std::string& chemin, const TableCreuse& t) {
    EcritTableParadox(chemin, {{"A", 'A', 1}}, {});
    std::vector<std::uint8_t> o = test::LitOctets(chemin);
    ASSERT_EQ(paradox::Lit16(&o[paradox::kTailleEntete]), kEntete);
    o[paradox::kKilosParBloc] = static_cast<std::uint8_t>(t.kilos);
    paradox::Pose32(&o[paradox::kNombreEnregistrements], t.annonces);
    paradox::Pose16(&o[paradox::kBlocsUtilises], t.blocsEnChaine);
    paradox::Pose16(&o[paradox::kBlocsDuFichier], t.blocs);
    paradox::Pose16(&o[paradox::kPremierBloc], t.blocsEnChaine ? 1 : 0);
    paradox::Pose16(&o[paradox::kDernierBloc], t.blocsEnChaine);
    const int fd = open(chemin.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, o.data(), o.size(), 0), static_cast<ssize_t>(o.size()));
    const std::uint64_t tailleBloc = t.kilos * 1024ull;
    for (unsigned b = 1; b <= t.blocsEnChaine; ++b) {
        std::uint8_t h[paradox::kEnteteBloc];
        paradox::Pose16(h, b < t.blocsEnChaine ? b + 1 : 0);
        paradox::Pose16(h + 2, b - 1);
        paradox::Pose16(h + 4, static_cast<std::uint32_t>(tailleBloc - paradox::kEnteteBloc - 1));
        ASSERT_EQ(pwrite(fd, h, sizeof h, static_cast<off_t>(kEntete + (b - 1) * tailleBloc)), 6);
    }
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kEntete + t.blocs * tailleBloc)), 0);
    close(fd);
}

// Each hostile file, opened under the limit, is read or refused with the
// reader's own message; none reaches a std::bad_alloc, which the child would
// report as an exception. The load goes further on the one valid table and
// stops at its missing field, as it would on a small one.
TEST(Memoire, HostileFilesAreReadOrRefusedWithin512MB) {
    if (test::kSousSanitiseur) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    DossierTemporaire rep;

    // 2 GB of nothing behind a header with an unknown version byte.
    {
        const std::string chemin = rep / "version.DB";
        const int fd = open(chemin.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        std::uint8_t entete[paradox::kEnteteMinimale] = {};
        entete[paradox::kIdVersion] = 0x02;
        ASSERT_EQ(pwrite(fd, entete, sizeof entete, 0), static_cast<ssize_t>(sizeof entete));
        ASSERT_EQ(ftruncate(fd, 2000000000), 0);
        close(fd);
    }
    // 128 MiB: 4096 full blocks of one-byte records, a valid table of 134 million records.
    EcritTableCreuse(rep / "tablelien.DB", {4096, 4096, 4096 * kParBloc});
    // 2 GiB: 65535 blocks announcing two billion records; the chain stops after 1024.
    EcritTableCreuse(rep / "deux.DB", {65535, 1024, 65535 * kParBloc});
    // 3 GiB behind a header of 2 KB blocks, which can address no more than 128 MiB.
    EcritTableCreuse(rep / "trop.DB", {1, 0, 0, 2});
    ASSERT_EQ(truncate((rep / "trop.DB").c_str(), 3ll << 30), 0);

    struct Cas {
        const char* fichier;
        std::string attendu;
    };
    const Cas cas[] = {
        {"version.DB", "Paradox table '" + (rep / "version.DB").string() + "': not a Paradox table (unknown version byte 0x02)"},
        {"tablelien.DB", "ok " + std::to_string(4096ull * kParBloc)},
        {"deux.DB", "Paradox table '" + (rep / "deux.DB").string() + "': corrupt: the header announces " +
                        std::to_string(65535ull * kParBloc) + " records but the data blocks hold " +
                        std::to_string(1024ull * kParBloc)},
        {"trop.DB", "Paradox table '" + (rep / "trop.DB").string() +
                        "': not a Paradox table (the file has 3221225472 bytes, more than the " +
                        std::to_string(kEntete + 65535ull * 2048) + " a table of 2 KB blocks can take)"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.fichier);
        const auto fin = DansUnEnfant([&] { return Ouvre(rep / c.fichier); }, kLimite);
        ASSERT_FALSE(fin.bloque);
        EXPECT_EQ(fin.statut, 0) << fin.texte;
        EXPECT_EQ(fin.texte, c.attendu);
    }

    // The valid one read at both ends, then through the table component as the load reads it.
    const auto lu = DansUnEnfant(
        [&] {
            auto t = TableParadox::OuvreFichier(rep / "tablelien.DB");
            const std::size_t dernier = t->NombreEnregistrements() - 1;
            const bool nuls = std::holds_alternative<std::monostate>(t->Valeur(0, 0)) &&
                              std::holds_alternative<std::monostate>(t->Valeur(dernier, 0));
            TTable table(rep.Chemin().string(), "tablelien.DB");
            table.Open();
            table.First();
            try {
                table.FieldByName("Index_URL");
            } catch (const DatabaseError& e) {
                return std::string(nuls ? "nulls; " : "values; ") + e.what();
            }
            return std::string("field found");
        },
        kLimite);
    EXPECT_EQ(lu.statut, 0) << lu.texte;
    EXPECT_EQ(lu.texte, "nulls; Field 'Index_URL' not found");
}

// A table too large to be read whole keeps its file open and reads a block
// when a record in it is wanted: a file cut short meanwhile is reported, not
// read past its end.
TEST(Memoire, ALargeTableCutShortWhileOpenIsReported) {
    DossierTemporaire rep;
    const std::string chemin = rep / "grande.DB";
    EcritTableCreuse(chemin, {320, 320, 320 * kParBloc});  // 10 MiB of blocks
    const auto t = TableParadox::OuvreFichier(chemin);
    EXPECT_EQ(t->Valeur(0, 0), ValeurParadox());
    ASSERT_EQ(truncate(chemin.c_str(), kEntete + 32 * 1024), 0);
    EXPECT_EQ(t->Valeur(kParBloc - 1, 0), ValeurParadox());  // still in the first block
    try {
        t->Valeur(kParBloc, 0);
        ADD_FAILURE() << "read past the end";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Paradox table '" + chemin +
                                             "': the file was cut short while it was being read (data block at byte " +
                                             std::to_string(kEntete + 32 * 1024) + ")");
    }
}

// Memory that runs out while a table is read is the reader's message naming
// the file, not a std::bad_alloc: here the limit leaves about 2 MB above what
// the child already uses, and the table's 6 MB of blocks are read whole.
TEST(Memoire, AnAllocationFailureIsTheReadersOwnMessage) {
    if (test::kSousSanitiseur) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    DossierTemporaire rep;
    const std::string chemin = rep / "six.DB";
    EcritTableCreuse(chemin, {192, 192, 192 * kParBloc});
    ASSERT_EQ(DansUnEnfant([&] { return Ouvre(chemin); }).texte, "ok " + std::to_string(192ull * kParBloc));
    const auto fin = DansUnEnfant([&] {
        const std::uint64_t l = test::EspaceAdresses() + (2u << 20);
        const rlimit r{l, l};
        if (setrlimit(RLIMIT_AS, &r) != 0) return std::string("setrlimit failed");
        return Ouvre(chemin);
    });
    EXPECT_EQ(fin.statut, 0) << fin.texte;
    EXPECT_EQ(fin.texte, "Paradox table '" + chemin + "': not enough memory to read the table");
}

}  // namespace
}  // namespace sm

// --dump against real tables: each cell must agree with what an independent
// reader saw in the same file (NAME.expected.txt: pipe-separated, NULL for
// nulls, dates as raw day numbers).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/DansUnEnfant.h"
#include "tests/support/DossierTemporaire.h"
#include "site/Csv.h"
#include "tables/EcritureParadox.h"
#include "tables/ParadoxLecture.h"
#include "tools/import/Programme.h"

namespace sm::import {
namespace {

namespace fs = std::filesystem;

// Day 1 is 0001-01-01 in the proleptic Gregorian calendar. Written apart from
// the table layer's own conversion so that the two check each other.
std::string JourEnDate(long jour) {
    long annee = 1;
    auto bissextile = [](long a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; };
    long reste = jour - 1;
    while (reste >= (bissextile(annee) ? 366 : 365)) reste -= bissextile(annee++) ? 366 : 365;
    const int mois[12] = {31, bissextile(annee) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0;
    while (reste >= mois[m]) reste -= mois[m++];
    char b[64];
    std::snprintf(b, sizeof b, "%04ld-%02d-%02ld", annee, m + 1, reste + 1);
    return b;
}

TEST(Dump, DayNumbersOfTheTestCalendar) {
    EXPECT_EQ(JourEnDate(1), "0001-01-01");
    EXPECT_EQ(JourEnDate(719163), "1970-01-01");
    EXPECT_EQ(JourEnDate(730179), "2000-02-29");
}

std::vector<std::string> Decoupe(const std::string& ligne) {
    std::vector<std::string> r;
    std::size_t debut = 0;
    for (std::size_t p; (p = ligne.find('|', debut)) != std::string::npos; debut = p + 1)
        r.push_back(ligne.substr(debut, p - debut));
    return r;
}

double Reel(const std::string& s) {
    double v = 0;
    const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_TRUE(ec == std::errc() && fin == s.data() + s.size()) << s;
    return v;
}

class DumpEchantillon : public ::testing::TestWithParam<const char*> {};

TEST_P(DumpEchantillon, AgreesWithTheIndependentReaderCellByCell) {
    const std::string chemin = std::string(SM_ECHANTILLONS) + "/" + GetParam();
    std::ostringstream out, err;
    ASSERT_EQ(Principal({"--dump", chemin}, out, err), 0) << err.str();
    const auto lignes = csv::LitCsv(out.str());
    const auto table = TableParadox::OuvreFichier(chemin);
    const auto& champs = table->Champs();

    ASSERT_FALSE(lignes.empty());
    std::vector<std::string> noms;
    for (const auto& c : champs) noms.push_back(c.Nom);
    EXPECT_EQ(lignes[0].Champs, noms);

    std::ifstream f(chemin + ".expected.txt");
    std::vector<std::vector<std::string>> attendu;
    for (std::string l; std::getline(f, l);) attendu.push_back(Decoupe(l));
    ASSERT_EQ(lignes.size(), attendu.size() + 1);

    for (std::size_t r = 0; r < attendu.size(); ++r) {
        const auto& cellules = lignes[r + 1].Champs;
        ASSERT_EQ(cellules.size(), champs.size()) << "record " << r + 1;
        ASSERT_EQ(attendu[r].size(), champs.size()) << "record " << r + 1;
        for (std::size_t c = 0; c < champs.size(); ++c) {
            const std::string& a = attendu[r][c];
            const std::string& v = cellules[c];
            SCOPED_TRACE("record " + std::to_string(r + 1) + ", field " + champs[c].Nom);
            if (a == "NULL") {
                EXPECT_EQ(v, "");
                continue;
            }
            switch (LettreType(champs[c].Type)) {
                case 'D': EXPECT_EQ(v, JourEnDate(std::stol(a))); break;
                case 'N':
                case '$': {
                    // The independent reader printed fewer digits: a stored
                    // 8036.650000000001 shows there as 8036.65, while the dump
                    // gives every digit needed to read the double back.
                    const double x = Reel(v), y = Reel(a);
                    EXPECT_LE(std::fabs(x - y), 1e-15 * std::fmax(std::fabs(y), 1.0)) << v << " vs " << a;
                    break;
                }
                case 'S':
                case 'I':
                case '+': EXPECT_EQ(std::stol(v), std::stol(a)); break;
                default: EXPECT_EQ(v, a);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, DumpEchantillon,
                         ::testing::Values("AREACODE.DB", "County.DB", "EMPLOYEE.DB", "ORDERS.DB", "long.db",
                                           "tblsttes.DB"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

TEST(Dump, WritesTheExactTextOfAKnownTable) {
    const test::DossierTemporaire d("sm-dump-");
    const fs::path chemin = d / "connu.DB";
    EcritTableParadox(chemin.string(), {{"Id", 'S'}, {"Poids", 'N'}, {"Nom, complet", 'A', 30}},
                      {{std::int32_t(1), 0.1, std::string("a,b")},
                       {std::monostate{}, std::monostate{}, std::monostate{}},
                       {std::int32_t(-32767), 1e300, std::string("dit \"oui\"\nfin")},
                       {std::int32_t(3), -0.0, std::string("\xC3\xA9t\xC3\xA9")}});
    std::ostringstream out, err;
    ASSERT_EQ(Principal({"--dump", chemin.string()}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(),
              "Id,Poids,\"Nom, complet\"\n"
              "1,0.1,\"a,b\"\n"
              ",,\n"
              "-32767,1e+300,\"dit \"\"oui\"\"\nfin\"\n"
              "3,-0,\xC3\xA9t\xC3\xA9\n");
}

TEST(Dump, ACorruptTableIsRefusedWithItsName) {
    const test::DossierTemporaire d("sm-dump-");
    const fs::path chemin = d / "corrompu.DB";
    std::ofstream(chemin, std::ios::binary) << std::string(100, '\x07');
    std::ostringstream out, err;
    EXPECT_EQ(Principal({"--dump", chemin.string()}, out, err), 1);
    EXPECT_NE(err.str().find(chemin.string()), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
}

// A FIFO or a socket named on the command line: refused at once with the
// table layer's message naming it (in a child process, so that a dump that
// waited on the FIFO would be seen as blocked, not hang the suite).
TEST(Dump, AFifoOrASocketIsRefusedWithoutWaiting) {
    const test::DossierTemporaire dossier("sm-dump-speciaux-");
    const std::string fifo = (dossier / "fifo.DB").string(), socket = (dossier / "socket.DB").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socket.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    for (const std::string& chemin : {fifo, socket}) {
        SCOPED_TRACE(chemin);
        const auto fin = test::DansUnEnfant([&] {
            std::ostringstream out, err;
            const int r = Principal({"--dump", chemin}, out, err);
            return std::to_string(r) + " [" + out.str() + "] " + err.str();
        });
        ASSERT_FALSE(fin.bloque);
        EXPECT_EQ(fin.texte, "1 [] sitemosaic-import: Paradox table '" + chemin + "': not a regular file\n");
    }
    close(s);
}

}  // namespace
}  // namespace sm::import

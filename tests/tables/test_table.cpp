// TTable: the cursor, the field reads and their errors, and what opening does
// (and does not do) to the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tables/EcritureParadox.h"
#include "base/Erreurs.h"
#include "tables/Table.h"

namespace sm {
namespace {

using test::DossierTemporaire;

// Takes TTable through opening, moving, reading and closing, and checks both values and errors.
// Most tests write a small table into a temporary folder; the last two use sample tables.
// FieldByName reads the record under the cursor, so the values expected depend on the Open, First
// and Next calls before it. Errors are checked by exception type or, through Message, by text.
const std::string kEchantillons = SM_ECHANTILLONS;

// Only DatabaseError is caught; another exception escapes and fails the test. When nothing is
// thrown the fixed text comes back, which matches none of the messages expected below.
std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const DatabaseError& e) {
        return e.what();
    }
    return "(no DatabaseError)";
}

// Three records: plain values, NULLs beside a negative real, and a real too large for 32 bits.
// GoogleTest builds a new fixture for each test, so one may overwrite the file without affecting
// the next.
class TableLiens : public ::testing::Test {
protected:
    void SetUp() override {
        EcritTableParadox(rep / "tablelien.DB", {{"Index_URL", 'I'}, {"Index_URL_liee", 'I'}, {"Force_lien", 'N'}, {"URL", 'A', 20}},
                          {{1, 2, 2.9, std::string("a")}, {3, std::monostate{}, -2.9, std::monostate{}}, {5, 6, 3e9, std::string("c")}});
    }
    DossierTemporaire rep;
};

TEST_F(TableLiens, CursorAndReadsByName) {
    TTable t(rep.Chemin().string(), "tablelien.DB");
    EXPECT_FALSE(t.Active());
    t.Open();
    EXPECT_TRUE(t.Active());
    t.First();
    EXPECT_EQ(t.FieldByName("index_url").AsInteger(), 1);
    // 2.9 gives 2 here and -2.9 gives -2 below; rounding to nearest would give 3 and -3, and
    // rounding down would give -3 for the second.
    EXPECT_EQ(t.FieldByName("Force_lien").AsInteger(), 2);  // truncated toward zero
    EXPECT_DOUBLE_EQ(t.FieldByName("FORCE_LIEN").AsFloat(), 2.9);
    EXPECT_DOUBLE_EQ(t.FieldByName("Index_URL_liee").AsFloat(), 2.0);
    t.Next();
    EXPECT_EQ(t.FieldByName("Index_URL_liee").AsInteger(), 0);  // NULL
    EXPECT_EQ(t.FieldByName("Force_lien").AsInteger(), -2);
    EXPECT_EQ(t.FieldByName("URL").AsString(), "");
    t.Next();
    EXPECT_FALSE(t.Eof());
    // 3e9 is a whole real that no 32-bit integer holds.
    EXPECT_THROW(t.FieldByName("Force_lien").AsInteger(), RangeError);
    t.Next();
    EXPECT_TRUE(t.Eof());
    t.Next();  // stays at the end
    EXPECT_TRUE(t.Eof());
    t.First();  // starts again
    EXPECT_EQ(t.FieldByName("URL").AsString(), "a");
}

TEST_F(TableLiens, MissingFieldAndWrongTypes) {
    TTable t(rep.Chemin().string(), "tablelien.DB");
    t.Open();
    t.First();
    // The name asked for is the beginning of Index_URL_liee, so matching on a prefix would wrongly
    // succeed.
    EXPECT_EQ(Message([&] { t.FieldByName("Index_URL_lie"); }), "Field 'Index_URL_lie' not found");
    EXPECT_EQ(Message([&] { t.FieldByName(""); }), "Field '' not found");
    // Alpha read as a number, a number read as text: refused, naming the field.
    for (auto [champ, lecture] : std::vector<std::pair<std::string, std::function<void(TField)>>>{
             {"URL", [](TField f) { f.AsInteger(); }},
             {"URL", [](TField f) { f.AsFloat(); }},
             {"Force_lien", [](TField f) { f.AsString(); }},
             {"Index_URL", [](TField f) { f.AsString(); }}}) {
        // The first record has no NULL, so each refusal comes from the field's type. Only the part
        // of the message naming the field is compared.
        EXPECT_NE(Message([&] { lecture(t.FieldByName(champ)); }).find("Field '" + champ + "'"), std::string::npos) << champ;
    }
}

TEST_F(TableLiens, OpeningAnOpenTableDoesNotReadAgain) {
    TTable t(rep.Chemin().string(), "tablelien.DB");
    t.Open();
    t.Next();
    // The file now holds a single 42, while the open table must go on serving its old records: the
    // 3 below is the second of them, where the cursor stood. Close, then Open, brings in the new
    // content.
    EcritTableParadox(rep / "tablelien.DB", {{"Index_URL", 'I'}}, {{42}});
    t.Open();  // nothing happens: same data, same cursor
    EXPECT_EQ(t.FieldByName("Index_URL").AsInteger(), 3);
    t.First();
    EXPECT_EQ(t.FieldByName("Index_URL").AsInteger(), 1);
    t.Close();
    t.Open();
    t.First();
    EXPECT_EQ(t.FieldByName("Index_URL").AsInteger(), 42);
}

TEST_F(TableLiens, ClosedTable) {
    TTable t(rep.Chemin().string(), "tablelien.DB");
    EXPECT_TRUE(t.Eof());
    EXPECT_NE(Message([&] { t.First(); }).find("tablelien.DB"), std::string::npos);
    EXPECT_THROW(t.Next(), DatabaseError);
    EXPECT_THROW(t.FieldByName("URL"), DatabaseError);
}

TEST_F(TableLiens, BaseNameWithTrailingSeparator) {
    // On Linux a backslash is an ordinary character in a file name, so the table is found only if
    // it is taken as a separator too.
    for (const std::string& base : {rep.Chemin().string() + "/", rep.Chemin().string() + "\\"}) {
        TTable t(base, "tablelien.DB");
        t.Open();
        EXPECT_FALSE(t.Eof()) << base;
    }
}

TEST(Table, EmptyTable) {
    DossierTemporaire rep;
    EcritTableParadox(rep / "vide.DB", {{"Index_URL", 'I'}, {"URL", 'A', 10}}, {});
    TTable t(rep.Chemin().string(), "vide.DB");
    t.Open();
    t.First();
    EXPECT_TRUE(t.Eof());
    // With no record under the cursor the field is still found by name, and reads as a NULL does.
    EXPECT_EQ(t.FieldByName("URL").AsString(), "");
}

TEST(Table, MissingFileOrFileThatIsNoTable) {
    DossierTemporaire rep;
    std::filesystem::create_directory(rep / "dossier.DB");
    test::EcritOctets(rep / "texte.DB", std::vector<std::uint8_t>(300, 'x'));
    for (const char* nom : {"absent.DB", "dossier.DB", "texte.DB"}) {
        TTable t(rep.Chemin().string(), nom);
        const std::string m = Message([&] { t.Open(); });
        EXPECT_NE(m.find(rep / nom), std::string::npos) << m;
        EXPECT_FALSE(t.Active());
    }
    TTable absent(rep.Chemin().string(), "absent.DB");
    EXPECT_NE(Message([&] { absent.Open(); }).find("No such file or directory"), std::string::npos);
}

// A real that is NaN (possible only in a damaged or foreign file) raises the
// program's error when read as an integer; huge values too.
TEST(Table, RealsThatNoIntegerHolds) {
    DossierTemporaire rep;
    EcritTableParadox(rep / "n.DB", {{"N", 'N'}}, {{1.0}, {1e300}});
    std::vector<std::uint8_t> o = test::LitOctets(rep / "n.DB");
    // Reals are stored high byte first, with the sign bit flipped for positive ones: 1.0 is 3F F0
    // in IEEE form and BF F0 here. The search finds the first record's value, and the copy turns
    // it into a NaN.
    const std::uint8_t un[8] = {0xBF, 0xF0, 0, 0, 0, 0, 0, 0};  // 1.0 as stored
    auto ou = std::search(o.begin(), o.end(), std::begin(un), std::end(un));
    ASSERT_NE(ou, o.end());
    const std::uint8_t nan[8] = {0xFF, 0xF8, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(nan), std::end(nan), ou);
    test::EcritOctets(rep / "n.DB", o);
    TTable t(rep.Chemin().string(), "n.DB");
    t.Open();
    EXPECT_TRUE(std::isnan(t.FieldByName("N").AsFloat()));
    EXPECT_THROW(t.FieldByName("N").AsInteger(), InvalidOpError);
    t.Next();
    // 1e300 is refused with InvalidOpError like the NaN, while 3e9 in CursorAndReadsByName gives
    // RangeError.
    EXPECT_THROW(t.FieldByName("N").AsInteger(), InvalidOpError);
}

TEST(Table, DatesAndNonNumericTypesRefused) {
    TTable t(kEchantillons, "tblsttes.DB");
    t.Open();
    EXPECT_THROW(t.FieldByName("Date Admitted").AsInteger(), DatabaseError);
    EXPECT_THROW(t.FieldByName("Date Admitted").AsString(), DatabaseError);
    EXPECT_EQ(t.FieldByName("Admitted Order").AsInteger(), 49);  // Short
}

// The file is read once, closed at once, and never written.
TEST(Table, TheFileStaysIntactAndIsNotKeptOpen) {
    DossierTemporaire rep;
    std::filesystem::copy_file(kEchantillons + "/County.DB", rep / "County.DB");
    const std::vector<std::uint8_t> avant = test::LitOctets(rep / "County.DB");
    struct stat s1 {};
    ASSERT_EQ(stat((rep / "County.DB").c_str(), &s1), 0);
    // The iterator's own descriptor is counted too, but in both counts, so it cancels out.
    auto descripteurs = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    const auto fdAvant = descripteurs();
    {
        TTable t(rep.Chemin().string(), "County.DB");
        t.Open();
        // The table is still active here, so an equal count means Open closed the file itself.
        // This holds for a table small enough to be read whole; a larger one keeps its file open.
        EXPECT_EQ(descripteurs(), fdAvant);
        for (t.First(); !t.Eof(); t.Next()) t.FieldByName("County").AsString();
        t.Close();
    }
    struct stat s2 {};
    ASSERT_EQ(stat((rep / "County.DB").c_str(), &s2), 0);
    EXPECT_EQ(test::LitOctets(rep / "County.DB"), avant);
    // Rewriting the same bytes would pass the comparison of contents but would change the
    // modification time.
    EXPECT_EQ(s1.st_mtim.tv_sec, s2.st_mtim.tv_sec);
    EXPECT_EQ(s1.st_mtim.tv_nsec, s2.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace sm

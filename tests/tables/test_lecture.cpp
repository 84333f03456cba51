// The reader on real tables written by Paradox itself, and on tables from our
// own writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tables/EcritureParadox.h"
#include "base/Erreurs.h"
#include "tables/FormatParadox.h"
#include "tables/ParadoxLecture.h"
#include "tables/Table.h"

namespace sm {
namespace {

using test::DossierTemporaire;

// Checks what TableParadox decodes against known answers. Real tables are flattened to text by
// EnLignes and Lettres and compared with an expected file beside each one, and TTable walks some
// of them by field name. The round-trip tests start from EcritTableParadox instead: it writes a
// table in a temporary folder and the reader must return the same values. Values are ValeurParadox
// variants in which std::monostate is NULL, so comparing them checks the type held as well as the
// value.
const std::string kEchantillons = SM_ECHANTILLONS;

// The expected files print reals with at most 15 significant digits.
std::string Reel(double d) {
    char t[64];
    std::snprintf(t, sizeof t, "%.15g", d);
    return t;
}

// One record per line, each field followed by "|", as the expected files have it.
std::string EnLignes(const TableParadox& t) {
    std::string s;
    for (std::size_t r = 0; r < t.NombreEnregistrements(); ++r) {
        // The record 5, NULL, "a" gives 5|NULL|a| while an empty text puts nothing before its bar,
        // so NULL and empty stay distinct. A kind of value with no branch here prints "?" and
        // shows up as a mismatch.
        for (const ValeurParadox& v : t.Enregistrement(r)) {
            if (std::holds_alternative<std::monostate>(v)) s += "NULL";
            else if (auto* i = std::get_if<std::int32_t>(&v)) s += std::to_string(*i);
            else if (auto* d = std::get_if<double>(&v)) s += Reel(*d);
            else if (auto* m = std::get_if<MonnaieParadox>(&v)) s += Reel(m->Valeur);
            else if (auto* x = std::get_if<std::string>(&v)) s += *x;
            else if (auto* j = std::get_if<DateParadox>(&v)) s += std::to_string(j->Jour);
            else s += "?";
            s += "|";
        }
        s += "\n";
    }
    return s;
}

// One letter per field in table order, so a text such as "+I" checks the number, order and types
// of the fields at once.
std::string Lettres(const TableParadox& t) {
    std::string s;
    for (const ChampParadox& c : t.Champs()) s += LettreType(c.Type);
    return s;
}

struct Echantillon {
    const char* fichier;
    int version;
    int codePage;
    const char* lettres;
    std::size_t enregistrements;
};

TEST(Echantillons, TheSixRealTablesReadAsExpected) {
    const Echantillon echantillons[] = {
        {"long.db", 50, 850, "+I", 3},
        {"County.DB", 70, 437, "IAAA", 3218},
        {"tblsttes.DB", 70, 437, "AAAAADSSSIIII", 58},
        {"ORDERS.DB", 70, 437, "NNDDA$$$AAA", 224},
        {"EMPLOYEE.DB", 30, 1252, "ASA", 21},  // its header names no code page
        {"AREACODE.DB", 40, 437, "AAAA", 135},
    };
    for (const Echantillon& e : echantillons) {
        SCOPED_TRACE(e.fichier);
        auto t = TableParadox::OuvreFichier(kEchantillons + "/" + e.fichier);
        EXPECT_EQ(t->Version(), e.version);
        EXPECT_EQ(t->CodePage(), e.codePage);
        EXPECT_EQ(Lettres(*t), e.lettres);
        EXPECT_EQ(t->NombreEnregistrements(), e.enregistrements);
        std::ifstream attendu(kEchantillons + "/" + e.fichier + ".expected.txt");
        std::stringstream ss;
        ss << attendu.rdbuf();
        // A missing expected file leaves this stream empty; stopping here tells that apart from a
        // table read wrongly. As an ASSERT it ends the whole test, so later samples are not tried.
        ASSERT_FALSE(ss.str().empty());
        EXPECT_EQ(EnLignes(*t), ss.str());
    }
    auto t = TableParadox::OuvreFichier(kEchantillons + "/tblsttes.DB");
    EXPECT_EQ(t->Champs()[1].Nom, "Time Zone");
    EXPECT_EQ(t->Champs()[4].Taille, 255);
    EXPECT_TRUE(TableParadox::OuvreFichier(kEchantillons + "/County.DB")->Indexee());
}

// Read one block at a time, as a large file is, every sample gives the same records.
TEST(Echantillons, BlockByBlockAsWhole) {
    for (const char* f : {"long.db", "County.DB", "tblsttes.DB", "ORDERS.DB", "EMPLOYEE.DB", "AREACODE.DB"}) {
        SCOPED_TRACE(f);
        const std::string chemin = kEchantillons + "/" + f;
        const auto parBloc = TableParadox::DepuisOctets(test::LitOctets(chemin), f, 0);
        EXPECT_EQ(EnLignes(*parBloc), EnLignes(*TableParadox::OuvreFichier(chemin)));
        // Out of order as well: the last record, then the first.
        const std::size_t n = parBloc->NombreEnregistrements();
        // EnLignes has just gone through the table in order, so in a table of several blocks
        // record 0 needs an earlier block again. n - 1 relies on no sample being empty.
        EXPECT_EQ(parBloc->Enregistrement(n - 1), TableParadox::OuvreFichier(chemin)->Enregistrement(n - 1));
        EXPECT_EQ(parBloc->Enregistrement(0), TableParadox::OuvreFichier(chemin)->Enregistrement(0));
    }
}

TEST(Echantillons, WalkThroughTheTableAndFieldsWhateverTheirCase) {
    TTable t(kEchantillons, "County.DB");
    t.Open();
    t.First();
    EXPECT_EQ(t.FieldByName("countyid").AsInteger(), 1);
    EXPECT_EQ(t.FieldByName("COUNTY").AsString(), "Abbeville");
    EXPECT_DOUBLE_EQ(t.FieldByName("CountyID").AsFloat(), 1.0);
    std::size_t n = 0;
    std::string dernier;
    for (; !t.Eof(); t.Next(), ++n) dernier = t.FieldByName("County").AsString();
    EXPECT_EQ(n, 3218u);
    EXPECT_FALSE(dernier.empty());
    t.Close();
    EXPECT_FALSE(t.Active());

    // NULLs read as 0 and as empty text; Money and Number read as integer by truncation.
    TTable etats(kEchantillons, "tblsttes.DB");
    etats.Open();
    // The loop stops on the "AS" record or at the end; the ASSERT below separates the two, so the
    // NULL checks cannot run past the last record.
    for (etats.First(); !etats.Eof() && etats.FieldByName("State").AsString() != "AS"; etats.Next()) {}
    ASSERT_FALSE(etats.Eof());
    EXPECT_EQ(etats.FieldByName("Capital").AsString(), "");
    EXPECT_EQ(etats.FieldByName("Admitted Order").AsInteger(), 0);
    EXPECT_EQ(etats.FieldByName("Long").AsFloat(), 0.0);
    TTable commandes(kEchantillons, "ORDERS.DB");
    // No First() here: the walk relies on Open leaving the cursor on the first record.
    commandes.Open();
    while (!commandes.Eof() && commandes.FieldByName("Order No").AsInteger() != 1011) commandes.Next();
    ASSERT_FALSE(commandes.Eof());
    // 2679.85 becomes 2679; rounding to nearest would give 2680.
    EXPECT_EQ(commandes.FieldByName("Total Invoice").AsInteger(), 2679);
    EXPECT_DOUBLE_EQ(commandes.FieldByName("Total Invoice").AsFloat(), 2679.85);
}

// Day 1 is 1 January of year 1, so day 59 (31 + 28) is 28 February and day 60 is 1 March, that
// year having no leap day. In 2000, 730120 + 31 + 28 = 730179 is 29 February. Numbers outside 1 to
// 3652059 come out in parentheses.
TEST(Dates, DaysAsCalendarDates) {
    const std::pair<std::int32_t, const char*> cas[] = {
        {1, "0001-01-01"},      {59, "0001-02-28"},      {60, "0001-03-01"},    {719163, "1970-01-01"},
        {730120, "2000-01-01"}, {730179, "2000-02-29"},  {725830, "1988-04-03"}, {3652059, "9999-12-31"},
        {0, "(0)"},             {3652060, "(3652060)"}, {-5, "(-5)"},
    };
    for (auto [jour, texte] : cas) EXPECT_EQ(DateEnTexte(jour), texte) << jour;
}

// The accented letters exist in all three code pages but not at the same bytes: "Ç" is 0xC7 in
// 1252 and 0x80 in 437. Equal text on return means the reader undid the writer's conversion for
// that page. 32767 is the largest Short, and -2147483647 is one above the smallest 32-bit integer.
TEST(AllerRetour, WhatTheWriterWritesTheReaderReadsBack) {
    DossierTemporaire rep;
    for (int page : {1252, 850, 437}) {
        SCOPED_TRACE(page);
        const std::string chemin = rep / "t.DB";
        EcritTableParadox(chemin, {{"Index_URL", 'I'}, {"Rang", 'S'}, {"Force", 'N'}, {"URL", 'A', 30}},
                          {{5, -3, -0.25, std::string("http://x/Ç")},
                           {std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}},
                           {-2147483647, 32767, 1e-300, std::string("é à ü ß")}},
                          page);
        auto t = TableParadox::OuvreFichier(chemin);
        EXPECT_EQ(t->CodePage(), page);
        EXPECT_EQ(t->Version(), 70);
        ASSERT_EQ(t->NombreEnregistrements(), 3u);
        EXPECT_EQ(t->Enregistrement(0), (std::vector<ValeurParadox>{5, -3, -0.25, std::string("http://x/Ç")}));
        EXPECT_EQ(t->Enregistrement(1), (std::vector<ValeurParadox>(4)));
        EXPECT_EQ(t->Enregistrement(2),
                  (std::vector<ValeurParadox>{-2147483647, 32767, 1e-300, std::string("é à ü ß")}));
    }
}

TEST(AllerRetour, SeveralBlocksInOrder) {
    DossierTemporaire rep;
    std::vector<Enregistrement> lignes;
    // Each record is made from its own index, 1201 giving {1201, 600.5}, so a block lost, repeated
    // or out of order shows at the first wrong record.
    for (int i = 0; i < 2500; ++i) lignes.push_back({i, i * 0.5});
    EcritTableParadox(rep / "t.DB", {{"I", 'I'}, {"N", 'N'}}, lignes);
    auto t = TableParadox::OuvreFichier(rep / "t.DB");
    ASSERT_EQ(t->NombreEnregistrements(), 2500u);
    for (std::size_t i = 0; i < 2500; ++i) {
        // Variants are equal only if they hold the same alternative, so the casts matter: 4 as
        // std::int32_t and 4.0 as double differ.
        ASSERT_EQ(t->Valeur(i, 0), ValeurParadox(static_cast<std::int32_t>(i)));
        ASSERT_EQ(t->Valeur(i, 1), ValeurParadox(static_cast<double>(i) * 0.5));
    }
    // Indexes count from 0, so record 2500 and field 2 are each one past the end.
    EXPECT_THROW(t->Valeur(2500, 0), RangeError);
    EXPECT_THROW(t->Valeur(0, 2), RangeError);
}

// Logical fields: our writer has none, so a one-byte Alpha column written in
// code page 437 ("Ç" is 0x80, "ü" is 0x81) has its type byte turned into Logical.
TEST(AllerRetour, LogicalField) {
    DossierTemporaire rep;
    EcritTableParadox(rep / "l.DB", {{"L", 'A', 1}}, {{std::string("Ç")}, {std::string("ü")}, {std::monostate{}}}, 437);
    std::vector<std::uint8_t> o = test::LitOctets(rep / "l.DB");
    // Guards the patch: this byte must be the Alpha type of the only field, or the next line would
    // change something else.
    ASSERT_EQ(o[paradox::kChampsAvecExtension], 0x01);
    o[paradox::kChampsAvecExtension] = 0x09;
    auto t = TableParadox::DepuisOctets(o, "l.DB");
    EXPECT_EQ(LettreType(t->Champs()[0].Type), 'L');
    // 0x80 reads as false and 0x81 as true, and NULL stays distinct from false.
    EXPECT_EQ(t->Valeur(0, 0), ValeurParadox(false));
    EXPECT_EQ(t->Valeur(1, 0), ValeurParadox(true));
    EXPECT_EQ(t->Valeur(2, 0), ValeurParadox());
}

}  // namespace
}  // namespace sm

// The writer, checked by reading its tables back with pxlib: the two sides
// were written apart, so they cannot share one misreading of the format.
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tables/EcritureParadox.h"
#include "base/Erreurs.h"
#include "tables/PageCode.h"

namespace sm {
namespace {

using test::DossierTemporaire;

// What pxlib sees of one table: field list and each value as text (raw
// code-page bytes for Alpha), "NULL" for a null value.
struct VuePxlib {
    std::vector<std::string> noms;
    std::vector<int> types, tailles;
    std::vector<std::vector<std::string>> lignes;
};

VuePxlib LitAvecPxlib(const std::string& chemin) {
    VuePxlib vue;
    pxdoc_t* doc = PX_new();
    EXPECT_EQ(PX_open_file(doc, chemin.c_str()), 0);
    const int n = PX_get_num_fields(doc);
    pxfield_t* champs = PX_get_fields(doc);
    for (int i = 0; i < n; ++i) {
        vue.noms.push_back(champs[i].px_fname);
        vue.types.push_back(champs[i].px_ftype);
        vue.tailles.push_back(champs[i].px_flen);
    }
    std::vector<char> tampon(static_cast<std::size_t>(PX_get_recordsize(doc)));
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        EXPECT_NE(PX_get_record(doc, r, tampon.data()), nullptr);
        std::vector<std::string> ligne;
        char* p = tampon.data();
        for (int i = 0; i < n; ++i) {
            std::string t = "NULL";
            switch (champs[i].px_ftype) {
                case pxfLong: {
                    // pxlib reports a NULL Long Integer as -2147483648: look at the bytes.
                    long v;
                    if (std::memcmp(p, "\0\0\0\0", 4) != 0 && PX_get_data_long(doc, p, champs[i].px_flen, &v) > 0)
                        t = std::to_string(v);
                    break;
                }
                case pxfShort: {
                    short v;
                    if (PX_get_data_short(doc, p, champs[i].px_flen, &v) > 0) t = std::to_string(v);
                    break;
                }
                case pxfNumber: {
                    double v;
                    if (PX_get_data_double(doc, p, champs[i].px_flen, &v) > 0) t = std::to_string(v);
                    break;
                }
                case pxfAlpha: {
                    char* v = nullptr;
                    if (PX_get_data_alpha(doc, p, champs[i].px_flen, &v) > 0) {
                        t = v;
                        doc->free(doc, v);
                    }
                    break;
                }
                default: t = "?";
            }
            ligne.push_back(t);
            p += champs[i].px_flen;
        }
        vue.lignes.push_back(ligne);
    }
    PX_close(doc);
    PX_delete(doc);
    return vue;
}

const std::vector<DefChamp> kChamps = {{"Index_URL", 'I'}, {"Rang", 'S'}, {"Force_lien", 'N'}, {"URL", 'A', 40}};

TEST(Ecriture, PxlibReadsTheTypesTheValuesAndTheNulls) {
    DossierTemporaire rep;
    const std::string chemin = rep / "t.DB";
    EcritTableParadox(chemin, kChamps,
                      {{1, 7, 2.5, std::string("http://a/é")},
                       {-2147483647, -32767, -1e300, std::string("")},
                       {std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}},
                       {2147483647, 32767, 0.0, std::string(40, 'x')}},
                      850);
    VuePxlib vue = LitAvecPxlib(chemin);
    EXPECT_EQ(vue.noms, (std::vector<std::string>{"Index_URL", "Rang", "Force_lien", "URL"}));
    EXPECT_EQ(vue.types, (std::vector<int>{pxfLong, pxfShort, pxfNumber, pxfAlpha}));
    EXPECT_EQ(vue.tailles, (std::vector<int>{4, 2, 8, 40}));
    ASSERT_EQ(vue.lignes.size(), 4u);
    // "é" is 0x82 in code page 850.
    EXPECT_EQ(vue.lignes[0], (std::vector<std::string>{"1", "7", "2.500000", "http://a/\x82"}));
    EXPECT_EQ(vue.lignes[1][0], "-2147483647");
    EXPECT_EQ(vue.lignes[1][1], "-32767");
    EXPECT_EQ(vue.lignes[1][2], std::to_string(-1e300));
    EXPECT_EQ(vue.lignes[1][3], "NULL");  // empty text is stored as NULL
    EXPECT_EQ(vue.lignes[2], (std::vector<std::string>(4, "NULL")));
    EXPECT_EQ(vue.lignes[3], (std::vector<std::string>{"2147483647", "32767", "0.000000", std::string(40, 'x')}));
}

TEST(Ecriture, TableOfSeveralBlocksAndEmptyTable) {
    DossierTemporaire rep;
    // A 259-byte record: 7 to a 2 KB block, so 1000 records span 143 blocks.
    std::vector<Enregistrement> lignes;
    for (int i = 1; i <= 1000; ++i) lignes.push_back({i, std::string(255, char('a' + i % 26))});
    EcritTableParadox(rep / "grand.DB", {{"Index_URL", 'I'}, {"URL", 'A', 255}}, lignes);
    VuePxlib vue = LitAvecPxlib(rep / "grand.DB");
    ASSERT_EQ(vue.lignes.size(), 1000u);
    for (int i = 1; i <= 1000; ++i) {
        ASSERT_EQ(vue.lignes[i - 1][0], std::to_string(i));
        ASSERT_EQ(vue.lignes[i - 1][1], std::string(255, char('a' + i % 26)));
    }

    EcritTableParadox(rep / "vide.DB", kChamps, {});
    EXPECT_EQ(LitAvecPxlib(rep / "vide.DB").noms.size(), 4u);
    EXPECT_TRUE(LitAvecPxlib(rep / "vide.DB").lignes.empty());
}

TEST(Ecriture, WholeNumbersGivenAsRealsAndTheReverse) {
    DossierTemporaire rep;
    EcritTableParadox(rep / "t.DB", {{"I", 'I'}, {"N", 'N'}}, {{3.0, 4}});
    EXPECT_EQ(LitAvecPxlib(rep / "t.DB").lignes[0], (std::vector<std::string>{"3", "4.000000"}));
}

// Every refused table leaves the file already at the path as it was.
TEST(Ecriture, RefusesValuesTheTableCannotHold) {
    DossierTemporaire rep;
    const std::string chemin = rep / "t.DB";
    struct Cas {
        const char* quoi;
        std::vector<DefChamp> champs;
        Enregistrement ligne;
        int codePage;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Cas> cas = {
        {"lowest Long reads as NULL", {{"I", 'I'}}, {std::numeric_limits<std::int32_t>::min()}, 1252},
        {"Short out of range", {{"S", 'S'}}, {40000}, 1252},
        {"lowest Short", {{"S", 'S'}}, {-32768}, 1252},
        {"fraction into Long", {{"I", 'I'}}, {1.5}, 1252},
        {"NaN into Number", {{"N", 'N'}}, {nan}, 1252},
        {"infinity into Number", {{"N", 'N'}}, {std::numeric_limits<double>::infinity()}, 1252},
        {"text into Number", {{"N", 'N'}}, {std::string("1")}, 1252},
        {"number into Alpha", {{"A", 'A', 5}}, {1}, 1252},
        {"text too long", {{"A", 'A', 5}}, {std::string("abcdef")}, 1252},
        {"two accented letters into one byte", {{"A", 'A', 1}}, {std::string("éé")}, 1252},
        {"character outside the code page", {{"A", 'A', 5}}, {std::string("€")}, 437},
        {"wrong value count", {{"I", 'I'}, {"J", 'I'}}, {1}, 1252},
        {"Alpha of 0 bytes", {{"A", 'A', 0}}, {std::monostate{}}, 1252},
        {"Alpha of 256 bytes", {{"A", 'A', 256}}, {std::monostate{}}, 1252},
        {"unknown type", {{"D", 'D'}}, {std::monostate{}}, 1252},
        {"duplicate field names", {{"Nom", 'I'}, {"NOM", 'I'}}, {1, 2}, 1252},
        {"empty field name", {{"", 'I'}}, {1}, 1252},
        {"field name too long", {{std::string(26, 'n'), 'I'}}, {1}, 1252},
        {"unknown code page", {{"I", 'I'}}, {1}, 99999},
    };
    test::EcritOctets(chemin, {1, 2, 3});
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        try {
            EcritTableParadox(chemin, c.champs, {c.ligne}, c.codePage);
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(chemin), std::string::npos) << e.what();
        }
        EXPECT_EQ(test::LitOctets(chemin), (std::vector<std::uint8_t>{1, 2, 3}));
    }
    EXPECT_THROW(EcritTableParadox(chemin, {}, {}), DatabaseError);
}

TEST(Ecriture, MissingDirectory) {
    try {
        EcritTableParadox("/nonexistent-dir/t.DB", kChamps, {});
        FAIL() << "accepted";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-dir/t.DB"), std::string::npos);
    }
}

// The encoder the importers store text with: every character of code page
// 1252 to its byte (checked against the C library's decoding of each byte),
// the others and malformed UTF-8 refused by name.
TEST(PageCode, EncodesUtf8IntoTheCodePageCharacterByCharacter) {
    pagecode::Conversion depuis1252("UTF-8", "CP1252");
    int octets = 0;
    for (int b = 1; b < 256; ++b) {
        const std::string un(1, static_cast<char>(b));
        const auto utf8 = depuis1252.Convertit(un, std::nullopt);
        if (!utf8) continue;  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for nothing
        EXPECT_EQ(pagecode::EncodeUtf8(*utf8, 1252), un) << b;
        ++octets;
    }
    EXPECT_EQ(octets, 250);
    EXPECT_EQ(pagecode::EncodeUtf8("caf\xC3\xA9 \xE2\x82\xAC", 1252), "caf\xE9 \x80");
    EXPECT_EQ(pagecode::EncodeUtf8("\xC3\xA9", 437), "\x82");
    const std::pair<std::string, std::string> refus[] = {
        {"\xC4\x80", "character U+0100 cannot be stored in code page 1252"},
        {"a\xF0\x9F\x98\x80", "character U+1F600 cannot be stored in code page 1252"},
        {"\xF4\x90\x80\x80", "invalid UTF-8"},  // past U+10FFFF
        {"\x80", "invalid UTF-8"},              // a lone continuation byte
        {"\xC0\xAF", "invalid UTF-8"},          // overlong
        {"\xED\xA0\x80", "invalid UTF-8"},      // a surrogate
        {"\xE2\x82", "invalid UTF-8"},          // cut short
    };
    for (const auto& [texte, message] : refus) {
        try {
            pagecode::EncodeUtf8(texte, 1252);
            ADD_FAILURE() << "accepted " << message;
        } catch (const pagecode::ErreurTexte& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

}  // namespace
}  // namespace sm

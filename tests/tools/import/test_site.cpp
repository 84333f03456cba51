// What the importer accepts from the two CSV files, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tables/PageCode.h"
#include "import/Site.h"

namespace sm::import {
namespace {

const std::string kEnteteLiens = "Index_URL,Index_URL_liee,Force_lien\n";
const std::string kEnteteNoeuds = "Index_URL,URL\n";

std::string Refus(bool liens, const std::string& texte) {
    try {
        if (liens) LiensDepuisCsv(texte, "f.csv");
        else NoeudsDepuisCsv(texte, "f.csv");
    } catch (const ErreurImport& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(SiteCsv, RefusedLinesNameTheFileAndTheLine) {
    struct Cas {
        bool liens;
        std::string texte;
        std::string debut;  // the message starts with this
    };
    const std::string L = kEnteteLiens, N = kEnteteNoeuds;
    const Cas cas[] = {
        {true, "", "f.csv:1: empty file, expected the header Index_URL,Index_URL_liee,Force_lien"},
        {true, "Index_URL,Index_URL_lie,Force_lien\n1,2,3\n", "f.csv:1: expected the header"},
        {false, "URL,Index_URL\n", "f.csv:1: expected the header Index_URL,URL"},
        {true, L + "1,2,3\n1,2\n", "f.csv:3: expected 3 cells, found 2"},
        {true, L + "1,2,3,4\n", "f.csv:2: expected 3 cells, found 4"},
        {true, L + "1,x,3\n", "f.csv:2: Index_URL_liee is not a whole number: \"x\""},
        {true, L + "1.5,2,3\n", "f.csv:2: Index_URL is not a whole number"},
        {true, L + "1e2,2,3\n", "f.csv:2: Index_URL is not a whole number"},
        {true, L + "+-1,2,3\n", "f.csv:2: Index_URL is not a whole number"},
        {true, L + "2147483648,2,3\n", "f.csv:2: Index_URL 2147483648 lies outside -2147483647..2147483647"},
        {true, L + "1,-2147483648,3\n", "f.csv:2: Index_URL_liee -2147483648 lies outside"},
        {true, L + "99999999999999999999999,2,3\n", "f.csv:2: Index_URL \"99999999999999999999999\" lies outside"},
        {true, L + "1,2,abc\n", "f.csv:2: Force_lien is not a number: \"abc\""},
        {true, L + "1,2,0x10\n", "f.csv:2: Force_lien is not a number"},
        {true, L + "1,2,\"3,5\"\n", "f.csv:2: Force_lien is not a number"},
        {true, L + "1,2,1e999\n", "f.csv:2: Force_lien \"1e999\" is too large or too small"},
        {true, L + "1,2,inf\n", "f.csv:2: Force_lien \"inf\" is not a finite number"},
        {true, L + "1,2,nan\n", "f.csv:2: Force_lien \"nan\" is not a finite number"},
        {true, L + "\n1,2,3\n1,2,\"3\n", "f.csv:4: quoted field not closed"},
        {false, N + "1,http://a/\n2,http://\xE4\xB8\xAD/\n",
         "f.csv:3: URL: character U+4E2D cannot be stored in code page 1252"},
        {false, N + "1,http://\xC3(/\n", "f.csv:2: URL: invalid UTF-8"},
        {false, N + "1,http://\xC0\xAF/\n", "f.csv:2: URL: invalid UTF-8"},         // overlong "/"
        {false, N + "1,http://\xED\xA0\x80/\n", "f.csv:2: URL: invalid UTF-8"},     // a surrogate
        {false, N + "1,http://\xE2\x82\n", "f.csv:2: URL: invalid UTF-8"},          // cut short
        {false, N + "1,\"a\xC2\x81\"\n", "f.csv:2: URL: character U+0081 cannot be stored"},
        {false, N + "1," + std::string("a\0b", 3) + "\n", "f.csv:2: URL holds a NUL character"},
        {false, N + "1," + std::string(256, 'u') + "\n", "f.csv:2: URL is 256 bytes long in code page 1252"},
        {false, N + "x,u\n", "f.csv:2: Index_URL is not a whole number"},
    };
    for (const Cas& c : cas) {
        const std::string m = Refus(c.liens, c.texte);
        EXPECT_EQ(m.substr(0, c.debut.size()), c.debut) << "got: " << m;
    }
}

TEST(SiteCsv, AcceptedCellsBecomeTheValuesTheTablesHold) {
    const auto t = LiensDepuisCsv(kEnteteLiens +
                                      " 16 ,+5,2.5\r\n"
                                      "-2147483647,2147483647,-0.125\n"
                                      ",,\n"
                                      "\n"
                                      "\"7\",8,1e-300\n"
                                      "1,2,+3E2\n",
                                  "liens.csv");
    ASSERT_EQ(t.Enregistrements.size(), 5u);  // the empty line is skipped
    const std::vector<Enregistrement> attendu = {
        {std::int32_t(16), std::int32_t(5), 2.5},
        {std::int32_t(-2147483647), std::int32_t(2147483647), -0.125},
        {std::monostate{}, std::monostate{}, std::monostate{}},
        {std::int32_t(7), std::int32_t(8), 1e-300},
        {std::int32_t(1), std::int32_t(2), 300.0},
    };
    EXPECT_EQ(t.Enregistrements, attendu);
    ASSERT_EQ(t.Champs.size(), 3u);
    EXPECT_EQ(t.Champs[2].Type, 'N');
    EXPECT_TRUE(t.Avertissements.empty());
}

TEST(SiteCsv, TheUrlFieldIsAsWideAsTheLongestUrlInCodePage1252) {
    // 255 characters of two UTF-8 bytes each are 255 bytes in the code page.
    std::string e255;
    for (int i = 0; i < 255; ++i) e255 += "\xC3\xA9";
    const auto t = NoeudsDepuisCsv(kEnteteNoeuds + "1,http://a/\n2,\"" + e255 + "\"\n3,\n4,\xE2\x82\xAC\n", "n.csv");
    ASSERT_EQ(t.Enregistrements.size(), 4u);
    EXPECT_EQ(t.Champs[1].Taille, 255);
    EXPECT_EQ(t.Enregistrements[1][1], ValeurChamp(e255));  // kept in UTF-8 for the writer
    EXPECT_EQ(t.Enregistrements[2][1], ValeurChamp(std::monostate{}));

    const auto court = NoeudsDepuisCsv(kEnteteNoeuds + "1,\n", "n.csv");
    EXPECT_EQ(court.Champs[1].Taille, 1);  // an Alpha field is never empty
}

TEST(SiteCsv, ValuesTheLoadWouldStopOnAreAcceptedWithAWarning) {
    const auto n = NoeudsDepuisCsv(kEnteteNoeuds + "1,a\n101,b\n-1,c\n", "n.csv");
    ASSERT_EQ(n.Avertissements.size(), 2u);
    EXPECT_EQ(n.Avertissements[0].rfind("n.csv:3: page index 101 lies outside 0..100", 0), 0u) << n.Avertissements[0];
    EXPECT_EQ(n.Avertissements[1].rfind("n.csv:4: page index -1", 0), 0u) << n.Avertissements[1];

    std::string liens = kEnteteLiens;
    for (int i = 0; i < 1001; ++i) liens += "1,2,3\n";
    const auto l = LiensDepuisCsv(liens, "l.csv");
    EXPECT_EQ(l.Enregistrements.size(), 1001u);
    ASSERT_EQ(l.Avertissements.size(), 1u);
    EXPECT_EQ(l.Avertissements[0].rfind("l.csv: 1001 links", 0), 0u) << l.Avertissements[0];
}

TEST(Cp1252, ConvertsEveryCharacterOfTheCodePage) {
    EXPECT_EQ(pagecode::EncodeUtf8("abc~", 1252), "abc~");
    EXPECT_EQ(pagecode::EncodeUtf8("\xC2\xA0\xC3\xA9\xC3\xBF", 1252), "\xA0\xE9\xFF");
    // The bytes 0x80..0x9F that the code page gives to other characters.
    EXPECT_EQ(pagecode::EncodeUtf8("\xE2\x82\xAC\xC5\x93\xE2\x84\xA2\xC5\xB8", 1252), "\x80\x9C\x99\x9F");
    EXPECT_THROW(pagecode::EncodeUtf8("\xC4\x80", 1252), pagecode::ErreurTexte);          // U+0100
    EXPECT_THROW(pagecode::EncodeUtf8("\xF0\x9F\x98\x80", 1252), pagecode::ErreurTexte);  // an emoji
    EXPECT_THROW(pagecode::EncodeUtf8("\xF4\x90\x80\x80", 1252), pagecode::ErreurTexte);  // past U+10FFFF
    EXPECT_THROW(pagecode::EncodeUtf8("\x80", 1252), pagecode::ErreurTexte);              // a lone continuation byte
}

}  // namespace
}  // namespace sm::import

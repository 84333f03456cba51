// Damaged files and files that are not tables: each is refused with a
// DatabaseError that names the file and says what is wrong, and nothing the
// bytes say can make the reader crash, hang or read outside the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tables/EcritureParadox.h"
#include "base/Erreurs.h"
#include "tables/FormatParadox.h"
#include "tables/ParadoxLecture.h"

namespace sm {
namespace {

const std::string kEchantillons = SM_ECHANTILLONS;
const char* const kFichiers[] = {"long.db", "County.DB", "tblsttes.DB", "ORDERS.DB", "EMPLOYEE.DB", "AREACODE.DB"};

std::vector<std::uint8_t> Echantillon(const std::string& nom) { return test::LitOctets(kEchantillons + "/" + nom); }

// Reads everything a table offers, as the importer's dump and the load do.
void LitTout(const TableParadox& t) {
    for (std::size_t r = 0; r < t.NombreEnregistrements(); ++r) t.Enregistrement(r);
}

// The message of the DatabaseError that opening the bytes raises; any other
// outcome fails the test.
std::string Refus(std::vector<std::uint8_t> octets, const std::string& nom = "essai.DB") {
    try {
        auto t = TableParadox::DepuisOctets(std::move(octets), nom);
        LitTout(*t);
    } catch (const DatabaseError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find(nom), std::string::npos) << m;
        return m;
    }
    ADD_FAILURE() << "accepted";
    return {};
}

void Pose16(std::vector<std::uint8_t>& o, std::size_t pos, unsigned v) { paradox::Pose16(&o[pos], v); }

using namespace paradox;

TEST(Corrompus, WhatIsNoTable) {
    std::vector<std::uint8_t> texte(4000, ' ');
    const std::string phrase = "Ceci est un fichier texte, pas une table.\n";
    for (std::size_t i = 0; i < texte.size(); ++i) texte[i] = static_cast<std::uint8_t>(phrase[i % phrase.size()]);
    std::mt19937 g(7);
    std::vector<std::uint8_t> hasard(5000);
    for (auto& b : hasard) b = static_cast<std::uint8_t>(g());
    EXPECT_NE(Refus({}).find("not a Paradox table"), std::string::npos);
    EXPECT_NE(Refus({'P', 'K', 3, 4}).find("not a Paradox table"), std::string::npos);
    EXPECT_NE(Refus(texte).find("not a Paradox table"), std::string::npos);
    Refus(hasard);
    Refus(std::vector<std::uint8_t>(3000, 0));
    Refus(std::vector<std::uint8_t>(3000, 0xFF));
}

// Every sample, and a table from our writer, cut at many lengths: every cut
// removes part of a block in use (the files carry no spare blocks), so each
// must be refused.
TEST(Corrompus, TruncatedFiles) {
    test::DossierTemporaire rep;
    std::vector<Enregistrement> lignes;
    for (int i = 0; i < 40; ++i) lignes.push_back({i, std::string("http://site/") + std::to_string(i)});
    EcritTableParadox(rep / "ecrit.DB", {{"Index_URL", 'I'}, {"URL", 'A', 100}}, lignes);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> fichiers;
    for (const char* f : kFichiers) fichiers.emplace_back(f, Echantillon(f));
    fichiers.emplace_back("ecrit.DB", test::LitOctets(rep / "ecrit.DB"));
    for (const auto& [nom, complet] : fichiers) {
        SCOPED_TRACE(nom);
        ASSERT_FALSE(complet.empty());
        std::vector<std::size_t> longueurs;
        for (std::size_t l = 0; l < std::min<std::size_t>(complet.size(), 0x300); ++l) longueurs.push_back(l);
        for (std::size_t l = 0x300; l < complet.size(); l += 509) longueurs.push_back(l);
        longueurs.push_back(complet.size() - 1);
        for (std::size_t l : longueurs) {
            std::string m = Refus(std::vector<std::uint8_t>(complet.begin(), complet.begin() + static_cast<long>(l)));
            if (m.empty()) ADD_FAILURE() << "cut at " << l;
        }
    }
}

TEST(Corrompus, DamagedHeadersAndChains) {
    struct Cas {
        const char* quoi;
        const char* fichier;
        std::function<void(std::vector<std::uint8_t>&)> abime;
        const char* attendu;
    };
    // County.DB: 2048-byte header, eight 16 KB blocks, fields at 0x78.
    auto bloc = [](unsigned b) { return 2048 + (b - 1) * 16384; };
    const std::vector<Cas> cas = {
        {"version byte", "County.DB", [](auto& o) { o[kIdVersion] = 0x40; }, "not a Paradox table"},
        {"primary index file", "County.DB", [](auto& o) { o[kTypeFichier] = 1; }, "not a Paradox data table"},
        {"encrypted, version 7", "County.DB", [](auto& o) { o[kChiffrementV4] = 0x12; }, "encrypted"},
        {"encrypted, version 3", "EMPLOYEE.DB", [](auto& o) { o[kChiffrementV3 + 1] = 0x34; }, "encrypted"},
        {"block size", "County.DB", [](auto& o) { o[kKilosParBloc] = 5; }, "block size"},
        {"no fields", "County.DB", [](auto& o) { Pose16(o, kNombreChamps, 0); }, "0 fields"},
        {"record size", "County.DB", [](auto& o) { Pose16(o, kTailleEnregistrement, 37); }, "a record has 37"},
        {"record size zero", "County.DB", [](auto& o) { Pose16(o, kTailleEnregistrement, 0); }, "record size 0"},
        {"header longer than file", "long.db", [](auto& o) { Pose16(o, kTailleEntete, 0x2000); }, "truncated"},
        {"header too short for the fields", "County.DB", [](auto& o) { Pose16(o, kTailleEntete, 0x80); }, "beyond the header"},
        {"Number field of 4 bytes", "ORDERS.DB", [](auto& o) { o[kChampsAvecExtension + 1] = 4; }, "cannot have size 4"},
        {"Short field of 4 bytes", "EMPLOYEE.DB", [](auto& o) { o[kChampsSansExtension + 3] = 4; }, "cannot have size 4"},
        {"unknown field type", "County.DB", [](auto& o) { o[kChampsAvecExtension] = 0x07; }, "unknown type 0x07"},
        {"field names run on", "long.db",
         [](auto& o) { std::fill(o.begin() + 0xD7, o.begin() + 0x800, 'x'); }, "field names run past"},
        {"one record more announced", "County.DB", [](auto& o) { o[kNombreEnregistrements] += 1; }, "announces 3219 records"},
        {"one record less announced", "County.DB", [](auto& o) { o[kNombreEnregistrements] -= 1; }, "more records than"},
        {"records announced, no chain", "County.DB", [](auto& o) { Pose16(o, kPremierBloc, 0); }, "data blocks hold 0"},
        {"chain loops on itself", "County.DB", [&](auto& o) { Pose16(o, bloc(1), 1); }, "comes back to data block 1"},
        {"chain loops back", "County.DB", [&](auto& o) { Pose16(o, bloc(5), 2); }, "comes back to data block 2"},
        {"chain leaves the file", "County.DB", [&](auto& o) { Pose16(o, bloc(3), 9); }, "data block 9 ends at"},
        {"first block beyond the file", "long.db", [](auto& o) { Pose16(o, kPremierBloc, 0xFFFF); }, "truncated"},
        {"last record not on a record boundary", "County.DB", [&](auto& o) { Pose16(o, bloc(2) + 4, 100); },
         "last record at offset 100"},
        {"last record past the block", "County.DB", [&](auto& o) { Pose16(o, bloc(2) + 4, 36 * 500); },
         "last record at offset 18000"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        std::vector<std::uint8_t> o = Echantillon(c.fichier);
        ASSERT_FALSE(o.empty());
        c.abime(o);
        const std::string m = Refus(o, c.fichier);
        EXPECT_NE(m.find(c.attendu), std::string::npos) << m;
    }
}

// Random damage to the parts the reader interprets (header, block headers,
// a few record bytes): either a clean refusal or a table whose every value
// can be read. Run under the sanitizers this also shows no read out of bounds.
TEST(Corrompus, RandomDamage) {
    std::mt19937 g(20240607);
    for (const char* f : kFichiers) {
        SCOPED_TRACE(f);
        const std::vector<std::uint8_t> sain = Echantillon(f);
        ASSERT_FALSE(sain.empty());
        const std::size_t entete = static_cast<std::size_t>(sain[2] | (sain[3] << 8));
        for (int essai = 0; essai < 300; ++essai) {
            std::vector<std::uint8_t> o = sain;
            const int n = 1 + static_cast<int>(g() % 4);
            for (int k = 0; k < n; ++k) {
                std::size_t pos;
                switch (g() % 3) {
                    case 0: pos = g() % std::min<std::size_t>(entete, 0x200); break;
                    case 1: pos = entete + g() % 6; break;  // first block's header
                    default: pos = g() % o.size();
                }
                o[pos] = static_cast<std::uint8_t>(g());
            }
            try {
                auto t = TableParadox::DepuisOctets(std::move(o), f);
                LitTout(*t);
            } catch (const DatabaseError&) {
            }
        }
    }
}

}  // namespace
}  // namespace sm

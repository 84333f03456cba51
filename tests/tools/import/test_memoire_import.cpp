// The importer refuses hostile CSV files in bounded memory: each case runs in
// a child process whose address space is limited to 512 MB, so a reader that
// held the file, or a record of millions of cells, would die there instead of
// answering with its own message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/DansUnEnfant.h"
#include "tests/support/DossierTemporaire.h"
#include "import/Import.h"

namespace sm::import {
namespace {

namespace fs = std::filesystem;

class MemoireImport : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::kSousSanitiseur) GTEST_SKIP() << "no address-space limit under a sanitizer";
        fs::create_directories(dossier_ / "out");
        std::ofstream(dossier_ / "nodes.csv") << "Index_URL,URL\n16,http://a/\n";
    }
    // What the import answers in a child limited to 512 MB of address space
    // ("killed" when the child did not end normally).
    std::string Importe(const fs::path& liens) {
        const auto fin = test::DansUnEnfant(
            [&] {
                try {
                    ImporteSite(liens.string(), (dossier_ / "nodes.csv").string(), (dossier_ / "out").string(),
                                false);
                    return std::string("(accepted)");
                } catch (const ErreurImport& e) {
                    return std::string(e.what());
                }
            },
            512u << 20, std::chrono::seconds(300));
        return fin.statut < 0 ? "killed" : fin.texte;
    }
    test::DossierTemporaire temp_{"sm-memoire-"};
    fs::path dossier_ = temp_.Chemin();
};

TEST_F(MemoireImport, OneLineOf64MiBCommas) {
    const fs::path f = dossier_ / "virgules.csv";
    {
        std::ofstream o(f, std::ios::binary);
        o << "Index_URL,Index_URL_liee,Force_lien\n";
        const std::string bloc(1 << 20, ',');
        for (int i = 0; i < 64; ++i) o << bloc;
        o << "\n";
    }
    EXPECT_EQ(Importe(f), f.string() + ":2: expected 3 cells, found 67108865");
    EXPECT_TRUE(fs::is_empty(dossier_ / "out"));
}

TEST_F(MemoireImport, AnUnclosedQuoteRunningThroughA4GiBFile) {
    const fs::path f = dossier_ / "enorme.csv";
    {
        std::ofstream o(f, std::ios::binary);
        o << "Index_URL,Index_URL_liee,Force_lien\n1,2,\"";
    }
    fs::resize_file(f, 4ull << 30);  // sparse: the rest reads as NUL bytes
    EXPECT_EQ(Importe(f), f.string() + ":2: field longer than 1048576 bytes");
}

TEST_F(MemoireImport, MillionsOfGoodRowsAreCountedNotKept) {
    const fs::path f = dossier_ / "lignes.csv";
    {
        std::ofstream o(f, std::ios::binary);
        o << "Index_URL,Index_URL_liee,Force_lien\n";
        std::string bloc;
        for (int i = 0; i < 100000; ++i) bloc += "16,17,1\n";
        for (int i = 0; i < 50; ++i) o << bloc;  // 5 million rows, 40 MB
    }
    const std::string m = Importe(f);
    EXPECT_NE(m.find("5000000 links, the tables hold at most 1000"), std::string::npos) << m;
    EXPECT_TRUE(fs::is_empty(dossier_ / "out"));
}

}  // namespace
}  // namespace sm::import

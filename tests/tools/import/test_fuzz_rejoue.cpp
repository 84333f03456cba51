// Replays the CSV fuzz target's seed corpus and any saved finding through the
// same properties the fuzzer checks, so the ordinary and sanitizer builds of
// the suite keep them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/csv/Verification.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzCsv, SeedsAndSavedFindingsKeepEveryProperty) {
    int fichiers = 0;
    for (const char* dossier : {SM_CORPUS_CSV, SM_REGRESSIONS_CSV}) {
        if (!fs::is_directory(dossier)) continue;
        for (const auto& e : fs::directory_iterator(dossier)) {
            std::ifstream f(e.path(), std::ios::binary);
            const std::string texte{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
            EXPECT_EQ(sm::fuzz::VerifieCsv(texte), "") << e.path();
            ++fichiers;
        }
    }
    EXPECT_GE(fichiers, 5);  // the seed corpus at least
}

}  // namespace

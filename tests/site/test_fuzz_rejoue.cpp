// Replays the seeds of the link-data fuzz targets and any saved finding
// through the properties the fuzzers check, so the ordinary and sanitizer
// builds of the suite keep them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/aretes/Verification.h"

namespace {

namespace fs = std::filesystem;

int Rejoue(const fs::path& dossier, bool xml) {
    int n = 0;
    if (!fs::is_directory(dossier)) return 0;
    for (const auto& e : fs::directory_iterator(dossier)) {
        std::ifstream f(e.path(), std::ios::binary);
        const std::string t{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        if (xml) {
            if (t.empty()) continue;
            const auto format = static_cast<unsigned char>(t[0]) % 2 ? sm::site::FormatAretes::Gexf
                                                                     : sm::site::FormatAretes::GraphML;
            EXPECT_EQ(sm::fuzz::VerifieAretes(std::string_view(t).substr(1), format), "") << e.path();
        } else {
            EXPECT_EQ(sm::fuzz::VerifieAretes(t, sm::site::FormatAretes::Auto), "") << e.path();
        }
        ++n;
    }
    return n;
}

TEST(FuzzAretes, SeedsAndSavedFindingsKeepEveryProperty) {
    const fs::path racine = SM_SOURCES;
    EXPECT_GE(Rejoue(racine / "fuzz/aretes/corpus", false), 5);
    EXPECT_GE(Rejoue(racine / "fuzz/xml/corpus", true), 3);
    Rejoue(racine / "tests/site/regressions/aretes", false);
    Rejoue(racine / "tests/site/regressions/xml", true);
}

}  // namespace

// libFuzzer entry point for the CSV reader and the site CSV checks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/csv/Verification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::string faute =
        sm::fuzz::VerifieCsv(std::string_view(reinterpret_cast<const char*>(donnees), taille));
    if (!faute.empty()) {
        std::fprintf(stderr, "%s\n", faute.c_str());
        std::abort();
    }
    return 0;
}

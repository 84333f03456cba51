// libFuzzer entry point for the edge-list readers (CSV and crawl exports,
// with the format found from the bytes as --format auto finds it), the site
// graph and the reduction.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/aretes/Verification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::string faute = sm::fuzz::VerifieAretes(
        std::string_view(reinterpret_cast<const char*>(donnees), taille), sm::site::FormatAretes::Auto);
    if (!faute.empty()) {
        std::fprintf(stderr, "%s\n", faute.c_str());
        std::abort();
    }
    return 0;
}

// libFuzzer entry point for the GraphML and GEXF readers: the first byte
// chooses the format (even: GraphML, odd: GEXF), the rest is the document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/aretes/Verification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    if (taille == 0) return 0;
    const auto format = donnees[0] % 2 ? sm::site::FormatAretes::Gexf : sm::site::FormatAretes::GraphML;
    const std::string faute =
        sm::fuzz::VerifieAretes(std::string_view(reinterpret_cast<const char*>(donnees) + 1, taille - 1), format);
    if (!faute.empty()) {
        std::fprintf(stderr, "%s\n", faute.c_str());
        std::abort();
    }
    return 0;
}

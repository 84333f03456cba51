// Writes a small site (tablelien.DB and tablenoeuds.DB) into the directory
// given, for the end-to-end run when the bundled example tables are absent.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "EcritureParadox.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ecrit_site DIRECTORY\n", stderr);
        return 2;
    }
    const std::string dossier = argv[1];
    using sm::Enregistrement;
    std::vector<Enregistrement> liens;
    auto lien = [&](int a, int b, double f) { liens.push_back({std::int32_t(a), std::int32_t(b), f}); };
    // The home page 16 links to its sections; each section to a few pages.
    for (int k = 1; k <= 12; ++k) lien(16, k, 2.0 + k);
    for (int k = 17; k <= 40; ++k) lien(1 + (k * 7) % 12, k, 1.0 + (k % 5));
    lien(3, 5, 4.0);
    lien(8, 9, 2.0);
    std::vector<Enregistrement> noeuds;
    for (int k = 1; k <= 40; ++k)
        noeuds.push_back({std::int32_t(k), std::string("http://www.example.org/") +
                                               (k == 16 ? std::string("index.html")
                                                        : "page" + std::to_string(k) + ".html")});
    try {
        sm::EcritTableParadox(dossier + "/tablelien.DB",
                              {{"Index_URL", 'I'}, {"Index_URL_liee", 'I'}, {"Force_lien", 'N'}}, liens);
        sm::EcritTableParadox(dossier + "/tablenoeuds.DB", {{"Index_URL", 'I'}, {"URL", 'A', 80}}, noeuds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ecrit_site: %s\n", e.what());
        return 1;
    }
    return 0;
}

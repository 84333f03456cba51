#pragma once
// A small site of 40 pages, for the tests that drive the window: the home page
// 16 links to twelve sections, each section to a few pages.
#include <cstdint>
#include <string>

#include "tables/EcritureParadox.h"

namespace sm::test {

// Writes tablelien.DB and tablenoeuds.DB into the directory named.
inline void EcritSiteExemple(const std::string& dossier) {
    std::vector<Enregistrement> liens;
    auto lien = [&](int a, int b, double f) { liens.push_back({std::int32_t(a), std::int32_t(b), f}); };
    for (int k = 1; k <= 12; ++k) lien(16, k, 2.0 + k);
    for (int k = 17; k <= 40; ++k) lien(1 + (k * 7) % 12, k, 1.0 + (k % 5));
    lien(3, 5, 4.0);
    lien(8, 9, 2.0);
    std::vector<Enregistrement> noeuds;
    for (int k = 1; k <= 40; ++k)
        noeuds.push_back({std::int32_t(k), "http://www.example.org/" +
                                               (k == 16 ? std::string("index.html")
                                                        : "page" + std::to_string(k) + ".html")});
    EcritTableParadox(dossier + "/tablelien.DB",
                      {{"Index_URL", 'I'}, {"Index_URL_liee", 'I'}, {"Force_lien", 'N'}}, liens);
    EcritTableParadox(dossier + "/tablenoeuds.DB", {{"Index_URL", 'I'}, {"URL", 'A', 255}}, noeuds);
}

}  // namespace sm::test

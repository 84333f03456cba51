#pragma once
// A small site written with the project's own writer into a fresh temporary
// directory, for the window tests.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tables/EcritureParadox.h"

namespace sm::essai {

inline std::filesystem::path DossierTemporaire() {
    std::string modele = (std::filesystem::temp_directory_path() / "sm-app-XXXXXX").string();
    if (mkdtemp(modele.data()) == nullptr) return {};
    return modele;
}

inline void EcritLiens(const std::filesystem::path& dossier, const std::vector<Enregistrement>& liens) {
    EcritTableParadox((dossier / "tablelien.DB").string(),
                      {{"Index_URL", 'I'}, {"Index_URL_liee", 'I'}, {"Force_lien", 'N'}}, liens);
}

inline void EcritNoeuds(const std::filesystem::path& dossier, int dernier) {
    std::vector<Enregistrement> noeuds;
    for (int k = 1; k <= dernier; ++k)
        noeuds.push_back({std::int32_t(k), std::string("http://site.example/page") + std::to_string(k)});
    EcritTableParadox((dossier / "tablenoeuds.DB").string(), {{"Index_URL", 'I'}, {"URL", 'A', 80}}, noeuds);
}

// Page 16 links to pages 1 to 12 with strengths 1 to 12, and a few of those
// link further, so every stage has something to draw.
inline void EcritSite(const std::filesystem::path& dossier) {
    std::vector<Enregistrement> liens;
    for (int k = 1; k <= 12; ++k) liens.push_back({std::int32_t(16), std::int32_t(k), double(k)});
    liens.push_back({std::int32_t(12), std::int32_t(17), 4.0});
    liens.push_back({std::int32_t(12), std::int32_t(18), 2.5});
    liens.push_back({std::int32_t(11), std::int32_t(19), 6.0});
    liens.push_back({std::int32_t(10), std::int32_t(20), 1.0});
    EcritLiens(dossier, liens);
    EcritNoeuds(dossier, 20);
}

}  // namespace sm::essai

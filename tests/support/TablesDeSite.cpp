#include "tests/support/TablesDeSite.h"

#include <cstdint>
#include <string>

namespace sm::test {

void EcritLiens(const std::filesystem::path& dossier, const std::vector<Enregistrement>& liens,
                const std::vector<DefChamp>& champs) {
    EcritTableParadox((dossier / schema::kTableLiens).string(), champs, liens);
}

void EcritNoeuds(const std::filesystem::path& dossier, const std::vector<Enregistrement>& noeuds,
                 const std::vector<DefChamp>& champs, int codePage) {
    EcritTableParadox((dossier / schema::kTableNoeuds).string(), champs, noeuds, codePage);
}

void EcritNoeudsNumerotes(const std::filesystem::path& dossier, int dernier) {
    std::vector<Enregistrement> noeuds;
    for (int k = 1; k <= dernier; ++k)
        noeuds.push_back({std::int32_t(k), std::string("http://site.example/page") + std::to_string(k)});
    EcritNoeuds(dossier, noeuds, schema::ChampsNoeuds(80));
}

void EcritSiteExemple(const std::filesystem::path& dossier) {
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
    EcritLiens(dossier, liens);
    EcritNoeuds(dossier, noeuds);
}

void EcritPetitSite(const std::filesystem::path& dossier) {
    std::vector<Enregistrement> liens;
    for (int k = 1; k <= 12; ++k) liens.push_back({std::int32_t(16), std::int32_t(k), double(k)});
    liens.push_back({std::int32_t(12), std::int32_t(17), 4.0});
    liens.push_back({std::int32_t(12), std::int32_t(18), 2.5});
    liens.push_back({std::int32_t(11), std::int32_t(19), 6.0});
    liens.push_back({std::int32_t(10), std::int32_t(20), 1.0});
    EcritLiens(dossier, liens);
    EcritNoeudsNumerotes(dossier, 20);
}

}  // namespace sm::test

#pragma once
// Helpers shared by the reliability tests: temporary folders, tables written
// with the project's own writer, and byte patches for the values a Paradox
// file can hold but the writer refuses to produce (NaN, infinities, the NULL
// pattern of a Long Integer, code page bytes that map to no character).
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tables/EcritureParadox.h"
#include "SiteExemple.h"

namespace sm::fiabilite {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with its contents.
class DossierTemp {
public:
    explicit DossierTemp(const char* prefixe = "sm-fiab-") {
        std::string modele = (fs::temp_directory_path() / (std::string(prefixe) + "XXXXXX")).string();
        if (mkdtemp(modele.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        chemin_ = modele;
    }
    ~DossierTemp() {
        std::error_code ec;
        fs::remove_all(chemin_, ec);
    }
    DossierTemp(const DossierTemp&) = delete;
    DossierTemp& operator=(const DossierTemp&) = delete;
    const fs::path& Chemin() const { return chemin_; }
    fs::path operator/(const std::string& nom) const { return chemin_ / nom; }

private:
    fs::path chemin_;
};

inline std::string LitFichier(const fs::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void EcritFichier(const fs::path& chemin, const std::string& octets) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << octets;
    if (!f) throw std::runtime_error("cannot write " + chemin.string());
}

inline std::set<std::string> Noms(const fs::path& dossier) {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(dossier)) s.insert(e.path().filename().string());
    return s;
}

// How a Paradox Number field stores a double: big-endian, with the sign bit
// set for a positive value and every bit inverted for a negative one.
inline std::string OctetsNumber(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    u = (u >> 63) ? ~u : (u | (std::uint64_t{1} << 63));
    std::string o(8, '\0');
    for (int i = 7; i >= 0; --i, u >>= 8) o[std::size_t(i)] = char(u & 0xFF);
    return o;
}

// How a Long Integer field stores a value: big-endian with the sign bit
// flipped, so -2147483648 is four zero bytes, the NULL pattern.
inline std::string OctetsLong(std::int32_t v) {
    std::uint32_t u = std::uint32_t(v) ^ 0x80000000u;
    std::string o(4, '\0');
    for (int i = 3; i >= 0; --i, u >>= 8) o[std::size_t(i)] = char(u & 0xFF);
    return o;
}

// Replaces the one occurrence of `motif` in the file; a motif found zero
// times or more than once is a fault of the test itself.
inline void RemplaceOctets(const fs::path& chemin, const std::string& motif, const std::string& remplacement) {
    if (motif.size() != remplacement.size()) throw std::logic_error("a patch keeps the file's size");
    std::string o = LitFichier(chemin);
    const auto k = o.find(motif);
    if (k == std::string::npos || o.find(motif, k + 1) != std::string::npos)
        throw std::logic_error("placeholder not found exactly once in " + chemin.string());
    o.replace(k, motif.size(), remplacement);
    EcritFichier(chemin, o);
}

// Values that the tests write and then patch; each appears once in a table.
constexpr double ReelTemoin = 424242.4242;
constexpr std::int32_t EntierTemoin = 1234567;

inline const std::vector<DefChamp>& ChampsLiens() {
    static const std::vector<DefChamp> c = {{"Index_URL", 'I'}, {"Index_URL_liee", 'I'}, {"Force_lien", 'N'}};
    return c;
}
inline const std::vector<DefChamp>& ChampsNoeuds() {
    static const std::vector<DefChamp> c = {{"Index_URL", 'I'}, {"URL", 'A', 255}};
    return c;
}

inline void EcritLiens(const fs::path& dossier, const std::vector<Enregistrement>& liens,
                       const std::vector<DefChamp>& champs = ChampsLiens()) {
    EcritTableParadox((dossier / "tablelien.DB").string(), champs, liens);
}
inline void EcritNoeuds(const fs::path& dossier, const std::vector<Enregistrement>& noeuds,
                        const std::vector<DefChamp>& champs = ChampsNoeuds()) {
    EcritTableParadox((dossier / "tablenoeuds.DB").string(), champs, noeuds);
}

// The 40-page site of the window tests (SiteExemple.h); the window floods use
// it when the bundled example tables are absent.
inline void EcritSiteExemple(const fs::path& dossier) { sm::test::EcritSiteExemple(dossier.string()); }

}  // namespace sm::fiabilite

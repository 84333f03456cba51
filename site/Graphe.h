#pragma once
// The link graph of a whole site, built from the links a reader hands over:
// every URL in its normal form (site/Url.h) gets a page number in the order
// it is first seen, and the strength of a link A -> B is the number of rows
// from A to B, or the sum of their weights. Memory grows with the distinct
// URLs and the distinct pairs, never with the rows: a URL is normalised once
// per spelling, and the pairs are gathered in a buffer that is sorted and
// merged whenever it doubles.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sm::site {

struct LienSite {
    std::uint32_t Source, Cible;
    double Force;
};

class GrapheSite {
public:
    explicit GrapheSite(bool garderBoucles = false) : boucles_(garderBoucles) {}

    // One row. A URL that is not an http(s) URL skips the row; a link from a
    // page to itself is dropped unless garderBoucles; both are counted.
    void Ajoute(std::string_view source, std::string_view cible, double poids);

    // Merges the pairs; call once after the last Ajoute.
    void Termine();

    // Page number of a URL in normal form, or -1.
    std::int64_t Page(const std::string& urlNormale) const;

    const std::vector<std::string>& Urls() const { return urls_; }
    // Sorted by source, then target; one entry per pair.
    const std::vector<LienSite>& Liens() const { return liens_; }

    std::size_t Lignes = 0;          // rows handed over
    std::size_t NonWeb = 0;          // rows skipped: a URL that is not http(s)
    std::size_t Boucles = 0;         // rows of a page to itself, dropped
    std::size_t ForceNulle = 0;      // rows of weight 0, which add nothing

private:
    std::int64_t Numero(std::string_view brut);
    void Compacte();

    bool boucles_;
    struct Hache {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::uint32_t, Hache, std::equal_to<>> pages_;  // normal form -> page
    std::unordered_map<std::string, std::int64_t, Hache, std::equal_to<>> autres_;  // other spellings -> page or -1
    std::vector<std::string> urls_;
    struct Paire {
        std::uint64_t Cle;
        double Force;
    };
    std::vector<Paire> paires_;
    std::size_t compactees_ = 0;
    std::vector<LienSite> liens_;
};

}  // namespace sm::site

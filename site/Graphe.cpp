#include "site/Graphe.h"

#include <algorithm>

#include "site/Url.h"

namespace sm::site {

std::int64_t GrapheSite::Numero(std::string_view brut) {
    // Most files already hold URLs in normal form: one lookup finds them.
    if (const auto it = pages_.find(brut); it != pages_.end()) return it->second;
    if (const auto it = autres_.find(brut); it != autres_.end()) return it->second;
    const auto normale = NormaliseUrl(brut);
    std::int64_t n = -1;
    if (normale) {
        const auto [it, neuve] = pages_.try_emplace(*normale, std::uint32_t(urls_.size()));
        if (neuve) urls_.push_back(*normale);
        n = it->second;
    }
    if (!normale || *normale != brut) autres_.emplace(std::string(brut), n);
    return n;
}

void GrapheSite::Ajoute(std::string_view source, std::string_view cible, double poids) {
    ++Lignes;
    const std::int64_t a = Numero(source), b = Numero(cible);
    if (a < 0 || b < 0) {
        ++NonWeb;
        return;
    }
    if (a == b && !boucles_) {
        ++Boucles;
        return;
    }
    if (poids == 0) {
        ++ForceNulle;
        return;
    }
    paires_.push_back({(std::uint64_t(a) << 32) | std::uint64_t(b), poids});
    if (paires_.size() >= 2 * compactees_ + (1u << 20)) Compacte();
}

void GrapheSite::Compacte() {
    std::sort(paires_.begin(), paires_.end(), [](const Paire& x, const Paire& y) { return x.Cle < y.Cle; });
    std::size_t w = 0;
    for (std::size_t i = 0; i < paires_.size(); ++i) {
        if (w > 0 && paires_[w - 1].Cle == paires_[i].Cle) paires_[w - 1].Force += paires_[i].Force;
        else paires_[w++] = paires_[i];
    }
    paires_.resize(w);
    compactees_ = w;
}

void GrapheSite::Termine() {
    Compacte();
    liens_.clear();
    liens_.reserve(paires_.size());
    for (const auto& p : paires_) liens_.push_back({std::uint32_t(p.Cle >> 32), std::uint32_t(p.Cle), p.Force});
    std::vector<Paire>().swap(paires_);
    compactees_ = 0;
}

std::int64_t GrapheSite::Page(const std::string& urlNormale) const {
    const auto it = pages_.find(urlNormale);
    return it == pages_.end() ? -1 : std::int64_t(it->second);
}

}  // namespace sm::site

#include "site/Graphe.h"

#include <algorithm>

#include "site/Url.h"

namespace sm::site {

namespace {
std::uint64_t Hache(std::string_view s) { return std::hash<std::string_view>{}(s); }
}  // namespace

std::size_t GrapheSite::Dictionnaire::Case(std::string_view s, std::uint64_t h) const {
    const std::size_t masque = cases_.size() - 1;
    std::size_t i = std::size_t(h) & masque;
    const std::uint64_t morceau = (h >> 32) & 0xFFFFFFFFu;
    while (cases_[i] != 0) {
        if ((cases_[i] & 0xFFFFFFFFu) == morceau && cles_[(cases_[i] >> 32) - 1] == s) return i;
        i = (i + 1) & masque;
    }
    return i;
}

const std::int64_t* GrapheSite::Dictionnaire::Cherche(std::string_view s) const {
    if (cases_.empty()) return nullptr;
    const std::size_t i = Case(s, Hache(s));
    return cases_[i] == 0 ? nullptr : &valeurs_[(cases_[i] >> 32) - 1];
}

void GrapheSite::Dictionnaire::Agrandit() {
    std::vector<std::uint64_t> anciennes(cases_.empty() ? 1024 : cases_.size() * 2, 0);
    anciennes.swap(cases_);
    for (std::size_t k = 0; k < cles_.size(); ++k) {
        const std::uint64_t h = Hache(cles_[k]);
        cases_[Case(cles_[k], h)] = (std::uint64_t(k + 1) << 32) | ((h >> 32) & 0xFFFFFFFFu);
    }
}

void GrapheSite::Dictionnaire::Ajoute(std::string s, std::int64_t valeur) {
    // At most half full, so that a search meets an empty slot soon.
    if (2 * (cles_.size() + 1) > cases_.size()) Agrandit();
    const std::uint64_t h = Hache(s);
    const std::size_t i = Case(s, h);
    if (cases_[i] != 0) return;
    cles_.push_back(std::move(s));
    valeurs_.push_back(valeur);
    cases_[i] = (std::uint64_t(cles_.size()) << 32) | ((h >> 32) & 0xFFFFFFFFu);
}

std::int64_t GrapheSite::Numero(std::string_view brut) {
    // Most files already hold URLs in normal form: one lookup finds them.
    if (const std::int64_t* n = pages_.Cherche(brut)) return *n;
    if (const std::int64_t* n = autres_.Cherche(brut)) return *n;
    const auto normale = NormaliseUrl(brut);
    std::int64_t n = -1;
    if (normale) {
        if (const std::int64_t* deja = pages_.Cherche(*normale)) {
            n = *deja;
        } else {
            n = std::int64_t(pages_.Cles().size());
            pages_.Ajoute(*normale, n);
        }
    }
    if (!normale || *normale != brut) autres_.Ajoute(std::string(brut), n);
    return n;
}

void GrapheSite::Ajoute(std::string_view source, std::string_view cible, double poids) {
    ++Lignes;
    // Crawlers write the links of one page together: the source is often the
    // one of the row before.
    if (source != derniereSource_) {
        derniereSource_.assign(source);
        dernierNumero_ = Numero(source);
    }
    const std::int64_t a = dernierNumero_, b = Numero(cible);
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
    const std::int64_t* n = pages_.Cherche(urlNormale);
    return n ? *n : -1;
}

}  // namespace sm::site

#include "report/Atlas.h"

#include "data/EtatPartage.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

namespace sm::report {

namespace {

bool NomValide(const std::string& nom) {
    if (nom.empty() || nom.size() > 64) return false;
    for (char c : nom)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace

std::optional<Atlas> LitAtlas(const std::filesystem::path& repertoire) {
    const std::filesystem::path chemin = repertoire / "atlas.json";
    std::error_code ec;
    if (!std::filesystem::exists(chemin, ec)) return std::nullopt;
    std::ifstream f(chemin, std::ios::binary);
    if (!f) throw ErreurAtlas("cannot read " + chemin.string());
    const std::string texte((std::istreambuf_iterator<char>(f)), {});
    Atlas atlas;
    atlas.brut = nlohmann::json::parse(texte, nullptr, false);
    if (atlas.brut.is_discarded()) throw ErreurAtlas(chemin.string() + " is not valid JSON");
    if (!atlas.brut.is_object() || atlas.brut.value("format", "") != "sitemosaic-atlas 1")
        throw ErreurAtlas(chemin.string() + " is not a \"sitemosaic-atlas 1\" file");
    const auto maps = atlas.brut.find("maps");
    if (maps == atlas.brut.end() || !maps->is_array() || maps->empty())
        throw ErreurAtlas(chemin.string() + " lists no maps");
    std::set<std::string> vus;
    for (const auto& m : *maps) {
        CarteAtlas c;
        c.decrit = m.is_object() ? m : nlohmann::json::object();
        const auto nom = c.decrit.find("name");
        if (nom != c.decrit.end() && nom->is_string()) c.nom = nom->get<std::string>();
        if (!NomValide(c.nom))
            c.probleme = "its name is not 1 to 64 characters among a-z, 0-9 and -";
        else if (!vus.insert(c.nom).second)
            c.probleme = "another map has the same name";
        else if (c.decrit.contains("dir") && c.decrit["dir"] != "maps/" + c.nom)
            c.probleme = "its folder is not maps/" + c.nom;
        atlas.cartes.push_back(std::move(c));
    }
    return atlas;
}

std::filesystem::path DossierCarte(const std::filesystem::path& repertoire, const CarteAtlas& carte) {
    if (!NomValide(carte.nom)) throw std::invalid_argument("not a map name");
    return repertoire / "maps" / carte.nom;
}

CarteRendue ResumeCarte(const EtatPartage& etat, const Deroulement& d, const std::string& nom,
                        const EncodeurPng& png, bool images) {
    CarteRendue c;
    c.nom = nom;
    c.graine = d.graine;
    c.terminees = d.terminees;
    if (d.etapeEnErreur) c.erreur = NomEtape(*d.etapeEnErreur) + (": " + d.message);
    for (int k = 0; k <= PageMax; ++k) c.urls[std::size_t(k)] = etat.URLs[k];
    c.carte = AnalyseCarte(etat, d);
    if (c.carte.grille) {
        c.grille.reserve(NombreCellules);
        for (int r = 1; r <= CoteGrille; ++r)
            for (int col = 1; col <= CoteGrille; ++col) c.grille.push_back(etat.Grille(col, r));
    }
    const double brut = etat.Liens(0, 1);
    c.liens = std::isfinite(brut) ? int(std::clamp(std::trunc(brut), 0.0, 1000.0)) : 0;
    if (images && png)
        for (std::size_t k = 0; k < NombreEtapes; ++k)
            if (d.images[k]) c.images[k] = png(*d.images[k]);
    return c;
}

std::size_t TailleImages(const CarteRendue& c) {
    std::size_t n = 0;
    for (const auto& i : c.images)
        if (i) n += i->size();
    return n;
}

}  // namespace sm::report

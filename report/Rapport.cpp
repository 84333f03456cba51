#include "report/Rapport.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "report/Carte.h"
#include "report/Couleurs.h"
#include "report/Exports.h"

namespace sm::rapport {

namespace page {
extern const std::string_view report_html;
extern const std::string_view report_css;
extern const std::string_view report_js;
}  // namespace page

namespace {

std::string Base64(const std::string& octets) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    r.reserve((octets.size() + 2) / 3 * 4);
    std::size_t k = 0;
    for (; k + 2 < octets.size(); k += 3) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(octets[k])) << 16 |
                                std::uint32_t(std::uint8_t(octets[k + 1])) << 8 | std::uint8_t(octets[k + 2]);
        r += alphabet[v >> 18];
        r += alphabet[(v >> 12) & 63];
        r += alphabet[(v >> 6) & 63];
        r += alphabet[v & 63];
    }
    if (k < octets.size()) {
        std::uint32_t v = std::uint32_t(std::uint8_t(octets[k])) << 16;
        if (k + 1 < octets.size()) v |= std::uint32_t(std::uint8_t(octets[k + 1])) << 8;
        r += alphabet[v >> 18];
        r += alphabet[(v >> 12) & 63];
        r += k + 1 < octets.size() ? alphabet[(v >> 6) & 63] : '=';
        r += '=';
    }
    return r;
}

std::string Couleur(Rgb c) {
    static const char chiffres[] = "0123456789abcdef";
    std::string s = "#";
    for (std::uint8_t v : {c.r, c.g, c.b}) {
        s += chiffres[v >> 4];
        s += chiffres[v & 15];
    }
    return s;
}

std::string EchappeHtml(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    }
    return r;
}

int NombreLiens(const EtatPartage& etat) {
    const double brut = etat.Liens(0, 1);
    return std::isfinite(brut) ? int(std::clamp(std::trunc(brut), 0.0, 1000.0)) : 0;
}

nlohmann::json DonneesPage(const EtatPartage& etat, const Deroulement& d, const InfosRun& infos, const Carte& carte) {
    using nlohmann::json;
    json j;
    j["input"] = infos.entree;
    j["inputDate"] = infos.dateEntree;
    // As text: a 64-bit seed does not survive a JavaScript number.
    j["seed"] = std::to_string(d.graine);
    j["stages"] = d.terminees;
    j["error"] = d.etapeEnErreur ? json(*d.etapeEnErreur + ": " + d.message) : json(nullptr);
    j["figures"] = {{"pages", carte.pages.size()},
                    {"links", NombreLiens(etat)},
                    {"rectangles", carte.feuilles},
                    {"islands", carte.ilotsCarte.size()}};
    json urls = json::array();
    for (int k = 0; k <= 100; ++k) urls.push_back(etat.URLs[k]);
    j["urls"] = std::move(urls);
    if (carte.grille) {
        json grille = json::array();
        for (int r = 1; r <= 50; ++r)
            for (int c = 1; c <= 50; ++c) grille.push_back(etat.Grille(c, r));
        j["grid"] = std::move(grille);
    } else {
        j["grid"] = nullptr;
    }
    json pages = json::array();
    for (const PageCarte& p : carte.pages)
        pages.push_back({p.page, p.cellules, p.profondeur ? json(*p.profondeur) : json(nullptr), Couleur(p.couleur)});
    j["pages"] = std::move(pages);
    json ilots = json::array();
    for (const IlotCarte& ilot : carte.ilotsCarte) {
        json bords = json::array();
        for (auto [u, v] : ilot.bords) {
            bords.push_back(u);
            bords.push_back(v);
        }
        json lesPages = json::array();
        for (auto [p, n] : ilot.pages) lesPages.push_back({p, n});
        ilots.push_back({{"borders", std::move(bords)}, {"cells", ilot.cellules}, {"pages", std::move(lesPages)}});
    }
    j["islands"] = std::move(ilots);
    // Whether the inspector names islands: as --inspect does, always once the run is over.
    json images = json::object();
    const std::pair<const char*, const std::shared_ptr<const Bitmap>*> lesImages[] = {
        {"mosaic", &d.imageMosaique},
        {"contours", &d.imageContours},
        {"smoothed", &d.imageLisse},
        {"zones", &d.imageZones},
    };
    for (const auto& [nom, image] : lesImages)
        images[nom] = (*image && infos.png) ? json("data:image/png;base64," + Base64(infos.png(**image))) : json(nullptr);
    j["images"] = std::move(images);
    return j;
}

// The template's markers, each replaced once, in the order they stand.
std::string Assemble(std::string_view modele, const std::vector<std::pair<std::string_view, std::string>>& parts) {
    std::string r;
    std::size_t pos = 0;
    for (const auto& [marque, texte] : parts) {
        const std::size_t trouve = modele.find(marque, pos);
        if (trouve == std::string_view::npos) throw std::logic_error("report template lacks a marker");
        r.append(modele.substr(pos, trouve - pos));
        r += texte;
        pos = trouve + marque.size();
    }
    r.append(modele.substr(pos));
    return r;
}

std::string Page(const EtatPartage& etat, const Deroulement& d, const InfosRun& infos, const Carte& carte) {
    std::string donnees = DonneesPage(etat, d, infos, carte).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Inside <script> the text must never close the element or open a comment:
    // '<' only occurs inside JSON strings, where \u003c reads back the same.
    std::string sur;
    sur.reserve(donnees.size());
    for (char c : donnees) {
        if (c == '<') sur += "\\u003c";
        else sur += c;
    }
    const std::string titre = "sitemosaic \xE2\x80\x94 " + (infos.entree.empty() ? std::string("map") : infos.entree);
    return Assemble(page::report_html, {{"@TITLE@", EchappeHtml(titre)},
                                        {"/*@STYLE@*/", std::string(page::report_css)},
                                        {"@DATA@", sur},
                                        {"/*@SCRIPT@*/", std::string(page::report_js)}});
}

}  // namespace

std::string NomEntree(const std::string& repertoire) {
    std::error_code ec;
    std::filesystem::path chemin = std::filesystem::absolute(repertoire, ec).lexically_normal();
    if (ec) return repertoire;
    if (!chemin.has_filename()) chemin = chemin.parent_path();
    const std::string nom = chemin.filename().string();
    return nom.empty() ? chemin.string() : nom;
}

std::string DateTables(const std::string& repertoire) {
    std::optional<std::time_t> derniere;
    for (const char* table : {"tablelien.DB", "tablenoeuds.DB"}) {
        struct stat st {};
        if (::stat((std::filesystem::path(repertoire) / table).c_str(), &st) == 0 &&
            (!derniere || st.st_mtime > *derniere))
            derniere = st.st_mtime;
    }
    if (!derniere) return "";
    std::tm tm{};
    if (!gmtime_r(&*derniere, &tm)) return "";
    char texte[32];
    std::strftime(texte, sizeof texte, "%Y-%m-%d %H:%M UTC", &tm);
    return texte;
}

std::string PageRapport(const EtatPartage& etat, const Deroulement& d, const InfosRun& infos) {
    return Page(etat, d, infos, AnalyseCarte(etat, d));
}

const std::vector<std::string> NomsProduits = {"report.html", "mosaique-couleurs.png", "cells.csv", "islands.csv",
                                                "graph.gexf"};

std::vector<Produit> ProduitsRapport(const EtatPartage& etat, const Deroulement& d, const InfosRun& infos) {
    const Carte carte = AnalyseCarte(etat, d);
    std::vector<Produit> produits;
    produits.push_back({"report.html", Page(etat, d, infos, carte)});
    if (carte.grille && infos.png) {
        std::vector<std::int32_t> pages;
        std::vector<Rgb> couleurs;
        for (const PageCarte& p : carte.pages) {
            pages.push_back(p.page);
            couleurs.push_back(p.couleur);
        }
        produits.push_back({"mosaique-couleurs.png", infos.png(MosaiqueCouleurs(etat, pages, couleurs, 8 * infos.echelle))});
    } else {
        produits.push_back({"mosaique-couleurs.png", std::nullopt});
    }
    produits.push_back({"cells.csv", carte.grille ? std::optional(CellulesCsv(etat, carte)) : std::nullopt});
    produits.push_back({"islands.csv", carte.ilots ? std::optional(IlotsCsv(carte)) : std::nullopt});
    produits.push_back({"graph.gexf", EtapeTerminee(d, "load") ? std::optional(GrapheGexf(etat, carte)) : std::nullopt});
    return produits;
}

}  // namespace sm::rapport

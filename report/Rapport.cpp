#include "report/Rapport.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "report/Carte.h"
#include "report/Couleurs.h"
#include "report/Exports.h"
#include "data/Geometrie.h"
#include "tables/PageCode.h"

namespace sm::report {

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

// The text in gzip's format at zlib's default level, which the page unpacks
// with the browser's DecompressionStream. zlib writes the header without a
// time or a name, so the same text always gives the same bytes.
std::string Gzip(std::string_view texte) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start compressing the report's data");
    std::string r;
    char tampon[1 << 16];
    std::size_t lu = 0;
    int etat = Z_OK;
    while (etat != Z_STREAM_END) {
        // zlib counts in 32 bits: the text is handed over in pieces.
        if (z.avail_in == 0 && lu < texte.size()) {
            const std::size_t n = std::min<std::size_t>(texte.size() - lu, 1u << 30);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texte.data() + lu));
            z.avail_in = uInt(n);
            lu += n;
        }
        z.next_out = reinterpret_cast<Bytef*>(tampon);
        z.avail_out = sizeof tampon;
        etat = deflate(&z, lu == texte.size() ? Z_FINISH : Z_NO_FLUSH);
        if (etat != Z_OK && etat != Z_STREAM_END && etat != Z_BUF_ERROR) {
            deflateEnd(&z);
            throw std::runtime_error("cannot compress the report's data");
        }
        r.append(tampon, sizeof tampon - z.avail_out);
    }
    deflateEnd(&z);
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

// Text for the page's markup: its own characters escaped, and each
// character past ASCII written as a character reference (each byte that
// starts no UTF-8 character as U+FFFD), so that the page stays ASCII from
// end to end (see DansScript).
std::string EchappeHtml(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const pagecode::CaractereUtf8 u = pagecode::LitCaractere(std::string_view(s).substr(i));
            r += "&#" + std::to_string(u.Longueur ? u.Point : 0xFFFDu) + ";";
            i += u.Longueur ? u.Longueur : 1;
            continue;
        }
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
        ++i;
    }
    return r;
}

using nlohmann::json;

// Values read from atlas.json: only the types the page expects go through.
json Texte(const json& o, const char* cle) {
    const auto it = o.find(cle);
    return it != o.end() && it->is_string() ? *it : json("");
}
json Entier(const json& o, const char* cle) {
    const auto it = o.find(cle);
    return it != o.end() && it->is_number_integer() ? *it : json(nullptr);
}

json UnitesAtlas(const json& decrit, const CarteRendue& c) {
    json unites = json::array();
    const auto it = decrit.find("units");
    if (it == decrit.end() || !it->is_array()) return unites;
    for (const json& u : *it) {
        if (!u.is_object()) continue;
        const json index = Entier(u, "index");
        if (!index.is_number_integer() || index.get<std::int64_t>() < 0 || index.get<std::int64_t>() > PageMax) continue;
        const json genre = Texte(u, "kind");
        json v = {{"index", index}, {"kind", genre == "section" || genre == "group" ? genre : json("page")}};
        // A node of the map's tree drawn with its units (no cells of its own).
        if (const auto r = u.find("region"); r != u.end() && r->is_boolean()) v["region"] = *r;
        // The URL the tables hold is already in the map's urls: only a different one is repeated.
        const json url = Texte(u, "url");
        if (url != c.urls[index.get<std::size_t>()]) v["url"] = url;
        v["title"] = Texte(u, "title");
        for (const char* cle : {"pages", "section", "map", "depth", "status", "inlinks", "parent"})
            if (const json n = Entier(u, cle); !n.is_null()) v[cle] = n;
        unites.push_back(std::move(v));
    }
    return unites;
}

json UnitesTables(const CarteRendue& c) {
    json unites = json::array();
    for (int k = 1; k <= PageMax; ++k)
        if (!c.urls[std::size_t(k)].empty()) unites.push_back({{"index", k}, {"kind", "page"}, {"title", ""}});
    return unites;
}

json DonneesCarte(const CarteRendue& c, const json* decrit, const std::string& titre) {
    json j;
    j["name"] = c.nom;
    j["title"] = decrit ? Texte(*decrit, "title") : json(titre);
    j["prefix"] = decrit ? Texte(*decrit, "prefix") : json("");
    j["parent"] = decrit ? Entier(*decrit, "parent") : json(nullptr);
    // As text: a 64-bit seed does not survive a JavaScript number.
    j["seed"] = std::to_string(c.graine);
    json terminees = json::array();
    for (Etape e : c.terminees) terminees.push_back(NomEtape(e));
    j["stages"] = std::move(terminees);
    j["error"] = c.erreur.empty() ? json(nullptr) : json(c.erreur);
    if (!c.cause.empty()) j["cause"] = c.cause;
    j["figures"] = {{"pages", c.carte.pages.size()},
                    {"links", c.liens},
                    {"rectangles", c.carte.feuilles},
                    {"islands", c.carte.ilotsCarte.size()}};
    j["urls"] = c.urls;
    j["units"] = decrit ? UnitesAtlas(*decrit, c) : UnitesTables(c);
    j["grid"] = c.grille.size() == NombreCellules ? json(c.grille) : json(nullptr);
    json pages = json::array();
    for (const PageCarte& p : c.carte.pages)
        pages.push_back({p.page, p.cellules, p.profondeur ? json(*p.profondeur) : json(nullptr), Couleur(p.couleur)});
    j["pages"] = std::move(pages);
    // The island the inspector names for each cell, as (cell, island) pairs
    // for the cells it names one for: the page reads islands off the map
    // without the lattice's geometry.
    json ilotCellule = json::array();
    for (std::size_t k = 0; k < c.carte.ilotDeCellule.size(); ++k)
        if (c.carte.ilotDeCellule[k]) {
            ilotCellule.push_back(k);
            ilotCellule.push_back(c.carte.ilotDeCellule[k]);
        }
    j["cellIsland"] = std::move(ilotCellule);
    json ilots = json::array();
    for (const IlotCarte& ilot : c.carte.ilotsCarte) {
        json cotes = json::array();
        for (auto [a, b] : ilot.cotes) {
            cotes.push_back(a);
            cotes.push_back(b);
        }
        json lesPages = json::array();
        for (auto [p, n] : ilot.pages) lesPages.push_back({p, n});
        ilots.push_back({{"borders", ilot.bords.size()}, {"sides", std::move(cotes)}, {"cells", ilot.cellules},
                         {"pages", std::move(lesPages)}});
    }
    j["islands"] = std::move(ilots);
    json images = json::object();
    for (const DefEtape& e : Etapes)
        if (e.cleRapport)
            images[e.cleRapport] =
                c.images[Indice(e.etape)] ? json("data:image/png;base64," + Base64(*c.images[Indice(e.etape)])) : json(nullptr);
    j["images"] = std::move(images);
    return j;
}

json DonneesAtlas(const json& brut) {
    json a;
    a["root"] = Texte(brut, "root");
    json resume = json::object();
    if (const auto it = brut.find("summary"); it != brut.end() && it->is_object())
        for (auto e = it->begin(); e != it->end(); ++e)
            if (e->is_number_integer()) resume[e.key()] = *e;
    a["summary"] = std::move(resume);
    json sections = json::array();
    if (const auto it = brut.find("sections"); it != brut.end() && it->is_array())
        for (const json& s : *it)
            if (s.is_object())
                sections.push_back({{"prefix", Texte(s, "prefix")}, {"name", Texte(s, "name")}, {"pages", Entier(s, "pages")}});
    a["sections"] = std::move(sections);
    json problemes = json::array();
    if (const auto it = brut.find("problems"); it != brut.end() && it->is_array())
        for (const json& p : *it) {
            if (!p.is_object() || problemes.size() >= 1000) continue;
            json de = json::array();
            if (const auto f = p.find("from"); f != p.end() && f->is_array())
                for (const json& u : *f)
                    if (u.is_string() && de.size() < 5) de.push_back(u);
            problemes.push_back({{"url", Texte(p, "url")}, {"status", Entier(p, "status")}, {"reason", Texte(p, "reason")},
                                 {"from_count", Entier(p, "from_count")}, {"from", std::move(de)}});
        }
    a["problems"] = std::move(problemes);
    return a;
}

// The page's data in two parts: what draws the first map (the run, the
// atlas's header, the site map), and every other map with the problems,
// which the page reads once the browser has reached them.
std::pair<json, json> DonneesPage(const std::vector<CarteRendue>& cartes, const Atlas* atlas, const InfosRun& infos) {
    json j;
    j["input"] = infos.entree;
    j["seed"] = cartes.empty() ? json("") : json(std::to_string(cartes.front().graine));
    j["geometry"] = {{"side", CoteGrille}, {"root", PageRacine}, {"maxPage", PageMax}};
    // A view a stage picture, in the stages' order; the islands' view can be
    // drawn from the data when the report leaves its picture out.
    json vues = json::array();
    for (const DefEtape& e : Etapes)
        if (e.cleRapport) vues.push_back({{"key", e.cleRapport}, {"stage", e.nom}, {"title", e.onglet}});
    j["views"] = std::move(vues);
    j["islandsView"] = Definition(Etape::Zones).cleRapport;
    json problemes = json::array();
    if (atlas) {
        json a = DonneesAtlas(atlas->brut);
        problemes = std::move(a["problems"]);
        a.erase("problems");
        a["problemCount"] = problemes.size();
        j["atlas"] = std::move(a);
    } else {
        j["atlas"] = nullptr;
    }
    json maps = json::array();
    bool statuts = false, liensEntrants = false;
    for (std::size_t k = 0; k < cartes.size(); ++k) {
        const json* decrit = atlas && k < atlas->cartes.size() ? &atlas->cartes[k].decrit : nullptr;
        json m = DonneesCarte(cartes[k], decrit, infos.entree);
        if (atlas && k < atlas->cartes.size() && !atlas->cartes[k].probleme.empty() && m["error"].is_null())
            m["error"] = "not drawn: " + atlas->cartes[k].probleme;
        for (const json& u : m["units"]) {
            statuts = statuts || u.contains("status");
            liensEntrants = liensEntrants || u.contains("inlinks");
        }
        maps.push_back(std::move(m));
    }
    j["mapCount"] = maps.size();
    j["has"] = {{"status", statuts}, {"inlinks", liensEntrants}};
    json autres = {{"maps", json::array()}, {"problems", std::move(problemes)}};
    for (std::size_t k = 1; k < maps.size(); ++k) autres["maps"].push_back(std::move(maps[k]));
    maps.erase(maps.begin() + std::min<std::ptrdiff_t>(1, std::ptrdiff_t(maps.size())), maps.end());
    j["maps"] = std::move(maps);
    return {std::move(j), std::move(autres)};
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

// JSON as the text of a <script> element: it must never close the element
// or open a comment; '<' only occurs inside JSON strings, where \u003c reads
// back the same.
// With `ascii`, every character past ASCII is written \uXXXX: the first
// map's data stands before the page's script, and a page of ASCII bytes is
// decoded by the browser at a fraction of the cost of one holding a single
// other character (Chromium 156 under its tracer, the report of a
// 20 000-page atlas: 8.4 ms of CPU against 3.2 for the first block of bytes,
// which is decoded before the script runs).
std::string DansScript(const json& donnees, bool ascii = false) {
    const std::string texte = donnees.dump(-1, ' ', ascii, json::error_handler_t::replace);
    std::string sur;
    sur.reserve(texte.size());
    for (char c : texte) {
        if (c == '<') sur += "\\u003c";
        else sur += c;
    }
    return sur;
}

// The other maps as the page reads them: the problems, then each map, one
// JSON text a line (JSON writes a line break inside a string as \n, so a
// text never spans two lines), so that the page can read them one by one.
std::string Lignes(const json& autres) {
    std::string r = DansScript(json{{"problems", autres["problems"]}});
    for (const json& m : autres["maps"]) {
        r += '\n';
        r += DansScript(m);
    }
    return r;
}

std::string Page(const std::pair<json, json>& donnees, const std::string& entree) {
    const std::string titre = "sitemosaic \xE2\x80\x94 " + (entree.empty() ? std::string("map") : entree);
    return Assemble(page::report_html, {{"@TITLE@", EchappeHtml(titre)},
                                        {"/*@STYLE@*/", std::string(page::report_css)},
                                        {"@DATA@", DansScript(donnees.first, true)},
                                        {"/*@SCRIPT@*/", std::string(page::report_js)},
                                        {"@OTHERS@", Base64(Gzip(Lignes(donnees.second)))}});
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

std::string PageRapport(const EtatPartage& etat, const Deroulement& d, const InfosRun& infos) {
    return Page(DonneesPage({ResumeCarte(etat, d, "site", infos.png, true)}, nullptr, infos), infos.entree);
}

const std::vector<std::string> NomsProduits = {"report.html", "mosaique-couleurs.png", "cells.csv", "islands.csv",
                                                "graph.gexf"};

namespace {

// The colour mosaic and the graph of one map.
void ProduitsSite(const EtatPartage& etat, const Deroulement& d, const Carte& carte, const InfosRun& infos,
                  std::vector<Produit>& produits) {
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
    produits.push_back({"graph.gexf", d.Terminee(Etape::Chargement) ? std::optional(GrapheGexf(etat, carte)) : std::nullopt});
}

}  // namespace

std::vector<Produit> ProduitsRapport(const EtatPartage& etat, const Deroulement& d, const InfosRun& infos) {
    const CarteRendue resume = ResumeCarte(etat, d, "site", infos.png, true);
    const Carte& carte = resume.carte;
    std::vector<Produit> produits;
    produits.push_back({"report.html", Page(DonneesPage({resume}, nullptr, infos), infos.entree)});
    ProduitsSite(etat, d, carte, infos, produits);
    produits.push_back({"cells.csv", carte.grille ? std::optional(CellulesCsv(etat, carte)) : std::nullopt});
    produits.push_back({"islands.csv", carte.ilots ? std::optional(IlotsCsv(carte)) : std::nullopt});
    return produits;
}

std::vector<Produit> ProduitsAtlas(const EtatPartage& etat, const Deroulement& d,
                                   const std::vector<CarteRendue>& cartes, const Atlas& atlas, const InfosRun& infos) {
    std::vector<Produit> produits;
    produits.push_back({"report.html", Page(DonneesPage(cartes, &atlas, infos), infos.entree)});
    ProduitsSite(etat, d, AnalyseCarte(etat, d), infos, produits);
    Produit cellules{"cells.csv", std::nullopt};
    cellules.flux = [&cartes](const Produit::Ecrit& ecrit) { CellulesCsvAtlas(cartes, ecrit); };
    produits.push_back(std::move(cellules));
    produits.push_back({"islands.csv", IlotsCsvAtlas(cartes)});
    return produits;
}

}  // namespace sm::report

#include "site/Reduction.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "site/Csv.h"
#include "site/PageRank.h"
#include "site/Url.h"
#include "tables/PageCode.h"
#include "base/Texte.h"

namespace sm::site {

namespace {

// Host and port of a URL in normal form: between "://" and the next '/'.
std::string_view Hote(std::string_view url) {
    const auto d = url.find("://");
    if (d == std::string_view::npos) return {};
    const auto f = url.find('/', d + 3);
    return url.substr(d + 3, f == std::string_view::npos ? std::string_view::npos : f - d - 3);
}

std::uint32_t ChoisitRacine(const GrapheSite& g, const std::vector<std::uint32_t>& sortants, std::string& comment) {
    std::map<std::string_view, std::size_t> parHote;
    for (const auto& u : g.Urls()) ++parHote[Hote(u)];
    std::string_view hote;
    std::size_t plus = 0;
    for (const auto& [h, n] : parHote)
        if (n > plus) {  // strict: the first host in byte order wins a tie
            plus = n;
            hote = h;
        }
    std::int64_t meilleure = -1;
    for (bool avecLiens : {true, false}) {
        for (std::uint32_t p = 0; p < g.Urls().size(); ++p) {
            const auto& u = g.Urls()[p];
            if (Hote(u) != hote || (avecLiens && sortants[p] == 0)) continue;
            if (meilleure < 0) {
                meilleure = p;
                continue;
            }
            const auto& m = g.Urls()[std::size_t(meilleure)];
            if (u.size() < m.size() || (u.size() == m.size() && u < m)) meilleure = p;
        }
        if (meilleure >= 0) break;
    }
    comment = "the shortest URL of " + std::string(hote) + ", the host with the most pages (" + std::to_string(plus) + ")";
    return std::uint32_t(meilleure);
}

std::uint32_t RacineDonnee(const GrapheSite& g, const std::string& donnee) {
    const auto normale = NormaliseUrl(donnee);
    if (!normale) throw ErreurReduction("the root " + donnee + " is not an http or https URL");
    const std::int64_t p = g.Page(*normale);
    if (p < 0) throw ErreurReduction("the root " + *normale + " is not in the data");
    return std::uint32_t(p);
}

// Depths, breadth first over the links in their direction; the pages the
// root reaches, in the order they are met (the root first).
std::vector<std::uint32_t> Parcourt(const GrapheSite& g, Reduction& r) {
    const std::size_t n = g.Urls().size();
    std::vector<std::size_t> debut(n + 1, 0);
    for (const auto& l : g.Liens()) ++debut[l.Source + 1];
    for (std::size_t p = 0; p < n; ++p) debut[p + 1] += debut[p];
    r.Profondeur.assign(n, -1);
    r.Profondeur[r.Racine] = 0;
    std::vector<std::uint32_t> file{r.Racine};
    const auto& liens = g.Liens();
    for (std::size_t i = 0; i < file.size(); ++i) {
        // At a million pages every step of the walk is a cache miss: the
        // pages a few places ahead in the queue are asked for in advance
        // (their place in the link table, then their links' targets' depths).
        if (i + 16 < file.size()) __builtin_prefetch(&debut[file[i + 16]]);
        if (i + 8 < file.size() && debut[file[i + 8]] < liens.size()) __builtin_prefetch(&liens[debut[file[i + 8]]]);
        if (i + 4 < file.size()) {
            const std::uint32_t q = file[i + 4];
            for (std::size_t k = debut[q]; k < debut[q + 1] && k < debut[q] + 32; ++k)
                __builtin_prefetch(&r.Profondeur[liens[k].Cible]);
        }
        const std::uint32_t p = file[i];
        for (std::size_t k = debut[p]; k < debut[p + 1]; ++k) {
            const std::uint32_t c = liens[k].Cible;
            if (r.Profondeur[c] < 0) {
                r.Profondeur[c] = r.Profondeur[p] + 1;
                file.push_back(c);
            }
        }
    }
    return file;
}

// The kept pages and their indices: the nearest first, then the most
// important, the most linked to, and the URL's byte order.
void GardePages(const GrapheSite& g, const std::vector<std::uint32_t>& atteintes, Reduction& r) {
    const std::size_t n = g.Urls().size();
    std::vector<std::uint32_t> candidates(atteintes.begin() + 1, atteintes.end());
    auto avant = [&](std::uint32_t a, std::uint32_t b) {
        if (r.Profondeur[a] != r.Profondeur[b]) return r.Profondeur[a] < r.Profondeur[b];
        if (r.Importance[a] != r.Importance[b]) return r.Importance[a] > r.Importance[b];
        if (r.Entrants[a] != r.Entrants[b]) return r.Entrants[a] > r.Entrants[b];
        return g.Urls()[a] < g.Urls()[b];
    };
    const std::size_t gardees = std::min(candidates.size(), kPagesMax - 1);
    std::partial_sort(candidates.begin(), candidates.begin() + std::ptrdiff_t(gardees), candidates.end(), avant);
    r.Index.assign(n, 0);
    r.PageDIndex.assign(kPagesMax + 1, 0);
    r.UrlStockee.assign(kPagesMax + 1, "");
    r.Index[r.Racine] = PageRacine;
    r.PageDIndex[PageRacine] = r.Racine;
    for (std::size_t i = 0; i < gardees; ++i) {
        const int index = int(i) + 1 < PageRacine ? int(i) + 1 : int(i) + 2;
        r.Index[candidates[i]] = index;
        r.PageDIndex[std::size_t(index)] = candidates[i];
    }
    r.PagesGardees = gardees + 1;
    for (std::size_t i = 0; i < gardees; ++i) r.UrlStockee[std::size_t(r.Index[candidates[i]])] = UrlStockable(g.Urls()[candidates[i]]);
    r.UrlStockee[PageRacine] = UrlStockable(g.Urls()[r.Racine]);
}

// The links between kept pages, in three rounds: the root's, then for each
// kept page its strongest link from a kept page one step nearer, then the
// strongest of the others while there is room.
void GardeLiens(const GrapheSite& g, Reduction& r) {
    const std::size_t n = g.Urls().size();
    std::vector<const LienSite*> entre;
    for (const auto& l : g.Liens())
        if (r.Index[l.Source] && r.Index[l.Cible]) entre.push_back(&l);
    r.LiensEntreGardees = entre.size();
    std::vector<char> pris(entre.size(), 0);
    std::vector<std::size_t> choisis;
    for (std::size_t k = 0; k < entre.size(); ++k)
        if (entre[k]->Source == r.Racine || entre[k]->Cible == r.Racine) {
            pris[k] = 1;
            choisis.push_back(k);
        }
    // For each kept page, its strongest link from a kept page one step nearer.
    std::vector<std::int64_t> parent(n, -1);
    for (std::size_t k = 0; k < entre.size(); ++k) {
        const auto& l = *entre[k];
        if (r.Profondeur[l.Source] + 1 != r.Profondeur[l.Cible]) continue;
        std::int64_t& p = parent[l.Cible];
        if (p < 0 || pris[k] || (!pris[std::size_t(p)] &&
                                 (l.Force > entre[std::size_t(p)]->Force ||
                                  (l.Force == entre[std::size_t(p)]->Force &&
                                   r.Index[l.Source] < r.Index[entre[std::size_t(p)]->Source]))))
            p = std::int64_t(k);
    }
    for (std::size_t i = 1; i <= kPagesMax; ++i) {
        if (i == std::size_t(PageRacine) || r.UrlStockee[i].empty()) continue;
        const std::int64_t p = parent[r.PageDIndex[i]];
        if (p >= 0 && !pris[std::size_t(p)]) {
            pris[std::size_t(p)] = 1;
            choisis.push_back(std::size_t(p));
        }
    }
    std::vector<std::size_t> autres;
    for (std::size_t k = 0; k < entre.size(); ++k)
        if (!pris[k]) autres.push_back(k);
    std::sort(autres.begin(), autres.end(), [&](std::size_t a, std::size_t b) {
        const auto &x = *entre[a], &y = *entre[b];
        if (x.Force != y.Force) return x.Force > y.Force;
        if (r.Index[x.Source] != r.Index[y.Source]) return r.Index[x.Source] < r.Index[y.Source];
        return r.Index[x.Cible] < r.Index[y.Cible];
    });
    for (std::size_t k : autres) {
        if (choisis.size() >= kLiensMax) break;
        choisis.push_back(k);
    }
    for (std::size_t k : choisis) r.Liens.push_back({r.Index[entre[k]->Source], r.Index[entre[k]->Cible], entre[k]->Force});
    std::sort(r.Liens.begin(), r.Liens.end(), [](const LienGarde& a, const LienGarde& b) {
        return a.Source != b.Source ? a.Source < b.Source : a.Cible < b.Cible;
    });
}

}  // namespace

Reduction Reduit(const GrapheSite& g, const std::optional<std::string>& racineDonnee) {
    const std::size_t n = g.Urls().size();
    if (n == 0) throw ErreurReduction("no link between two web pages in the data");
    Reduction r;
    r.Entrants.assign(n, 0);
    r.Sortants.assign(n, 0);
    // Links are sorted by source then target: each pair once.
    for (const auto& l : g.Liens())
        if (l.Source != l.Cible) {
            ++r.Sortants[l.Source];
            ++r.Entrants[l.Cible];
        }
    if (racineDonnee) {
        r.Racine = RacineDonnee(g, *racineDonnee);
        r.CommentRacine = "given";
    } else {
        r.Racine = ChoisitRacine(g, r.Sortants, r.CommentRacine);
    }
    r.Importance = PageRank(g);
    GardePages(g, Parcourt(g, r), r);
    GardeLiens(g, r);
    return r;
}

namespace {

using texte::ValeurHex;

bool Echappement(std::string_view s, std::size_t i) {
    return i + 2 < s.size() + 0 && s[i] == '%' && ValeurHex(s[i + 1]) >= 0 && ValeurHex(s[i + 2]) >= 0;
}

}  // namespace

std::string UrlStockable(std::string_view url) {
    // Units of the stored form, each with its length in the code page.
    struct Unite {
        std::string texte;
        std::size_t octets;
    };
    std::vector<Unite> u;
    const std::string_view s = url;
    std::size_t i = 0;
    while (i < s.size()) {
        if (Echappement(s, i)) {
            // A run of escapes: the characters they spell that the code page
            // holds are written as characters.
            std::string octets;
            std::vector<std::size_t> debuts;
            std::size_t j = i;
            while (Echappement(s, j)) {
                debuts.push_back(j);
                octets += char(ValeurHex(s[j + 1]) * 16 + ValeurHex(s[j + 2]));
                j += 3;
            }
            std::size_t k = 0;
            while (k < octets.size()) {
                const auto c = pagecode::LitCaractere(std::string_view(octets).substr(k));
                if (c.Longueur > 0 && c.Point >= 0xA0 && pagecode::OctetCp1252(c.Point) >= 0) {
                    u.push_back({octets.substr(k, c.Longueur), 1});
                    k += c.Longueur;
                } else {
                    const std::size_t n = c.Longueur > 0 ? c.Longueur : 1;
                    for (std::size_t m = 0; m < n; ++m) u.push_back({std::string(s.substr(debuts[k + m], 3)), 3});
                    k += n;
                }
            }
            i = j;
        } else if (static_cast<unsigned char>(s[i]) >= 0x80) {
            const auto c = pagecode::LitCaractere(s.substr(i));
            if (c.Longueur > 0 && pagecode::OctetCp1252(c.Point) >= 0) {
                u.push_back({std::string(s.substr(i, c.Longueur)), 1});
                i += c.Longueur;
            } else {
                const std::size_t n = c.Longueur > 0 ? c.Longueur : 1;
                std::string e;
                for (std::size_t m = 0; m < n; ++m) texte::AjouteEchappe(e, static_cast<unsigned char>(s[i + m]));
                u.push_back({e, 3 * n});
                i += n;
            }
        } else if (s[i] == '\0') {
            u.push_back({"%00", 3});
            ++i;
        } else {
            u.push_back({std::string(1, s[i]), 1});
            ++i;
        }
    }
    std::size_t total = 0;
    for (const auto& x : u) total += x.octets;
    std::string r;
    if (total <= 255) {
        for (const auto& x : u) r += x.texte;
        return r;
    }
    std::size_t longueur = 0;
    for (const auto& x : u) {
        if (longueur + x.octets > 254) break;
        r += x.texte;
        longueur += x.octets;
    }
    return r + "\xE2\x80\xA6";  // "…", one byte in the code page
}

void EcritRapport(const GrapheSite& g, const Reduction& r, std::ostream& out) {
    out << "url,stored_url,index,depth,inlinks,outlinks,importance,status\n";
    std::string ligne;
    char imp[32];
    for (std::uint32_t p = 0; p < g.Urls().size(); ++p) {
        const std::string_view url = g.Urls()[p];
        const int index = r.Index[p];
        std::string stockee = index ? r.UrlStockee[std::size_t(index)] : UrlStockable(url);
        ligne = csv::ChampCsv(url);
        ligne += ',';
        if (stockee != url) ligne += csv::ChampCsv(stockee);
        ligne += ',';
        if (index) ligne += std::to_string(index);
        ligne += ',';
        if (r.Profondeur[p] >= 0) ligne += std::to_string(r.Profondeur[p]);
        std::snprintf(imp, sizeof imp, "%.4f", r.Importance[p]);
        ligne += ',' + std::to_string(r.Entrants[p]) + ',' + std::to_string(r.Sortants[p]) + ',' + imp + ',';
        if (p == r.Racine) ligne += "kept (root)";
        else if (index) ligne += "kept";
        else if (r.Profondeur[p] < 0) ligne += "not reachable from the root";
        else ligne += "not kept: beyond the first 100 pages";
        ligne += '\n';
        out << ligne;
    }
}

}  // namespace sm::site

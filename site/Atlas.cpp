#include "site/Atlas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/Generateur.h"
#include "data/EtatPartage.h"
#include "data/Geometrie.h"
#include "pipeline/Pipeline.h"
#include "base/Texte.h"
#include "site/Communautes.h"

namespace sm::site {

const char* NomGenre(GenreUnite g) {
    switch (g) {
        case GenreUnite::Page: return "page";
        case GenreUnite::Section: return "section";
        case GenreUnite::Groupe: return "group";
    }
    return "page";
}

namespace {

constexpr std::size_t kProblemesMax = 1000;
constexpr std::size_t kExemplesMax = 5;
// A page that at least this share of the pages link to is navigation; below
// this many pages with links out, no link is taken for navigation.
constexpr double kPartNavigation = 0.5;
constexpr std::size_t kSourcesNavigationMin = 8;
// A section drawn with its units that holds at least this share of its map's
// area is drawn as two blocks, so that the rest of the map stands in a corner.
constexpr double kPartDominante = 0.75;

bool EstHtml(std::string_view type) {
    if (type.empty()) return true;  // a 200 whose type was not recorded: a page as far as we know
    const std::string t = texte::EnMinuscules(type.substr(0, type.find(';')));
    return t.find("html") != std::string::npos;
}

// "https://host/a/b/" of "https://host/a/b/c.html?x=1": the URL up to the last
// '/' of its path, the query left out.
std::string_view Repertoire(std::string_view url) {
    std::string_view sans = url.substr(0, url.find_first_of("?#"));
    const auto d = sans.find("://");
    const auto debutChemin = d == std::string_view::npos ? 0 : sans.find('/', d + 3);
    if (debutChemin == std::string_view::npos) return sans;  // "https://host" (never in normal form)
    return sans.substr(0, sans.rfind('/') + 1);
}

std::string_view Origine(std::string_view url) {
    const auto d = url.find("://");
    if (d == std::string_view::npos) return {};
    const auto f = url.find('/', d + 3);
    return url.substr(0, f == std::string_view::npos ? url.size() : f + 1);
}

// The last segment of a path, for names: "c.html" of ".../b/c.html", "b" of ".../b/".
std::string DernierSegment(std::string_view url) {
    std::string_view s = url.substr(0, url.find_first_of("?#"));
    if (!s.empty() && s.back() == '/') s.remove_suffix(1);
    const auto d = s.find("://");
    const auto slash = s.rfind('/');
    if (slash == std::string_view::npos || (d != std::string_view::npos && slash < d + 3)) {
        return std::string(d == std::string_view::npos ? s : s.substr(d + 3));
    }
    return std::string(s.substr(slash + 1));
}

// The last segment of a section's path that tells what it holds: folders that
// say how the site was built ("doc/html/" under "stdlib-4.2/") name the
// folder above them. A path of such folders alone keeps its last.
std::string SegmentParlant(std::string_view prefixe) {
    static const std::set<std::string, std::less<>> generiques = {"html", "htm", "doc", "docs", "en"};
    const std::string_view origine = Origine(prefixe);
    std::string_view chemin = prefixe.substr(0, prefixe.find_first_of("?#"));
    for (;;) {
        if (!chemin.empty() && chemin.back() == '/') chemin.remove_suffix(1);
        const auto slash = chemin.rfind('/');
        if (chemin.size() <= origine.size() || slash == std::string_view::npos || slash < origine.size())
            return DernierSegment(prefixe);
        std::string segment(chemin.substr(slash + 1));
        std::string minuscule = segment;
        for (char& ch : minuscule) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const std::string_view avant = chemin.substr(0, slash);
        if (!generiques.count(minuscule) || avant.size() < origine.size()) return segment;
        chemin = avant;
    }
}

// ---- the backbone ----------------------------------------------------------

struct Armature {
    std::vector<std::int64_t> Parent;  // per page: its parent in the backbone, -1 for none
    std::vector<std::uint32_t> Ordre;  // per page: place in a depth-first walk of the backbone
    std::vector<bool> Navigation;      // per page: a navigation target
    std::vector<std::size_t> Debut;    // per page: its links out are Liens()[Debut[p], Debut[p + 1])
    std::size_t LiensNavigation = 0, LiensArmature = 0, LiensTransverses = 0, Liens = 0;
};

// How well `parent` represents `page`'s place: same directory, then a
// directory above it, then any.
int Affinite(std::string_view parent, std::string_view page) {
    const std::string_view rp = Repertoire(parent), rq = Repertoire(page);
    if (rp == rq) return 2;
    if (rq.size() > rp.size() && rq.substr(0, rp.size()) == rp) return 1;
    return 0;
}

Armature ConstruitArmature(const GrapheSite& g, const std::vector<bool>& reelle, std::uint32_t racine) {
    const std::size_t n = g.Urls().size();
    const auto& liens = g.Liens();
    Armature a;
    a.Parent.assign(n, -1);
    a.Navigation.assign(n, false);

    // Links out of each page, as ranges of the sorted links.
    a.Debut.assign(n + 1, 0);
    auto& debut = a.Debut;
    for (const auto& l : liens) ++debut[l.Source + 1];
    for (std::size_t p = 0; p < n; ++p) debut[p + 1] += debut[p];

    // Navigation targets: linked from at least half of the pages that link
    // to other pages.
    std::vector<std::uint32_t> entrants(n, 0);
    std::size_t sources = 0;
    for (std::uint32_t p = 0; p < n; ++p) {
        if (!reelle[p]) continue;
        bool sort = false;
        for (std::size_t k = debut[p]; k < debut[p + 1]; ++k) {
            const auto c = liens[k].Cible;
            if (c == p || !reelle[c]) continue;
            ++entrants[c];
            sort = true;
        }
        sources += sort;
    }
    if (sources >= kSourcesNavigationMin) {
        const double seuil = std::max(2.0, std::ceil(kPartNavigation * double(sources)));
        for (std::uint32_t p = 0; p < n; ++p)
            if (double(entrants[p]) >= seuil) a.Navigation[p] = true;
    }

    // Pages are taken in URL order wherever order decides, so that the same
    // graph gives the same backbone however its file lists the links.
    std::vector<std::uint32_t> rang(n);
    {
        std::vector<std::uint32_t> parUrl(n);
        std::iota(parUrl.begin(), parUrl.end(), 0u);
        std::sort(parUrl.begin(), parUrl.end(),
                  [&](std::uint32_t x, std::uint32_t y) { return g.Urls()[x] < g.Urls()[y]; });
        for (std::uint32_t k = 0; k < n; ++k) rang[parUrl[k]] = k;
    }
    auto parRang = [&](std::vector<std::uint32_t>& v) {
        std::sort(v.begin(), v.end(), [&](std::uint32_t x, std::uint32_t y) { return rang[x] < rang[y]; });
    };

    // Breadth first from the root over the links that are not navigation,
    // then, for the pages only navigation reaches, over every link.
    std::vector<int> profondeur(n, -1);
    std::vector<std::uint32_t> vu;  // in the order reached
    std::vector<double> meilleureForce(n, -1);
    std::vector<int> meilleureAffinite(n, -1);
    auto parcourt = [&](bool toutes, std::vector<std::uint32_t> niveau) {
        while (!niveau.empty()) {
            parRang(niveau);
            std::vector<std::uint32_t> suivant;
            for (const std::uint32_t p : niveau) {
                for (std::size_t k = debut[p]; k < debut[p + 1]; ++k) {
                    const auto& l = liens[k];
                    const std::uint32_t c = l.Cible;
                    if (c == p || !reelle[c] || (!toutes && a.Navigation[c])) continue;
                    if (profondeur[c] >= 0 && profondeur[c] != profondeur[p] + 1) continue;
                    if (profondeur[c] >= 0 && a.Parent[c] < 0) continue;  // the root
                    const int aff = Affinite(g.Urls()[p], g.Urls()[c]);
                    if (profondeur[c] < 0) {
                        profondeur[c] = profondeur[p] + 1;
                        suivant.push_back(c);
                        vu.push_back(c);
                    } else if (aff < meilleureAffinite[c] ||
                               (aff == meilleureAffinite[c] && l.Force <= meilleureForce[c])) {
                        continue;  // the first page seen keeps it on a tie
                    }
                    a.Parent[c] = p;
                    meilleureAffinite[c] = aff;
                    meilleureForce[c] = l.Force;
                }
            }
            niveau = std::move(suivant);
        }
    };
    profondeur[racine] = 0;
    vu.push_back(racine);
    parcourt(false, {racine});
    // The pages reached so far, level by level, start the second walk.
    std::vector<std::uint32_t> depart = vu;
    std::stable_sort(depart.begin(), depart.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return profondeur[x] < profondeur[y]; });
    {
        // Walk again from every page reached, one level at a time, over every link.
        std::map<int, std::vector<std::uint32_t>> parNiveau;
        for (auto p : depart) parNiveau[profondeur[p]].push_back(p);
        for (auto& [niveau, pages] : parNiveau) {
            parRang(pages);
            std::vector<std::uint32_t> neufs;
            for (auto p : pages)
                for (std::size_t k = debut[p]; k < debut[p + 1]; ++k) {
                    const std::uint32_t c = liens[k].Cible;
                    if (c == p || !reelle[c] || profondeur[c] >= 0) continue;
                    profondeur[c] = niveau + 1;
                    a.Parent[c] = p;
                    vu.push_back(c);
                    neufs.push_back(c);
                }
            if (!neufs.empty()) parcourt(true, neufs);
        }
    }

    // Counts of what the layout does with the links between pages.
    for (const auto& l : liens) {
        if (l.Source == l.Cible || !reelle[l.Source] || !reelle[l.Cible]) continue;
        ++a.Liens;
        if (a.Parent[l.Cible] == std::int64_t(l.Source)) ++a.LiensArmature;
        else if (a.Navigation[l.Cible]) ++a.LiensNavigation;
        else ++a.LiensTransverses;
    }

    // Depth-first order of the backbone, children in URL order; pages it
    // does not reach come after, in URL order.
    std::vector<std::vector<std::uint32_t>> enfants(n);
    for (const auto p : vu)
        if (a.Parent[p] >= 0) enfants[std::size_t(a.Parent[p])].push_back(p);
    for (auto& e : enfants) parRang(e);
    a.Ordre.assign(n, std::uint32_t(-1));
    std::uint32_t numero = 0;
    std::vector<std::uint32_t> pile{racine};
    while (!pile.empty()) {
        const auto p = pile.back();
        pile.pop_back();
        if (a.Ordre[p] != std::uint32_t(-1)) continue;
        a.Ordre[p] = numero++;
        for (auto it = enfants[p].rbegin(); it != enfants[p].rend(); ++it) pile.push_back(*it);
    }
    std::vector<std::uint32_t> restes;
    for (std::uint32_t p = 0; p < n; ++p)
        if (a.Ordre[p] == std::uint32_t(-1)) restes.push_back(p);
    parRang(restes);
    for (auto p : restes) a.Ordre[p] = numero++;
    return a;
}

// ---- the URL tree ------------------------------------------------------------

struct Noeud {
    std::string Prefixe;                 // "https://host/a/", or "" for the root of many hosts
    std::vector<std::uint32_t> Pages;    // pages directly in it
    std::vector<int> Sous;               // sub-sections
    std::size_t Total = 0;               // pages in it and below
    std::uint32_t Ordre = 0;             // least backbone order of its pages
};

struct Arbre {
    std::vector<Noeud> Noeuds;
    int Racine = 0;
};

Arbre ConstruitArbre(const GrapheSite& g, const std::vector<std::uint32_t>& pages, const Armature& a) {
    Arbre t;
    std::unordered_map<std::string, int> parPrefixe;
    t.Noeuds.push_back({});  // 0: above every host
    // A section is made with its ancestors, each the path one segment
    // shorter, up to its origin, which hangs from node 0.
    std::function<int(const std::string&)> noeud = [&](const std::string& prefixe) -> int {
        auto it = parPrefixe.find(prefixe);
        if (it != parPrefixe.end()) return it->second;
        const std::string_view origine = Origine(prefixe);
        const int parent = prefixe.size() > origine.size()
                               ? noeud(prefixe.substr(0, prefixe.rfind('/', prefixe.size() - 2) + 1))
                               : 0;
        const int id = int(t.Noeuds.size());
        t.Noeuds.push_back({prefixe, {}, {}, 0, 0});
        t.Noeuds[std::size_t(parent)].Sous.push_back(id);
        parPrefixe[prefixe] = id;
        return id;
    };
    for (const auto p : pages) {
        const std::string rep(Repertoire(g.Urls()[p]));
        t.Noeuds[std::size_t(noeud(rep))].Pages.push_back(p);
    }
    for (auto& nd : t.Noeuds)
        std::sort(nd.Pages.begin(), nd.Pages.end(),
                  [&](std::uint32_t x, std::uint32_t y) { return g.Urls()[x] < g.Urls()[y]; });
    // Totals, and each node's least backbone order (children before parents:
    // a node's id is above its parent's).
    for (auto& nd : t.Noeuds) {
        nd.Total = nd.Pages.size();
        nd.Ordre = std::uint32_t(-1);
        for (auto p : nd.Pages) nd.Ordre = std::min(nd.Ordre, a.Ordre[p]);
    }
    for (std::size_t id = t.Noeuds.size(); id-- > 0;)
        for (int s : t.Noeuds[id].Sous) {
            t.Noeuds[id].Total += t.Noeuds[std::size_t(s)].Total;
            t.Noeuds[id].Ordre = std::min(t.Noeuds[id].Ordre, t.Noeuds[std::size_t(s)].Ordre);
        }
    // Merge a section holding nothing but one section into it, and drop empty ones.
    for (auto& nd : t.Noeuds) {
        std::vector<int> sous;
        for (int s : nd.Sous) {
            int f = s;
            while (t.Noeuds[std::size_t(f)].Pages.empty() && t.Noeuds[std::size_t(f)].Sous.size() == 1)
                f = t.Noeuds[std::size_t(f)].Sous[0];
            if (t.Noeuds[std::size_t(f)].Total > 0) sous.push_back(f);
        }
        nd.Sous = std::move(sous);
    }
    t.Racine = 0;
    while (t.Noeuds[std::size_t(t.Racine)].Pages.empty() && t.Noeuds[std::size_t(t.Racine)].Sous.size() == 1)
        t.Racine = t.Noeuds[std::size_t(t.Racine)].Sous[0];
    return t;
}

// ---- the maps ------------------------------------------------------------------

// One unit of a section's map before it gets its index: a page, a section
// drawn as one region, or a part of a section too large for one map.
struct Element {
    GenreUnite Genre = GenreUnite::Page;
    std::uint32_t Page = 0;   // for a page
    int Noeud = -1;           // for a section
    std::vector<Element> Partie;  // for a part: what its own map shows
    std::vector<Element> Sous;    // for a section drawn with its units on this map
    std::string Prefixe;          // for a part: its section's URL prefix
    std::string Titre;            // for a part: its section's title, its number and range
    std::size_t Pages = 0;
    std::uint32_t Ordre = 0;
    std::string Url;
};

struct Contexte {
    const GrapheSite& g;
    const std::vector<InfoPage>& infos;
    const Reduction& r;
    const Arbre& arbre;
    Atlas& atlas;
    std::set<std::string> noms;
    std::unique_ptr<EtatPartage> etat = std::make_unique<EtatPartage>();
    // A section's units as its parent's map would draw them, by the section's
    // node: cutting a large section takes a community search, and the maps
    // try a section many times while they fill.
    mutable std::map<int, std::vector<Element>> depliees;
};

std::string TitrePage(const Contexte& c, std::uint32_t p) {
    return p < c.infos.size() ? c.infos[p].Titre : std::string();
}

// Is `url` a folder's index page: index.* or default.*?
bool EstPageIndex(std::string_view url) {
    const std::string dernier = DernierSegment(url);
    return dernier.rfind("index.", 0) == 0 || dernier.rfind("default.", 0) == 0;
}

// Is `url` the index page of the folder `prefixe`: the folder itself, or
// its index page?
bool EstIndexDe(std::string_view url, std::string_view prefixe) {
    return url == prefixe || (Repertoire(url) == prefixe && EstPageIndex(url));
}

// A section's name: its index page's title, else its last path segment.
std::string TitreSection(const Contexte& c, const Noeud& nd) {
    for (const auto p : nd.Pages) {
        const std::string_view u = c.g.Urls()[p];
        if (u == nd.Prefixe || EstPageIndex(u)) {
            const std::string t = TitrePage(c, p);
            if (!t.empty()) return t;
        }
    }
    return nd.Prefixe.empty() ? std::string("all hosts") : SegmentParlant(nd.Prefixe) + "/";
}

// A top-level section's name: its path, or its host when it is a host's root.
std::string NomSection(std::string_view prefixe) {
    const std::string_view origine = Origine(prefixe);
    if (prefixe.size() > origine.size()) return std::string(prefixe.substr(origine.size()));
    const auto d = origine.find("://");
    return std::string(d == std::string_view::npos ? origine : origine.substr(d + 3));
}

std::string NomUnique(Contexte& c, const std::string& voulu) {
    std::string nom;
    for (char ch : voulu) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (std::isalnum(u) && u < 128) nom += texte::EnMinuscule(char(u));
        else if (!nom.empty() && nom.back() != '-') nom += '-';
    }
    while (!nom.empty() && nom.back() == '-') nom.pop_back();
    if (nom.size() > 56) nom.resize(56);
    while (!nom.empty() && nom.back() == '-') nom.pop_back();
    if (nom.empty()) nom = "map";
    std::string essai = nom;
    for (int k = 2; c.noms.count(essai); ++k) essai = nom + "-" + std::to_string(k);
    c.noms.insert(essai);
    return essai;
}

std::vector<Element> ElementsDe(const Contexte& c, int id) {
    const Noeud& nd = c.arbre.Noeuds[std::size_t(id)];
    std::vector<Element> e;
    for (const auto p : nd.Pages) {
        Element x;
        x.Genre = GenreUnite::Page;
        x.Page = p;
        x.Pages = 1;
        x.Url = std::string(c.g.Urls()[p]);
        e.push_back(std::move(x));
    }
    for (const int s : nd.Sous) {
        const Noeud& sn = c.arbre.Noeuds[std::size_t(s)];
        Element x;
        // A section of one page is that page.
        if (sn.Total == 1) {
            int f = s;
            while (c.arbre.Noeuds[std::size_t(f)].Pages.empty()) f = c.arbre.Noeuds[std::size_t(f)].Sous[0];
            x.Genre = GenreUnite::Page;
            x.Page = c.arbre.Noeuds[std::size_t(f)].Pages[0];
            x.Url = std::string(c.g.Urls()[x.Page]);
        } else {
            x.Genre = GenreUnite::Section;
            x.Noeud = s;
            x.Url = sn.Prefixe;
        }
        x.Pages = sn.Total;
        e.push_back(std::move(x));
    }
    return e;
}

// What a unit is called: a page's title or last path segment, a section's
// name, a part's title.
std::string NomElement(const Contexte& c, const Element& x) {
    if (x.Genre == GenreUnite::Page) {
        const std::string t = TitrePage(c, x.Page);
        return t.empty() ? DernierSegment(x.Url) : t;
    }
    if (x.Noeud >= 0) return TitreSection(c, c.arbre.Noeuds[std::size_t(x.Noeud)]);
    return x.Titre;
}

// Calls f for every page a unit stands for.
template <class F>
void PourChaquePage(const Contexte& c, const Element& x, F&& f) {
    if (x.Genre == GenreUnite::Page) return f(x.Page);
    if (x.Noeud >= 0) {
        std::vector<int> pile{x.Noeud};
        while (!pile.empty()) {
            const Noeud& nd = c.arbre.Noeuds[std::size_t(pile.back())];
            pile.pop_back();
            for (const auto p : nd.Pages) f(p);
            for (const int s : nd.Sous) pile.push_back(s);
        }
        return;
    }
    for (const auto& y : x.Partie) PourChaquePage(c, y, f);
}

// The links between the pages of a list of units that are not navigation,
// as links between the units (one link one unit of weight, whatever its
// count).
std::vector<AretePonderee> LiensEntreUnites(const Contexte& c, const Armature& a, const std::vector<Element>& e) {
    std::unordered_map<std::uint32_t, std::uint32_t> uniteDe;
    for (std::uint32_t i = 0; i < e.size(); ++i) PourChaquePage(c, e[i], [&](std::uint32_t p) { uniteDe[p] = i; });
    std::vector<AretePonderee> aretes;
    const auto& liens = c.g.Liens();
    for (const auto& [p, i] : uniteDe)
        for (std::size_t k = a.Debut[p]; k < a.Debut[p + 1]; ++k) {
            const std::uint32_t cible = liens[k].Cible;
            if (a.Navigation[cible]) continue;
            const auto j = uniteDe.find(cible);
            if (j != uniteDe.end() && j->second != i) aretes.push_back({i, j->second, 1.0});
        }
    return aretes;
}

// Groups of a list of units that link to each other by those links: the
// communities of those links, and the communities within
// any community of more than `taille` units, until none is larger or one no
// longer divides. A section's pages that link to each other then stand
// together whatever their names. Groups are numbered in the order of their
// first unit. `familles` gets each unit's community of the first division,
// numbered in the same order: the groups of one family are its pieces.
std::vector<std::uint32_t> GroupesLies(const std::vector<Element>& e, const std::vector<AretePonderee>& aretes,
                                       std::size_t taille, std::vector<std::uint32_t>& familles) {
    std::vector<std::uint32_t> groupe(e.size(), 0);
    familles.assign(e.size(), 0);
    std::uint32_t suivant = 0, famille = 0;
    std::vector<std::uint32_t> place(e.size());
    std::function<void(const std::vector<std::uint32_t>&, bool)> divise = [&](const std::vector<std::uint32_t>& membres,
                                                                              bool premier) {
        std::vector<AretePonderee> sous;  // the edges among the members, by their place in `membres`
        std::vector<std::uint32_t> comm(membres.size(), 0);
        if (membres.size() > taille) {
            for (std::uint32_t k = 0; k < membres.size(); ++k) place[membres[k]] = k;
            std::vector<bool> dedans(e.size(), false);
            for (auto m : membres) dedans[m] = true;
            for (const auto& x : aretes)
                if (dedans[x.A] && dedans[x.B]) sous.push_back({place[x.A], place[x.B], x.Poids});
            comm = Communautes(membres.size(), sous);
        }
        const std::uint32_t nombre = *std::max_element(comm.begin(), comm.end()) + 1;
        if (nombre == 1) {
            for (auto m : membres) groupe[m] = suivant;
            ++suivant;
            return;
        }
        std::vector<std::vector<std::uint32_t>> parts(nombre);
        for (std::uint32_t k = 0; k < membres.size(); ++k) parts[comm[k]].push_back(membres[k]);
        // Communities that link to each other side by side, so that a part
        // that takes two small ones takes two that belong together: the
        // communities are ordered by the communities of their own graph.
        for (auto& x : sous) x = {comm[x.A], comm[x.B], x.Poids};
        const auto dessus = Communautes(nombre, std::move(sous));
        std::vector<std::uint32_t> ordre(nombre);
        std::iota(ordre.begin(), ordre.end(), 0u);
        std::stable_sort(ordre.begin(), ordre.end(), [&](auto x, auto y) { return dessus[x] < dessus[y]; });
        for (const auto k : ordre) {
            if (premier) {
                for (auto m : parts[k]) familles[m] = famille;
                ++famille;
            }
            divise(parts[k], false);
        }
    };
    std::vector<std::uint32_t> tous(e.size());
    std::iota(tous.begin(), tous.end(), 0u);
    divise(tous, true);
    return groupe;
}

// A part of a folder too full for one map holds at least about this many
// units, so that its own map is worth opening.
constexpr std::size_t kPartieMin = 30;

// Cuts a list of units into at most `plafond` units, each a part of at most
// `plafond` units when the list allows it. There are about as many parts as
// units in a part (the square root of the list's size; parts of kPartieMin
// units at the least, and no fewer parts than the room for a part asks;
// three quarters of `plafond` for a list longer than `plafond` squared):
// the map of the parts and each part's map then both show a few dozen
// regions, where parts as full as a map allows would leave the map above
// them two or three regions for a folder of 150 pages.
//
// The units are taken group by group (GroupesLies, in the order of their
// first unit, units in their order within). A part ends where a group
// starts whenever the part is already half full, and wherever a family of
// half a part or more starts or ends (a part of one unit then joins the
// part before it, of its own family): a part holds pages that link to each
// other rather than a run of names or the ends of two families. A group
// larger than a part fills parts of its own. Should that make too many
// parts, the even cut of the same order is taken.
std::vector<Element> DecoupeEnParties(const Contexte& c, const Armature& a, std::vector<Element> e,
                                      std::size_t plafond, const std::string& prefixe, const std::string& titre) {
    if (e.size() <= plafond) return e;
    const std::size_t n = e.size();
    std::size_t racine = 1;
    while (racine * racine < n) ++racine;
    const std::size_t visee = std::max(racine, kPartieMin);  // units in a part
    std::size_t parties = std::min(plafond, std::max((n + visee - 1) / visee, (n + plafond - 1) / plafond));
    // A list too long for parts of one map each (parts of parts follow
    // anyway) leaves a quarter of the room to the units beside it, so that
    // the map above can still open it into its parts.
    if (n > plafond * plafond) parties = std::max<std::size_t>(2, plafond * 3 / 4);
    const std::size_t taille = (n + parties - 1) / parties;

    const auto aretes = LiensEntreUnites(c, a, e);
    std::vector<std::uint32_t> familles;
    const auto communaute = GroupesLies(e, aretes, taille, familles);
    std::vector<std::size_t> ordre(n);
    std::iota(ordre.begin(), ordre.end(), std::size_t(0));
    std::stable_sort(ordre.begin(), ordre.end(),
                     [&](std::size_t x, std::size_t y) { return communaute[x] < communaute[y]; });
    std::vector<std::size_t> membresFamille(n, 0);
    for (const auto f : familles) ++membresFamille[f];
    std::vector<std::size_t> fins;  // where each part ends in `ordre`
    std::size_t dansLaPartie = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const bool debutCommunaute = k == 0 || communaute[ordre[k]] != communaute[ordre[k - 1]];
        // A family of half a part or more stands apart from its neighbours.
        const bool debutFamille = k > 0 && familles[ordre[k]] != familles[ordre[k - 1]] &&
                                  2 * std::max(membresFamille[familles[ordre[k]]],
                                               membresFamille[familles[ordre[k - 1]]]) >= taille;
        if (debutCommunaute && dansLaPartie > 0) {
            std::size_t longueur = 1;
            while (k + longueur < n && communaute[ordre[k + longueur]] == communaute[ordre[k]]) ++longueur;
            if ((dansLaPartie + longueur > taille && 2 * dansLaPartie >= taille) || debutFamille) {
                fins.push_back(k);
                dansLaPartie = 0;
            }
        }
        if (dansLaPartie == taille) {
            fins.push_back(k);
            dansLaPartie = 0;
        }
        ++dansLaPartie;
    }
    fins.push_back(n);
    // A map of one unit draws nothing (its root has one link): a part of one
    // unit joins the part before it, or takes a unit from it when that
    // would make it too large for a map.
    for (std::size_t k = 1; k < fins.size(); ++k) {
        if (fins[k] - fins[k - 1] >= 2) continue;
        const std::size_t avant = fins[k - 1] - (k >= 2 ? fins[k - 2] : 0);
        if (avant + 1 <= std::max(plafond, taille)) fins.erase(fins.begin() + std::ptrdiff_t(k - 1));
        else --fins[k - 1];
        k = 0;
    }
    if (fins.size() > 1 && fins[0] < 2) fins.erase(fins.begin());
    if (fins.size() > plafond) {
        fins.clear();
        for (std::size_t k = 0; k < parties; ++k) fins.push_back(n * (k + 1) / parties);
    }

    // A part is named after the page that at least half of its pages hang
    // from in the backbone, the module or class page that lists them
    // ("Signal processing (scipy.signal)" for its functions' pages), unless
    // that page stands for the whole list: at most half of the list's pages
    // may hang from it, so that a manual's table of contents names no part,
    // and it is not the section's own index, whose name the part's title
    // already holds. Otherwise a part is named after its most linked
    // unit, from within the part (the first in its order on a tie): the
    // chapter its pages belong to, more often than not.
    std::vector<std::size_t> partieDe(n);
    for (std::size_t k = 0, debut = 0; k < fins.size(); debut = fins[k++])
        for (std::size_t i = debut; i < fins[k]; ++i) partieDe[ordre[i]] = k;
    std::vector<std::size_t> entrants(n, 0);
    for (const auto& x : aretes)
        if (partieDe[x.A] == partieDe[x.B]) ++entrants[x.B];
    std::map<std::int64_t, std::size_t> enfantsDansLaListe;
    std::size_t pagesDeLaListe = 0;
    for (const auto& x : e)
        if (x.Genre == GenreUnite::Page) ++enfantsDansLaListe[a.Parent[x.Page]], ++pagesDeLaListe;
    auto parentCommun = [&](std::size_t debut, std::size_t fin) -> std::optional<std::uint32_t> {
        std::map<std::int64_t, std::size_t> enfants;
        for (std::size_t i = debut; i < fin; ++i)
            if (e[ordre[i]].Genre == GenreUnite::Page) ++enfants[a.Parent[e[ordre[i]].Page]];
        std::optional<std::uint32_t> choisi;  // the most children, the first URL on a tie
        std::size_t plus = 0;
        for (const auto& [parent, nombre] : enfants) {
            if (parent < 0 || 2 * nombre < fin - debut || 2 * enfantsDansLaListe[parent] > pagesDeLaListe) continue;
            const auto p = std::uint32_t(parent);
            if (EstIndexDe(c.g.Urls()[p], prefixe)) continue;
            if (!choisi || nombre > plus || (nombre == plus && c.g.Urls()[p] < c.g.Urls()[*choisi]))
                choisi = p, plus = nombre;
        }
        return choisi;
    };

    std::vector<Element> r;
    std::size_t debut = 0;
    for (std::size_t k = 0; k < fins.size(); ++k) {
        std::string nom;
        if (const auto parent = parentCommun(debut, fins[k])) {
            nom = TitrePage(c, *parent);
            if (nom.empty()) nom = DernierSegment(c.g.Urls()[*parent]);
        } else {
            std::size_t chef = ordre[debut];
            for (std::size_t i = debut; i < fins[k]; ++i)
                if (entrants[ordre[i]] > entrants[chef]) chef = ordre[i];
            nom = NomElement(c, e[chef]);
        }
        Element x;
        x.Genre = GenreUnite::Groupe;
        for (std::size_t i = debut; i < fins[k]; ++i) {
            x.Pages += e[ordre[i]].Pages;
            x.Partie.push_back(std::move(e[ordre[i]]));
        }
        x.Url = x.Partie.front().Url;
        x.Prefixe = prefixe;
        x.Titre = nom + " \xE2\x80\x94 " + titre + ", part " + std::to_string(k + 1) + " of " +
                  std::to_string(fins.size());
        r.push_back(std::move(x));
        debut = fins[k];
    }
    return r;
}

// Cuts a list of units to fit a map of at most `plafond` units. A section
// that holds at least a `plafond`-th of the list's pages stays a unit of its
// own (the largest, up to half the room), and only the other units are cut
// into parts, in the room left: a part is named after one of its units, and
// a large folder inside one (a language's processor-specific API, 17 000 of
// its core library's 18 000 pages) would lose its region and its name. The
// units keep their order, a part standing where its first unit stood.
std::vector<Element> Decoupe(const Contexte& c, const Armature& a, std::vector<Element> e, std::size_t plafond,
                             const std::string& prefixe, const std::string& titre) {
    if (e.size() <= plafond) return e;
    std::size_t total = 0;
    for (const auto& x : e) total += x.Pages;
    std::vector<std::size_t> grandes;
    for (std::size_t k = 0; k < e.size(); ++k)
        if (e[k].Genre == GenreUnite::Section && e[k].Pages * plafond >= total) grandes.push_back(k);
    if (grandes.size() > plafond / 2) {
        std::stable_sort(grandes.begin(), grandes.end(),
                         [&](std::size_t x, std::size_t y) { return e[x].Pages > e[y].Pages; });
        grandes.resize(plafond / 2);
        std::sort(grandes.begin(), grandes.end());
    }
    if (grandes.empty()) return DecoupeEnParties(c, a, std::move(e), plafond, prefixe, titre);

    std::vector<std::pair<std::size_t, Element>> places;  // (place in `e`, unit)
    std::vector<Element> reste;
    std::map<std::string, std::size_t> placeDe;  // a unit's URL -> its place in `e`
    for (std::size_t k = 0, g = 0; k < e.size(); ++k) {
        if (g < grandes.size() && grandes[g] == k) {
            places.emplace_back(k, std::move(e[k]));
            ++g;
        } else {
            placeDe.emplace(e[k].Url, k);
            reste.push_back(std::move(e[k]));
        }
    }
    // A unit left whole keeps its place; a part made here takes its first
    // unit's.
    auto place = [&](const std::string& url) {
        auto it = placeDe.find(url);
        return it == placeDe.end() ? e.size() : it->second;
    };
    for (auto& x : DecoupeEnParties(c, a, std::move(reste), plafond - grandes.size(), prefixe, titre)) {
        std::size_t k = place(x.Url);
        for (const auto& y : x.Partie) k = std::min(k, place(y.Url));
        places.emplace_back(k, std::move(x));
    }
    std::stable_sort(places.begin(), places.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Element> r;
    for (auto& [k, x] : places) r.push_back(std::move(x));
    return r;
}

// The tables of one map: its units (already cut to fit) grouped kEventail to
// a node under the map's root, index 16. Returns false when a unit drawn as
// a region gets no cell of the mosaic, so that the caller cuts smaller.
struct Plan {
    std::vector<UniteCarte> Unites;
    std::vector<LienGarde> Liens;
};

void Strengths(Plan& plan, const std::vector<std::vector<int>>& enfants, const std::vector<double>& poids) {
    // Level of each node below the root.
    std::vector<int> niveau(poids.size(), 0);
    std::vector<int> file{PageRacine};
    double plusForte = 0;
    for (std::size_t k = 0; k < file.size(); ++k) {
        const int p = file[k];
        const auto& f = enfants[std::size_t(p)];
        for (std::size_t i = 0; i < f.size(); ++i) {
            const int c = f[i];
            niveau[std::size_t(c)] = niveau[std::size_t(p)] + 1;
            // Earlier siblings a hair stronger: no two links of a rectangle are equal.
            const double s = poids[std::size_t(c)] * (1.0 + 1e-6 * double(f.size() - i)) *
                             std::pow(kEchelle, niveau[std::size_t(c)]);
            plan.Liens.push_back({p, c, s});
            plusForte = std::max(plusForte, s);
            file.push_back(c);
        }
    }
    for (const auto& u : plan.Unites)
        if (u.Region) plan.Liens.push_back({u.Index, u.Index, plusForte * 1000.0});
}

// Indices in the order the units are listed: 1..15, then 17..100.
int IndexDe(std::size_t rang) { return rang < 15 ? int(rang) + 1 : int(rang) + 2; }

bool CouvreTout(Contexte& c, const Plan& plan, std::vector<int>& cellules) {
    EtatPartage& e = *c.etat;
    for (int k = 0; k <= PageMax; ++k) e.URLs[k].clear();
    e.Liens(0, 1) = double(plan.Liens.size());
    for (std::size_t i = 0; i < plan.Liens.size(); ++i) {
        e.Liens(int(i) + 1, 1) = plan.Liens[i].Source;
        e.Liens(int(i) + 1, 2) = plan.Liens[i].Cible;
        e.Liens(int(i) + 1, 3) = plan.Liens[i].Force;
    }
    Generateur gen(1);
    EtapeMosaique(e, gen);
    cellules.assign(PageMax + 1, 0);
    for (int col = 1; col <= CoteGrille; ++col)
        for (int row = 1; row <= CoteGrille; ++row) {
            const int p = e.Grille(col, row);
            if (p >= 0 && p <= PageMax) ++cellules[std::size_t(p)];
        }
    for (const auto& u : plan.Unites)
        if (u.Region && cellules[std::size_t(u.Index)] == 0) return false;
    return true;
}

// The units drawn as regions under a list of elements, expanded sections included.
std::size_t Regions(const std::vector<Element>& e) {
    std::size_t n = 0;
    for (const auto& x : e) n += x.Sous.empty() ? 1 : Regions(x.Sous);
    return n;
}

// The tables of one map: its elements as a tree under the map's root, index
// 16, each node with at most kEventail children; an expanded section is a
// node over its own elements. False when the tree needs more than 100
// indices. `source` tells, per unit, the element it stands for (none for a
// group).
bool Prepare(Plan& plan, std::vector<const Element*>& source, const std::vector<Element>& elements,
             std::size_t pagesCarte) {
    plan = {};
    source.clear();
    const std::size_t n = Regions(elements);
    // Damped weights: a unit of one page still gets a few of the 2500 cells.
    const double amorti = double(pagesCarte) / double(2 * std::max<std::size_t>(n, 1));
    std::vector<double> poids(101, 0.0);
    std::vector<std::vector<int>> enfants(101);
    std::size_t rang = 0;
    bool deborde = false;
    auto nouveau = [&](UniteCarte u, const Element* x) {
        if (rang >= 99) {
            deborde = true;
            return PageRacine;  // harmless until the plan is dropped
        }
        u.Index = IndexDe(rang++);
        plan.Unites.push_back(u);
        source.push_back(x);
        return u.Index;
    };
    auto noeudSur = [&](const std::vector<int>& membres, const Element* x) {
        UniteCarte gr;
        gr.Genre = x ? x->Genre : GenreUnite::Groupe;
        const int k = nouveau(gr, x);
        if (deborde) return k;
        for (int m : membres) {
            enfants[std::size_t(k)].push_back(m);
            poids[std::size_t(k)] += poids[std::size_t(m)];
        }
        return k;
    };
    // Runs of at most kEventail, level by level, until one node can take them.
    auto regroupe = [&](std::vector<int> niveau) {
        while (niveau.size() > kEventail && !deborde) {
            std::vector<int> dessus;
            const std::size_t groupes = (niveau.size() + kEventail - 1) / kEventail;
            std::size_t debut = 0;
            for (std::size_t k = 0; k < groupes; ++k) {
                const std::size_t fin = niveau.size() * (k + 1) / groupes;
                dessus.push_back(noeudSur({niveau.begin() + std::ptrdiff_t(debut), niveau.begin() + std::ptrdiff_t(fin)},
                                          nullptr));
                debut = fin;
            }
            niveau = std::move(dessus);
        }
        return niveau;
    };
    // A map whose one section drawn with its units holds most of the area
    // would give the rest a thin strip along a whole side, with a border to
    // that section as long as the map. Instead the section is drawn as two
    // blocks: its first units, and its last units in a band beside the rest,
    // that band about as wide as the rest is tall, so that the rest stands
    // about square in a corner. Both blocks stand for the section (one map,
    // one name), and its units stay side by side.
    std::function<double(const Element&)> poidsDe = [&](const Element& x) {
        if (x.Sous.empty()) return double(x.Pages) + amorti;
        double w = 0;
        for (const auto& y : x.Sous) w += poidsDe(y);
        return w;
    };
    const Element* dominant = nullptr;
    std::size_t coupe = 0;  // its units from `coupe` on go to the second block
    {
        double total = 0;
        for (const auto& x : elements) total += poidsDe(x);
        for (const auto& x : elements) {
            const double w = poidsDe(x);
            if (x.Sous.size() < 2 || elements.size() < 2 || w < kPartDominante * total) continue;
            const double reste = (total - w) / total;
            const double voulu = (std::sqrt(reste) - reste) * total;
            double second = 0, meilleur = voulu;
            for (std::size_t k = x.Sous.size(); k-- > 1;) {
                const double v = second + poidsDe(x.Sous[k]);
                if (std::abs(v - voulu) >= meilleur) break;
                second = v;
                meilleur = std::abs(v - voulu);
                coupe = k;
            }
            if (coupe > 0) dominant = &x;
        }
    }
    int second = -1;  // the dominant section's second block
    // The nodes right under a list of elements, at most kEventail.
    std::function<std::vector<int>(std::span<const Element>)> sous = [&](std::span<const Element> e) {
        std::vector<int> unites, pages;
        for (const auto& x : e) {
            int k;
            if (x.Sous.empty()) {
                UniteCarte u;
                u.Region = true;
                k = nouveau(u, &x);
                if (!deborde) poids[std::size_t(k)] = double(x.Pages) + amorti;
            } else if (&x == dominant) {
                const std::span<const Element> tout(x.Sous);
                k = noeudSur(sous(tout.first(coupe)), &x);
                second = noeudSur(sous(tout.subspan(coupe)), &x);
            } else {
                k = noeudSur(sous(x.Sous), &x);
            }
            unites.push_back(k);
            if (x.Genre == GenreUnite::Page) pages.push_back(k);
        }
        // The pages of a list that also holds sections stand together, where
        // the first of them stands: one block for the section's own pages.
        std::vector<int> haut;
        if (pages.size() >= 2 && pages.size() < e.size()) {
            auto bloc = regroupe(pages);
            const int k = bloc.size() == 1 ? bloc[0] : noeudSur(bloc, nullptr);
            bool place = false;
            for (std::size_t i = 0; i < e.size(); ++i) {
                if (e[i].Genre != GenreUnite::Page) haut.push_back(unites[i]);
                else if (!place) {
                    haut.push_back(k);
                    place = true;
                }
            }
        } else {
            haut = unites;
        }
        if (e.data() == elements.data() && second >= 0 && !deborde) {
            // The map's root: the section's first block, then a band of its
            // second block and the rest.
            const int premier = unites[std::size_t(dominant - e.data())];
            std::vector<int> coin{second};
            for (const int k : haut)
                if (k != premier) coin.push_back(k);
            coin = regroupe(coin);
            const int bande = coin.size() == 1 ? coin[0] : noeudSur(coin, nullptr);
            haut = {premier, bande};
        }
        return regroupe(haut);
    };
    enfants[PageRacine] = sous(elements);
    if (deborde) return false;
    for (int p = 1; p <= 100; ++p)
        for (int f : enfants[std::size_t(p)])
            for (auto& v : plan.Unites)
                if (v.Index == f) v.Parent = p;
    Strengths(plan, enfants, poids);
    return true;
}

// Is a section drawn with every page under it as a region of its own (its
// sections drawn with their units, down to pages)?
bool ToutEnPages(const Element& x) {
    if (x.Genre != GenreUnite::Section || x.Sous.empty()) return false;
    return std::all_of(x.Sous.begin(), x.Sous.end(),
                       [](const Element& y) { return y.Genre == GenreUnite::Page || ToutEnPages(y); });
}

// Orders a section's units: by where the backbone first reaches them, then by URL.
void Ordonne(const Contexte& c, const Armature& a, std::vector<Element>& e) {
    for (auto& x : e) {
        if (x.Genre == GenreUnite::Page) x.Ordre = a.Ordre[x.Page];
        else if (x.Noeud >= 0) x.Ordre = c.arbre.Noeuds[std::size_t(x.Noeud)].Ordre;
    }
    std::stable_sort(e.begin(), e.end(), [](const Element& x, const Element& y) {
        return x.Ordre != y.Ordre ? x.Ordre < y.Ordre : x.Url < y.Url;
    });
}

struct Demande {
    int CarteParent;
    int UniteParent;  // for a part: the unit of the parent map that opens it
    int Noeud;        // the section it shows, -1 for a part
    std::vector<Element> Elements;
    std::string Prefixe, Titre, NomVoulu;
    int Section;      // the site map's section of everything on it, -1 on the site map
    std::string Partie;  // for a part: its key
};

// Draws, largest first, the sections of a map with their own units, as long
// as the regions stay within `plafond`: a section is then a block of its
// pages and sections instead of one region.
void Deplie(const Contexte& c, const Armature& a, std::vector<Element>& e, std::size_t plafond) {
    for (;;) {
        std::vector<Element*> repliees;
        std::function<void(std::vector<Element>&)> cherche = [&](std::vector<Element>& l) {
            for (auto& x : l) {
                if (x.Genre == GenreUnite::Section && x.Sous.empty()) repliees.push_back(&x);
                else if (!x.Sous.empty()) cherche(x.Sous);
            }
        };
        cherche(e);
        std::stable_sort(repliees.begin(), repliees.end(),
                         [](const Element* x, const Element* y) { return x->Pages > y->Pages; });
        const std::size_t regions = Regions(e);
        bool fait = false;
        for (Element* x : repliees) {
            // A section too large for one map shows the parts its own map opens.
            auto deja = c.depliees.find(x->Noeud);
            if (deja == c.depliees.end()) {
                auto sous = ElementsDe(c, x->Noeud);
                Ordonne(c, a, sous);
                const Noeud& nd = c.arbre.Noeuds[std::size_t(x->Noeud)];
                deja = c.depliees
                           .emplace(x->Noeud, Decoupe(c, a, std::move(sous), kUnitesParCarte, nd.Prefixe,
                                                      TitreSection(c, nd)))
                           .first;
            }
            if (regions - 1 + deja->second.size() > plafond) continue;
            x->Sous = deja->second;
            fait = true;
            break;
        }
        if (!fait) return;
    }
}

void FaitCartes(Contexte& c, const Armature& a, Demande premiere) {
    std::deque<Demande> file;
    file.push_back(std::move(premiere));
    // A section's map, and a part's by its first and last unit, for the
    // units drawn on other maps that stand for them.
    std::map<int, int> carteDuNoeud;
    std::map<int, int> carteEntiere;  // a section with no map -> the map that draws it whole
    std::map<std::string, int> carteDeLaPartie;
    std::vector<std::tuple<int, std::size_t, int>> enAttente;  // (map, unit, section)
    std::vector<std::tuple<int, std::size_t, std::string, std::string>> partiesEnAttente;  // (map, unit, key, prefix)
    std::map<std::string, int> carteDuPrefixe;  // a section's map by its URL prefix
    auto clePartie = [](const Element& x) { return x.Partie.front().Url + "\n" + x.Partie.back().Url; };
    while (!file.empty()) {
        Demande d = std::move(file.front());
        file.pop_front();
        const int numero = int(c.atlas.Cartes.size());
        const bool site = d.CarteParent < 0;
        CarteAtlas carte;
        carte.Nom = NomUnique(c, d.NomVoulu);
        carte.Titre = d.Titre;
        carte.Prefixe = d.Prefixe;
        carte.Parent = d.CarteParent;
        if (d.Noeud >= 0) carteDuNoeud[d.Noeud] = numero, carteDuPrefixe.emplace(d.Prefixe, numero);
        else carteDeLaPartie[d.Partie] = numero;
        std::size_t pages = 0;
        for (const auto& x : d.Elements) pages += x.Pages;

        // Cut smaller until every unit gets cells.
        Plan plan;
        std::vector<const Element*> source;
        std::vector<Element> elements;
        std::vector<int> cellules;
        for (std::size_t plafond = kUnitesParCarte;; plafond = std::max<std::size_t>(2, plafond * 3 / 4)) {
            elements = Decoupe(c, a, d.Elements, plafond, d.Prefixe, d.Titre);
            Deplie(c, a, elements, plafond);
            if (Prepare(plan, source, elements, pages) && CouvreTout(c, plan, cellules)) break;
            if (plafond <= 2) throw ErreurReduction("section " + d.Prefixe + " does not fit a map");
        }

        // Is a section drawn with its units here mostly folders of its own?
        // The parts of one flat folder are cut along its links: they are
        // not sections, and keep their folder's one colour.
        auto EnDossiers = [](const Element& x) {
            std::size_t dossiers = 0;
            for (const auto& y : x.Sous)
                if (y.Genre == GenreUnite::Section) dossiers += y.Pages;
            return !x.Sous.empty() && 2 * dossiers >= x.Pages;
        };
        // The site map's sections: each element on it that is not a page,
        // and one for the pages beside them; the other maps are within one
        // section. A section drawn with its units that holds most of the map
        // gives its own elements as sections instead: a site whose pages
        // all sit under "/api/" is coloured by what "/api/" holds.
        std::map<const Element*, int> sectionDe;
        std::set<const Element*> nommantes;  // the elements whose title names their section
        std::set<const Element*> ouvertes;   // the sections that gave their elements as sections
        std::function<void(const Element&, int)> marque = [&](const Element& x, int s) {
            sectionDe[&x] = s;
            for (const auto& y : x.Sous) marque(y, s);
        };
        std::function<int(const std::vector<Element>&, const std::string&, const std::string&)> reparti =
            [&](const std::vector<Element>& liste, const std::string& prefixe, const std::string& nomPages) {
                int sectionPages = -1;
                for (const auto& x : liste) {
                    if (x.Genre == GenreUnite::Page) {
                        if (sectionPages < 0) {
                            sectionPages = int(c.atlas.Sections.size());
                            c.atlas.Sections.push_back({prefixe, nomPages, 0});
                        }
                        ++c.atlas.Sections[std::size_t(sectionPages)].Pages;
                        marque(x, sectionPages);
                    } else if (x.Genre == GenreUnite::Section && double(x.Pages) >= kPartDominante * double(pages) &&
                               EnDossiers(x)) {
                        const int propres =
                            reparti(x.Sous, x.Url, TitreSection(c, c.arbre.Noeuds[std::size_t(x.Noeud)]));
                        sectionDe[&x] = propres;
                        ouvertes.insert(&x);
                    } else {
                        const int s = int(c.atlas.Sections.size());
                        c.atlas.Sections.push_back({x.Url, "", x.Pages});
                        nommantes.insert(&x);
                        marque(x, s);
                    }
                }
                return sectionPages;
            };
        // A map opened from a section that gave its elements as sections
        // takes each element's section from its URL: the site map's section
        // with the longest prefix of it.
        auto parPrefixe = [&](const std::string& url) {
            int meilleure = -1;
            std::size_t longueur = 0;
            for (std::size_t k = 0; k < c.atlas.Sections.size(); ++k) {
                const std::string& p = c.atlas.Sections[k].Prefixe;
                if (p.size() >= longueur && url.compare(0, p.size(), p) == 0) {
                    meilleure = int(k);
                    longueur = p.size();
                }
            }
            return meilleure;
        };
        if (site) reparti(elements, d.Prefixe, "top-level pages");
        else
            for (const auto& x : elements) marque(x, d.Section >= 0 ? d.Section : parPrefixe(x.Url));

        // The units' meaning, and the maps below.
        std::size_t numeroPartie = 0;
        auto direct = [&](const Element* x) {
            return !elements.empty() && x >= elements.data() && x < elements.data() + elements.size();
        };
        std::vector<Demande> suivantes;
        std::set<const Element*> demandees;
        for (std::size_t i = 0; i < plan.Unites.size(); ++i) {
            UniteCarte& u = plan.Unites[i];
            const Element* x = source[i];
            if (!x) continue;
            u.Genre = x->Genre;
            u.Url = x->Url;
            u.Pages = x->Pages;
            u.Section = sectionDe.count(x) ? sectionDe[x] : d.Section;
            if (x->Genre == GenreUnite::Page) {
                u.Page = x->Page;
                u.Titre = TitrePage(c, x->Page);
                u.Profondeur = x->Page < c.r.Profondeur.size() ? c.r.Profondeur[x->Page] : -1;
                u.Statut = x->Page < c.infos.size() ? c.infos[x->Page].Statut : 0;
            } else if (x->Genre == GenreUnite::Section) {
                const Noeud& nd = c.arbre.Noeuds[std::size_t(x->Noeud)];
                u.Titre = TitreSection(c, nd);
                if (nommantes.count(x)) c.atlas.Sections[std::size_t(u.Section)].Nom = u.Titre;
                // A section drawn as two blocks has one map. A section drawn
                // here with every page under it as a region of its own has
                // none: its map would show the same pages again, and a site
                // of many small folders (a blog's /2024/05/17/) would make a
                // map of every folder. Where a map above draws it as one
                // region (inside a section drawn with its units there), that
                // region opens the first map that draws it whole.
                const bool entiere = ToutEnPages(*x);
                if (entiere) carteEntiere.emplace(x->Noeud, numero);
                if (direct(x) && !entiere && demandees.insert(x).second) {
                    std::vector<Element> sous = ElementsDe(c, x->Noeud);
                    Ordonne(c, a, sous);
                    suivantes.push_back({numero, u.Index, x->Noeud, std::move(sous), nd.Prefixe, u.Titre,
                                         site ? NomSection(nd.Prefixe) : carte.Nom + "-" + SegmentParlant(nd.Prefixe),
                                         ouvertes.count(x) ? -1 : u.Section, ""});
                }
                enAttente.emplace_back(numero, i, x->Noeud);
            } else {
                if (direct(x)) ++numeroPartie;
                u.Url = x->Prefixe;
                u.Titre = x->Titre;
                if (nommantes.count(x)) c.atlas.Sections[std::size_t(u.Section)].Nom = u.Titre;
                if (direct(x))
                    suivantes.push_back({numero, u.Index, -1, x->Partie, d.Prefixe, u.Titre,
                                         carte.Nom + "-part-" + std::to_string(numeroPartie), u.Section,
                                         clePartie(*x)});
                partiesEnAttente.emplace_back(numero, i, clePartie(*x), x->Prefixe);
            }
        }
        // Groups of the map's tree: named by their first and last region.
        for (std::size_t i = 0; i < plan.Unites.size(); ++i) {
            UniteCarte& u = plan.Unites[i];
            if (source[i]) continue;
            u.Url = d.Prefixe;
            std::size_t p = 0;
            std::string premier, dernier;
            int section = -2;
            std::vector<int> pile{u.Index};
            while (!pile.empty()) {
                const int k = pile.back();
                pile.pop_back();
                // In reverse, so that the first child is met first.
                for (auto v = plan.Unites.rbegin(); v != plan.Unites.rend(); ++v) {
                    if (v->Parent != k) continue;
                    if (v->Region) {
                        p += v->Pages;
                        if (premier.empty()) premier = DernierSegment(v->Url);
                        dernier = DernierSegment(v->Url);
                        section = section == -2 || section == v->Section ? v->Section : -1;
                    } else {
                        pile.push_back(v->Index);
                    }
                }
            }
            u.Pages = p;
            u.Section = section == -2 ? -1 : section;
            u.Titre = premier + " \xE2\x80\xA6 " + dernier;
        }
        UniteCarte racine;
        racine.Index = PageRacine;
        racine.Genre = GenreUnite::Section;
        racine.Url = d.Prefixe;
        racine.Titre = d.Titre;
        racine.Pages = pages;
        racine.Section = d.Section;
        carte.Unites.push_back(racine);
        for (auto& u : plan.Unites) carte.Unites.push_back(std::move(u));
        // enAttente names units by their place in plan.Unites: one more for the root.
        for (auto& [m, k, nd] : enAttente)
            if (m == numero) k += 1;
        for (auto& [m, k, cle, prefixe] : partiesEnAttente)
            if (m == numero) k += 1;
        carte.Liens = std::move(plan.Liens);
        carte.UrlStockee.assign(101, std::string());
        for (const auto& u : carte.Unites) carte.UrlStockee[std::size_t(u.Index)] = UrlStockable(u.Url);
        c.atlas.Cartes.push_back(std::move(carte));
        for (auto& s : suivantes) file.push_back(std::move(s));
    }
    for (const auto& [m, k, nd] : enAttente) {
        UniteCarte& u = c.atlas.Cartes[std::size_t(m)].Unites[k];
        auto it = carteDuNoeud.find(nd);
        if (it != carteDuNoeud.end()) u.Carte = it->second;
        else if (auto entiere = carteEntiere.find(nd); entiere != carteEntiere.end() && u.Region)
            u.Carte = entiere->second;
    }
    // A part drawn on a map above its section's, cut there otherwise than
    // on the section's own map (which may cut smaller to fit), opens the
    // section's map, where its pages are.
    for (const auto& [m, k, cle, prefixe] : partiesEnAttente) {
        UniteCarte& u = c.atlas.Cartes[std::size_t(m)].Unites[k];
        auto it = carteDeLaPartie.find(cle);
        if (it != carteDeLaPartie.end()) u.Carte = it->second;
        else if (auto section = carteDuPrefixe.find(prefixe);
                 section != carteDuPrefixe.end() && u.Region && section->second != m)
            u.Carte = section->second;
    }
    std::set<std::int64_t> dessinees;
    for (auto& carte : c.atlas.Cartes) {
        std::sort(carte.Unites.begin(), carte.Unites.end(),
                  [](const UniteCarte& x, const UniteCarte& y) { return x.Index < y.Index; });
        for (const auto& u : carte.Unites)
            if (u.Genre == GenreUnite::Page) dessinees.insert(u.Page);
    }
    c.atlas.Bilan.PagesSurCartes = dessinees.size();
}

}  // namespace

Atlas ConstruitAtlas(const GrapheSite& g, const std::vector<InfoPage>& infos, const OptionsAtlas& options) {
    const Reduction r = Reduit(g, options.Racine);
    const std::size_t n = g.Urls().size();
    Atlas atlas;
    atlas.Racine = std::string(g.Urls()[r.Racine]);
    atlas.CommentRacine = r.CommentRacine;

    // Real pages.
    bool statuts = false;
    for (const auto& i : infos) statuts = statuts || i.Statut != 0;
    std::vector<bool> reelle(n, true);
    if (statuts && !options.GarderNonPages) {
        for (std::size_t p = 0; p < n; ++p) {
            const InfoPage* i = p < infos.size() ? &infos[p] : nullptr;
            reelle[p] = i && i->Statut == 200 && EstHtml(i->Type);
        }
    }
    // The root is drawn whatever it is: every map hangs from it.
    reelle[r.Racine] = true;

    const Armature a = ConstruitArmature(g, reelle, r.Racine);
    atlas.Bilan.UrlsVues = n;
    atlas.Bilan.Liens = g.Liens().size();
    atlas.Bilan.LiensNavigation = a.LiensNavigation;
    atlas.Bilan.LiensArmature = a.LiensArmature;
    atlas.Bilan.LiensTransverses = a.LiensTransverses;
    atlas.Bilan.CiblesNavigation = std::size_t(std::count(a.Navigation.begin(), a.Navigation.end(), true));

    std::vector<std::uint32_t> pages;
    for (std::uint32_t p = 0; p < n; ++p)
        if (reelle[p]) pages.push_back(p);
    atlas.Bilan.Pages = pages.size();
    atlas.Bilan.NonPages = n - pages.size();

    // The problems: what is not a page, with the pages that link to it.
    if (atlas.Bilan.NonPages) {
        std::vector<std::size_t> depuis(n, 0);
        std::vector<std::vector<std::uint32_t>> exemples(n);
        for (const auto& l : g.Liens()) {
            if (l.Source == l.Cible || reelle[l.Cible] || !reelle[l.Source]) continue;
            ++depuis[l.Cible];
            if (exemples[l.Cible].size() < kExemplesMax) exemples[l.Cible].push_back(l.Source);
        }
        std::vector<std::uint32_t> nonPages;
        for (std::uint32_t p = 0; p < n; ++p)
            if (!reelle[p]) nonPages.push_back(p);
        std::sort(nonPages.begin(), nonPages.end(), [&](std::uint32_t x, std::uint32_t y) {
            return depuis[x] != depuis[y] ? depuis[x] > depuis[y] : g.Urls()[x] < g.Urls()[y];
        });
        if (nonPages.size() > kProblemesMax) nonPages.resize(kProblemesMax);
        for (const auto p : nonPages) {
            ProblemeAtlas pb;
            pb.Url = std::string(g.Urls()[p]);
            const InfoPage* i = p < infos.size() ? &infos[p] : nullptr;
            pb.Statut = i ? i->Statut : 0;
            if (i && !i->Raison.empty()) pb.Raison = i->Raison;
            else if (!i || i->Statut == 0) pb.Raison = "not fetched";
            else if (i->Statut != 200) pb.Raison = "status " + std::to_string(i->Statut);
            else pb.Raison = "not HTML (" + i->Type + ")";
            pb.Depuis = depuis[p];
            for (auto s : exemples[p]) pb.Exemples.emplace_back(g.Urls()[s]);
            atlas.Problemes.push_back(std::move(pb));
        }
    }

    const Arbre arbre = ConstruitArbre(g, pages, a);
    Contexte c{g, infos, r, arbre, atlas, {}, std::make_unique<EtatPartage>(), {}};
    const Noeud& racine = arbre.Noeuds[std::size_t(arbre.Racine)];
    auto elements = ElementsDe(c, arbre.Racine);
    Ordonne(c, a, elements);
    std::string titre = TitreSection(c, racine);
    if (r.Racine < infos.size() && !infos[r.Racine].Titre.empty()) titre = infos[r.Racine].Titre;
    FaitCartes(c, a, {-1, 0, arbre.Racine, std::move(elements), racine.Prefixe, titre, "site", -1, ""});
    return atlas;
}

std::string AtlasJson(const Atlas& atlas) {
    using nlohmann::json;
    json j;
    j["format"] = "sitemosaic-atlas 1";
    j["root"] = atlas.Racine;
    j["links"] = "structure";
    const auto& b = atlas.Bilan;
    j["summary"] = {{"urls_seen", b.UrlsVues},           {"pages", b.Pages},
                    {"pages_on_maps", b.PagesSurCartes}, {"non_pages", b.NonPages},
                    {"links", b.Liens},                  {"navigation_links", b.LiensNavigation},
                    {"navigation_targets", b.CiblesNavigation},
                    {"cross_links", b.LiensTransverses}, {"layout_links", b.LiensArmature}};
    json sections = json::array();
    for (const auto& s : atlas.Sections) sections.push_back({{"prefix", s.Prefixe}, {"name", s.Nom}, {"pages", s.Pages}});
    j["sections"] = std::move(sections);
    json cartes = json::array();
    for (const auto& c : atlas.Cartes) {
        json unites = json::array();
        for (const auto& u : c.Unites) {
            json x = {{"index", u.Index},
                      {"kind", NomGenre(u.Genre)},
                      {"url", u.Url},
                      {"title", u.Titre},
                      {"pages", u.Pages},
                      {"parent", u.Parent ? json(u.Parent) : json(nullptr)},
                      {"region", u.Region},
                      {"section", u.Section >= 0 ? json(u.Section) : json(nullptr)},
                      {"map", u.Carte >= 0 ? json(u.Carte) : json(nullptr)}};
            if (u.Genre == GenreUnite::Page) {
                x["depth"] = u.Profondeur >= 0 ? json(u.Profondeur) : json(nullptr);
                x["status"] = u.Statut ? json(u.Statut) : json(nullptr);
            }
            unites.push_back(std::move(x));
        }
        cartes.push_back({{"name", c.Nom},
                          {"dir", "maps/" + c.Nom},
                          {"title", c.Titre},
                          {"prefix", c.Prefixe},
                          {"parent", c.Parent >= 0 ? json(c.Parent) : json(nullptr)},
                          {"units", std::move(unites)}});
    }
    j["maps"] = std::move(cartes);
    json problemes = json::array();
    for (const auto& p : atlas.Problemes)
        problemes.push_back({{"url", p.Url},
                             {"status", p.Statut ? json(p.Statut) : json(nullptr)},
                             {"reason", p.Raison},
                             {"from_count", p.Depuis},
                             {"from", p.Exemples}});
    j["problems"] = std::move(problemes);
    return j.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace sm::site

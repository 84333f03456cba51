// The atlas: a site with sections and site-wide menus cut into maps that
// cover every page, each section one region on its parent's map, every map
// drawn by the five stages whatever the seed.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Generateur.h"
#include "data/EtatPartage.h"
#include "pipeline/Pipeline.h"
#include "site/Atlas.h"

namespace sm::site {
namespace {

const std::string H = "https://doc.example/";

// A documentation site: a home page, a guide of 12 pages, an API of 40 + 150
// pages in two subdirectories, a flat reference of 300 pages, two loose pages
// and a 404. Every page carries the same menu (home, the three section
// indexes, search); a section's index links to its pages, each page to the next.
struct Site {
    GrapheSite g;
    std::vector<InfoPage> infos;
    std::set<std::string> pages;  // the real pages
};

std::unique_ptr<Site> FaitSite() {
    auto s = std::make_unique<Site>();
    std::vector<std::pair<std::string, std::string>> liens;
    std::vector<std::string> toutes;
    auto page = [&](const std::string& u) {
        toutes.push_back(u);
        s->pages.insert(u);
    };
    const std::vector<std::string> menu = {H + "index.html", H + "guide/index.html", H + "api/index.html",
                                           H + "ref/index.html", H + "search.html"};
    for (const auto& m : menu) page(m);
    page(H + "about.html");
    auto section = [&](const std::string& index, const std::string& dossier, int n) {
        std::string avant;
        for (int k = 0; k < n; ++k) {
            const std::string u = H + dossier + "p" + std::to_string(k) + ".html";
            page(u);
            liens.emplace_back(index, u);
            if (!avant.empty()) liens.emplace_back(avant, u);
            avant = u;
        }
    };
    section(H + "guide/index.html", "guide/", 12);
    liens.emplace_back(H + "api/index.html", H + "api/core/index.html");
    liens.emplace_back(H + "api/index.html", H + "api/net/index.html");
    page(H + "api/core/index.html");
    page(H + "api/net/index.html");
    section(H + "api/core/index.html", "api/core/", 40);
    section(H + "api/net/index.html", "api/net/", 150);
    section(H + "ref/index.html", "ref/", 300);
    liens.emplace_back(H + "index.html", H + "about.html");
    liens.emplace_back(H + "guide/p3.html", H + "gone.html");
    liens.emplace_back(H + "ref/p7.html", H + "gone.html");
    for (const auto& p : toutes)
        for (const auto& m : menu)
            if (p != m) liens.emplace_back(p, m);
    for (const auto& [a, b] : liens) s->g.Ajoute(a, b, 1);
    s->g.Termine();
    s->infos.resize(s->g.Urls().size());
    for (std::size_t p = 0; p < s->g.Urls().size(); ++p) {
        const std::string u(s->g.Urls()[p]);
        s->infos[p] = s->pages.count(u) ? InfoPage{200, "text/html", "Title of " + u, ""}
                                        : InfoPage{404, "text/html", "", ""};
    }
    return s;
}

// The five stages on a map's tables; the cells of each index.
std::vector<int> Dessine(const CarteAtlas& c, std::uint64_t graine, EtatPartage& e, std::string& erreur) {
    for (int k = 0; k <= 100; ++k) e.URLs[k] = c.UrlStockee[std::size_t(k)];
    e.Liens(0, 1) = double(c.Liens.size());
    for (std::size_t i = 0; i < c.Liens.size(); ++i) {
        e.Liens(int(i) + 1, 1) = c.Liens[i].Source;
        e.Liens(int(i) + 1, 2) = c.Liens[i].Cible;
        e.Liens(int(i) + 1, 3) = c.Liens[i].Force;
    }
    Generateur gen(graine);
    try {
        ExecuteEtapes(e, gen);
    } catch (const std::exception& x) {
        erreur = x.what();
    }
    std::vector<int> cellules(101, 0);
    for (int col = 1; col <= 50; ++col)
        for (int row = 1; row <= 50; ++row) ++cellules[std::size_t(e.Grille(col, row))];
    return cellules;
}

// 4-connected groups of the cells of a set of indices.
int Regions(const EtatPartage& e, const std::set<int>& indices) {
    std::set<std::pair<int, int>> vus;
    int n = 0;
    auto dedans = [&](int c, int r) { return indices.count(e.Grille(c, r)) > 0; };
    for (int c = 1; c <= 50; ++c)
        for (int r = 1; r <= 50; ++r) {
            if (!dedans(c, r) || vus.count({c, r})) continue;
            ++n;
            std::vector<std::pair<int, int>> pile{{c, r}};
            vus.insert({c, r});
            while (!pile.empty()) {
                auto [x, y] = pile.back();
                pile.pop_back();
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int a = x + dx, b = y + dy;
                    if (a < 1 || a > 50 || b < 1 || b > 50 || !dedans(a, b) || vus.count({a, b})) continue;
                    vus.insert({a, b});
                    pile.push_back({a, b});
                }
            }
        }
    return n;
}

// The units drawn under a node of a map's tree, itself included.
std::set<int> Dessous(const CarteAtlas& c, int index) {
    std::set<int> r{index};
    for (bool encore = true; encore;) {
        encore = false;
        for (const auto& u : c.Unites)
            if (r.count(u.Parent) && r.insert(u.Index).second) encore = true;
    }
    return r;
}

TEST(Atlas, EveryPageOnAMapEverySectionOneRegionWhateverTheSeed) {
    const auto s = FaitSite();
    OptionsAtlas options;
    options.Racine = H + "index.html";
    const Atlas atlas = ConstruitAtlas(s->g, s->infos, options);
    ASSERT_GT(atlas.Cartes.size(), 4u);
    EXPECT_EQ(atlas.Racine, H + "index.html");

    std::map<std::string, int> vues;  // page -> maps it is drawn on
    int entieres = 0;                 // sections drawn whole on their parent's map
    auto e = std::make_unique<EtatPartage>();
    for (std::size_t k = 0; k < atlas.Cartes.size(); ++k) {
        const CarteAtlas& c = atlas.Cartes[k];
        SCOPED_TRACE(c.Nom);
        EXPECT_LE(c.Liens.size(), 1000u);
        std::set<int> indices;
        for (const auto& u : c.Unites) {
            EXPECT_TRUE(indices.insert(u.Index).second);
            EXPECT_GE(u.Index, 1);
            EXPECT_LE(u.Index, 100);
            if (u.Genre == GenreUnite::Page) ++vues[u.Url];
            // A section, or a part of one drawn as a region, opens a map of
            // its own; a section drawn here with every page under it as a
            // region does not (its map would show the same pages again).
            // Drawn as one region on a map above, it opens a map that shows
            // its pages: its own, or the one that draws it whole.
            if (u.Index != 16 && (u.Genre == GenreUnite::Section || (u.Genre == GenreUnite::Groupe && u.Region))) {
                bool toutEnPages = !u.Region;
                const std::set<int> dessous = Dessous(c, u.Index);
                for (const auto& v : c.Unites)
                    if (v.Region && dessous.count(v.Index))
                        toutEnPages = toutEnPages && v.Genre == GenreUnite::Page;
                if (toutEnPages) {
                    EXPECT_EQ(u.Carte, -1) << u.Url << " is drawn whole here, yet has a map";
                    ++entieres;
                } else {
                    ASSERT_GE(u.Carte, 1) << u.Url << " has no map of its own";
                    ASSERT_LT(std::size_t(u.Carte), atlas.Cartes.size());
                    if (u.Genre == GenreUnite::Section) {
                        bool montree = false;
                        for (const auto& v : atlas.Cartes[std::size_t(u.Carte)].Unites)
                            montree = montree || (v.Url.rfind(u.Url, 0) == 0 && v.Index != 16);
                        EXPECT_TRUE(montree) << u.Url << " opens a map that does not show it";
                    }
                }
            }
        }
        EXPECT_TRUE(indices.count(16));
        for (std::uint64_t graine : {1u, 977u}) {
            std::string erreur;
            const auto cellules = Dessine(c, graine, *e, erreur);
            EXPECT_EQ(erreur, "") << "the stages stop on map " << c.Nom;
            for (const auto& u : c.Unites) {
                if (u.Region) {
                    EXPECT_GT(cellules[std::size_t(u.Index)], 0) << u.Url << " gets no cell";
                    EXPECT_EQ(Regions(*e, {u.Index}), 1) << u.Url << " is not one region";
                } else {
                    EXPECT_EQ(cellules[std::size_t(u.Index)], 0) << u.Url << " is a node of the tree, not a region";
                    // A section drawn with its units is still one block.
                    EXPECT_EQ(Regions(*e, Dessous(c, u.Index)), 1) << u.Url << " is not one region";
                }
            }
        }
    }
    EXPECT_GT(entieres, 0);
    // Every real page on a map; the 404 on none, but among the problems.
    for (const auto& p : s->pages) EXPECT_GE(vues[p], 1) << p;
    EXPECT_EQ(vues.count(H + "gone.html"), 0u);
    EXPECT_EQ(atlas.Bilan.PagesSurCartes, s->pages.size());
    ASSERT_EQ(atlas.Problemes.size(), 1u);
    EXPECT_EQ(atlas.Problemes[0].Url, H + "gone.html");
    EXPECT_EQ(atlas.Problemes[0].Depuis, 2u);

    // The three sections are units of the site map, and the menu is navigation.
    std::set<std::string> sections;
    for (const auto& x : atlas.Sections) sections.insert(x.Prefixe);
    EXPECT_EQ(sections, (std::set<std::string>{H, H + "guide/", H + "api/", H + "ref/"}));
    EXPECT_GE(atlas.Bilan.CiblesNavigation, 4u);
    EXPECT_GT(atlas.Bilan.LiensNavigation, 5u * 500u);
}

TEST(Atlas, SameGraphSameAtlas) {
    const auto a = FaitSite();
    const auto b = FaitSite();
    EXPECT_EQ(AtlasJson(ConstruitAtlas(a->g, a->infos, {})), AtlasJson(ConstruitAtlas(b->g, b->infos, {})));
}

TEST(Atlas, WithoutStatusesEveryUrlIsAPage) {
    const auto s = FaitSite();
    const Atlas atlas = ConstruitAtlas(s->g, {}, {});
    EXPECT_EQ(atlas.Bilan.Pages, s->g.Urls().size());
    EXPECT_TRUE(atlas.Problemes.empty());
    OptionsAtlas garder;
    garder.GarderNonPages = true;
    EXPECT_EQ(ConstruitAtlas(s->g, s->infos, garder).Bilan.PagesSurCartes, s->g.Urls().size());
}

// Sections of a generated documentation tree ("lib/NAME/doc/html/") without
// an index page's title are named after NAME, on their units and their maps:
// the folders that say how the site was built would name them all alike.
TEST(Atlas, AGeneratedFolderIsNamedAfterTheFolderAboveIt) {
    GrapheSite g;
    const std::vector<std::string> noms = {"alpha-1.0", "beta-2.1", "gamma"};
    for (const auto& n : noms)
        // Large enough that beta and gamma stay folded, each with a map.
        for (int k = 0; k < 45; ++k) {
            const std::string u = H + "lib/" + n + "/doc/html/p" + std::to_string(k) + ".html";
            g.Ajoute(H + "index.html", u, 1);
            if (k > 0) g.Ajoute(H + "lib/" + n + "/doc/html/p" + std::to_string(k - 1) + ".html", u, 1);
        }
    for (int k = 0; k < 4; ++k) g.Ajoute(H + "index.html", H + "doc/html/q" + std::to_string(k) + ".html", 1);
    g.Termine();
    std::vector<InfoPage> infos(g.Urls().size(), InfoPage{200, "text/html", "", ""});
    const Atlas atlas = ConstruitAtlas(g, infos, {});
    std::map<std::string, std::string> titres;  // a section's URL -> its title
    std::set<std::string> cartes;
    for (const auto& c : atlas.Cartes) {
        cartes.insert(c.Nom);
        for (const auto& u : c.Unites)
            if (u.Genre == GenreUnite::Section) titres[u.Url] = u.Titre;
    }
    EXPECT_EQ(titres[H + "lib/alpha-1.0/doc/html/"], "alpha-1.0/") << ::testing::PrintToString(titres);
    EXPECT_EQ(titres[H + "lib/gamma/doc/html/"], "gamma/");
    // Generated folders alone keep their last name.
    if (titres.count(H + "doc/html/")) {
        EXPECT_EQ(titres[H + "doc/html/"], "html/");
    }
    EXPECT_TRUE(cartes.count("lib-beta-2-1") && cartes.count("lib-gamma")) << ::testing::PrintToString(cartes);
}

// A site whose pages all sit under one folder is coloured by that folder's
// folders: each is a section of its own, on the site map and on the
// folder's map, and the folder's loose pages make one more. A flat folder
// that holds most of a map stays one section (its parts are not folders).
TEST(Atlas, AFolderHoldingTheWholeSiteGivesItsFoldersAsSections) {
    GrapheSite g;
    g.Ajoute(H + "index.html", H + "api/index.html", 1);
    g.Ajoute(H + "api/index.html", H + "api/intro.html", 1);
    for (const auto& [dossier, n] : std::vector<std::pair<std::string, int>>{{"a", 90}, {"b", 60}, {"c", 30}})
        for (int k = 0; k < n; ++k) {
            const std::string u = H + "api/" + dossier + "/p" + std::to_string(k) + ".html";
            g.Ajoute(k == 0 ? H + "api/index.html" : H + "api/" + dossier + "/p" + std::to_string(k - 1) + ".html", u,
                     1);
        }
    g.Termine();
    std::vector<InfoPage> infos(g.Urls().size(), InfoPage{200, "text/html", "", ""});
    const Atlas atlas = ConstruitAtlas(g, infos, {});
    std::map<std::string, int> section;  // prefix -> index
    for (std::size_t k = 0; k < atlas.Sections.size(); ++k) section[atlas.Sections[k].Prefixe] = int(k);
    for (const char* d : {"a", "b", "c"}) ASSERT_TRUE(section.count(H + "api/" + d + "/")) << d;
    ASSERT_TRUE(section.count(H + "api/"));
    EXPECT_EQ(atlas.Sections[std::size_t(section[H + "api/"])].Pages, 2u) << "the folder's own pages";
    int vues = 0;
    for (const auto& c : atlas.Cartes)
        for (const auto& u : c.Unites) {
            if (u.Genre != GenreUnite::Section || u.Index == PageRacine || !section.count(u.Url) ||
                u.Url == H + "api/")
                continue;
            EXPECT_EQ(u.Section, section[u.Url]) << c.Nom << " " << u.Url;
            ++vues;
        }
    EXPECT_GE(vues, 6) << "each folder on the site map and on the folder's map";

    // The same pages in one flat folder: one section for them.
    GrapheSite plat;
    for (int k = 0; k < 180; ++k)
        plat.Ajoute(k == 0 ? H + "index.html" : H + "api/p" + std::to_string(k - 1) + ".html",
                    H + "api/p" + std::to_string(k) + ".html", 1);
    plat.Termine();
    std::vector<InfoPage> infosPlat(plat.Urls().size(), InfoPage{200, "text/html", "", ""});
    const Atlas a2 = ConstruitAtlas(plat, infosPlat, {});
    std::size_t dansApi = 0;
    for (const auto& s : a2.Sections)
        if (s.Prefixe.rfind(H + "api/", 0) == 0) ++dansApi;
    EXPECT_EQ(dansApi, 1u);
}

// A folder too large for one map: its parts keep a page and the one page it
// links to on one map.
// A folder with more units than a map takes keeps its large folders as units
// of its own (each a region, a section, a map); only the rest is cut into
// parts. Inside a part, named after another unit, the folder that holds most
// of the site would lose its region and its name.
TEST(Atlas, AFolderTooFullForAMapKeepsItsLargeFoldersWhole) {
    GrapheSite g;
    g.Ajoute(H + "index.html", H + "lib/index.html", 1);
    auto chaine = [&](const std::string& dossier, int n) {
        for (int k = 0; k < n; ++k)
            g.Ajoute(k == 0 ? H + "lib/index.html" : dossier + "p" + std::to_string(k - 1) + ".html",
                     dossier + "p" + std::to_string(k) + ".html", 1);
    };
    chaine(H + "lib/", 120);
    chaine(H + "lib/big/", 400);
    chaine(H + "lib/small/", 3);
    g.Termine();
    std::vector<InfoPage> infos(g.Urls().size(), InfoPage{200, "text/html", "", ""});
    const Atlas atlas = ConstruitAtlas(g, infos, {});
    const CarteAtlas* lib = nullptr;  // the folder's own map, before its parts' maps
    for (const auto& c : atlas.Cartes)
        if (!lib && c.Prefixe == H + "lib/") lib = &c;
    ASSERT_NE(lib, nullptr);
    std::map<std::string, const UniteCarte*> unites;
    std::size_t parties = 0;
    for (const auto& u : lib->Unites) {
        unites[u.Url] = &u;
        if (u.Genre == GenreUnite::Groupe && u.Region) ++parties;
    }
    ASSERT_TRUE(unites.count(H + "lib/big/")) << lib->Nom;
    EXPECT_EQ(unites[H + "lib/big/"]->Genre, GenreUnite::Section);
    EXPECT_GE(unites[H + "lib/big/"]->Carte, 1);
    EXPECT_GE(parties, 2u) << "the 120 loose pages and the small folder do not fit beside it";
    std::set<std::string> sections;
    for (const auto& x : atlas.Sections) sections.insert(x.Prefixe);
    EXPECT_TRUE(sections.count(H + "lib/big/")) << "the site map is coloured by what lib/ holds";
}

TEST(Atlas, FlatSectionPartsKeepAPageBesideItsDetail) {
    GrapheSite g;
    // Home links to 400 pages in one folder; each page k links to k+400, its
    // detail page: the parts keep a page beside its detail.
    for (int k = 0; k < 400; ++k) {
        const std::string p = H + "f/p" + std::to_string(k) + ".html";
        g.Ajoute(H, p, 1);
        g.Ajoute(p, H + "f/q" + std::to_string(k) + ".html", 1);
    }
    g.Termine();
    const Atlas atlas = ConstruitAtlas(g, {}, {});
    EXPECT_EQ(atlas.Bilan.PagesSurCartes, 801u);
    // A part of the folder holds whole pairs: p and q of one number on one map.
    std::map<std::string, std::string> carteDe;
    for (const auto& c : atlas.Cartes) {
        EXPECT_LE(c.Unites.size(), 100u);
        for (const auto& u : c.Unites)
            if (u.Genre == GenreUnite::Page) carteDe[u.Url] = c.Nom;
    }
    int ensemble = 0;
    for (int k = 0; k < 400; ++k)
        ensemble += carteDe[H + "f/p" + std::to_string(k) + ".html"] == carteDe[H + "f/q" + std::to_string(k) + ".html"];
    EXPECT_GE(ensemble, 390);
}

// A flat folder f/ of `groupes` groups of `taille` pages, each a ring with
// the chords `sauts`, their names interleaved (page k of group j is
// f/p<1000 + groupes * k + j>.html) and the home page linking to every one,
// so that the backbone order is the name order and only the links tell the
// groups apart.
GrapheSite DossierEnGroupes(int groupes, int taille, std::initializer_list<int> sauts) {
    GrapheSite g;
    auto nom = [&](int groupe, int k) { return H + "f/p" + std::to_string(1000 + groupes * k + groupe) + ".html"; };
    for (int groupe = 0; groupe < groupes; ++groupe)
        for (int k = 0; k < taille; ++k) {
            g.Ajoute(H, nom(groupe, k), 1);
            for (int saut : sauts) g.Ajoute(nom(groupe, k), nom(groupe, (k + saut) % taille), 1);
        }
    g.Termine();
    return g;
}

// The group of a page of that folder.
int GroupeDe(const std::string& url, int groupes) { return (std::stoi(url.substr(H.size() + 3)) - 1000) % groupes; }

// The groups of the folder's pages on each map that draws some, and how many
// of its pages the maps draw in all.
struct GroupesDesCartes {
    std::map<std::string, std::set<int>> parCarte;
    std::size_t pages = 0;
};
GroupesDesCartes GroupesParCarte(const Atlas& atlas, int groupes) {
    GroupesDesCartes r;
    for (const auto& c : atlas.Cartes)
        for (const auto& u : c.Unites)
            if (u.Genre == GenreUnite::Page && u.Url != H) {
                r.parCarte[c.Nom].insert(GroupeDe(u.Url, groupes));
                ++r.pages;
            }
    return r;
}

// A flat folder whose names say nothing: three groups of 60 pages, each a
// ring with chords, their names interleaved (g0 is p0, p3, p6 ...) and the
// home page linking to every one, so that the backbone order is the name
// order. The parts follow the links: each holds pages of one group.
TEST(Atlas, FlatSectionCutAlongItsLinks) {
    const GrapheSite g = DossierEnGroupes(3, 60, {1, 7, 13});
    // Titles without statuses: every URL stays a page.
    std::vector<InfoPage> infos(g.Urls().size());
    for (std::size_t p = 0; p < infos.size(); ++p) {
        const std::string u(g.Urls()[p]);
        if (u != H) infos[p].Titre = "Group " + std::to_string(GroupeDe(u, 3));
    }
    const Atlas a1 = ConstruitAtlas(g, infos, {});
    auto [groupesDe, pages] = GroupesParCarte(a1, 3);  // map -> groups of its pages
    EXPECT_EQ(pages, 180u);
    std::set<int> tous;
    for (const auto& [carte, groupes] : groupesDe) {
        EXPECT_EQ(groupes.size(), 1u) << carte;
        tous.insert(groupes.begin(), groupes.end());
    }
    EXPECT_EQ(tous.size(), 3u);
    // Each part is named after a page of its own group.
    for (const auto& c : a1.Cartes)
        if (groupesDe.count(c.Nom) && !groupesDe[c.Nom].empty()) {
            EXPECT_EQ(c.Titre.rfind("Group " + std::to_string(*groupesDe[c.Nom].begin()) + " \xE2\x80\x94 ", 0), 0u)
                << c.Titre;
        }
    EXPECT_EQ(AtlasJson(a1), AtlasJson(ConstruitAtlas(g, infos, {})));
}

// A generated folder of 180 function pages, 60 to each of three module pages
// that list them from another folder (an API reference's generated/ beside
// its module index pages); each module's pages link to one another. The
// parts are the modules, each named after the module page its pages hang
// from rather than after one of its functions. The folder's own neighbours
// linked from everywhere name nothing: the home page, which every page
// links to, stands for the whole folder.
TEST(Atlas, FlatSectionPartsAreNamedAfterThePageTheirPagesHangFrom) {
    GrapheSite g;
    const std::vector<std::string> modules = {"signal", "sparse", "stats"};
    auto fonction = [&](int m, int k) {
        return H + "ref/gen/pkg." + modules[std::size_t(m)] + ".f" + std::to_string(100 + k) + ".html";
    };
    for (int m = 0; m < 3; ++m) {
        const std::string module = H + "ref/" + modules[std::size_t(m)] + ".html";
        g.Ajoute(H, module, 1);
        for (int k = 0; k < 60; ++k) {
            g.Ajoute(module, fonction(m, k), 1);
            g.Ajoute(fonction(m, k), H, 1);
            for (int saut : {1, 7}) g.Ajoute(fonction(m, k), fonction(m, (k + saut) % 60), 1);
        }
    }
    g.Termine();
    std::vector<InfoPage> infos(g.Urls().size());
    for (std::size_t p = 0; p < infos.size(); ++p) {
        const std::string u(g.Urls()[p]);
        infos[p] = {200, "text/html", u == H ? "Home" : "Title of " + u.substr(H.size()), ""};
    }
    const Atlas atlas = ConstruitAtlas(g, infos, {});
    EXPECT_EQ(atlas.Bilan.PagesSurCartes, 184u);
    std::set<std::string> nommees;
    for (const auto& c : atlas.Cartes) {
        std::set<std::string> dans;  // modules of the map's function pages
        for (const auto& u : c.Unites)
            for (const auto& m : modules)
                if (u.Genre == GenreUnite::Page && u.Url.find("/pkg." + m + ".") != std::string::npos) dans.insert(m);
        if (dans.size() != 1 || c.Titre.find(", part ") == std::string::npos) continue;
        const std::string attendu = "Title of ref/" + *dans.begin() + ".html \xE2\x80\x94 ";
        EXPECT_EQ(c.Titre.rfind(attendu, 0), 0u) << c.Titre;
        nommees.insert(*dans.begin());
    }
    EXPECT_EQ(nommees.size(), 3u);
}

// A flat folder of 400 pages in 20 topics of 20 pages that link among
// themselves (a manual's chapters in one folder): the map above shows the
// topics, one part each, rather than a handful of parts as full as a map
// allows, each holding several topics.
TEST(Atlas, AFlatFolderShowsItsTopicsAsParts) {
    const GrapheSite g = DossierEnGroupes(20, 20, {1, 3, 7});
    const Atlas atlas = ConstruitAtlas(g, {}, {});
    EXPECT_EQ(atlas.Bilan.PagesSurCartes, 401u);
    std::size_t parties = 0;
    for (const auto& u : atlas.Cartes[0].Unites) parties += u.Genre == GenreUnite::Groupe && u.Region;
    EXPECT_EQ(parties, 20u);
    // The maps of pages are the parts': each shows one topic, and each
    // topic has one.
    std::set<int> montres;
    const auto parCarte = GroupesParCarte(atlas, 20).parCarte;
    for (const auto& [carte, sujets] : parCarte) {
        EXPECT_EQ(sujets.size(), 1u) << carte;
        montres.insert(sujets.begin(), sujets.end());
    }
    EXPECT_EQ(parCarte.size(), 20u);
    EXPECT_EQ(montres.size(), 20u);
}

// A folder of 6 500 pages beside the home page (a wiki's articles): cut into
// as many parts as a map holds, it stayed one region on the site map, which
// showed two regions. A quarter of the room is left, and the site map opens
// the folder into its parts.
TEST(Atlas, AVeryLargeFlatFolderOpensIntoItsPartsOnTheMapAbove) {
    GrapheSite g;
    for (int k = 0; k < 6500; ++k) {
        const std::string p = H + "wiki/Article_" + std::to_string(k);
        g.Ajoute(H, p, 1);
        g.Ajoute(p, H + "wiki/Article_" + std::to_string((k / 50) * 50 + (k * 7 + 3) % 50), 1);
    }
    g.Termine();
    const Atlas atlas = ConstruitAtlas(g, {}, {});
    EXPECT_EQ(atlas.Bilan.PagesSurCartes, 6501u);
    std::size_t regions = 0;
    for (const auto& u : atlas.Cartes[0].Unites) regions += u.Region;
    EXPECT_GE(regions, 40u);
    EXPECT_LE(regions, 100u);
}

// A section holding most of a map is drawn around the rest, not beside it:
// the small sections stand in a corner, their border with it far shorter
// than a side of the map, and it stays one region.
TEST(Atlas, ASectionHoldingMostOfTheMapLeavesTheRestACorner) {
    GrapheSite g;
    g.Ajoute(H, H + "guide/index.html", 1);
    g.Ajoute(H, H + "api/index.html", 1);
    g.Ajoute(H, H + "about.html", 1);
    for (int k = 0; k < 12; ++k) g.Ajoute(H + "guide/index.html", H + "guide/p" + std::to_string(k) + ".html", 1);
    for (int k = 0; k < 1200; ++k) g.Ajoute(H + "api/index.html", H + "api/c" + std::to_string(k) + ".html", 1);
    g.Termine();
    const Atlas atlas = ConstruitAtlas(g, {}, {});
    const CarteAtlas& site = atlas.Cartes.at(0);
    std::set<int> api;
    for (const auto& u : site.Unites)
        if (u.Region && u.Url.rfind(H + "api/", 0) == 0) api.insert(u.Index);
    ASSERT_GT(api.size(), 2u);  // drawn with its parts
    auto e = std::make_unique<EtatPartage>();
    std::string erreur;
    Dessine(site, 1, *e, erreur);
    ASSERT_EQ(erreur, "");
    int bord = 0, reste = 0;
    for (int c = 1; c <= 50; ++c)
        for (int r = 1; r <= 50; ++r) {
            reste += api.count(e->Grille(c, r)) == 0;
            for (auto [a, b] : {std::pair{c + 1, r}, {c, r + 1}})
                if (a <= 50 && b <= 50 && api.count(e->Grille(c, r)) != api.count(e->Grille(a, b))) ++bord;
        }
    // About square in a corner: two sides of a square of its area, where a
    // strip along a side would border it over the whole side, 50 cells.
    ASSERT_GT(reste, 100);
    EXPECT_LE(bord, 2 * int(std::ceil(std::sqrt(double(reste)))) + 2);
    EXPECT_EQ(Regions(*e, api), 1);
}

}  // namespace
}  // namespace sm::site

#pragma once
// The atlas: a whole site as a tree of maps, each small enough for the five
// stages (at most 100 pages, the root at index 16), every real page on one
// of them, each section of the site one region on its parent's map.
//
// What a map holds is decided here, as a pure function of the site's graph
// and what is known of its pages:
//
// 1. Real pages. A URL fetched as HTML with status 200 is a page; a 404, a
//    redirect, a URL never fetched or not HTML is left out of the layout and
//    listed among the problems with the pages that link to it (unless
//    GarderNonPages). Without any status in the data, every URL is a page.
// 2. Navigation. A page that most pages link to (a menu, a footer, "index",
//    "search") is a navigation target: the links to it say nothing of where
//    a page belongs, and are left out of the backbone.
// 3. Backbone. Every page reached from the root hangs under one parent: the
//    breadth-first parent over the links that are not navigation, preferring
//    a parent in the page's own directory, then the strongest link, then the
//    first page seen. The other links are cross links; none is drawn.
// 4. Sections. The URL tree of the pages: a directory is a section, a
//    directory holding only one directory is merged into it. On a section's
//    map, its pages and its sections are the units, ordered by the backbone
//    (a depth-first walk, so that a page and the pages under it stand side by
//    side) and then by URL. A section drawn on its parent's map as one
//    region has a map of its own; a section drawn there with every page
//    under it as a region needs none.
// 5. Size. A map holds at most kUnitesParCarte units; a section with more is
//    cut into parts, each a map of its own, along the communities of the
//    links between its units (the order above within each), so that a part
//    of a flat folder holds pages that link to each other. Units are grouped
//    by at most kEventail per node of the map's tree, so that the slices of
//    a rectangle stay few and thick.
//
// The tables of a map make the mosaic a treemap of that tree, whatever the
// seed: each link from a node to a unit below it has the strength of the
// unit's pages (damped, so that a small unit still gets cells), multiplied
// by kEchelle at each level, so that the link back to a node's parent is the
// weakest of its rectangle by far and the division stops before it; every
// unit drawn as a region links to itself with a strength far above its other
// links, so that its rectangle stays whole, and the contours show where two
// units meet. Strengths differ between siblings, so that no draw of the
// mosaic ever chooses between them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/Graphe.h"
#include "site/Reduction.h"

namespace sm::site {

// What a file tells of a page beside its links (a crawl's pages.csv, an
// export's page table). status 0: not known.
struct InfoPage {
    int Statut = 0;
    std::string Type;    // the content type, "" when not known
    std::string Titre;   // "" when not known
    std::string Raison;  // why it was not fetched, when it was not
};

struct OptionsAtlas {
    std::optional<std::string> Racine;  // a URL; chosen from the data when absent
    bool GarderNonPages = false;        // map every URL, fetched or not
};

constexpr std::size_t kUnitesParCarte = 80;  // units drawn as regions on one map
constexpr std::size_t kEventail = 8;         // children of a node of a map's tree
constexpr double kEchelle = 1e7;             // between two levels of a map's tree

enum class GenreUnite { Page, Section, Groupe };
const char* NomGenre(GenreUnite g);

struct UniteCarte {
    int Index = 0;                 // in the map's tables: 1..100, 16 for the map's own section
    GenreUnite Genre = GenreUnite::Page;
    std::string Url;               // the page's URL, or the section's URL prefix
    std::string Titre;             // the page's title, or a section's name
    std::int64_t Page = -1;        // the graph's page, for a page
    std::size_t Pages = 0;         // real pages it stands for
    int Parent = 0;                // index of the node above it on this map, 0 for the root
    int Section = -1;              // the top-level section it belongs to, -1 for none
    int Carte = -1;                // the map that shows it in detail, -1 for none
    int Profondeur = -1;           // for a page: links from the site's root, -1 if not reached
    int Statut = 0;                // for a page: its HTTP status, 0 when not known
    bool Region = false;           // drawn as one region (a leaf of the map's tree)
};

struct CarteAtlas {
    std::string Nom;               // [a-z0-9-], unique: the map's folder is maps/Nom
    std::string Titre;
    std::string Prefixe;           // the URL prefix of the section it shows
    int Parent = -1;               // the map this one is a region of
    std::vector<UniteCarte> Unites;
    std::vector<LienGarde> Liens;  // the link table, in table order
    std::vector<std::string> UrlStockee;  // per index 0..100, the stored URL ("" when unused)
};

struct SectionAtlas {
    std::string Prefixe, Nom;
    std::size_t Pages = 0;
};

struct ProblemeAtlas {
    std::string Url;
    int Statut = 0;
    std::string Raison;
    std::size_t Depuis = 0;           // pages linking to it
    std::vector<std::string> Exemples;  // at most 5 of them
};

struct BilanAtlas {
    std::size_t UrlsVues = 0, Pages = 0, PagesSurCartes = 0, NonPages = 0;
    std::size_t Liens = 0, LiensNavigation = 0, LiensTransverses = 0, LiensArmature = 0;
    std::size_t CiblesNavigation = 0;
};

struct Atlas {
    std::string Racine;                 // the root's URL
    std::string CommentRacine;
    std::vector<CarteAtlas> Cartes;     // [0] is the site map; a parent before its children
    std::vector<SectionAtlas> Sections; // the site map's sections, by UniteCarte::Section
    std::vector<ProblemeAtlas> Problemes;
    BilanAtlas Bilan;
};

// `infos` is empty or holds one entry per page of the graph. Throws
// ErreurReduction when the graph has no page or the root given is not in it.
Atlas ConstruitAtlas(const GrapheSite& graphe, const std::vector<InfoPage>& infos, const OptionsAtlas& options);

// atlas.json: what the maps are, for the renderer and the report.
std::string AtlasJson(const Atlas& atlas);

}  // namespace sm::site

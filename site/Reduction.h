#pragma once
// The reduction of a site's link graph to what the map holds: at most 100
// pages, at most 1000 links, the root at index 16. The rule:
//
// 1. The root is the URL given (in normal form), or else the start the data
//    implies: the host (with its port) that has the most pages, and on it,
//    among the pages with links out, the one with the shortest URL (the home
//    page usually is), ties in byte order. It is always index 16.
// 2. Every page's depth is its distance from the root following links in
//    their direction, over the whole graph (breadth first). Its importance
//    is its PageRank over the whole graph (damping 0.85, links weighted by
//    their strength, 40 rounds from an even start, the rank of pages without
//    links out spread evenly), in thousandths of the sum.
// 3. The pages kept are the root and the first 99 pages reachable from it,
//    ordered by depth, then importance (more first), then inlinks (the
//    number of distinct other pages linking in; more first), then URL in
//    byte order.
//    A kept page at depth d has a kept page at depth d - 1 linking to it,
//    since every page nearer the root comes first in that order. Pages the
//    root cannot reach are never kept: the map could not show them.
// 4. Indices follow that same order: 1..15, then 17..100 (16 is the
//    root's). Index 0 is not used: the node table gives it no URL, and the
//    mosaic takes page 0 for "no page". The same input always gives the
//    same indices.
// 5. The links kept join kept pages, at most 1000, chosen in three rounds:
//    every link from or to the root; then, for each kept page not yet
//    linked from a page one step nearer the root, the strongest such link
//    (ties: the smaller index), so that every kept page is reachable from
//    the root through kept links; then the strongest of the others (ties:
//    source index, then target index). The first two rounds hold at most
//    297 links, so the limit only ever cuts the third. The link table lists
//    them by source index, then target index.
// 6. A URL is stored as it fits an Alpha field of 255 bytes in code page
//    1252: escapes of characters the code page holds are decoded so the
//    URL reads as a person would type it (caf%C3%A9 -> café), other non-ASCII characters
//    stay percent-encoded, and a URL still longer than 255 bytes is cut at
//    254 and ends with "…" (one byte in the code page). The report gives the
//    full URL beside it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/Geometrie.h"
#include "site/Graphe.h"
#include "base/Erreurs.h"

namespace sm::site {

constexpr std::size_t kPagesMax = 100;
constexpr std::size_t kLiensMax = 1000;

struct LienGarde {
    int Source, Cible;  // indices
    double Force;
};

struct Reduction {
    std::uint32_t Racine = 0;          // page of the graph at index 16
    std::string CommentRacine;         // how it was chosen, for the summary
    std::vector<int> Index;            // per page of the graph: 1..100, or 0 when not kept
    std::vector<int> Profondeur;       // per page: -1 when the root cannot reach it
    std::vector<std::uint32_t> Entrants, Sortants;  // distinct other pages linking in / linked to
    std::vector<double> Importance;                 // PageRank, in thousandths
    std::vector<std::uint32_t> PageDIndex;          // index -> page, for the kept indices
    std::vector<std::string> UrlStockee;            // per index 0..100: the stored URL ("" when unused)
    std::vector<LienGarde> Liens;                   // in table order
    std::size_t PagesGardees = 0;
    std::size_t LiensEntreGardees = 0;              // links of the graph between kept pages
};

class ErreurReduction : public Erreur {
public:
    using Erreur::Erreur;
};

// Throws ErreurReduction when the graph has no page, or the root given is
// not a web URL or not in the graph.
Reduction Reduit(const GrapheSite& graphe, const std::optional<std::string>& racine);

// The stored form of a URL in normal form (rule 6), in UTF-8.
std::string UrlStockable(std::string_view url);

// The report: one row per distinct page seen, in page order (first seen
// first): url, stored_url (when it differs), index (empty when not kept),
// depth (empty when unreachable), inlinks, outlinks, importance, status.
void EcritRapport(const GrapheSite& graphe, const Reduction& r, std::ostream& out);

}  // namespace sm::site

#pragma once
// The importance of every page of a site graph: its PageRank (damping 0.85,
// 40 rounds from 1/n, links weighted by their strength when they are not
// all 1, a page without links out sharing its rank among all pages), in
// thousandths. Links of a page to itself are left out.
//
// A page's new rank is base + the shares of its incoming links, added in the
// order of their sources; the result is that of adding them link by link in
// that order, to the last bit, whatever the size of the graph or the number
// of threads.
#include <vector>

#include "site/Graphe.h"

namespace sm::site {

std::vector<double> PageRank(const GrapheSite& g);

}  // namespace sm::site

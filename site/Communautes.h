#pragma once
// Communities of a small graph: groups of nodes more linked among themselves
// than with the rest, by the Leiden algorithm on modularity (igraph). The
// atlas uses them to cut a section too large for one map, so that a part
// holds pages that link to each other rather than a run of names.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sm::site {

struct AretePonderee {
    std::uint32_t A, B;
    double Poids;
};

// One community number per node, numbered by their first node: node 0 is in
// community 0, and a community's number is below that of any community whose
// first node comes later. The same nodes and edges give the same answer on
// every run and whatever the order of `aretes` (igraph's generator is
// reseeded for each call, and the edges are sorted first). A node without an
// edge is a community of its own. Edges from a node to itself are ignored.
std::vector<std::uint32_t> Communautes(std::size_t noeuds, std::vector<AretePonderee> aretes);

}  // namespace sm::site

#pragma once
// The colour view of the mosaic: every page its own colour, neighbours far apart.
#include <cstdint>
#include <vector>

#include "base/Bitmap.h"
#include "data/EtatDeclare.h"

namespace sm::report {

// A colour for each page of `pages` (in that order), all different, chosen so
// that pages side by side on the grid get colours far apart: pages are taken
// in the order given and each takes the unused colour farthest from its
// neighbours' already chosen ones.
std::vector<Rgb> CouleursPages(const EtatPartage& etat, const std::vector<std::int32_t>& pages);

// The map in those colours, `pixels` pixels a cell, with a dark line where two
// pages meet so that one page's rectangles read as one shape.
Bitmap MosaiqueCouleurs(const EtatPartage& etat, const std::vector<std::int32_t>& pages,
                        const std::vector<Rgb>& couleurs, int pixels);

}  // namespace sm::report

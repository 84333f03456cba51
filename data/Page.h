#pragma once
// Page indices held in reals. Liens stores the pages of a link as reals, and
// the stages compare such a real with a page's 32-bit index by exact
// equality: a real names a page only when it is a whole number within the
// range of indices. The fast paths use this to index their tables by page;
// the checked paths keep their comparisons and their truncations, which raise
// the program's errors.
#include <cmath>
#include <cstdint>
#include <limits>

namespace sm {

// True, with the index in `page`, when x is a whole number within
// [bas, haut]; false for a fraction, an infinity, a NaN or a value outside.
// -0.0 names page 0, as it compares equal to it.
inline bool EstIndexDePage(double x, std::int32_t& page, std::int32_t bas = std::numeric_limits<std::int32_t>::min(),
                           std::int32_t haut = std::numeric_limits<std::int32_t>::max()) {
    if (!(x >= double(bas) && x <= double(haut)) || x != std::trunc(x)) return false;
    page = std::int32_t(x);
    return true;
}

}  // namespace sm

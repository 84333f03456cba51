#pragma once
// The map's plain measures, for whatever shows a map outside the stages (the
// report's page gets them in its data instead of restating them).
#include <cstdint>

namespace sm {

// The grid is CoteGrille by CoteGrille cells.
inline constexpr int CoteGrille = 50;
// The layout starts from this page: the mosaic gives it the whole grid first.
inline constexpr std::int32_t PageRacine = 16;
// The highest page index the node table may hold.
inline constexpr std::int32_t PageMax = 100;

}  // namespace sm

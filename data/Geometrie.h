#pragma once
// The map's plain measures, one definition for the stages and for whatever
// shows a map outside them (the report's page gets them in its data instead
// of restating them).
#include <cstdint>

namespace sm {

// The grid is CoteGrille by CoteGrille cells, columns and rows 1..CoteGrille.
inline constexpr int CoteGrille = 50;
inline constexpr int NombreCellules = CoteGrille * CoteGrille;
// The layout starts from this page: the mosaic gives it the whole grid first.
inline constexpr std::int32_t PageRacine = 16;
// The highest page index the node table may hold.
inline constexpr std::int32_t PageMax = 100;

// Cell (column, row) as one number, row by row from 0: the order of the
// report's grid, of cells.csv and of the mosaic's own cell arrays.
constexpr int IndiceCellule(int colonne, int rangee) { return (rangee - 1) * CoteGrille + (colonne - 1); }

}  // namespace sm

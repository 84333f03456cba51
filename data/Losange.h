#pragma once
// The diamond D of the 98 by 98 field lattice: the 4900 entries that stand for
// the borders between side-by-side grid cells.
namespace sm {

constexpr bool DansD(int u, int v) {
    return u + v >= 50 && u + v <= 148 && v - u >= -49 && v - u <= 49;
}

// Entry of the border between cells (i, j) and (i + 1, j).
constexpr int UBordH(int i, int j) { return i + j - 1; }
constexpr int VBordH(int i, int j) { return j - i + 49; }
// Entry of the border between cells (i, j) and (i, j + 1).
constexpr int UBordV(int i, int j) { return i + j - 1; }
constexpr int VBordV(int i, int j) { return j - i + 50; }

}  // namespace sm

#pragma once
// Arrays with declared index ranges. Every access through operator[] / operator()
// is checked and an index outside the range raises "Range check error".
// Indices are taken as 64-bit so that a wide value is rejected, never wrapped.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/Erreurs.h"

namespace sm {

template <class T, int Lo, int Hi>
class CheckedArray1D {
    static_assert(Lo <= Hi);

public:
    static constexpr int Bas = Lo;
    static constexpr int Haut = Hi;
    static constexpr std::size_t Taille = std::size_t(Hi - Lo + 1);

    static constexpr bool DansBornes(std::int64_t i) { return i >= Lo && i <= Hi; }

    T& operator[](std::int64_t i) { return a_[Position(i)]; }
    const T& operator[](std::int64_t i) const { return a_[Position(i)]; }

    void Remplit(const T& v) { a_.fill(v); }
    T* data() { return a_.data(); }
    const T* data() const { return a_.data(); }

private:
    static std::size_t Position(std::int64_t i) {
        if (!DansBornes(i)) throw RangeError();
        return std::size_t(i - Lo);
    }
    std::array<T, Taille> a_{};
};

// Two indices [i, j]; storage is row-major, so j (the second index) is the
// contiguous one: loops with i outer and j inner walk memory in order.
template <class T, int Lo1, int Hi1, int Lo2, int Hi2>
class CheckedArray2D {
    static_assert(Lo1 <= Hi1 && Lo2 <= Hi2);

public:
    static constexpr int Bas1 = Lo1, Haut1 = Hi1, Bas2 = Lo2, Haut2 = Hi2;
    static constexpr std::size_t Colonnes = std::size_t(Hi2 - Lo2 + 1);
    static constexpr std::size_t Taille = std::size_t(Hi1 - Lo1 + 1) * Colonnes;

    static constexpr bool DansBornes(std::int64_t i, std::int64_t j) {
        return i >= Lo1 && i <= Hi1 && j >= Lo2 && j <= Hi2;
    }

    T& operator()(std::int64_t i, std::int64_t j) { return a_[Position(i, j)]; }
    const T& operator()(std::int64_t i, std::int64_t j) const { return a_[Position(i, j)]; }

    // Flat position of [i, j] in data(), for tight loops whose indices are
    // already known to be in range. Unchecked.
    static constexpr std::size_t Brut(int i, int j) {
        return std::size_t(i - Lo1) * Colonnes + std::size_t(j - Lo2);
    }

    void Remplit(const T& v) { a_.fill(v); }
    T* data() { return a_.data(); }
    const T* data() const { return a_.data(); }

private:
    static std::size_t Position(std::int64_t i, std::int64_t j) {
        if (!DansBornes(i, j)) throw RangeError();
        return Brut(int(i), int(j));
    }
    std::array<T, Taille> a_{};
};

}  // namespace sm

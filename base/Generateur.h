#pragma once
// The pseudo-random generator: SplitMix64, fixed so that a map can be
// reproduced from its seed on any machine.
#include <cstdint>

namespace sm {

class Generateur {
public:
    explicit Generateur(std::uint64_t graine = 0) : etat_(graine) {}

    void Initialise(std::uint64_t graine) { etat_ = graine; }

    std::uint64_t Suivant() {
        etat_ += 0x9E3779B97F4A7C15ull;  // wraps modulo 2^64
        std::uint64_t z = etat_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A uniform draw from 0..k-1 (0 when k <= 0): the high 32 bits scaled by k.
    std::int32_t Tire(std::int32_t k) {
        if (k <= 0) return 0;
        return std::int32_t(((Suivant() >> 32) * std::uint64_t(k)) >> 32);
    }

    // The seed the window uses: milliseconds since midnight UTC.
    static std::uint64_t GraineHorloge();

private:
    std::uint64_t etat_;
};

}  // namespace sm

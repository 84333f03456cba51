/*
 * Derives a clock seed, from 0 to 86399999, by subtracting the day's UTC midnight from the current
 * time.
 */
#include "base/Generateur.h"

#include <chrono>

namespace sm {

std::uint64_t Generateur::GraineHorloge() {
    using namespace std::chrono;
    const auto maintenant = system_clock::now();
    const auto minuit = floor<days>(maintenant);  // system_clock counts UTC
    return std::uint64_t(duration_cast<milliseconds>(maintenant - minuit).count());
}

}  // namespace sm

#pragma once
// Work shared among the processor's threads.
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace sm {

// Runs `travaille` on this thread and on as many more as the processor has,
// at most four in all and no more than `taches`; returns once every one has
// returned. `travaille` takes its tasks from a counter it shares, so that a
// thread that could not be made leaves its share to the others. The
// threads' work must not throw: each catches what its tasks raise.
template <class F>
void SurLesProcesseurs(std::size_t taches, const F& travaille) {
    const std::size_t processeurs = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> aides;
    for (std::size_t t = 1; t < processeurs && t < taches; ++t) {
        try {
            aides.emplace_back(travaille);
        } catch (const std::system_error&) {
            break;  // fewer threads: the others take what is left
        }
    }
    travaille();
    for (auto& a : aides) a.join();
}

}  // namespace sm

// The progress line's estimate of the time left: the pages queued (no more
// than the page bound still allows) at the rate so far, never below the
// floor the delays between requests to one host set.
#include <gtest/gtest.h>

#include "crawl/Exploration.h"

namespace {

TEST(Progression, TimeLeftFromTheQueueTheRateAndTheDelaysFloor) {
    struct Cas {
        size_t faites, enAttente;
        double secondes;
        size_t maxPages;
        double plancher, attendu;
    } cas[] = {
        {100, 500, 10, 10000, 0, 50},      // 10 pages/s, 500 to go
        {100, 500, 10, 10000, 125, 125},   // 500 pages at 250 ms to one host: the delay bounds the rate
        {100, 500, 10, 150, 0, 5},         // only 50 more pages allowed
        {150, 500, 10, 150, 0, 0},         // the bound is reached
        {100, 0, 10, 10000, 0, 0},         // nothing queued
        {0, 1, 0, 10000, 0, -1},           // no rate yet, no floor: unknown
        {0, 50, 0.5, 10000, 12.5, 12.5},   // no rate yet: the floor alone
    };
    for (const Cas& c : cas) {
        sm::crawl::Progression p{c.faites, c.enAttente, 0, c.secondes, c.maxPages, c.plancher};
        EXPECT_DOUBLE_EQ(sm::crawl::SecondesRestantes(p), c.attendu)
            << c.faites << " done, " << c.enAttente << " queued, " << c.secondes << " s, floor " << c.plancher;
    }
}

}  // namespace

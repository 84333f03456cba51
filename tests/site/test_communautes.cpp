// Communities of a small graph: what the atlas cuts large sections along.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "site/Communautes.h"

namespace sm::site {
namespace {

// Two cliques of five joined by one edge, node 10 alone, and a self-link.
std::vector<AretePonderee> DeuxCliques() {
    std::vector<AretePonderee> a;
    for (std::uint32_t base : {0u, 5u})
        for (std::uint32_t i = 0; i < 5; ++i)
            for (std::uint32_t j = i + 1; j < 5; ++j) a.push_back({base + i, base + j, 1.0});
    a.push_back({4, 5, 1.0});
    a.push_back({3, 3, 5.0});
    return a;
}

TEST(Communautes, CliquesApartLoneNodeAloneNumberedByFirstNode) {
    const auto c = Communautes(11, DeuxCliques());
    const std::vector<std::uint32_t> attendu = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2};
    EXPECT_EQ(c, attendu);
    // Interleaved names: the numbers follow the first node of each group.
    std::vector<AretePonderee> croisees;
    for (const auto& x : DeuxCliques()) croisees.push_back({x.A % 5 * 2 + x.A / 5, x.B % 5 * 2 + x.B / 5, x.Poids});
    const auto d = Communautes(11, croisees);
    for (std::uint32_t k = 0; k < 10; ++k) EXPECT_EQ(d[k], k % 2) << k;
    EXPECT_EQ(d[10], 2u);
}

TEST(Communautes, SameAnswerWhateverTheEdgeOrderOrSplitWeights) {
    // A ring of 40 with chords: no obvious cut, so the answer depends on the
    // search, which must still be the same every time.
    std::vector<AretePonderee> a;
    for (std::uint32_t k = 0; k < 40; ++k)
        for (std::uint32_t saut : {1u, 5u}) a.push_back({k, (k + saut) % 40, 1.0});
    const auto une = Communautes(40, a);
    std::mt19937 alea(7);
    for (int essai = 0; essai < 5; ++essai) {
        auto b = a;
        std::shuffle(b.begin(), b.end(), alea);
        for (auto& x : b) std::swap(x.A, x.B);  // the other direction
        EXPECT_EQ(Communautes(40, b), une);
    }
    // One edge given as two halves weighs as one.
    auto c = a;
    c.back().Poids = 0.5;
    c.push_back({c.back().B, c.back().A, 0.5});
    EXPECT_EQ(Communautes(40, c), une);
    EXPECT_GT(*std::max_element(une.begin(), une.end()), 0u);
}

TEST(Communautes, NoEdgesEveryNodeAlone) {
    EXPECT_EQ(Communautes(3, {}), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_TRUE(Communautes(0, {}).empty());
}

}  // namespace
}  // namespace sm::site

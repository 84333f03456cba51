// The crawl's register of pages and pairs: every URL held is found again
// (through the table's growth, among URLs that differ by one byte or are
// prefixes of one another), a URL never held is not, and the bounds on pairs
// count the links past them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawl/Resultats.h"

namespace {

using sm::crawl::EtatPage;
using sm::crawl::Exploration;
using sm::crawl::kAucune;
using sm::crawl::Registre;

TEST(Registre, FindsEveryUrlHeldThroughGrowthAndNoOther) {
    Exploration r;
    Registre reg(r, 1000, 1u << 20);
    std::vector<std::string> urls;
    // Near neighbours: prefixes, one byte apart, the empty path.
    for (int i = 0; i < 5000; ++i) urls.push_back("http://h.example/p/" + std::to_string(i));
    urls.push_back("http://h.example/");
    urls.push_back("http://h.example/p/1x");
    for (size_t i = 0; i < urls.size(); ++i) {
        ASSERT_EQ(reg.Page(urls[i]), kAucune) << urls[i];
        ASSERT_EQ(reg.Ajoute(urls[i], 1, 0, EtatPage::EnAttente), i);
    }
    for (size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(reg.Page(urls[i]), i) << urls[i];
    for (const char* absente : {"http://h.example/p/5000", "http://h.example/p/", "http://h.example", "",
                                "http://h.example/p/1y", "http://h.example/p/10000"})
        EXPECT_EQ(reg.Page(absente), kAucune) << absente;
    EXPECT_EQ(r.pages.size(), urls.size());
    EXPECT_EQ(r.pages[42].url, urls[42]);
}

TEST(Registre, PairsCountedWithinTheirBoundsAndLinksPastThemCounted) {
    Exploration r;
    // Room for two pairs.
    Registre reg(r, 2, 1u << 20);
    for (const char* u : {"http://h/a", "http://h/b", "http://h/c", "http://h/d"})
        reg.Ajoute(u, 0, 0, EtatPage::EnAttente);
    reg.Lien(0, 1, false);
    reg.Lien(0, 1, true);   // the same pair again: counted on it
    reg.Lien(0, 2, false);
    reg.Lien(0, 3, false);  // a third pair: past the bound
    reg.Lien(0, 3, false);
    reg.Lien(1, 0, false);  // another source, past the bound too
    ASSERT_EQ(r.aretes.size(), 2u);
    EXPECT_EQ(r.aretes[0].cible, 1u);
    EXPECT_EQ(r.aretes[0].nombre, 2u);
    EXPECT_EQ(r.aretes[0].nofollow, 1u);
    EXPECT_EQ(r.aretes[1].cible, 2u);
    EXPECT_EQ(r.liens, 3u);
    EXPECT_EQ(r.nonGardesPaires, 3u);
    EXPECT_EQ(r.pages[0].liensNonGardes, 2u);
    EXPECT_EQ(r.pages[1].liensNonGardes, 1u);
}

}  // namespace

// Link extraction: which elements count, resolution, nofollow, canonical,
// broken markup, the reading of a body in pieces, and the parser's thread:
// pages handed over in interleaved pieces come back with the links a whole
// reading finds, in the order they were closed, whatever the bound on the
// bytes waiting; an abandoned page never comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "crawl/AnalyseEnFond.h"
#include "crawl/Liens.h"

namespace {

using sm::crawl::AnalyseEnFond;
using sm::crawl::ExtracteurLiens;
using sm::crawl::ExtraitLiens;
using sm::crawl::PageAnalysee;

std::vector<std::string> Urls(const PageAnalysee& p) {
    std::vector<std::string> r;
    for (const auto& l : p.liens) r.push_back(l.url + (l.nofollow ? " nofollow" : ""));
    return r;
}

TEST(Liens, ElementsAreResolvedAndMarked) {
    const char* html =
        "<!DOCTYPE html><html><head><title>t</title>"
        "<link rel=\"Canonical\" href=\"/Canon.html#x\"><link rel=stylesheet href=s.css></head><body>"
        "<a href='b.html'>b</a> <a href=\"../up/c.html?q=1#frag\">c</a>"
        "<A HREF=\"  d.html\n\">d</A><a name=x>no href</a>"
        "<map><area href=\"e.html\" alt=e></map>"
        "<a rel=\"external NOFOLLOW\" href=\"f.html\">f</a>"
        "<a href=\"mailto:x@y.org\">m</a><a href=\"javascript:void(0)\">j</a>"
        "<a href=\"HTTP://Other.ORG:80/%7euser/\">o</a><a href=\"#top\">self</a>"
        "<img src=img.png><script src=s.js></script>"
        "</body></html>"
        "<p>after the end: <a href=\"late.html\">late</a>";
    PageAnalysee p = ExtraitLiens(html, "http://h.org/dir/page.html");
    EXPECT_EQ(Urls(p), (std::vector<std::string>{
                           "http://h.org/dir/b.html", "http://h.org/up/c.html?q=1", "http://h.org/dir/d.html",
                           "http://h.org/dir/e.html", "http://h.org/dir/f.html nofollow", "http://other.org/~user/",
                           "http://h.org/dir/page.html", "http://h.org/dir/late.html"}));
    EXPECT_EQ(p.canonique, "http://h.org/Canon.html");
    EXPECT_EQ(p.liensRefuses, 2u);  // mailto: and javascript:
}

TEST(Liens, FramesAndRefreshesLeadOn) {
    // A frameset or a page that only refreshes to another has no <a> to
    // follow; their documents are where the site goes on.
    struct Cas {
        const char* html;
        std::vector<std::string> urls;
    };
    const Cas cas[] = {
        {"<frameset cols='20%,*'><frame src=nav.html><frame src='main.html' name=m></frameset>",
         {"http://h.org/d/nav.html", "http://h.org/d/main.html"}},
        {"<body><iframe src=\"../w.html\"></iframe><iframe>no src</iframe>", {"http://h.org/w.html"}},
        {"<meta http-equiv=\"refresh\" content=\"0;URL=../../std/x.html\">", {"http://h.org/std/x.html"}},
        {"<meta http-equiv=Refresh content=\"5; url='html/index.html'\">", {"http://h.org/d/html/index.html"}},
        {"<meta http-equiv=refresh content=\"2 , URL = &quot;a b.html&quot; trailing\">", {"http://h.org/d/a%20b.html"}},
        {"<meta http-equiv=refresh content=\"0; next.html\">", {"http://h.org/d/next.html"}},
        {"<meta http-equiv=refresh content=\"30\"><meta http-equiv=refresh content=\"1; url=\">", {}},
        {"<meta name=refresh content=\"0; url=x.html\"><meta content=\"0; url=y.html\">", {}},
    };
    for (const Cas& c : cas) EXPECT_EQ(Urls(ExtraitLiens(c.html, "http://h.org/d/p.html")), c.urls) << c.html;
}

TEST(Liens, BaseHrefHoldsForTheWholeDocument) {
    // The first <base href> counts, even for links before it; it is itself
    // resolved against the page's URL.
    const char* html = "<a href=a.html>a</a><base href=\"/root/sub/\"><base href=\"http://elsewhere/\">"
                       "<a href=\"../b.html\">b</a>";
    EXPECT_EQ(Urls(ExtraitLiens(html, "http://h.org/x/y.html")),
              (std::vector<std::string>{"http://h.org/root/sub/a.html", "http://h.org/root/b.html"}));
}

TEST(Liens, BrokenAndDeepMarkup) {
    struct Cas {
        std::string nom, html;
        size_t liens;
    };
    std::string profond = "<html><body>";
    for (int i = 0; i < 100000; ++i) profond += "<div>";
    profond += "<a href=deep.html>deep</a>";
    std::string formatage;
    for (int i = 0; i < 5000; ++i) formatage += "<b><i><a href=\"f" + std::to_string(i) + ".html\">";
    std::string nonFermes;
    for (int i = 0; i < 5000; ++i) nonFermes += "<a href=u" + std::to_string(i) + ".html>x<div><p><li><table><td>";
    const Cas cas[] = {
        {"deep nesting", profond, 1},
        {"unclosed formatting", formatage, 5000},
        {"unclosed blocks", nonFermes, 5000},
        {"attribute without quotes end", "<a href=\"a.html>x</a><a href=b.html>y</a>", 1},
        {"tag soup", "<<a href=a.html>><a href=b.html <a href=c.html>><//a></a></p></table>", 2},
        {"comment and script", "<!-- <a href=no.html> --><script>var s='<a href=no2.html>';</script>"
                               "<a href=yes.html>", 1},
        {"nul bytes", std::string("<a href=a.html>\0\0<a href=b.html>", 30), 2},
        {"empty", "", 0},
    };
    for (const Cas& c : cas) EXPECT_EQ(ExtraitLiens(c.html, "http://h.org/").liens.size(), c.liens) << c.nom;
}

TEST(Liens, ReadingInPiecesEqualsReadingWhole) {
    // The end tags the extractor neutralises may be split between pieces.
    std::string html = "<html><body><a href=a.html>a</a></bo";
    html += "dy></ht";
    html += "ml><a href=b.html>b</a><base href=/z/><a href=c.html rel=nofollow>c</a>";
    auto entiere = Urls(ExtraitLiens(html, "http://h.org/"));
    ASSERT_EQ(entiere.size(), 3u);
    for (size_t taille : {1, 2, 3, 7, 64}) {
        ExtracteurLiens e("http://h.org/", 1000);
        for (size_t i = 0; i < html.size(); i += taille) e.Ajoute(html.data() + i, std::min(taille, html.size() - i));
        EXPECT_EQ(Urls(e.Termine()), entiere) << "pieces of " << taille;
    }
}

TEST(Liens, MalformedTagsReadAlikeWhereverThePageIsCut) {
    // A bogus attribute (a byte that is not UTF-8, a '!') holding a quote,
    // then a quoted value that never closes: the value runs to the end of the
    // bytes the parser holds, so the links used to depend on where the
    // network split the body. Each case also stands across the first block
    // boundary of the parser's input.
    const std::string cas[] = {
        // fuzz/liens/corpus/chunks-differ-829ee31a (without its first byte, the piece size)
        "a><area href=\"../z?q= \"><a rel\xbdn rel=\xe9\xe9\xe9\xe9\xe9\xe9\xe9><area href=\"../z?q= \">"
        "<a rel\xbd" "ef=\"ref=late.htlow href=\"ref=late.html>/ml></////////",
        "<p><a !y=\"a href=\"c.html>tail text</a><a href=d.html>d</a><p>more text<a href=e.html>e</a>",
        "<a x=\"1\"y=\"2\" =\"3 href='q.html>'<a href=r.html>r</a><area href=\"s.html",
    };
    std::string remplissage = "<p>";
    while (remplissage.size() < 16384 - 20) remplissage += "text <b>b</b> ";
    for (const std::string& debut : cas) {
        for (const std::string& html : {debut, remplissage + debut + "<a href=apres.html>" + debut}) {
            auto entiere = Urls(ExtraitLiens(html, "http://h.org/d/"));
            for (size_t taille : {1, 2, 5, 48, 1000, 16383, 16385}) {
                ExtracteurLiens e("http://h.org/d/", 1000);
                for (size_t i = 0; i < html.size(); i += taille)
                    e.Ajoute(html.data() + i, std::min(taille, html.size() - i));
                EXPECT_EQ(Urls(e.Termine()), entiere) << "pieces of " << taille << ", " << html.size() << " bytes";
            }
        }
    }
}

TEST(Liens, ATagWithCountlessAttributesIsBounded) {
    // libxml2 compares each attribute of a tag with all the earlier ones, so
    // a tag of 200 000 attributes would stall the parse. Past 1000 attributes
    // the rest of the tag is not handed to the parser: an href standing there
    // is not read, while the links around the tag and an href among its
    // first attributes are. Each case also tries a way to hide attributes
    // from the count (a quote the parser does not read as one, a long name
    // read as several, comment and script content before the tag).
    auto attributs = [](int n, const char* sep) {
        std::string r;
        for (int i = 0; i < n; ++i) r += "a" + std::to_string(i) + sep;
        return r;
    };
    const std::string beaucoup = attributs(200000, " ");
    std::string nomLong;  // one name of 150 000 characters: 1500 names of 100 for the parser
    for (int i = 0; nomLong.size() < 150000; ++i) nomLong += std::string(94, 'n') + std::to_string(100000 + i);
    struct Cas {
        std::string nom, balise;
        std::vector<std::string> liens;
    };
    const Cas cas[] = {
        {"its own href first", "<a href=own.html " + beaucoup + ">", {"own"}},
        {"href last", "<a " + beaucoup + "href=late.html>", {}},
        {"1000 attributes, the href the last", "<a " + attributs(999, " ") + "href=late.html>", {"late"}},
        {"1001 attributes, the href the last", "<a " + attributs(1000, " ") + "href=late.html>", {}},
        {"glued quoted values", "<a " + attributs(200000, "='' ") + "href=late.html>", {}},
        {"line breaks and tabs", "<a\n" + attributs(200000, "\n\t") + "href=late.html>", {}},
        {"a bogus attribute with a quote", "<a !x=\"y " + beaucoup + "href=late.html>", {}},
        {"a quote in an unquoted value", "<a t=x\"y " + beaucoup + "href=late.html>", {}},
        {"a long name", "<a " + nomLong + " href=late.html>", {}},
        {"after a comment and a script", "<!-- <a x=\" --><script>'<a y=\"</script><a " + beaucoup + "href=late.html>", {}},
        {"right after a bogus declaration", "<!-<a " + beaucoup + "href=late.html>", {}},
        {"after a style tag ended by a NUL", "<style" + std::string(1, '\0') + "<a " + beaucoup + "href=late.html>", {}},
        {"after an end tag holding a comment's start", "</x <!-- ><a " + beaucoup + "href=late.html>", {}},
        {"a script's end tag among the dropped attributes",
         "<script " + beaucoup + "</script><a href=own.html>", {"own"}},
    };
    for (const Cas& c : cas) {
        std::string html = "<p><a href=before.html>b</a>" + c.balise + "text</a><a href=after.html>a</a>";
        std::vector<std::string> attendus = {"http://h.org/before.html"};
        for (const std::string& l : c.liens) attendus.push_back("http://h.org/" + l + ".html");
        attendus.push_back("http://h.org/after.html");
        EXPECT_EQ(Urls(ExtraitLiens(html, "http://h.org/")), attendus) << c.nom;
    }
}

TEST(Liens, LimitPerPage) {
    std::string html;
    for (int i = 0; i < 50; ++i) html += "<a href=p" + std::to_string(i) + ".html>";
    PageAnalysee p = ExtraitLiens(html, "http://h.org/", 20);
    EXPECT_EQ(p.liens.size(), 20u);
    EXPECT_EQ(p.liensIgnores, 30u);
    EXPECT_EQ(p.liens.back().url, "http://h.org/p19.html");
}

TEST(Liens, ContentTypeSniffing) {
    EXPECT_TRUE(sm::crawl::RessembleAHtml("\n  <!DOCTYPE HTML><html>"));
    EXPECT_TRUE(sm::crawl::RessembleAHtml("\xEF\xBB\xBF<html lang=en>"));
    EXPECT_TRUE(sm::crawl::RessembleAHtml("<p>text"));
    EXPECT_FALSE(sm::crawl::RessembleAHtml("%PDF-1.4 <html>"));
    EXPECT_FALSE(sm::crawl::RessembleAHtml("<bdi>x"));
    EXPECT_FALSE(sm::crawl::RessembleAHtml(std::string("<html>\x01\x02", 8)));
    EXPECT_TRUE(sm::crawl::ContientBinaire(std::string("GIF89a\0\0", 8)));
    EXPECT_FALSE(sm::crawl::ContientBinaire("plain text\r\n\t\f"));
}

std::string Page(int n) {
    std::string html = "<html><head><link rel=canonical href=/c" + std::to_string(n) + "></head><body>";
    for (int k = 0; k < 200 + 37 * n; ++k)
        html += "<p>text " + std::to_string(k) + " <a href=\"p" + std::to_string(n) + "/" + std::to_string(k) +
                ".html\"" + (k % 7 == 0 ? " rel=nofollow" : "") + ">link</a></p>";
    return html + "</body></html>";
}

TEST(AnalyseEnFond, InterleavedPagesComeBackAsAWholeReadingFindsThem) {
    // A bound far below one page makes the crawl's side wait for the parser
    // again and again; a large one never does.
    for (size_t borne : {size_t{64}, size_t{4} << 20}) {
        std::atomic<int> reveils{0};
        AnalyseEnFond analyse(100000, [&reveils] { ++reveils; }, borne);
        const std::vector<uint32_t> pages = {3, 7, 11, 12};
        std::vector<std::string> corps;
        for (uint32_t p : pages) {
            corps.push_back(Page(static_cast<int>(p)));
            analyse.Ouvre(p, "http://h.org/d" + std::to_string(p) + "/index.html");
        }
        // Pieces of 97 bytes, one page after the other in turn.
        std::vector<size_t> lus(pages.size(), 0);
        for (bool reste = true; reste;) {
            reste = false;
            for (size_t i = 0; i < pages.size(); ++i) {
                size_t n = std::min<size_t>(97, corps[i].size() - lus[i]);
                analyse.Ajoute(pages[i], corps[i].data() + lus[i], n);
                lus[i] += n;
                reste = reste || lus[i] < corps[i].size();
            }
            analyse.Envoie();
        }
        analyse.Abandonne(7);
        for (uint32_t p : {12u, 3u, 11u}) analyse.Ferme(p);
        analyse.Attend();
        // The wake-up follows the results by a moment.
        for (int k = 0; k < 5000 && reveils.load() == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(reveils.load(), 1);
        auto resultats = analyse.Resultats();
        ASSERT_EQ(resultats.size(), 3u);
        EXPECT_EQ(analyse.EnCours(), 0u);
        const std::vector<std::pair<uint32_t, size_t>> attendus = {{12, 3}, {3, 0}, {11, 2}};
        for (size_t k = 0; k < attendus.size(); ++k) {
            const auto& [page, i] = attendus[k];
            EXPECT_EQ(resultats[k].first, page);
            PageAnalysee seul = ExtraitLiens(corps[i], "http://h.org/d" + std::to_string(page) + "/index.html");
            EXPECT_EQ(Urls(resultats[k].second), Urls(seul)) << "page " << page << ", bound " << borne;
            EXPECT_EQ(resultats[k].second.canonique, "http://h.org/c" + std::to_string(page));
            EXPECT_GT(seul.liens.size(), 200u);
        }
    }
}

TEST(AnalyseEnFond, ResultsWaitingAreBoundedWithoutEitherSideWaitingForever) {
    // Both bounds far below one page: the parser waits after each page until
    // its results are taken, and the crawl's side, waiting for room, takes
    // them through the callback. Every page comes back, in order, whole.
    AnalyseEnFond analyse(100000, {}, 64, 2048, 1);
    std::vector<std::pair<uint32_t, PageAnalysee>> recus;
    size_t appels = 0;
    analyse.SurResultatsEnAttente([&] {
        ++appels;
        for (auto& r : analyse.Resultats()) recus.push_back(std::move(r));
    });
    const std::string corps = Page(5);
    for (uint32_t p = 0; p < 40; ++p) {
        analyse.Ouvre(p, "http://h.org/d5/index.html");
        for (size_t i = 0; i < corps.size(); i += 97) {
            analyse.Ajoute(p, corps.data() + i, std::min<size_t>(97, corps.size() - i));
            analyse.Envoie();
        }
        analyse.Ferme(p);
    }
    analyse.Attend();
    for (auto& r : analyse.Resultats()) recus.push_back(std::move(r));
    ASSERT_EQ(recus.size(), 40u);
    EXPECT_GT(appels, 0u);
    const auto attendus = Urls(ExtraitLiens(corps, "http://h.org/d5/index.html"));
    for (uint32_t p = 0; p < 40; ++p) {
        EXPECT_EQ(recus[p].first, p);
        EXPECT_EQ(Urls(recus[p].second), attendus) << "page " << p;
    }
}

}  // namespace

TEST(Liens, TheFirstTitleBlanksCollapsedCutAtACharacter) {
    const std::string e300(150, 'x');  // 150 bytes; with 100 "é" (200 bytes) after, 350
    std::string eacute;
    for (int i = 0; i < 100; ++i) eacute += "\xC3\xA9";
    struct Cas {
        std::string html, titre;
    } cas[] = {
        {"<html><head><title>\n  A  title &amp;\t more </title></head><body><title>second</title>", "A title & more"},
        {"<title></title><title>late</title>", ""},
        {"<p>no title at all</p>", ""},
        {"<title>never closed <a href=x>", "never closed"},
        // Cut before the character that would pass 300 bytes, not inside it.
        {"<meta charset=utf-8><title>" + e300 + eacute + "</title>", e300 + eacute.substr(0, 150)},
        // A title of a million blanks between two words costs no more.
        {"<title>a" + std::string(1000000, ' ') + "b</title>", "a b"},
    };
    for (const Cas& c : cas) EXPECT_EQ(ExtraitLiens(c.html, "http://h.org/").titre, c.titre) << c.html.substr(0, 60);
    // Bytes that are not UTF-8 never reach pages.csv.
    EXPECT_EQ(sm::crawl::NettoieTitre("a\xFF\xC3(b \xE2\x82\xAC \xED\xA0\x80z"), "a(b \xE2\x82\xAC z");
}

TEST(Liens, LongUrlsCannotMultiplyASmallBody) {
    // A base past the bound: relative links and the canonical are counted
    // without being built; absolute links stand.
    std::string html = "<base href=\"/" + std::string(5000, 'b') + "/\"><link rel=canonical href=c>";
    for (int i = 0; i < 100; ++i) html += "<a href=r" + std::to_string(i) + ">r</a>";
    html += "<a href=\"HTTP://other.org/x\">a</a><a href=\"/" + std::string(3000, 'q') + "\">q</a>";
    PageAnalysee p = ExtraitLiens(html, "http://h.org/");
    EXPECT_EQ(Urls(p), std::vector<std::string>{"http://other.org/x"});
    EXPECT_EQ(p.urlsTropLongues, 101u);
    EXPECT_EQ(p.canonique, "");
    // Short links on a long page URL: the URLs a page gives are bounded in
    // bytes, the links past the bound counted.
    const std::string page = "http://h.org/" + std::string(1990, 'p') + "/x";
    std::string liens;
    for (int i = 0; i < 6000; ++i) liens += "<a href=a" + std::to_string(i) + ">a</a>";
    PageAnalysee q = ExtraitLiens(liens, page, 100000, 4096);
    size_t octets = 0;
    for (const auto& l : q.liens) octets += l.url.size();
    EXPECT_EQ(q.liens.size() + q.liensIgnores, 6000u);
    EXPECT_GE(octets, sm::crawl::kOctetsLiensParPage);
    EXPECT_LT(octets, sm::crawl::kOctetsLiensParPage + 2100);
}

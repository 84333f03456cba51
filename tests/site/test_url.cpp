// The normal form of a URL and the resolution of a link against its page.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "site/Url.h"

namespace sm::site {
namespace {

TEST(Url, NormalForm) {
    struct Cas {
        const char* entree;
        const char* attendu;  // nullptr: not a web page's URL
    };
    const Cas cas[] = {
        {"HTTP://Example.COM/a", "http://example.com/a"},
        {"http://example.com:80/", "http://example.com/"},
        {"https://example.com:443/x", "https://example.com/x"},
        {"http://example.com:443/x", "http://example.com:443/x"},
        {"https://example.com:8443/x", "https://example.com:8443/x"},
        {"http://example.com:0080/", "http://example.com/"},
        {"http://example.com/a#section", "http://example.com/a"},
        {"http://example.com/a/./b/../c", "http://example.com/a/c"},
        {"http://example.com/a/%2E%2E/c", "http://example.com/c"},
        {"http://example.com/../../a", "http://example.com/a"},
        {"http://example.com", "http://example.com/"},
        {"http://example.com/%7euser/%41b", "http://example.com/~user/Ab"},
        {"http://example.com/a%2fb%3a", "http://example.com/a%2Fb%3A"},
        {"http://example.com/caf\xC3\xA9", "http://example.com/caf%C3%A9"},
        {"http://example.com/a b", "http://example.com/a%20b"},
        {"http://example.com/100%", "http://example.com/100%25"},
        {"http://example.com/%zz", "http://example.com/%25zz"},
        {"http://example.com/?q=%7e&r=%2f", "http://example.com/?q=~&r=%2F"},
        {"http://example.com/p?a=1#f", "http://example.com/p?a=1"},
        {"  http://example.com/p \t", "http://example.com/p"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"http://EXAMPLE.com/A", "http://example.com/A"},  // the path keeps its case
        // Credentials are the visitor's, not the page's.
        {"http://user:secret@Example.com/a", "http://example.com/a"},
        {"https://user@example.com:443/", "https://example.com/"},
        {"http://:secret@example.com/", "http://example.com/"},
        {"http://a%40b:c%3Ad@example.com/x@y", "http://example.com/x@y"},
        // A non-ASCII host and its punycode spelling are one host.
        {"http://caf\xC3\xA9.fr/", "http://xn--caf-dma.fr/"},
        {"http://CAF\xC3\x89.FR/x", "http://xn--caf-dma.fr/x"},
        {"http://XN--CAF-DMA.fr/x", "http://xn--caf-dma.fr/x"},
        {"http://caf%C3%A9.fr/", "http://xn--caf-dma.fr/"},
        {"https://u:p@m\xC3\xBCnchen.de:8080/a", "https://xn--mnchen-3ya.de:8080/a"},
        {"http://Stra\xC3\x9F" "e.de/", "http://xn--strae-oqa.de/"},
        {"mailto:someone@example.com", nullptr},
        {"javascript:void(0)", nullptr},
        {"file:///usr/share/doc/index.html", nullptr},
        {"ftp://example.com/a", nullptr},
        {"/relative/path", nullptr},
        {"//example.com/a", nullptr},
        {"", nullptr},
        {"http://", nullptr},
        {"http://exa mple.com/", nullptr},
    };
    for (const auto& c : cas) {
        bool identifiants = true;
        const auto r = NormaliseUrl(c.entree, &identifiants);
        // Told only of URLs that carried a user or a password.
        const std::string_view e = c.entree;
        EXPECT_EQ(identifiants, c.attendu != nullptr && e.find('@') < e.find('/', 8)) << c.entree;
        if (c.attendu == nullptr) {
            EXPECT_FALSE(r.has_value()) << c.entree << " -> " << r.value_or("");
        } else {
            ASSERT_TRUE(r.has_value()) << c.entree;
            EXPECT_EQ(*r, c.attendu) << c.entree;
            // The normal form is a fixed point.
            EXPECT_EQ(NormaliseUrl(*r).value_or("(refused)"), *r) << c.entree;
        }
    }
}

// URLs that the quick check takes as already normal must be exactly those
// that the library gives back unchanged. Candidates are drawn from pieces
// close to the check's edges (IP-like hosts, ports, dot segments, escapes,
// upper case, empty queries), so that both answers are met often.
TEST(Url, TheQuickCheckAcceptsOnlyWhatTheLibraryKeepsUnchanged) {
    // Pieces the check may take, then pieces it must look at twice.
    const std::vector<std::string> debuts[] = {{"http://", "https://"}, {"HTTP://", "http:/", "ftp://", "http://user@"}};
    const std::vector<std::string> hotes[] = {
        {"example.com", "a.b.org", "x1.io", "a-b.net", "123.com", "b.c-d.info", "xn--caf-dma.fr"},
        {"1.2.3.4", "0x7f.1", "-a.com", "a-.com", "Ex.com", "u:p@a.com", "@a.com", "caf\xC3\xA9.fr", "\xC3\xA9", "example.com.", "a..b", "b.c2", "[::1]",
         "example.com:80", "example.com:8080", "", "127.0.0.1", "10.0.0.255", "256.1.1.1", "01.2.3.4", "1.2.3",
         "1.2.3.4.5", "1.2.3.4:8080", "example.com:443", "example.com:65535", "example.com:65536", "example.com:0",
         "example.com:08080", "x.io:1", "1.2.3.4:"}};
    const std::vector<std::string> morceaux[] = {
        {"/", "/a", "/index.html", "/~u", "/a-b_c.d", "/...", "/.a", "?q=1", "?a=b&c", "?=&"},
        {"/.", "/..", "/./", "//", "/%41", "/%2f", "/a b", "/A", "?", "?x=%7e", "#f", "?q=a?b", "/:", "/@", "/!",
         "/\xC3\xA9", ";p"}};
    std::mt19937 hasard(11);
    auto tire = [&](const std::vector<std::string>(&choix)[2]) -> const std::string& {
        const auto& liste = choix[hasard() % 4 == 0 ? 1 : 0];
        return liste[hasard() % liste.size()];
    };
    int acceptees = 0, refusees = 0;
    for (int k = 0; k < 20000; ++k) {
        std::string url = tire(debuts) + tire(hotes);
        for (unsigned n = hasard() % 5; n > 0; --n) url += tire(morceaux);
        if (!DejaNormale(url)) {
            ++refusees;
            continue;
        }
        ++acceptees;
        EXPECT_EQ(NormaliseParLaBibliotheque(url).value_or("(refused)"), url);
    }
    // Both answers are common, or the check would prove little.
    EXPECT_GT(acceptees, 2000);
    EXPECT_GT(refusees, 2000);
}

TEST(Url, ResolvesLinksAgainstTheirPage) {
    struct Cas {
        const char* base;
        const char* reference;
        const char* attendu;
    };
    const Cas cas[] = {
        {"http://example.com/a/b/c.html", "d.html", "http://example.com/a/b/d.html"},
        {"http://example.com/a/b/c.html", "../d.html", "http://example.com/a/d.html"},
        {"http://example.com/a/b/c.html", "/d.html", "http://example.com/d.html"},
        {"http://example.com/a/b/c.html", "//other.org/x", "http://other.org/x"},
        {"https://example.com/a/b/c.html", "?q=1", "https://example.com/a/b/c.html?q=1"},
        {"http://example.com/a/b/c.html", "#top", "http://example.com/a/b/c.html"},
        {"http://example.com/a/b/c.html#x", "", "http://example.com/a/b/c.html"},
        {"http://example.com/a/", "HTTPS://Other.ORG:443/Y#z", "https://other.org/Y"},
        {"http://example.com/a/", "./b/../c%7e", "http://example.com/a/c~"},
        {"http://example.com/a/", "caf\xC3\xA9.html", "http://example.com/a/caf%C3%A9.html"},
        {"http://example.com/a/", "mailto:x@example.com", nullptr},
        {"http://u:p@example.com/a/", "b.html", "http://example.com/a/b.html"},
        {"http://example.com/a/", "//u:p@other.org/x", "http://other.org/x"},
        {"http://example.com/a/", "http://caf\xC3\xA9.fr/", "http://xn--caf-dma.fr/"},
        {"http://example.com/a/", "javascript:go()", nullptr},
        {"/not/absolute", "a.html", nullptr},
    };
    for (const auto& c : cas) {
        const auto r = ResoutUrl(c.base, c.reference);
        if (c.attendu == nullptr) EXPECT_FALSE(r.has_value()) << c.base << " + " << c.reference;
        else EXPECT_EQ(r.value_or("(refused)"), c.attendu) << c.base << " + " << c.reference;
    }
}

// Links joined as text on a page whose URL is normal must resolve exactly
// as the library resolves them. Bases and references are drawn from pieces
// on both sides of the join's conditions (dot segments, escapes, a ':' in the
// first segment, "//", queries, fragments, blanks), so both ways are met.
TEST(Url, JoiningPlainLinksAsTextResolvesThemAsTheLibraryDoes) {
    const std::vector<std::string> bases = {
        "http://example.com/", "http://example.com/a/b.html", "https://a.b.org/x/y/", "http://example.com/a/b?q=1&r",
        "http://example.com/a?x=1", "http://example.com/a/b/c", "http://Example.com/a/", "http://example.com:81/a/b",
        "http://127.0.0.1:8080/a/b", "https://[::1]:8443/x/", "http://example.com/a/%7e/b", "http://example.com/a/../b",
        "http://u:p@example.com/a/", "http://caf\xC3\xA9.fr/a/"};
    const std::vector<std::string> morceaux[] = {
        {"a", "b.html", "x-y_z~", "/", "?k=v", "&", "=", "c/d"},
        {".", "..", "./", "../", "//", "%41", "%2F", ":", "a:b", "#f", "#", " ", "\\", "http://", "https://",
         "HTTP://", "mailto:", "?", "\xC3\xA9", "@", "other.org"}};
    std::mt19937 hasard(5);
    int jointes = 0;
    for (int k = 0; k < 20000; ++k) {
        const BaseUrl base(bases[hasard() % bases.size()]);
        std::string reference;
        for (unsigned n = 1 + hasard() % 5; n > 0; --n) {
            const auto& liste = morceaux[hasard() % 4 == 0 ? 1 : 0];
            reference += liste[hasard() % liste.size()];
        }
        const auto attendu = base.ResoutParLaBibliotheque(reference);
        EXPECT_EQ(base.Resout(reference), attendu) << reference;
        jointes += attendu && DejaNormale(*attendu) ? 1 : 0;
    }
    EXPECT_GT(jointes, 2000);
}

}  // namespace
}  // namespace sm::site

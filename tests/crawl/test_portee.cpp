// The crawl's scope as a function of a URL and the start: another port of
// the crawled host is another server and stays out, whichever way its URL
// arrives; http to https of the same host on the default ports stays in.
#include <gtest/gtest.h>

#include <string>

#include "crawl/Portee.h"
#include "crawl/UrlPage.h"
#include "site/Url.h"

namespace {

using sm::crawl::Portee;
using sm::crawl::RegleDePortee;
using sm::crawl::UrlPage;

UrlPage Lit(const std::string& url) {
    // As the crawler meets them: in the normal form first.
    auto n = sm::site::NormaliseUrl(url);
    EXPECT_TRUE(n) << url;
    auto u = UrlPage::Lit(n.value_or(""));
    EXPECT_TRUE(u) << url;
    return u.value_or(UrlPage{});
}

TEST(Portee, SchemeHostAndPortOfTheStart) {
    struct Cas {
        Portee portee;
        const char* depart;
        const char* url;
        bool dedans;
    } cas[] = {
        {Portee::Hote, "http://h.org/", "http://h.org/a/b?c", true},
        {Portee::Hote, "http://h.org/", "http://H.ORG:80/a", true},
        {Portee::Hote, "http://h.org/", "http://h.org:8080/a", false},
        {Portee::Hote, "http://h.org/", "http://h.org:443/a", false},
        {Portee::Hote, "http://h.org/", "https://h.org/a", true},        // the upgrade sites redirect to
        {Portee::Hote, "http://h.org/", "https://h.org:8443/a", false},
        {Portee::Hote, "https://h.org/", "http://h.org/a", false},       // no way down
        {Portee::Hote, "http://h.org/", "http://www.h.org/a", false},
        {Portee::Hote, "http://127.0.0.1:8000/", "http://127.0.0.1:8000/x", true},
        {Portee::Hote, "http://127.0.0.1:8000/", "http://127.0.0.1:8001/x", false},
        {Portee::Hote, "http://127.0.0.1:8000/", "http://127.0.0.1/x", false},
        {Portee::Hote, "http://127.0.0.1:8000/", "https://127.0.0.1:8000/x", false},
        {Portee::Hote, "http://127.0.0.1:8000/", "https://127.0.0.1/x", false},
        {Portee::Domaine, "http://www.h.org/", "https://docs.h.org/a", true},
        {Portee::Domaine, "http://www.h.org/", "http://h.org/a", true},
        {Portee::Domaine, "http://www.h.org/", "http://h.org:8080/a", false},
        {Portee::Domaine, "http://www.h.org/", "http://xh.org/a", false},
        {Portee::Domaine, "http://h.org:8080/", "http://a.h.org:8080/", true},
        {Portee::Domaine, "http://h.org:8080/", "http://a.h.org/", false},
        {Portee::Prefixe, "http://h.org/docs/index.html", "http://h.org/docs/a/b.html", true},
        {Portee::Prefixe, "http://h.org/docs/index.html", "https://h.org/docs/a.html", true},
        {Portee::Prefixe, "http://h.org/docs/index.html", "http://h.org/doc", false},
        {Portee::Prefixe, "http://h.org/docs/index.html", "http://h.org:81/docs/a.html", false},
        {Portee::Prefixe, "http://h.org:81/docs/", "http://h.org:81/docs/a.html", true},
        {Portee::Prefixe, "http://h.org:81/docs/", "http://h.org/docs/a.html", false},
    };
    for (const Cas& c : cas) {
        RegleDePortee regle(c.portee, Lit(c.depart));
        EXPECT_EQ(regle.Contient(Lit(c.url)), c.dedans) << c.depart << " -> " << c.url;
    }
}

}  // namespace

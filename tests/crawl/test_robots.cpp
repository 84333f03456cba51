// The robots.txt rules: which group applies, longest match, wildcards.
#include <gtest/gtest.h>

#include "crawl/Robots.h"

namespace {

using sm::crawl::ReglesRobots;

constexpr const char* kFichier =
    "\xEF\xBB\xBF# a file with the usual traps\n"
    "User-agent: OtherBot\n"
    "Disallow: /\n"
    "\n"
    "user-agent: *\n"
    "disallow: /private\n"
    "allow: /private/open\n"
    "Disallow: /*.pdf$\n"
    "Disallow: /cal/*/day\n"
    "Disallow: /caf%c3%a9/\n"
    "Disallow: /a%2fb\n"
    "Crawl-delay: 2.5\n"
    "Sitemap: http://example.org/sitemap.xml\n"
    "\n"
    "User-Agent: sitemosaic-crawl\n"
    "User-Agent: another\n"
    "Disallow: /mine\n"
    "Allow: /mine/yes\n"
    "Disallow:\n"
    "\n"
    "User-agent: sitemosaic-crawl  # named twice: both groups count\n"
    "Disallow: /also\n";

struct Cas {
    const char* agent;
    const char* chemin;
    bool autorise;
};

TEST(Robots, GroupAndLongestRule) {
    const Cas cas[] = {
        // The "*" group applies to an agent not named.
        {"somebot/1.0", "/", true},
        {"somebot/1.0", "/private", false},
        {"somebot/1.0", "/private/x", false},
        {"somebot/1.0", "/privateer", false},        // a prefix, not a path segment
        {"somebot/1.0", "/private/open/file", true},  // the longer allow wins
        {"somebot/1.0", "/doc.pdf", false},
        {"somebot/1.0", "/doc.pdf?x=1", true},  // "$" anchors the end
        {"somebot/1.0", "/cal/2024/01/day", false},
        {"somebot/1.0", "/cal/day", true},
        {"somebot/1.0", "/caf%C3%A9/menu", false},  // escapes compared in one case
        {"somebot/1.0", "/café/menu", false},        // raw bytes are encoded first
        {"somebot/1.0", "/a%2Fb", false},
        {"somebot/1.0", "/a/b", true},  // an encoded slash is not a slash
        {"somebot/1.0", "/robots.txt", true},
        // Our token names its groups (case aside, version dropped): the "*"
        // group no longer applies, the two named groups add up.
        {"SiteMosaic-Crawl/0.1", "/private", true},
        {"sitemosaic-crawl/0.1", "/mine", false},
        {"sitemosaic-crawl/0.1", "/mine/yes/a", true},
        {"sitemosaic-crawl/0.1", "/also/x", false},
        {"another", "/also/x", true},
        {"otherbot", "/anything", false},
        {"otherbot", "/robots.txt", true},
    };
    for (const Cas& c : cas) {
        ReglesRobots r = ReglesRobots::Lit(kFichier, c.agent);
        EXPECT_EQ(r.Autorise(c.chemin), c.autorise) << c.agent << " " << c.chemin;
    }
    EXPECT_DOUBLE_EQ(ReglesRobots::Lit(kFichier, "somebot").DelaiSecondes(), 2.5);
    EXPECT_DOUBLE_EQ(ReglesRobots::Lit(kFichier, "sitemosaic-crawl").DelaiSecondes(), 0);
}

TEST(Robots, AGroupNamesTheAgentByItsWholeToken) {
    // Each value is the only named group, before a "*" group that disallows
    // /star; the named group disallows /named. The agent is "foobot" unless
    // the case names another user-agent string.
    struct CasAgent {
        const char* valeur;
        const char* agent;
        bool nomme;
    };
    const CasAgent cas[] = {
        {"foobot", "foobot", true},
        {"FooBot", "foobot", true},                   // case aside
        {"foobot/2.1", "foobot", true},               // the version is not part of the token
        {"FooBot extra words", "foobot", true},       // nor are the words after it
        {"foobot2", "foobot", true},                  // a digit ends the token
        {"foobot-two", "foobot", false},              // a longer token
        {"foobot_x", "foobot", false},
        {"xfoobot", "foobot", false},                 // the token inside a longer one
        {"foo", "foobot", false},                     // a prefix of the agent's token
        {"foobot-two", "foobot-two/1.0 (+http://x/)", true},
        {"foobot", "foobot-two/1.0", false},
        {"sitemosaic", "sitemosaic/1.0 (+https://example.org/bot)", true},
        {"sitemosaic-crawl", "sitemosaic/1.0", false},
        {"*foobot", "foobot", false},                 // names nobody
        {"", "foobot", false},
    };
    for (const CasAgent& c : cas) {
        std::string f = std::string("User-agent: ") + c.valeur + "\nDisallow: /named\n\nUser-agent: *\nDisallow: /star\n";
        ReglesRobots r = ReglesRobots::Lit(f, c.agent);
        EXPECT_EQ(r.Autorise("/named"), !c.nomme) << c.valeur << " / " << c.agent;
        EXPECT_EQ(r.Autorise("/star"), c.nomme) << c.valeur << " / " << c.agent;
    }
    // "*" followed by words is still the group of every agent.
    EXPECT_FALSE(ReglesRobots::Lit("User-agent: * all of you\nDisallow: /\n", "foobot").Autorise("/a"));
    EXPECT_TRUE(ReglesRobots::Lit("User-agent: */1.0\nDisallow: /\n", "foobot").Autorise("/a"));
}

TEST(Robots, TieBetweenAllowAndDisallow) {
    // Equal lengths: the allow rule wins, whatever the order.
    for (const char* f : {"User-agent: *\nDisallow: /p\nAllow: /p\n", "User-agent: *\nAllow: /p\nDisallow: /p\n"})
        EXPECT_TRUE(ReglesRobots::Lit(f, "x").Autorise("/p")) << f;
    // "/*" and "/" match the same paths but the longer pattern decides.
    EXPECT_FALSE(ReglesRobots::Lit("User-agent: *\nAllow: /\nDisallow: /*\n", "x").Autorise("/a"));
}

TEST(Robots, FilesWithoutRulesOrNonsense) {
    const char* tout[] = {"", "garbage without colon\n\n", "Disallow: /\n",  // a rule before any group
                          "User-agent: *\nDisallow:\n", "User-agent: *\r\nCrawl-delay: -3\r\nCrawl-delay: nan\r\n"};
    for (const char* f : tout) {
        ReglesRobots r = ReglesRobots::Lit(f, "x");
        EXPECT_TRUE(r.Autorise("/any/path?q")) << f;
        EXPECT_EQ(r.DelaiSecondes(), 0) << f;
    }
    EXPECT_FALSE(ReglesRobots::ToutInterdit().Autorise("/"));
    EXPECT_TRUE(ReglesRobots::ToutInterdit().Autorise("/robots.txt"));
    // A hostile delay is held to a minute.
    EXPECT_EQ(ReglesRobots::Lit("User-agent: *\nCrawl-delay: 99999999\n", "x").DelaiSecondes(), 60);
}

TEST(Robots, ManyStarsStayFast) {
    // Many stars against a long path that almost matches: the matcher returns
    // to the last star only, so this is quick.
    std::string motif = "Disallow: /";
    for (int i = 0; i < 2000; ++i) motif += "*a";
    motif += "b\n";
    std::string chemin = "/" + std::string(20000, 'a');
    ReglesRobots r = ReglesRobots::Lit("User-agent: *\n" + motif, "x");
    EXPECT_TRUE(r.Autorise(chemin));
    EXPECT_FALSE(r.Autorise(chemin + "b"));
}

}  // namespace

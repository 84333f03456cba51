#pragma once
// The rules of a robots.txt file for one user agent (RFC 9309): the groups
// that name the agent's product token, or else the groups for "*"; allow and
// disallow rules where the longest matching pattern decides and an allow wins
// a tie; "*" matches any run of characters and a final "$" anchors the end.
#include <string>
#include <string_view>
#include <vector>

namespace sm::crawl {

struct RegleRobots {
    std::string motif;  // percent-encoding normalised, "$" kept at the end
    bool autorise = false;
};

class ReglesRobots {
public:
    // Everything allowed (no file, or a 4xx answer).
    ReglesRobots() = default;
    // Nothing allowed but /robots.txt (a 5xx answer or an unreachable server).
    static ReglesRobots ToutInterdit();
    // The rules that apply to `agent`. Its product token is the leading run of
    // letters, '_' and '-' of the string ("sitemosaic-crawl/0.1" gives
    // "sitemosaic-crawl"); a user-agent line names it when the line's value
    // starts with the same token, compared without regard to case. Only the
    // first 500 KiB of `texte` are read.
    static ReglesRobots Lit(std::string_view texte, std::string_view agent);

    // `chemin` is the path and query of a URL ("/a/b?x=1"), as sent.
    bool Autorise(std::string_view chemin) const;
    // The Crawl-delay of the chosen groups in seconds, 0 when none (at most 60).
    double DelaiSecondes() const { return delai_; }
    const std::vector<RegleRobots>& Regles() const { return regles_; }

private:
    std::vector<RegleRobots> regles_;
    double delai_ = 0;
};

// A rule's pattern in the percent-encoding of the normal form of page URLs
// (site/Url.h), so that it compares with their paths: bytes a URL does not
// hold as they are encoded, hex digits in upper case, an encoded unreserved
// character decoded; '*' and '$' kept.
std::string NormaliseChemin(std::string_view chemin);

}  // namespace sm::crawl

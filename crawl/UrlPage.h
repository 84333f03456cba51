#pragma once
// The parts of a page's URL the crawler needs (origin for robots.txt and the
// per-host delay, host for the scope, path and query for the robots rules),
// read with libcurl's URL API from a URL in the normal form of site/Url.h.
#include <optional>
#include <string>
#include <string_view>

namespace sm::crawl {

struct UrlPage {
    std::string url;
    std::string origine;  // scheme://host:port, the port always written
    std::string schema;   // "http" or "https"
    std::string hote;     // lower case
    long port = 0;        // always given: the scheme's default when the URL names none
    std::string chemin;   // path and query, as sent
    static std::optional<UrlPage> Lit(const std::string& url);
};

inline std::string CheminEtRequete(const std::string& url) {
    auto u = UrlPage::Lit(url);
    return u ? u->chemin : std::string("/");
}

// "text/html; charset=utf-8" -> "text/html".
std::string TypeMedia(std::string_view contentType);

}  // namespace sm::crawl

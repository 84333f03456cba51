#include "crawl/UrlPage.h"

#include "site/Url.h"
#include "base/Texte.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>

namespace sm::crawl {

std::optional<UrlPage> UrlPage::Lit(const std::string& url) {
    const site::PoigneeUrl poignee(curl_url());
    CURLU* h = poignee.get();
    if (h == nullptr) return std::nullopt;
    std::optional<UrlPage> r;
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) == CURLUE_OK) {
        auto schema = site::PartieUrl(h, CURLUPART_SCHEME);
        auto hote = site::PartieUrl(h, CURLUPART_HOST);
        auto port = site::PartieUrl(h, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (schema && hote && port) {
            UrlPage p;
            p.url = url;
            *hote = texte::EnMinuscules(*hote);
            p.hote = *hote;
            p.schema = *schema;
            p.port = std::strtol(port->c_str(), nullptr, 10);
            p.origine = *schema + "://" + *hote + ":" + *port;
            auto chemin = site::PartieUrl(h, CURLUPART_PATH);
            p.chemin = chemin && !chemin->empty() ? *chemin : "/";
            if (auto q = site::PartieUrl(h, CURLUPART_QUERY)) p.chemin += "?" + *q;
            r = std::move(p);
        }
    }
    return r;
}

std::string TypeMedia(std::string_view ct) {
    std::string r;
    for (char c : ct) {
        if (c == ';') break;
        if (c == ' ' || c == '\t') continue;
        r += texte::EnMinuscule(c);
    }
    return r;
}

}  // namespace sm::crawl

#pragma once
// Which URLs a crawl may fetch, from its start URL alone. A pure function of
// the URL and the start, so that every way a URL reaches the crawl (a link, a
// redirect, a <base href>, a scheme-relative "//host:port/" reference) meets
// the same rule.
//
// - host: the start's scheme, host and port. Another port of the same host is
//   another server (a database's web console, a development server), so it is
//   out. One exception: a start on http at port 80 lets in https at port 443
//   of the same host, where sites send their visitors.
// - domain: the start's host without a leading "www.", and its subdomains, in
//   http or https, on the start's port when the start names one, otherwise on
//   the default port of the URL's scheme.
// - prefix: URLs that start with the start's directory (scheme, host and port
//   included); with the same exception for https as host.
#include <string>

#include "crawl/UrlPage.h"

namespace sm::crawl {

enum class Portee { Hote, Domaine, Prefixe };

class RegleDePortee {
public:
    RegleDePortee() = default;
    RegleDePortee(Portee portee, const UrlPage& depart);
    bool Contient(const UrlPage& u) const;

private:
    Portee portee_ = Portee::Hote;
    std::string schema_, hote_, domaine_, prefixe_, prefixeHttps_;
    long port_ = 0;
    bool portNomme_ = false;    // the start's URL names its port
    bool versHttps_ = false;    // http on port 80: https on 443 of the same host is in
};

}  // namespace sm::crawl

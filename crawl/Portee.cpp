#include "crawl/Portee.h"

namespace sm::crawl {

namespace {

long PortParDefaut(const std::string& schema) { return schema == "https" ? 443 : 80; }

}  // namespace

RegleDePortee::RegleDePortee(Portee portee, const UrlPage& depart)
    : portee_(portee), schema_(depart.schema), hote_(depart.hote), port_(depart.port) {
    portNomme_ = port_ != PortParDefaut(schema_);
    versHttps_ = schema_ == "http" && port_ == 80;
    domaine_ = hote_.rfind("www.", 0) == 0 ? hote_.substr(4) : hote_;
    // The start's directory: its URL up to the last '/' before any query.
    prefixe_ = depart.url.substr(0, depart.url.find('?'));
    prefixe_ = prefixe_.substr(0, prefixe_.rfind('/') + 1);
    // The normal form drops the default port, so http://h/d/ becomes https://h/d/.
    if (versHttps_ && prefixe_.rfind("http://", 0) == 0) prefixeHttps_ = "https://" + prefixe_.substr(7);
}

bool RegleDePortee::Contient(const UrlPage& u) const {
    switch (portee_) {
        case Portee::Hote:
            if (u.hote != hote_) return false;
            return (u.schema == schema_ && u.port == port_) || (versHttps_ && u.schema == "https" && u.port == 443);
        case Portee::Domaine: {
            bool dansDomaine = u.hote == domaine_ ||
                               (u.hote.size() > domaine_.size() &&
                                u.hote.compare(u.hote.size() - domaine_.size(), domaine_.size(), domaine_) == 0 &&
                                u.hote[u.hote.size() - domaine_.size() - 1] == '.');
            return dansDomaine && u.port == (portNomme_ ? port_ : PortParDefaut(u.schema));
        }
        case Portee::Prefixe:
            return u.url.compare(0, prefixe_.size(), prefixe_) == 0 ||
                   (!prefixeHttps_.empty() && u.url.compare(0, prefixeHttps_.size(), prefixeHttps_) == 0);
    }
    return false;
}

}  // namespace sm::crawl

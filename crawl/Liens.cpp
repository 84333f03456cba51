#include "crawl/Liens.h"

#include "crawl/FiltreBalises.h"
#include "site/Url.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace sm::crawl {

namespace {

bool Egal(const xmlChar* a, const char* b) {
    return a != nullptr && xmlStrcasecmp(a, reinterpret_cast<const xmlChar*>(b)) == 0;
}

// Does the space-separated list `valeur` hold `mot` (without regard to case)?
bool ContientMot(const xmlChar* valeur, std::string_view mot) {
    if (valeur == nullptr) return false;
    std::string_view v(reinterpret_cast<const char*>(valeur));
    size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
        size_t j = i;
        while (j < v.size() && !std::isspace(static_cast<unsigned char>(v[j]))) ++j;
        if (j - i == mot.size() &&
            std::equal(v.begin() + i, v.begin() + j, mot.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
        i = j;
    }
    return false;
}

// An href as browsers read it: ASCII blanks around it dropped, tabs and line
// breaks inside it removed. Most hrefs hold none inside: they are given back
// as they stand, and only the others are copied, into `tampon`.
std::string_view NettoieHref(std::string_view h, std::string& tampon) {
    auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!h.empty() && blanc(h.front())) h.remove_prefix(1);
    while (!h.empty() && blanc(h.back())) h.remove_suffix(1);
    if (h.find_first_of("\t\n\r") == std::string_view::npos) return h;
    tampon.clear();
    for (char c : h)
        if (c != '\t' && c != '\n' && c != '\r') tampon += c;
    return tampon;
}

// Does the reference name its scheme ("http:", "mailto:")? Only such a
// reference does not depend on the base.
bool AUnSchema(std::string_view r) {
    if (r.empty() || !std::isalpha(static_cast<unsigned char>(r[0]))) return false;
    for (char c : r.substr(1)) {
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

std::optional<std::string> Resout(const sm::site::BaseUrl& base, std::string_view href) {
    std::string tampon;
    return base.Resout(NettoieHref(href, tampon));
}

// The URL of a refresh's content ("5; url='next.html'"), as browsers read
// it: a delay, then ';' or ',', then "url=" (optional, any case) and the URL,
// quoted or not. None when the refresh only reloads the page.
std::optional<std::string_view> UrlDeRafraichissement(std::string_view c) {
    auto blanc = [](char x) { return x == ' ' || x == '\t' || x == '\n' || x == '\r' || x == '\f'; };
    size_t i = 0;
    while (i < c.size() && blanc(c[i])) ++i;
    while (i < c.size() && (std::isdigit(static_cast<unsigned char>(c[i])) || c[i] == '.')) ++i;
    while (i < c.size() && blanc(c[i])) ++i;
    if (i < c.size() && (c[i] == ';' || c[i] == ',')) ++i;
    while (i < c.size() && blanc(c[i])) ++i;
    if (c.size() - i >= 3 && (c[i] | 0x20) == 'u' && (c[i + 1] | 0x20) == 'r' && (c[i + 2] | 0x20) == 'l') {
        size_t j = i + 3;
        while (j < c.size() && blanc(c[j])) ++j;
        if (j < c.size() && c[j] == '=') {
            i = j + 1;
            while (i < c.size() && blanc(c[i])) ++i;
        }
    }
    std::string_view u = c.substr(i);
    if (!u.empty() && (u[0] == '\'' || u[0] == '"')) {
        const size_t fin = u.find(u[0], 1);
        u = u.substr(1, fin == std::string_view::npos ? std::string_view::npos : fin - 1);
    }
    if (u.empty()) return std::nullopt;
    return u;
}

// A link as the parser gave it: its href stands in the page's text of hrefs
// (one string for all, not one allocation a link).
struct LienBrut {
    size_t debut, longueur;
    bool nofollow;
};

}  // namespace

struct ExtracteurLiens::Etat {
    std::string urlPage;
    size_t maxLiens;
    size_t maxLongueurUrl;
    htmlParserCtxtPtr ctxt = nullptr;
    std::vector<LienBrut> liens;
    std::string hrefs;  // of liens, one after the other
    size_t ignores = 0;
    std::optional<std::string> base;
    std::optional<std::string> canonique;
    // The first <title>'s text, its blank runs already collapsed as it
    // comes, so that a hostile title costs no more than its kept part.
    enum class Titre : uint8_t { Avant, Dedans, Lu } etatTitre = Titre::Avant;
    std::string titre;
    bool blancEnAttente = false;
    // The last bytes of the previous chunk, held back so that an end tag of
    // html or body split between two chunks is still seen.
    std::string reste;
    FiltreBalises filtre;
    // Filtered bytes waiting until their block is complete (see Donne).
    std::string bloc;
};

namespace {

void Debut(void* c, const xmlChar* nom, const xmlChar** atts) {
    auto* ctxt = static_cast<htmlParserCtxtPtr>(c);
    auto* e = static_cast<ExtracteurLiens::Etat*>(ctxt->_private);
    // Most tags (div, span, p, li...) are none of those read below: their
    // first letter sends them back before any comparison of names.
    switch (nom == nullptr ? 0 : nom[0] | 0x20) {
        case 'a': case 'b': case 'f': case 'i': case 'l': case 'm': case 't': break;
        default: return;
    }
    auto attribut = [atts](const char* n) -> const xmlChar* {
        for (int i = 0; atts != nullptr && atts[i] != nullptr; i += 2)
            if (Egal(atts[i], n)) return atts[i + 1] != nullptr ? atts[i + 1] : reinterpret_cast<const xmlChar*>("");
        return nullptr;
    };
    auto ajoute = [e](std::string_view href, bool nofollow) {
        if (e->liens.size() >= e->maxLiens) {
            ++e->ignores;
            return;
        }
        const size_t debut = e->hrefs.size();
        e->hrefs.append(href);
        e->liens.push_back({debut, e->hrefs.size() - debut, nofollow});
    };
    auto texte = [](const xmlChar* x) { return std::string_view(reinterpret_cast<const char*>(x)); };
    if (Egal(nom, "a") || Egal(nom, "area")) {
        const xmlChar* href = attribut("href");
        if (href != nullptr) ajoute(texte(href), ContientMot(attribut("rel"), "nofollow"));
    } else if (Egal(nom, "frame") || Egal(nom, "iframe")) {
        // A frame's document is part of the page: a frameset site has no
        // other links from its start page.
        const xmlChar* src = attribut("src");
        if (src != nullptr) ajoute(texte(src), false);
    } else if (Egal(nom, "meta")) {
        // A refresh that names a URL sends the reader on, as a redirect
        // does: documentation trees often start with such a page alone.
        const xmlChar* equiv = attribut("http-equiv");
        const xmlChar* contenu = attribut("content");
        if (Egal(equiv, "refresh") && contenu != nullptr)
            if (auto u = UrlDeRafraichissement(texte(contenu))) ajoute(*u, false);
    } else if (Egal(nom, "title")) {
        if (e->etatTitre == ExtracteurLiens::Etat::Titre::Avant) e->etatTitre = ExtracteurLiens::Etat::Titre::Dedans;
    } else if (Egal(nom, "base")) {
        const xmlChar* href = attribut("href");
        if (href != nullptr && !e->base) e->base = std::string(texte(href));
    } else if (Egal(nom, "link")) {
        const xmlChar* href = attribut("href");
        if (href != nullptr && !e->canonique && ContientMot(attribut("rel"), "canonical"))
            e->canonique = std::string(texte(href));
    }
}

void Fin(void* c, const xmlChar* nom) {
    auto* e = static_cast<ExtracteurLiens::Etat*>(static_cast<htmlParserCtxtPtr>(c)->_private);
    if (e->etatTitre == ExtracteurLiens::Etat::Titre::Dedans && Egal(nom, "title"))
        e->etatTitre = ExtracteurLiens::Etat::Titre::Lu;
}

void Caracteres(void* c, const xmlChar* texte, int n) {
    auto* e = static_cast<ExtracteurLiens::Etat*>(static_cast<htmlParserCtxtPtr>(c)->_private);
    if (e->etatTitre != ExtracteurLiens::Etat::Titre::Dedans) return;
    // A few bytes beyond the bound tell NettoieTitre where a character ends.
    for (int i = 0; i < n && e->titre.size() < kLongueurTitre + 4; ++i) {
        char o = static_cast<char>(texte[i]);
        if (o == ' ' || o == '\t' || o == '\n' || o == '\r' || o == '\f') {
            e->blancEnAttente = !e->titre.empty();
            continue;
        }
        if (e->blancEnAttente) e->titre += ' ';
        e->blancEnAttente = false;
        e->titre += o;
    }
}

// libxml2's parser stops at </html> (and leaves the body at </body>), while
// browsers go on reading the markup after them as part of the body: pages
// with a footer after </html> are common. Those two end tags are made into
// end tags of an element never opened, which the parser ignores.
void NeutraliseFins(std::string& s) {
    for (size_t i = s.find("</"); i != std::string::npos && i + 6 <= s.size(); i = s.find("</", i + 2)) {
        std::string_view t(s.data() + i + 2, 4);
        auto egal = [&t](const char* n) {
            for (int k = 0; k < 4; ++k)
                if (std::tolower(static_cast<unsigned char>(t[k])) != n[k]) return false;
            return true;
        };
        if (egal("html") || egal("body")) s[i + 5] = 'X';
    }
}

}  // namespace

ExtracteurLiens::ExtracteurLiens(std::string urlPage, size_t maxLiens, size_t maxLongueurUrl)
    : etat_(std::make_unique<Etat>()) {
    etat_->urlPage = std::move(urlPage);
    etat_->maxLiens = maxLiens;
    etat_->maxLongueurUrl = maxLongueurUrl;
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = Debut;
    sax.endElement = Fin;
    sax.characters = Caracteres;  // returns at once outside the title
    // No other callback: comments and errors are dropped as they come.
    etat_->ctxt = htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, etat_->urlPage.c_str(), XML_CHAR_ENCODING_NONE);
    if (etat_->ctxt != nullptr) {
        etat_->ctxt->_private = etat_.get();
        htmlCtxtUseOptions(etat_->ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                            HTML_PARSE_NONET | HTML_PARSE_NOBLANKS);
    }
}

ExtracteurLiens::~ExtracteurLiens() {
    if (etat_->ctxt != nullptr) htmlFreeParserCtxt(etat_->ctxt);
}

// The parser is handed the body in blocks of kBloc bytes cut at fixed
// offsets, whatever the pieces the network delivered. Its push mode reads
// some malformed tags differently depending on where its input ends: a tag
// whose lookahead pairs every quote finds its '>' and is parsed, but the tag
// parser skips a bogus attribute up to the next blank without pairing its
// quote, so a later quoted value never closes and runs to the end of the
// bytes at hand (`<a !x="y href="z.html>...`). With the cuts fixed by the
// body alone, a page gives the same links however it arrives.
constexpr size_t kBloc = 16384;

void ExtracteurLiens::Donne(const char* donnees, size_t taille, bool fin) {
    std::string& r = etat_->reste;
    r.append(donnees, taille);
    NeutraliseFins(r);
    size_t garde = fin ? 0 : std::min<size_t>(r.size(), 5);
    size_t envoye = r.size() - garde;
    std::string& b = etat_->bloc;
    etat_->filtre.Filtre(r.data(), envoye, b);
    r.erase(0, envoye);
    size_t donne = 0;
    if (etat_->ctxt != nullptr) {
        for (; b.size() - donne >= kBloc; donne += kBloc)
            htmlParseChunk(etat_->ctxt, b.data() + donne, static_cast<int>(kBloc), 0);
        if (fin) {
            htmlParseChunk(etat_->ctxt, b.data() + donne, static_cast<int>(b.size() - donne), 0);
            htmlParseChunk(etat_->ctxt, nullptr, 0, 1);
            donne = b.size();
        }
    } else {
        donne = b.size();
    }
    b.erase(0, donne);
}

void ExtracteurLiens::Ajoute(const char* donnees, size_t taille) { Donne(donnees, taille, false); }

PageAnalysee ExtracteurLiens::Termine() {
    Donne(nullptr, 0, true);
    PageAnalysee p;
    p.liensIgnores = etat_->ignores;
    const size_t maxL = etat_->maxLongueurUrl;
    std::string urlBase = etat_->urlPage;
    if (etat_->base) {
        if (auto b = Resout(sm::site::BaseUrl(etat_->urlPage), *etat_->base)) urlBase = *b;
    }
    // Against a base past the bound, a relative reference can only give a
    // URL past it too: those are counted without being built, which would
    // cost the base's length for each.
    const bool baseTropLongue = urlBase.size() > maxL;
    const sm::site::BaseUrl base(urlBase);
    std::string tampon;
    auto resout = [&](std::string_view href, bool* tropLongue) -> std::optional<std::string> {
        *tropLongue = href.size() > maxL;
        if (*tropLongue) return std::nullopt;
        const std::string_view propre = NettoieHref(href, tampon);  // cleaned once, for both uses
        *tropLongue = baseTropLongue && !AUnSchema(propre);
        if (*tropLongue) return std::nullopt;
        auto u = base.Resout(propre);
        if (u && u->size() > maxL) {
            *tropLongue = true;
            return std::nullopt;
        }
        return u;
    };
    bool tropLongue = false;
    if (etat_->canonique) {
        if (auto c = resout(*etat_->canonique, &tropLongue)) p.canonique = *c;
    }
    p.titre = NettoieTitre(etat_->titre);
    p.liens.reserve(etat_->liens.size());
    size_t octets = 0;
    for (const LienBrut& l : etat_->liens) {
        if (octets >= kOctetsLiensParPage) {
            ++p.liensIgnores;
            continue;
        }
        if (auto u = resout(std::string_view(etat_->hrefs).substr(l.debut, l.longueur), &tropLongue)) {
            octets += u->size();
            p.liens.push_back({std::move(*u), l.nofollow});
        } else if (tropLongue) {
            ++p.urlsTropLongues;
        } else {
            ++p.liensRefuses;
        }
    }
    etat_->liens.clear();
    etat_->hrefs.clear();
    return p;
}

PageAnalysee ExtraitLiens(std::string_view html, const std::string& urlPage, size_t maxLiens,
                          size_t maxLongueurUrl) {
    ExtracteurLiens e(urlPage, maxLiens, maxLongueurUrl);
    e.Ajoute(html.data(), html.size());
    return e.Termine();
}

std::string NettoieTitre(std::string_view brut) {
    std::string r;
    bool blanc = false;
    for (size_t i = 0; i < brut.size();) {
        unsigned char c = static_cast<unsigned char>(brut[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            blanc = !r.empty();
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here; 0 if none
        // (overlong forms, surrogates and values past U+10FFFF refused).
        size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (n > brut.size() - i) n = 0;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(brut[i + k]) & 0xC0) != 0x80) n = 0;
        if (n >= 3) {
            unsigned char d = static_cast<unsigned char>(brut[i + 1]);
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
                n = 0;
        }
        if (n == 0) {
            ++i;  // not UTF-8: dropped
            continue;
        }
        if (r.size() + (blanc ? 1 : 0) + n > kLongueurTitre) break;
        if (blanc) r += ' ';
        blanc = false;
        r.append(brut.data() + i, n);
        i += n;
    }
    return r;
}

bool ContientBinaire(std::string_view debut) {
    for (unsigned char c : debut)
        if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) return true;
    return false;
}

bool RessembleAHtml(std::string_view debut) {
    if (ContientBinaire(debut)) return false;
    size_t i = 0;
    if (debut.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < debut.size() && (debut[i] == ' ' || debut[i] == '\t' || debut[i] == '\n' || debut[i] == '\r' ||
                                debut[i] == '\f'))
        ++i;
    static const char* ouvertures[] = {"<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div",
                                       "<font", "<table", "<a", "<style", "<title", "<b", "<body", "<br", "<p",
                                       "<!--"};
    for (const char* o : ouvertures) {
        size_t n = std::strlen(o);
        if (debut.size() < i + n + 1) continue;
        bool egal = true;
        for (size_t k = 0; k < n && egal; ++k)
            egal = std::tolower(static_cast<unsigned char>(debut[i + k])) == o[k];
        // As in browsers' sniffing, the tag name must end there ("<b" is
        // not "<bdi"): a space or '>' follows.
        char suite = debut[i + n];
        if (egal && (suite == ' ' || suite == '>' || (o[1] == '!' && o[2] == '-'))) return true;
    }
    return false;
}

}  // namespace sm::crawl

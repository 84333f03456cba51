/*
 * Pulls XML through libxml2's reader and turns each graph edge into a callback carrying the URLs
 * of its two nodes and a strength. One loop steps through the nodes and passes element starts and
 * ends to the handler of the chosen format, which gathers the current node or edge in member
 * fields. A finished node records its URL by id; an edge is delivered at once if both ids are
 * known, and otherwise waits until the document ends. Key and attribute declarations must
 * therefore come before the nodes that use them. Any fault ends the reading with an exception that
 * carries a line number.
 */
#include "site/LecteursXml.h"
#include "base/Texte.h"

#include <libxml/xmlreader.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sm::site {

namespace {

// libxml2 pulls the bytes from the stream as it parses: the file is never
// held whole.
int LitDepuisFlux(void* contexte, char* tampon, int taille) {
    // A short read at the end of the stream still returns its bytes; the next call then returns 0,
    // which libxml2 takes as the end of input. Only a bad stream is reported as an error.
    auto* in = static_cast<std::istream*>(contexte);
    in->read(tampon, taille);
    if (in->bad()) return -1;
    return int(in->gcount());
}

// Owns the reader and holds the first error reported. NoteErreur receives this object's address,
// so it must stay in place while the reader lives.
struct Lecteur {
    xmlTextReaderPtr r = nullptr;
    std::string erreur;
    int ligneErreur = 0;
    ~Lecteur() {
        if (r) xmlFreeTextReader(r);
    }
};

void NoteErreur(void* arg, const char* msg, xmlParserSeverities severite, xmlTextReaderLocatorPtr loc) {
    auto* l = static_cast<Lecteur*>(arg);
    // Later errors are often consequences of the first, so only the first is kept. Warnings are
    // dropped.
    if (!l->erreur.empty() || (severite != XML_PARSER_SEVERITY_ERROR && severite != XML_PARSER_SEVERITY_VALIDITY_ERROR))
        return;
    l->erreur = msg ? msg : "malformed XML";
    while (!l->erreur.empty() && (l->erreur.back() == '\n' || l->erreur.back() == ' ')) l->erreur.pop_back();
    l->ligneErreur = xmlTextReaderLocatorLineNumber(loc);
}

// An absent attribute and an empty one both give an empty string; AttributPresent tells them
// apart.
std::string Attribut(xmlTextReaderPtr r, const char* nom) {
    xmlChar* v = xmlTextReaderGetAttribute(r, reinterpret_cast<const xmlChar*>(nom));
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// Lets an edge without a weight take the default of 1 while weight="" goes to Poids and is
// refused.
std::optional<std::string> AttributPresent(xmlTextReaderPtr r, const char* nom) {
    xmlChar* v = xmlTextReaderGetAttribute(r, reinterpret_cast<const xmlChar*>(nom));
    if (!v) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// The name without its namespace prefix, so a prefixed element matches by its local part alone.
std::string NomLocal(xmlTextReaderPtr r) {
    const xmlChar* n = xmlTextReaderConstLocalName(r);
    return n ? reinterpret_cast<const char*>(n) : "";
}

// The text of `n` and of the elements inside it, appended to `s`. Entities
// are not substituted, so a reference to one (declared in the document's own
// DTD: an undeclared one fails to parse) stands in the tree as a node of its
// own, which a plain reading of the text would skip: "http://ex.org/&h;"
// would read as "http://ex.org/", merged with another page. Such a reference
// is handed back instead, to be refused at its line.
xmlNodePtr AjouteTexte(xmlNodePtr n, std::string& s) {
    for (xmlNodePtr e = n->children; e; e = e->next) {
        // The text gathered so far stays in `s`, but the caller refuses the file, so the partial
        // value is never used.
        if (e->type == XML_ENTITY_REF_NODE) return e;
        if (e->type == XML_TEXT_NODE || e->type == XML_CDATA_SECTION_NODE) {
            if (e->content) s += reinterpret_cast<const char*>(e->content);
        } else if (e->type == XML_ELEMENT_NODE) {
            if (xmlNodePtr ref = AjouteTexte(e, s)) return ref;
        }
    }
    return nullptr;
}

using texte::EnMinuscules;

// An edge met before one of its nodes, held by node ids because the URLs are not known yet.
struct AretePendante {
    std::string source, cible;
    double poids;
};

class LectureXml {
public:
    LectureXml(std::istream& in, const std::string& nom, FormatAretes format, const RecoitArete& recoit,
               const RecoitPage& page, const char* encodage)
        : nom_(nom), format_(format), recoit_(recoit), page_(page) {
        // No network, no external entities; entities are not substituted.
        l_.r = xmlReaderForIO(LitDepuisFlux, nullptr, &in, nullptr, encodage, XML_PARSE_NONET | XML_PARSE_NOWARNING);
        if (!l_.r) throw ErreurLecture(nom + ": cannot start the XML reader");
        // Errors reach Lit through l_, which it examines after a failed read and again at the end.
        xmlTextReaderSetErrorHandler(l_.r, NoteErreur, &l_);
    }

    BilanLecture Lit() {
        BilanLecture b;
        b.Format = format_;
        bool racineVue = false;
        for (;;) {
            const int rc = xmlTextReaderRead(l_.r);
            if (rc == 0) break;
            if (rc < 0) Refuse(l_.erreur.empty() ? "malformed XML" : "XML: " + l_.erreur);
            // Text nodes are passed over here; Texte collects them when the handler meets the
            // element that contains them.
            if (xmlTextReaderNodeType(l_.r) != XML_READER_TYPE_ELEMENT &&
                xmlTextReaderNodeType(l_.r) != XML_READER_TYPE_END_ELEMENT)
                continue;
            const bool fin = xmlTextReaderNodeType(l_.r) == XML_READER_TYPE_END_ELEMENT;
            const std::string n = NomLocal(l_.r);
            if (!racineVue && !fin) {
                racineVue = true;
                const char* attendu = format_ == FormatAretes::Gexf ? "gexf" : "graphml";
                if (n != attendu) Refuse("expected a <" + std::string(attendu) + "> document, found <" + n + ">");
            }
            if (format_ == FormatAretes::GraphML) GraphML(n, fin, b);
            else Gexf(n, fin, b);
        }
        // An error can be recorded without any read having failed; the file is refused all the
        // same.
        if (!l_.erreur.empty()) Refuse("XML: " + l_.erreur);
        if (!racineVue) Refuse("no XML element");
        // Edges that named their nodes before the nodes were declared.
        for (const auto& p : pendantes_) Emet(p.source, p.cible, p.poids, b, false);
        return b;
    }

private:
    [[noreturn]] void Refuse(const std::string& quoi) {
        // A recorded error line wins over the parser's current position, which can already be
        // further on.
        const int ligne = l_.ligneErreur > 0 ? l_.ligneErreur : xmlTextReaderGetParserLineNumber(l_.r);
        throw ErreurLecture(nom_ + ":" + std::to_string(ligne) + ": " + quoi);
    }

    std::string Texte() {
        std::string s;
        // Expanding loads the whole subtree of the current element. Its nodes belong to the reader
        // and last only until the next read, hence the copy into `s`.
        xmlNodePtr n = xmlTextReaderExpand(l_.r);
        if (!n) Refuse(l_.erreur.empty() ? "malformed XML" : "XML: " + l_.erreur);
        if (xmlNodePtr ref = AjouteTexte(n, s)) {
            if (xmlGetLineNo(ref) > 0) l_.ligneErreur = int(xmlGetLineNo(ref));
            Refuse("the entity reference &" + std::string(reinterpret_cast<const char*>(ref->name)).substr(0, 40) +
                   "; is not read in element text; write its text or a character reference instead");
        }
        return s;
    }

    // Surrounding blanks are allowed, but the number must fill the rest: " 2.5 " gives 2.5, while
    // "2,5" stops at the comma and is refused. Empty text, "inf", "nan" and negative values are
    // refused too.
    double Poids(const std::string& texte) {
        std::string t = texte;
        while (!t.empty() && std::strchr(" \t\r\n", t.back())) t.pop_back();
        std::size_t i = 0;
        while (i < t.size() && std::strchr(" \t\r\n", t[i])) ++i;
        double v = 0;
        const auto [fin, ec] = std::from_chars(t.data() + i, t.data() + t.size(), v);
        if (i == t.size() || ec != std::errc() || fin != t.data() + t.size() || !std::isfinite(v) || v < 0)
            Refuse("the weight is not a number >= 0: \"" + texte.substr(0, 40) + "\"");
        return v;
    }

    // With `peutAttendre`, an edge naming an unknown node is queued; on the final pass it is
    // counted as skipped instead. Queued edges are thus delivered after the others, not in file
    // order.
    void Emet(const std::string& s, const std::string& c, double poids, BilanLecture& b, bool peutAttendre) {
        const auto is = urls_.find(s), ic = urls_.find(c);
        if (is == urls_.end() || ic == urls_.end()) {
            if (peutAttendre) pendantes_.push_back({s, c, poids});
            else ++b.Ignorees["edge naming an unknown node"];
            return;
        }
        if (is->second.empty() || ic->second.empty()) {
            ++b.Ignorees["empty URL"];
            return;
        }
        // The views point into urls_, where a later node with the same id can overwrite the text,
        // so a receiver that keeps them must copy.
        recoit_(AreteLue{is->second, ic->second, poids});
    }

    // Values sit in child <data> elements, so nodes and edges are completed at their end tag
    // rather than at their start.
    void GraphML(const std::string& n, bool fin, BilanLecture& b) {
        if (!fin && n == "key") {
            const std::string nomAttr = EnMinuscules(Attribut(l_.r, "attr.name"));
            const std::string pour = Attribut(l_.r, "for");
            const std::string id = Attribut(l_.r, "id");
            // Maps the file's own key id to its meaning: after <key id="d0" for="node"
            // attr.name="URL"/>, a node's <data key="d0"> is read as its URL.
            if ((pour == "node" || pour == "all") && (nomAttr == "url" || nomAttr == "label" || nomAttr == "title"))
                clesNoeud_[id] = nomAttr;
            if ((pour == "edge" || pour == "all") && nomAttr == "weight") clePoids_ = id;
        } else if (n == "node") {
            if (!fin) {
                noeud_ = Attribut(l_.r, "id");
                url_.clear();
                label_.clear();
                titre_.clear();
                dansNoeud_ = true;
            }
            // The reader reports no end for an element written as <node id="a"/>, so it must be
            // finished at its start. The same holds for edges below.
            if (fin || xmlTextReaderIsEmptyElement(l_.r)) FinNoeud();
        } else if (n == "edge") {
            if (!fin) {
                ++b.Lignes;
                source_ = Attribut(l_.r, "source");
                cible_ = Attribut(l_.r, "target");
                poids_ = 1;
                dansArete_ = true;
            }
            if (fin || xmlTextReaderIsEmptyElement(l_.r)) {
                dansArete_ = false;
                Emet(source_, cible_, poids_, b, true);
            }
        } else if (!fin && n == "data") {
            const std::string cle = Attribut(l_.r, "key");
            if (dansNoeud_) {
                const auto it = clesNoeud_.find(cle);
                if (it != clesNoeud_.end())
                    (it->second == "url" ? url_ : it->second == "label" ? label_ : titre_) = Texte();
            } else if (dansArete_ && !clePoids_.empty() && cle == clePoids_) {
                poids_ = Poids(Texte());
            }
        }
    }

    // Edges carry everything in attributes, so unlike in GraphML they are emitted at their start
    // tag.
    void Gexf(const std::string& n, bool fin, BilanLecture& b) {
        if (!fin && n == "attributes") {
            // Node and edge attributes may use the same ids, so only declarations inside the node
            // class are taken.
            classeNoeud_ = Attribut(l_.r, "class") == "node";
        } else if (!fin && n == "attribute" && classeNoeud_) {
            const std::string titre = EnMinuscules(Attribut(l_.r, "title"));
            if (titre == "url") idUrl_ = Attribut(l_.r, "id");
            if (titre == "title") idTitre_ = Attribut(l_.r, "id");
        } else if (n == "node") {
            if (!fin) {
                noeud_ = Attribut(l_.r, "id");
                label_ = Attribut(l_.r, "label");
                url_.clear();
                titre_.clear();
                dansNoeud_ = true;
            }
            if (fin || xmlTextReaderIsEmptyElement(l_.r)) FinNoeud();
        } else if (!fin && n == "attvalue" && dansNoeud_) {
            const std::string pour = Attribut(l_.r, "for");
            // The emptiness test keeps an <attvalue> without a "for" from matching when no url
            // attribute was declared.
            if (!idUrl_.empty() && pour == idUrl_) url_ = Attribut(l_.r, "value");
            if (!idTitre_.empty() && pour == idTitre_) titre_ = Attribut(l_.r, "value");
        } else if (!fin && n == "edge") {
            ++b.Lignes;
            const auto p = AttributPresent(l_.r, "weight");
            Emet(Attribut(l_.r, "source"), Attribut(l_.r, "target"), p ? Poids(*p) : 1.0, b, true);
        }
    }

    // Stores the node's URL, then reports its title. With id "n1", label "Home" and no url, the
    // URL is "Home" and no page is reported; with a url as well, "Home" becomes the title.
    void FinNoeud() {
        if (!dansNoeud_) return;
        dansNoeud_ = false;
        // A repeated id replaces the earlier URL, which changes only the edges delivered
        // afterwards.
        const std::string& url = urls_[noeud_] = !url_.empty() ? url_ : !label_.empty() ? label_ : noeud_;
        // A label beside a URL is the page's title.
        const std::string& titre = !titre_.empty() ? titre_ : !url_.empty() ? label_ : titre_;
        if (page_ && !url.empty() && !titre.empty()) page_(PageLue{url, titre, {}, 0});
    }

    Lecteur l_;
    std::string nom_;
    FormatAretes format_;
    // Both callbacks are held by reference, so this object must not outlive the call that supplied
    // them.
    const RecoitArete& recoit_;
    const RecoitPage& page_;
    std::unordered_map<std::string, std::string> urls_;  // node id -> URL
    // Key id -> "url", "label" or "title".
    std::unordered_map<std::string, std::string> clesNoeud_;
    // Each stays empty until its declaration is met, and while empty it matches nothing.
    std::string clePoids_, idUrl_, idTitre_;
    bool classeNoeud_ = false, dansNoeud_ = false, dansArete_ = false;
    std::string noeud_, url_, label_, titre_, source_, cible_;
    double poids_ = 1;
    // Grows with the edges that precede their nodes; a file listing its nodes first leaves it
    // empty.
    std::vector<AretePendante> pendantes_;
};

}  // namespace

// Links are handed over during the parse, so `recoit` may already have received some when a later
// fault throws.
BilanLecture LitXmlAretes(std::istream& entree, const std::string& nom, FormatAretes format, const RecoitArete& recoit,
                          const RecoitPage& page, const char* encodage) {
    return LectureXml(entree, nom, format, recoit, page, encodage).Lit();
}

}  // namespace sm::site

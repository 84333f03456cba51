#pragma once
// The links of an HTML page, read as the body arrives: libxml2's HTML parser
// in push mode with SAX callbacks, so no tree is built and a page costs the
// same small memory whatever its size or nesting.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sm::crawl {

constexpr size_t kLongueurTitre = 300;
// The bytes of the resolved URLs of one page: a small body of short relative
// links on a long URL would otherwise resolve to hundreds of megabytes.
constexpr size_t kOctetsLiensParPage = 8u << 20;

// A title as pages.csv holds it: ASCII blanks collapsed to one space and
// trimmed, bytes that are not UTF-8 dropped, at most kLongueurTitre bytes cut
// before a character that would pass them.
std::string NettoieTitre(std::string_view brut);

struct LienPage {
    std::string url;  // in the normal form of site/Url.h
    bool nofollow = false;
};

struct PageAnalysee {
    std::vector<LienPage> liens;  // in page order, repeats kept
    std::string canonique;        // <link rel=canonical>, resolved and normal; empty if none
    // The first <title>: blanks collapsed to one space and trimmed, at most
    // kLongueurTitre bytes cut at a character's boundary, valid UTF-8.
    std::string titre;
    size_t liensIgnores = 0;      // hrefs beyond the limits per page (links, kOctetsLiensParPage)
    size_t urlsTropLongues = 0;   // hrefs whose URL would pass the bound on a URL's length
    size_t liensRefuses = 0;      // hrefs that are not http(s) URLs (mailto:, javascript:, broken)
};

class ExtracteurLiens {
public:
    // `urlPage` is the final URL of the page (after redirects).
    // A link whose URL would be longer than maxLongueurUrl is counted, not
    // kept, and so is a canonical; so are the relative links of a page whose
    // <base href> is longer, which are never resolved.
    ExtracteurLiens(std::string urlPage, size_t maxLiens, size_t maxLongueurUrl = 2048);
    ~ExtracteurLiens();
    ExtracteurLiens(const ExtracteurLiens&) = delete;
    ExtracteurLiens& operator=(const ExtracteurLiens&) = delete;

    void Ajoute(const char* donnees, size_t taille);
    // Ends the parse and resolves the links against <base href> (the first
    // one, wherever it stands) or else the page's URL.
    PageAnalysee Termine();

    struct Etat;

private:
    std::unique_ptr<Etat> etat_;
    void Donne(const char* donnees, size_t taille, bool fin);
};

// The whole extraction on a body held in memory (tests, fuzzing).
PageAnalysee ExtraitLiens(std::string_view html, const std::string& urlPage, size_t maxLiens = 100000,
                          size_t maxLongueurUrl = 2048);

// Is a body without a usable content type HTML? A look at its first bytes
// as browsers do: markup openers after blanks, and no binary control bytes.
bool RessembleAHtml(std::string_view debut);
// Bytes that never occur in text (the binary-data test of content sniffing).
bool ContientBinaire(std::string_view debut);

}  // namespace sm::crawl

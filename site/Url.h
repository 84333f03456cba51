#pragma once
// The normal form of a web page's URL, so that two spellings of one page are
// counted as one page: the site graph, the crawler and the report all compare
// URLs in this form.
//
// The normal form, built with libcurl's URL API:
// - only http and https URLs name pages (mailto:, javascript:, file: and
//   relative references without a base are not pages: nullopt);
// - scheme and host in lower case; a host with non-ASCII letters in its
//   ASCII spelling (punycode: "café.fr" is "xn--caf-dma.fr"), so that both
//   spellings are one page;
// - the user name and password dropped ("http://u:p@a/" is "http://a/"):
//   they are not part of the page's name, and the tables, the report and
//   the exports are meant to be shared;
// - the scheme's default port dropped (http://a:80/ is http://a/);
// - the fragment dropped: it names a place inside one page;
// - "." and ".." path segments resolved, an empty path becomes "/";
// - percent-encoding normalised in the path and the query: an encoded
//   unreserved character (letters, digits, "-", ".", "_", "~") is decoded, the
//   other escapes are written with upper-case hexadecimal digits, and bytes
//   that a URL may not hold as they are (space, controls, non-ASCII bytes,
//   '"', '<', '>', '\', '^', '`', '{', '|', '}', a '%' not starting an escape)
//   are encoded;
// - spaces and tabs around the text are ignored.
// The normal form of a normal form is itself.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sm::site {

struct LibereUrl {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using PoigneeUrl = std::unique_ptr<CURLU, LibereUrl>;

// `identifiants`, when given, tells whether the URL carried a user name or a
// password.
std::optional<std::string> NormaliseUrl(std::string_view url, bool* identifiants = nullptr);

// The normal form of `reference` read against `base` as a browser reads a
// link's href on the page at `base`: a relative reference ("../a", "?q",
// "//host/p", "#f") is resolved, an absolute one is taken as it is. nullopt
// when base is not a web URL or the result is not one.
std::optional<std::string> ResoutUrl(std::string_view base, std::string_view reference);

// A page's URL read once, against which the links of the page are resolved as
// ResoutUrl does. A plain reference ("/a/b.html", "b.html?x=1", a plain
// absolute URL) on a page whose URL is already normal is joined as text when
// the result is plainly normal too; every other goes through the library.
class BaseUrl {
public:
    explicit BaseUrl(std::string_view base);
    std::optional<std::string> Resout(std::string_view reference) const;
    // The library's way alone, for the tests that hold both ways to one result.
    std::optional<std::string> ResoutParLaBibliotheque(std::string_view reference) const;

private:
    std::string texte_;                // the base, blanks around it dropped
    mutable PoigneeUrl u_;             // the base read by the library, once needed
    std::optional<std::string> page_;  // the base's normal form; none when it is not a web URL
    bool dejaNormale_ = false;         // the base is its own normal form
    std::size_t finOrigine_ = 0;       // "scheme://host" ends here
    std::size_t finDossier_ = 0;       // the path up to its last '/' ends here
};

// NormaliseUrl's two ways, apart for the tests that hold them to the same
// result: the check that a URL is already in normal form (true only for
// plain URLs that libcurl would give back unchanged; the import of a million
// URLs spends most of its time in the library otherwise), and the library's
// reading and writing.
bool DejaNormale(std::string_view url);
std::optional<std::string> NormaliseParLaBibliotheque(std::string_view url, bool* identifiants = nullptr);

// One part of a parsed URL as a string, or nothing when libcurl has none.
std::optional<std::string> PartieUrl(CURLU* u, CURLUPart partie, unsigned drapeaux = 0);

}  // namespace sm::site

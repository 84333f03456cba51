#include "tables/PageCode.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace sm::pagecode {

std::string NomIconv(int codePage) { return "CP" + std::to_string(codePage); }

Conversion::Conversion(const char* vers, const char* depuis) : cd_(iconv_open(vers, depuis)) {}

Conversion::~Conversion() {
    if (Valide()) iconv_close(cd_);
}

std::optional<std::string> Conversion::Convertit(std::string_view texte,
                                                 std::optional<std::string_view> remplacement) const {
    std::string sortie;
    if (!Valide()) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    // iconv wants non-const input pointers; it does not write through them.
    std::vector<char> entree(texte.begin(), texte.end());
    char* in = entree.data();
    std::size_t resteEntree = entree.size();
    char tampon[1024];
    while (resteEntree > 0) {
        char* out = tampon;
        std::size_t resteSortie = sizeof tampon;
        std::size_t r = iconv(cd_, &in, &resteEntree, &out, &resteSortie);
        sortie.append(tampon, static_cast<std::size_t>(out - tampon));
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: one byte that has no place in the target.
        if (!remplacement) return std::nullopt;
        sortie.append(*remplacement);
        ++in;
        --resteEntree;
    }
    // Flush whatever a stateful converter still holds.
    char* out = tampon;
    std::size_t resteSortie = sizeof tampon;
    iconv(cd_, nullptr, nullptr, &out, &resteSortie);
    sortie.append(tampon, static_cast<std::size_t>(out - tampon));
    return sortie;
}

namespace {

// The code point starting at s[i] and its length in bytes; length 0 when the
// bytes there are not well-formed UTF-8.
std::pair<std::uint32_t, std::size_t> PointUtf8(std::string_view s, std::size_t i) {
    const auto o = static_cast<unsigned char>(s[i]);
    std::uint32_t cp;
    std::size_t n;
    if (o < 0x80) return {o, 1};
    if (o >= 0xC2 && o <= 0xDF) cp = o & 0x1Fu, n = 2;
    else if (o >= 0xE0 && o <= 0xEF) cp = o & 0x0Fu, n = 3;
    else if (o >= 0xF0 && o <= 0xF4) cp = o & 0x07u, n = 4;
    else return {0, 0};
    if (i + n > s.size()) return {0, 0};
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0u) != 0x80u) return {0, 0};
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past the last plane.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0, 0};
    return {cp, n};
}

}  // namespace

std::string EncodeUtf8(std::string_view utf8, int codePage) {
    const Conversion versPage(NomIconv(codePage).c_str(), "UTF-8");
    if (!versPage.Valide()) throw ErreurTexte("code page " + std::to_string(codePage) + " is not supported");
    std::string r;
    r.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [cp, n] = PointUtf8(utf8, i);
        if (n == 0) throw ErreurTexte("invalid UTF-8");
        if (cp < 0x80) {
            r += static_cast<char>(cp);  // every code page the tables use keeps ASCII as it is
        } else {
            const auto octets = versPage.Convertit(utf8.substr(i, n), std::nullopt);
            if (!octets || octets->empty()) {
                char nom[16];
                std::snprintf(nom, sizeof nom, "U+%04X", unsigned(cp));
                throw ErreurTexte(std::string("character ") + nom + " cannot be stored in code page " +
                                  std::to_string(codePage));
            }
            r += *octets;
        }
        i += n;
    }
    return r;
}

std::string EnMinuscules(std::string_view utf8) {
    std::string r(utf8);
    for (std::size_t i = 0; i < r.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(r[i]);
        if (c >= 'A' && c <= 'Z') {
            r[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < r.size()) {
            // U+00C0..U+00DE are encoded C3 80..C3 9E; U+00D7 (multiplication sign) has no lower case.
            unsigned char d = static_cast<unsigned char>(r[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) r[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return r;
}

}  // namespace sm::pagecode

#include "tables/PageCode.h"

#include <cerrno>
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

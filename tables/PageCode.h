#pragma once
// Text conversion between UTF-8 and the code page a Paradox table names in its
// header, through the C library's iconv. The one converter of the program:
// the table layer, the importer and the site reduction all go through it.
#include <iconv.h>

#include <cstdint>
#include <stdexcept>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Erreurs.h"

namespace sm::pagecode {

// The iconv name of a Windows or DOS code page number ("CP437", "CP1252"...).
std::string NomIconv(int codePage);

// One open conversion. Invalid (iconv_t)-1 when the C library does not know
// the code page; Valide() says which.
class Conversion {
public:
    Conversion(const char* vers, const char* depuis);
    ~Conversion();
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    bool Valide() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts texte. Bytes that cannot be converted are replaced by
    // remplacement when one is given; otherwise the result is empty (nullopt).
    std::optional<std::string> Convertit(std::string_view texte, std::optional<std::string_view> remplacement) const;

private:
    iconv_t cd_;
};

// Text that cannot be encoded: malformed UTF-8, or a character the code page lacks.
class ErreurTexte : public Erreur {
public:
    using Erreur::Erreur;
};

// UTF-8 text in a code page, one character at a time. Throws ErreurTexte with
// "invalid UTF-8" on malformed input (overlong forms, surrogates, code points
// past U+10FFFF, cut sequences, stray continuation bytes), and with
// "character U+XXXX cannot be stored in code page N" for a character the code
// page lacks; "code page N is not supported" when the C library lacks it.
std::string EncodeUtf8(std::string_view utf8, int codePage);

// Case folding for field names: ASCII and the Latin-1 letters (UTF-8 in, UTF-8 out).
std::string EnMinuscules(std::string_view utf8);

// One UTF-8 character at the start of s: its code point and its length in
// bytes; length 0 when s does not start with a well-formed character.
struct CaractereUtf8 {
    std::uint32_t Point = 0;
    std::size_t Longueur = 0;
};
CaractereUtf8 LitCaractere(std::string_view s);

// The byte of code page 1252 for a code point, or -1 when it has none
// (through EncodeUtf8, so that what is checked is what the writer stores).
int OctetCp1252(std::uint32_t point);

}  // namespace sm::pagecode

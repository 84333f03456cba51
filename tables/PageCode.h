#pragma once
// Text conversion between UTF-8 and the code page a Paradox table names in its
// header, through the C library's iconv. Internal to the table layer.
#include <iconv.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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
class ErreurTexte : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-8 text in a code page, one character at a time. Throws ErreurTexte with
// "invalid UTF-8" on malformed input (overlong forms, surrogates, code points
// past U+10FFFF, cut sequences, stray continuation bytes), and with
// "character U+XXXX cannot be stored in code page N" for a character the code
// page lacks; "code page N is not supported" when the C library lacks it.
std::string EncodeUtf8(std::string_view utf8, int codePage);

// Case folding for field names: ASCII and the Latin-1 letters (UTF-8 in, UTF-8 out).
std::string EnMinuscules(std::string_view utf8);

}  // namespace sm::pagecode

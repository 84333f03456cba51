#pragma once
// Text conversion between UTF-8 and the code page a Paradox table names in its
// header, through the C library's iconv. Internal to the table layer.
#include <iconv.h>

#include <optional>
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

// Case folding for field names: ASCII and the Latin-1 letters (UTF-8 in, UTF-8 out).
std::string EnMinuscules(std::string_view utf8);

}  // namespace sm::pagecode

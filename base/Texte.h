#pragma once
// ASCII text helpers for the readers of outside data (URLs, HTTP headers,
// CSV and XML headers, robots.txt), one definition each. They never use the
// C library's ctype, whose answers follow the process's locale: a byte above
// 0x7F (part of a UTF-8 character) is always left as it is.
#include <string>
#include <string_view>

namespace sm::texte {

// The value of a hexadecimal digit of either case, -1 for any other byte.
constexpr int ValeurHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char EnMinuscule(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// `s` with its ASCII capitals in lower case.
inline std::string EnMinuscules(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = EnMinuscule(c);
    return r;
}

// Appends `octet` percent-encoded: '%' and two upper-case hexadecimal
// digits, the form URLs are normalised to.
inline void AjouteEchappe(std::string& r, unsigned char octet) {
    constexpr const char* kHex = "0123456789ABCDEF";
    r += '%';
    r += kHex[octet >> 4];
    r += kHex[octet & 15];
}

}  // namespace sm::texte

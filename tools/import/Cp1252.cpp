/*
 * Converts UTF-8 text to code page 1252 in one pass. The loop decodes one character, refuses it if
 * malformed, finds its byte and appends it. A failure throws, so the caller gets the whole
 * converted text or none of it.
 */
#include "tools/import/Cp1252.h"

#include <cstdint>
#include <cstdio>

namespace sm::import {

namespace {

// Bytes 0x80..0x9F; 0 where the code page leaves the byte undefined. Every
// other byte stands for the Unicode code point of the same value.
constexpr std::uint16_t kHaut[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::string NomPoint(std::uint32_t cp) {
    char b[16];
    std::snprintf(b, sizeof b, "U+%04X", unsigned(cp));
    return b;
}

// Gives -1 when the code page has no byte for the code point. U+20AC is entry 0 of the table and
// becomes 0x80; U+0081 matches no entry and gives -1.
int VersOctet(std::uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int i = 0; i < 32; ++i)
        if (kHaut[i] != 0 && kHaut[i] == cp) return 0x80 + i;
    return -1;
}

}  // namespace

std::string Utf8VersCp1252(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto o = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        std::size_t n;
        if (o < 0x80) {
            cp = o;
            n = 1;
        } else if (o >= 0xC2 && o <= 0xDF) {
            // C0 and C1 could only start overlong forms, so they are refused as lead bytes and the
            // later check needs no case for n == 2.
            cp = o & 0x1Fu;
            n = 2;
        } else if (o >= 0xE0 && o <= 0xEF) {
            cp = o & 0x0Fu;
            n = 3;
        } else if (o >= 0xF0 && o <= 0xF4) {
            cp = o & 0x07u;
            n = 4;
        } else {
            throw ErreurTexte("invalid UTF-8");
        }
        // Tested before the continuation bytes are read, which keeps s[i + k] inside the text.
        if (i + n > s.size()) throw ErreurTexte("invalid UTF-8");
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0u) != 0x80u) throw ErreurTexte("invalid UTF-8");
            // Each continuation byte adds six bits: C3 A9 starts at 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past the last plane.
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            throw ErreurTexte("invalid UTF-8");
        const int b = VersOctet(cp);
        if (b < 0) throw ErreurTexte("character " + NomPoint(cp) + " cannot be stored in code page 1252");
        r += static_cast<char>(b);
        i += n;
    }
    return r;
}

}  // namespace sm::import

#pragma once
// UTF-8 text to Windows code page 1252, the code page the importer stores
// URLs in.
#include <stdexcept>
#include <string>
#include <string_view>

namespace sm::import {

class ErreurTexte : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each character becomes one byte. Throws ErreurTexte on malformed UTF-8
// (overlong forms, surrogates, code points past U+10FFFF, cut sequences) and
// on a character that the code page lacks, naming it as U+XXXX.
std::string Utf8VersCp1252(std::string_view utf8);

}  // namespace sm::import

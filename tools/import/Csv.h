#pragma once
// Reading and writing CSV text as RFC 4180 describes it: fields separated by
// commas, records ended by CRLF or LF, a field in double quotes may hold
// commas, line breaks and doubled quotes.
//
// Choices beyond the RFC: LF alone ends a record as CRLF does; a UTF-8 byte
// order mark at the very start is skipped; an empty line (no character at
// all between two line ends) is a record with no field, which the caller may
// skip; the last record needs no line end. Everything else that the RFC does not allow is an error:
// a quote inside an unquoted field, anything but a comma or a line end after
// a closing quote, a carriage return that does not start a line end outside
// quotes, and a quoted field still open at the end of the text. The reader
// works on bytes; checking the text's encoding is the caller's business.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sm::csv {

struct LigneCsv {
    std::size_t Ligne = 0;  // line (1-based) on which the record starts
    std::vector<std::string> Champs;
};

// A malformed text. Ligne is the line of the fault; for a quoted field left
// open, the line on which that field starts.
class ErreurCsv : public std::runtime_error {
public:
    ErreurCsv(std::size_t ligne, const std::string& message)
        : std::runtime_error(message), Ligne(ligne) {}
    std::size_t Ligne;
};

std::vector<LigneCsv> LitCsv(std::string_view texte);

// One field as it must be written: in quotes, with quotes doubled, when it
// holds a comma, a quote, a CR or an LF, or when it is empty and
// videEnGuillemets asks for "" (to tell an empty text from a missing value);
// as it is otherwise.
std::string ChampCsv(std::string_view champ, bool videEnGuillemets = false);

}  // namespace sm::csv

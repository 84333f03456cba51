#pragma once
// What every program's command line shares, on top of CLI11: a repeated
// option is refused, usage errors are reported the same way, and help text
// that cannot be written (a full disk, a closed pipe) is a failure.
#include <charconv>
#include <ostream>
#include <system_error>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace sm::ligne {

// Exit status of a command line the program cannot act on.
constexpr int SortieUsage = 2;

// A program's parser: no CLI11 help flag (each program prints its own text),
// and every option declared afterwards refuses to be given twice.
void Prepare(CLI::App& app);

// Parses the arguments (without the program name); a usage error is thrown
// as CLI::ParseError, whose what() says what is wrong.
void Analyse(CLI::App& app, const std::vector<std::string>& arguments);

// Reports a usage error the way every program does: "PROG: message" and
// "Try 'PROG --help'." on `erreurs`.
void SignaleUsage(std::ostream& erreurs, std::string_view programme, std::string_view message);

// Writes `texte` and flushes; false when the stream could not take it.
bool Ecrit(std::ostream& flux, std::string_view texte);

// Decimal digits only into `valeur`: no sign, no spaces, nothing after the
// number, and within T's range.
template <class T>
bool LitEntier(std::string_view texte, T& valeur) {
    if (texte.empty() || texte.front() < '0' || texte.front() > '9') return false;
    const char* fin = texte.data() + texte.size();
    auto [p, ec] = std::from_chars(texte.data(), fin, valeur);
    return ec == std::errc() && p == fin;
}

// A directory named on a command line, as the table layer must open it. The
// layer drops trailing backslashes (the Windows spelling of ".\"); a name
// that ends with one is given a final "/" so that it is taken as it stands.
std::string RepertoireTelQuel(const std::string& repertoire);

}  // namespace sm::ligne

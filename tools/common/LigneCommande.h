#pragma once
// What every program's command line shares, on top of CLI11: -h/--help and
// --version on every program and before anything else on the line, a
// repeated option refused, usage errors reported in one form with exit status
// 2, and help text that cannot be written (a full disk, a closed pipe) a
// failure.
//
// A program reads its line with LitLigne and goes on only when it returns
// nothing:
//
//     CLI::App app("", "sitemosaic-x");
//     common::Prepare(app);
//     app.add_option("--out", sortie);
//     if (auto fin = common::LitLigne(kProgramme, app, arguments, out, err, [&] { /* checks values */ }))
//         return *fin;
#include <charconv>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/Erreurs.h"

namespace sm::common {

// Exit status of a command line the program cannot act on.
constexpr int SortieUsage = 2;

// A command line the program cannot act on; the message says why. Thrown by
// the checks a program makes once its line is read.
class ErreurUsage : public Erreur {
public:
    using Erreur::Erreur;
};

// What a program tells of itself.
struct Programme {
    // Starts every message ("NAME: ...") and names the program in "Try 'NAME --help'.".
    std::string nom;
    // The text of --help; given the parser, for a program whose text CLI11
    // formats from its declared options.
    std::function<std::string(const CLI::App&)> aide;
    // Exit status when the text of --help or --version cannot be written.
    int sortieSansTexte = 1;
};

// A program's parser: no CLI11 help flag of its own, -h/--help and --version
// declared, and every option declared afterwards refuses to be given twice.
void Prepare(CLI::App& app);

// Reads `arguments` (without the program's name) into what `app` declares,
// then calls `verifie`, which checks the values and throws ErreurUsage. The
// exit status to end with when the program must not go on:
// - --help or --version anywhere on the line: its text on `sortie`, and 0 (or
//   programme.sortieSansTexte, with a message, when it could not be written);
// - a usage error (an unknown argument first, then CLI11's other refusals,
//   then ErreurUsage): SignaleUsage on `erreurs`, and SortieUsage.
// Nothing when the line is good.
std::optional<int> LitLigne(const Programme& programme, CLI::App& app, const std::vector<std::string>& arguments,
                            std::ostream& sortie, std::ostream& erreurs, const std::function<void()>& verifie = {});

// Reports a usage error the way every program does: "PROG: message" and, as
// the last line, "Try 'PROG --help'." on `erreurs`.
void SignaleUsage(std::ostream& erreurs, std::string_view programme, std::string_view message);

// "PROG VERSION", the line --version writes.
std::string Version(std::string_view programme);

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

}  // namespace sm::common

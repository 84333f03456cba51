#include "tools/common/LigneCommande.h"

#include <algorithm>

namespace sm::ligne {

void Prepare(CLI::App& app) {
    app.set_help_flag();
    app.allow_windows_style_options(false);
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

void Analyse(CLI::App& app, const std::vector<std::string>& arguments) {
    // CLI11 takes its vector from the last argument to the first.
    std::vector<std::string> aRebours(arguments.rbegin(), arguments.rend());
    app.parse(aRebours);
}

void SignaleUsage(std::ostream& erreurs, std::string_view programme, std::string_view message) {
    erreurs << programme << ": " << message << "\nTry '" << programme << " --help'.\n";
}

bool Ecrit(std::ostream& flux, std::string_view texte) {
    flux.write(texte.data(), std::streamsize(texte.size()));
    flux.flush();
    return bool(flux);
}

std::string RepertoireTelQuel(const std::string& repertoire) {
    if (!repertoire.empty() && repertoire.back() == '\\') return repertoire + "/";
    return repertoire;
}

}  // namespace sm::ligne

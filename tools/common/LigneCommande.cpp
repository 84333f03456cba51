#include "tools/common/LigneCommande.h"

#include <algorithm>

#ifndef SITEMOSAIC_VERSION
#define SITEMOSAIC_VERSION "unknown"
#endif

namespace sm::common {

namespace {

// Thrown by the two flags as soon as they are read, so that they win over a
// missing required option or a value a check refuses.
struct DemandeAide {};
struct DemandeVersion {};

// CLI11's refusals in the words every program uses. An argument nothing
// declares is named first: it is most often the cause of the rest (a
// misspelt option leaves a required one missing).
std::string Refus(const CLI::ParseError& e, const CLI::App& app) {
    const std::vector<std::string> restants = app.remaining();
    if (!restants.empty()) {
        const std::string& a = restants.front();
        return (a.size() > 1 && a[0] == '-' ? "unknown argument " : "unexpected argument ") + a;
    }
    const std::string m = e.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // "NAME: At Most 1 required but received 2", "NAME: 1 required TEXT missing"
        const auto deuxPoints = m.find(": ");
        if (deuxPoints != std::string::npos) {
            const std::string option = m.substr(0, deuxPoints);
            if (m.find("missing", deuxPoints) != std::string::npos) return option + " needs a value";
            if (m.find("At Most", deuxPoints) != std::string::npos) return option + " given twice";
        }
    }
    return m;
}

int EcritTexte(const Programme& programme, std::ostream& sortie, std::ostream& erreurs, std::string_view texte) {
    if (Ecrit(sortie, texte)) return 0;
    erreurs << programme.nom << ": cannot write to standard output\n";
    return programme.sortieSansTexte;
}

}  // namespace

void Prepare(CLI::App& app) {
    app.set_help_flag();
    app.allow_windows_style_options(false);
    app.add_flag_callback("-h,--help", [] { throw DemandeAide{}; }, "Print this help message and exit")
        ->trigger_on_parse();
    app.add_flag_callback("--version", [] { throw DemandeVersion{}; }, "Print the version and exit")
        ->trigger_on_parse();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

std::optional<int> LitLigne(const Programme& programme, CLI::App& app, const std::vector<std::string>& arguments,
                            std::ostream& sortie, std::ostream& erreurs, const std::function<void()>& verifie) {
    try {
        // CLI11 takes its vector from the last argument to the first.
        std::vector<std::string> aRebours(arguments.rbegin(), arguments.rend());
        app.parse(aRebours);
        if (verifie) verifie();
    } catch (const DemandeAide&) {
        return EcritTexte(programme, sortie, erreurs, programme.aide(app));
    } catch (const DemandeVersion&) {
        return EcritTexte(programme, sortie, erreurs, Version(programme.nom) + "\n");
    } catch (const CLI::ParseError& e) {
        SignaleUsage(erreurs, programme.nom, Refus(e, app));
        return SortieUsage;
    } catch (const ErreurUsage& e) {
        SignaleUsage(erreurs, programme.nom, e.what());
        return SortieUsage;
    }
    return std::nullopt;
}

void SignaleUsage(std::ostream& erreurs, std::string_view programme, std::string_view message) {
    erreurs << programme << ": " << message << "\nTry '" << programme << " --help'.\n";
}

std::string Version(std::string_view programme) { return std::string(programme) + " " + SITEMOSAIC_VERSION; }

bool Ecrit(std::ostream& flux, std::string_view texte) {
    flux.write(texte.data(), std::streamsize(texte.size()));
    flux.flush();
    return bool(flux);
}

std::string RepertoireTelQuel(const std::string& repertoire) {
    if (!repertoire.empty() && repertoire.back() == '\\') return repertoire + "/";
    return repertoire;
}

}  // namespace sm::common

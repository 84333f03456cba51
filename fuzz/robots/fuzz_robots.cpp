// libFuzzer entry point for the robots.txt rules: any bytes as a file, read
// for several agents, asked about a path made of the input's last bytes.
// Properties: /robots.txt is always allowed, the delay stays in 0..60, and
// agents that no group names all follow the "*" groups, i.e. give the same
// answers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crawl/Robots.h"

namespace {

bool DansJeton(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'; }

// Can a group of `texte` name the agent whose product token is `jeton`
// (lower case)? A user-agent line names an agent by the whole token its
// value starts with, without regard to case; so if the token never stands
// in the file as a whole token (no letter, '_' or '-' on either side), no
// line can name it. Two of the agents below hold each other's token as a
// prefix, which checks that a longer or shorter token names nobody.
bool PeutNommer(std::string_view texte, std::string_view jeton) {
    for (std::size_t i = 0; i + jeton.size() <= texte.size(); ++i) {
        bool egal = true;
        for (std::size_t k = 0; k < jeton.size() && egal; ++k) {
            char c = texte[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            egal = c == jeton[k];
        }
        if (egal && (i == 0 || !DansJeton(texte[i - 1])) &&
            (i + jeton.size() == texte.size() || !DansJeton(texte[i + jeton.size()])))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(donnees), taille);
    const std::string chemin = "/" + std::string(texte.substr(taille > 40 ? taille - 40 : 0));
    struct Agent {
        const char* chaine;
        const char* jeton;
    };
    const Agent agents[] = {{"zzunnamedbot/1.0", "zzunnamedbot"},
                            {"ZZunnamedBot-two (+http://h.example/)", "zzunnamedbot-two"},
                            {"qqreferencebot", "qqreferencebot"}};
    std::vector<sm::crawl::ReglesRobots> regles;
    for (const Agent& a : agents) regles.push_back(sm::crawl::ReglesRobots::Lit(texte, a.chaine));
    regles.push_back(sm::crawl::ReglesRobots::Lit(texte, "sitemosaic-crawl/0.1"));
    for (const auto& r : regles) {
        if (!r.Autorise("/robots.txt")) std::abort();
        if (!(r.DelaiSecondes() >= 0 && r.DelaiSecondes() <= 60)) std::abort();
        (void)r.Autorise(chemin);
    }
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = i + 1; j < 3; ++j) {
            if (PeutNommer(texte, agents[i].jeton) || PeutNommer(texte, agents[j].jeton)) continue;
            if (regles[i].Autorise(chemin) != regles[j].Autorise(chemin) ||
                regles[i].DelaiSecondes() != regles[j].DelaiSecondes()) {
                std::fprintf(stderr, "two agents without a group read different rules: %s, %s\n", agents[i].chaine,
                             agents[j].chaine);
                std::abort();
            }
        }
    return 0;
}

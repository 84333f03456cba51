#include "crawl/Robots.h"
#include "base/Texte.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace sm::crawl {

namespace {

constexpr size_t kTailleLue = 500 * 1024;
constexpr double kDelaiMax = 60;

std::string_view Rogne(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The product token at the start of `s`, in lower case: its leading run of
// ASCII letters, '_' and '-', the only characters a token holds. Both the
// crawler's user-agent string ("sitemosaic-crawl/0.1 (+url)") and the value
// of a user-agent line ("FooBot/2.1", "FooBot extra words") are reduced to it,
// so a group names an agent only by its whole token: "foobot-two" and
// "xfoobot" do not name "foobot".
std::string Jeton(std::string_view s) {
    auto dansJeton = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'; };
    size_t n = 0;
    while (n < s.size() && dansJeton(s[n])) ++n;
    return texte::EnMinuscules(s.substr(0, n));
}


bool NonReserve(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Does `chemin` start with something that `motif` matches? `motif` is
// normalised; '*' matches any run, a final '$' means the path must end there.
// Greedy matching with a return to the last star: linear in practice and at
// most |motif| x |chemin| steps.
bool Correspond(std::string_view motif, std::string_view chemin) {
    bool ancre = !motif.empty() && motif.back() == '$';
    if (ancre) motif.remove_suffix(1);
    size_t p = 0, c = 0;
    size_t etoile = std::string_view::npos, reprise = 0;
    while (c < chemin.size()) {
        if (p == motif.size() && !ancre) return true;  // a prefix is enough
        if (p < motif.size() && motif[p] == '*') {
            etoile = p++;
            reprise = c;
        } else if (p < motif.size() && motif[p] == chemin[c]) {
            ++p;
            ++c;
        } else if (etoile != std::string_view::npos) {
            p = etoile + 1;
            c = ++reprise;
        } else {
            return false;
        }
    }
    while (p < motif.size() && motif[p] == '*') ++p;
    return p == motif.size();
}

}  // namespace

std::string NormaliseChemin(std::string_view chemin) {
    using texte::ValeurHex;
    std::string r;
    r.reserve(chemin.size());
    for (size_t i = 0; i < chemin.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(chemin[i]);
        if (c == '%' && i + 2 < chemin.size() && ValeurHex(chemin[i + 1]) >= 0 && ValeurHex(chemin[i + 2]) >= 0) {
            unsigned char v = static_cast<unsigned char>(ValeurHex(chemin[i + 1]) * 16 + ValeurHex(chemin[i + 2]));
            if (NonReserve(v)) {
                r += static_cast<char>(v);
            } else {
                texte::AjouteEchappe(r, v);
            }
            i += 2;
        } else if (c <= 0x20 || c >= 0x7f || std::strchr("\"<>\\^`{|}", c) != nullptr) {
            texte::AjouteEchappe(r, c);
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

ReglesRobots ReglesRobots::ToutInterdit() {
    ReglesRobots r;
    r.regles_.push_back({"/", false});
    return r;
}

ReglesRobots ReglesRobots::Lit(std::string_view texte, std::string_view agent) {
    if (texte.size() > kTailleLue) texte = texte.substr(0, kTailleLue);
    std::string jeton = Jeton(agent);

    // Rules and delay of the groups naming our token, and of the "*" groups.
    ReglesRobots nous, tous;
    bool nousVus = false;
    bool groupeNous = false, groupeTous = false;
    bool dansAgents = false;  // the previous useful line was a user-agent line
    size_t debut = 0;
    if (texte.size() >= 3 && texte.substr(0, 3) == "\xEF\xBB\xBF") debut = 3;
    while (debut < texte.size()) {
        size_t fin = texte.find_first_of("\r\n", debut);
        if (fin == std::string_view::npos) fin = texte.size();
        std::string_view ligne = texte.substr(debut, fin - debut);
        debut = fin + 1;
        ligne = ligne.substr(0, ligne.find('#'));
        size_t deux = ligne.find(':');
        if (deux == std::string_view::npos) continue;
        std::string cle = texte::EnMinuscules(Rogne(ligne.substr(0, deux)));
        std::string_view valeur = Rogne(ligne.substr(deux + 1));
        if (cle == "user-agent") {
            if (!dansAgents) groupeNous = groupeTous = false;
            dansAgents = true;
            // "*" alone, or followed by a blank and words, is the group of
            // every agent; anything else names the token it starts with.
            if (!valeur.empty() && valeur[0] == '*' && (valeur.size() == 1 || valeur[1] == ' ' || valeur[1] == '\t'))
                groupeTous = true;
            else if (std::string v = Jeton(valeur); !v.empty() && v == jeton)
                groupeNous = nousVus = true;
        } else if (cle == "allow" || cle == "disallow") {
            dansAgents = false;
            // An empty disallow rule allows everything: no rule at all.
            if (valeur.empty()) continue;
            RegleRobots r{NormaliseChemin(valeur), cle == "allow"};
            if (groupeNous) nous.regles_.push_back(r);
            if (groupeTous) tous.regles_.push_back(r);
        } else if (cle == "crawl-delay") {
            dansAgents = false;
            std::string v(valeur);
            char* finNombre = nullptr;
            double d = std::strtod(v.c_str(), &finNombre);
            if (finNombre == v.c_str() || !(d > 0)) continue;  // also rejects NaN
            d = std::min(d, kDelaiMax);
            if (groupeNous) nous.delai_ = std::max(nous.delai_, d);
            if (groupeTous) tous.delai_ = std::max(tous.delai_, d);
        } else {
            // Other records (sitemap, host ...) do not end a run of user-agent
            // lines in the files met in practice, but do not belong to a group.
        }
    }
    return nousVus ? nous : tous;
}

bool ReglesRobots::Autorise(std::string_view chemin) const {
    std::string c = NormaliseChemin(chemin.empty() ? std::string_view("/") : chemin);
    if (c == "/robots.txt") return true;
    size_t meilleur = 0;
    bool autorise = true, trouve = false;
    for (const RegleRobots& r : regles_) {
        size_t longueur = r.motif.size();
        if (!Correspond(r.motif, c)) continue;
        if (!trouve || longueur > meilleur || (longueur == meilleur && r.autorise)) {
            meilleur = longueur;
            autorise = r.autorise;
            trouve = true;
        }
    }
    return autorise;
}

}  // namespace sm::crawl

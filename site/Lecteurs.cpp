#include "site/Lecteurs.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "site/Csv.h"
#include "site/LecteursXml.h"

namespace sm::site {

namespace {

constexpr std::size_t kOctetsCellule = 1 << 20;
constexpr std::size_t kColonnesMax = 10000;
constexpr std::size_t kCausesMax = 32;

std::string Minuscules(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

[[noreturn]] void Refuse(const std::string& nom, std::size_t ligne, const std::string& quoi) {
    throw ErreurLecture(nom + ":" + std::to_string(ligne) + ": " + quoi);
}

// Counts a skipped row; the causes are few in real files, and a hostile file
// cannot grow the list past kCausesMax.
void Ignore(BilanLecture& b, const std::string& cause) {
    auto it = b.Ignorees.find(cause);
    if (it != b.Ignorees.end()) ++it->second;
    else if (b.Ignorees.size() < kCausesMax) b.Ignorees[cause] = 1;
    else ++b.Ignorees["other causes"];
}

// The separator the header line holds most of, outside quotes; comma on a tie.
char DevineSeparateur(std::string_view entete) {
    std::size_t virgules = 0, points = 0, tabs = 0;
    bool cite = false;
    for (char c : entete) {
        if (c == '"') cite = !cite;
        else if (!cite && c == ',') ++virgules;
        else if (!cite && c == ';') ++points;
        else if (!cite && c == '\t') ++tabs;
    }
    if (tabs > virgules && tabs > points) return '\t';
    if (points > virgules) return ';';
    return ',';
}

bool Suivant(const std::string& nom, csv::LecteurCsv& lecteur, csv::LigneCsv& l) {
    try {
        return lecteur.Suivant(l);
    } catch (const csv::ErreurCsv& e) {
        Refuse(nom, e.Ligne, e.what());
    } catch (const std::runtime_error& e) {
        throw ErreurLecture("cannot read " + nom + ": " + e.what());
    }
}

std::size_t Colonne(const std::vector<std::string>& entete, const std::string& voulu,
                    std::initializer_list<const char*> noms) {
    if (!voulu.empty()) {
        const std::string v = Minuscules(voulu);
        for (std::size_t i = 0; i < entete.size(); ++i)
            if (Minuscules(entete[i]) == v) return i;
        return entete.size();
    }
    for (const char* n : noms)
        for (std::size_t i = 0; i < entete.size(); ++i)
            if (Minuscules(entete[i]) == n) return i;
    return entete.size();
}

BilanLecture LitCsvAretes(std::istream& in, const std::string& nom, const OptionsLecture& o, bool inlinks,
                          const RecoitArete& recoit) {
    BilanLecture b;
    b.Format = inlinks ? FormatAretes::Inlinks : FormatAretes::Csv;
    csv::LecteurCsv lecteur(in);
    lecteur.LimiteOctets(kOctetsCellule);
    lecteur.LimiteChamps(kColonnesMax);
    lecteur.Separateur(inlinks ? ',' : DevineSeparateur(lecteur.PremiereLigne(1 << 16)));
    csv::LigneCsv l;
    if (!Suivant(nom, lecteur, l)) Refuse(nom, 1, "empty file, expected a header row");
    if (l.Largeur > kColonnesMax) Refuse(nom, l.Ligne, "more than " + std::to_string(kColonnesMax) + " columns");
    const std::vector<std::string> entete = l.Champs;
    const std::size_t largeur = entete.size();
    std::size_t cType = largeur, cSource, cCible, cPoids = largeur;
    if (inlinks) {
        if (largeur < 3 || Minuscules(entete[0]) != "type" || Minuscules(entete[1]) != "source" ||
            Minuscules(entete[2]) != "destination")
            Refuse(nom, l.Ligne, "expected a header starting Type,Source,Destination");
        cType = 0;
        cSource = 1;
        cCible = 2;
    } else {
        cSource = Colonne(entete, o.ColonneSource, {"source", "from", "src", "source url", "from url"});
        cCible = Colonne(entete, o.ColonneCible, {"target", "to", "destination", "dest", "target url", "to url"});
        cPoids = Colonne(entete, o.ColonnePoids, {"weight", "count", "strength"});
        if (cSource == largeur)
            Refuse(nom, l.Ligne, o.ColonneSource.empty() ? "no source column (source, from, src; or --source-col)"
                                                         : "no column named " + o.ColonneSource);
        if (cCible == largeur)
            Refuse(nom, l.Ligne, o.ColonneCible.empty() ? "no target column (target, to, destination; or --target-col)"
                                                        : "no column named " + o.ColonneCible);
        if (cPoids == largeur && !o.ColonnePoids.empty()) Refuse(nom, l.Ligne, "no column named " + o.ColonnePoids);
    }
    lecteur.LimiteChamps(largeur);
    while (Suivant(nom, lecteur, l)) {
        if (l.Largeur == 0) continue;
        ++b.Lignes;
        if (l.Largeur != largeur)
            Refuse(nom, l.Ligne,
                   "expected " + std::to_string(largeur) + " cells as in the header, found " + std::to_string(l.Largeur));
        if (inlinks) {
            const std::string type = Minuscules(l.Champs[cType]);
            if (type != "hyperlink") {
                Ignore(b, "type " + (type.empty() ? std::string("(empty)") : l.Champs[cType].substr(0, 40)));
                continue;
            }
        }
        AreteLue a{csv::SansGardeTableur(l.Champs[cSource]), csv::SansGardeTableur(l.Champs[cCible]), 1.0};
        if (cPoids != largeur) {
            const std::string p = Minuscules(l.Champs[cPoids]);
            if (!p.empty()) {
                const auto [fin, ec] = std::from_chars(p.data(), p.data() + p.size(), a.Poids);
                if (ec != std::errc() || fin != p.data() + p.size() || !std::isfinite(a.Poids) || a.Poids < 0)
                    Refuse(nom, l.Ligne, "the weight is not a number >= 0: \"" + l.Champs[cPoids].substr(0, 40) + "\"");
            }
        }
        if (a.Source.empty() || a.Cible.empty()) {
            Ignore(b, "empty URL");
            continue;
        }
        recoit(a);
    }
    return b;
}

// The first bytes, to choose the format; the stream is put back where it was.
std::string Debut(std::istream& in, const std::string& nom) {
    const auto pos = in.tellg();
    std::string d(4096, '\0');
    in.read(d.data(), std::streamsize(d.size()));
    d.resize(std::size_t(in.gcount()));
    in.clear();
    in.seekg(pos);
    if (pos < 0 || !in) throw ErreurLecture(nom + ": cannot look at the start of the input to find its format; give --format");
    return d;
}

FormatAretes Devine(std::string_view d) {
    if (d.substr(0, 3) == "\xEF\xBB\xBF") d.remove_prefix(3);
    std::size_t i = 0;
    while (i < d.size() && (d[i] == ' ' || d[i] == '\t' || d[i] == '\r' || d[i] == '\n')) ++i;
    if (i < d.size() && d[i] == '<') {
        if (d.find("<gexf") != std::string_view::npos) return FormatAretes::Gexf;
        return FormatAretes::GraphML;
    }
    const std::string entete = Minuscules(d.substr(0, d.find_first_of("\r\n")));
    if (entete.rfind("type,source,destination", 0) == 0 || entete.rfind("\"type\",\"source\",\"destination\"", 0) == 0)
        return FormatAretes::Inlinks;
    return FormatAretes::Csv;
}

}  // namespace

const char* NomFormat(FormatAretes f) {
    switch (f) {
    case FormatAretes::Auto: return "auto";
    case FormatAretes::Csv: return "csv";
    case FormatAretes::Inlinks: return "inlinks";
    case FormatAretes::GraphML: return "graphml";
    case FormatAretes::Gexf: return "gexf";
    }
    return "?";
}

BilanLecture LitAretesFlux(std::istream& entree, const std::string& nom, const OptionsLecture& options,
                           const RecoitArete& recoit) {
    FormatAretes f = options.Format;
    if (f == FormatAretes::Auto) f = Devine(Debut(entree, nom));
    switch (f) {
    case FormatAretes::GraphML:
    case FormatAretes::Gexf: return LitXmlAretes(entree, nom, f, recoit);
    default: return LitCsvAretes(entree, nom, options, f == FormatAretes::Inlinks, recoit);
    }
}

BilanLecture LitAretes(const std::string& chemin, const std::string& nom, const OptionsLecture& options,
                       const RecoitArete& recoit) {
    // A FIFO or a device would block the open or never end.
    struct stat st {};
    if (::stat(chemin.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw ErreurLecture("cannot read " + nom + ": not a regular file");
    std::ifstream f(chemin, std::ios::binary);
    if (!f) throw ErreurLecture("cannot read " + nom + ": " + std::strerror(errno));
    return LitAretesFlux(f, nom, options, recoit);
}

}  // namespace sm::site

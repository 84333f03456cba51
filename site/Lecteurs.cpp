#include "site/Lecteurs.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "site/Csv.h"
#include "site/LecteursXml.h"
#include "site/Url.h"
#include "base/Texte.h"

namespace sm::site {

namespace {

constexpr std::size_t kOctetsCellule = 1 << 20;
constexpr std::size_t kColonnesMax = 10000;
constexpr std::size_t kCausesMax = 32;

std::string Minuscules(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return texte::EnMinuscules(s);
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

// UTF-16 text (after its byte order mark) given as UTF-8, converted block by
// block as it is read. A lone surrogate or a last odd byte becomes U+FFFD.
// The position can be read, and set back anywhere inside the block at hand:
// enough for the format to be guessed from the first bytes.
class FluxUtf16 : public std::streambuf {
    static constexpr std::size_t kGarde = 1 << 16;

public:
    FluxUtf16(std::istream& in, bool grosBoutiste) : in_(in), gros_(grosBoutiste), brut_(1 << 16) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // A short block is kept and the new text added after it, so that a
        // look at the first bytes can always go back to the start.
        std::size_t garde = sortie_.size();
        if (garde >= kGarde) {
            debut_ += garde;
            sortie_.clear();
            garde = 0;
        }
        while (sortie_.size() == garde && !fini_) Convertit();
        setg(sortie_.data(), sortie_.data() + garde, sortie_.data() + sortie_.size());
        return sortie_.size() == garde ? traits_type::eof() : traits_type::to_int_type(sortie_[garde]);
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode mode) override {
        if (dir != std::ios_base::cur || off != 0 || !(mode & std::ios_base::in)) return pos_type(off_type(-1));
        return pos_type(off_type(debut_ + std::size_t(gptr() - eback())));
    }
    pos_type seekpos(pos_type p, std::ios_base::openmode) override {
        const auto v = std::size_t(off_type(p));
        if (off_type(p) < 0 || v < debut_ || v > debut_ + sortie_.size()) return pos_type(off_type(-1));
        setg(sortie_.data(), sortie_.data() + (v - debut_), sortie_.data() + sortie_.size());
        return p;
    }

private:
    void Point(std::uint32_t c) {
        if (c < 0x80) {
            sortie_ += char(c);
        } else if (c < 0x800) {
            sortie_ += char(0xC0 | (c >> 6));
            sortie_ += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            sortie_ += char(0xE0 | (c >> 12));
            sortie_ += char(0x80 | ((c >> 6) & 0x3F));
            sortie_ += char(0x80 | (c & 0x3F));
        } else {
            sortie_ += char(0xF0 | (c >> 18));
            sortie_ += char(0x80 | ((c >> 12) & 0x3F));
            sortie_ += char(0x80 | ((c >> 6) & 0x3F));
            sortie_ += char(0x80 | (c & 0x3F));
        }
    }
    void Unite(std::uint32_t u) {
        if (haut_) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                Point(0x10000 + ((haut_ - 0xD800) << 10) + (u - 0xDC00));
                haut_ = 0;
                return;
            }
            Point(0xFFFD);
            haut_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) haut_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF) Point(0xFFFD);
        else Point(u);
    }
    void Convertit() {
        std::size_t n = reste_ ? 1 : 0;
        if (reste_) brut_[0] = char(*reste_);
        reste_.reset();
        in_.read(brut_.data() + n, std::streamsize(brut_.size() - n));
        const auto lus = std::size_t(in_.gcount());
        if (in_.bad()) throw std::runtime_error("read error");
        n += lus;
        if (lus == 0) fini_ = true;
        std::size_t i = 0;
        for (; i + 1 < n; i += 2) {
            const auto a = static_cast<unsigned char>(brut_[i]), b = static_cast<unsigned char>(brut_[i + 1]);
            Unite(gros_ ? (a << 8 | b) : (b << 8 | a));
        }
        if (i < n) reste_ = static_cast<unsigned char>(brut_[i]);
        if (fini_ && (reste_ || haut_)) {
            Point(0xFFFD);
            reste_.reset();
            haut_ = 0;
        }
    }

    std::istream& in_;
    bool gros_;
    std::vector<char> brut_;
    std::string sortie_;
    std::size_t debut_ = 0;  // position of sortie_[0] in the converted text
    std::optional<unsigned char> reste_;
    std::uint32_t haut_ = 0;  // a high surrogate waiting for its pair
    bool fini_ = false;
};

// The input as UTF-8: a UTF-16 byte order mark at the start is consumed and
// the rest converted; anything else is read as it is.
class EntreeTexte {
public:
    explicit EntreeTexte(std::istream& in) : in_(&in) {
        const int a = in.peek();
        if (a != 0xFF && a != 0xFE) return;
        in.get();
        const int b = in.peek();
        if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) {
            in.get();
            flux_ = std::make_unique<FluxUtf16>(in, a == 0xFE);
            converti_ = std::make_unique<std::istream>(flux_.get());
            in_ = converti_.get();
        } else {
            in.clear();
            in.unget();
            if (!in) throw std::runtime_error("cannot look at the start of the input");
        }
    }
    std::istream& Flux() { return *in_; }
    bool Utf16() const { return flux_ != nullptr; }

private:
    std::istream* in_;
    std::unique_ptr<FluxUtf16> flux_;
    std::unique_ptr<std::istream> converti_;
};

struct Separation {
    char sep = ',';
    bool trouve = false;  // the line holds a separator outside quotes
};

// The separator the line holds most of, outside quotes; comma on a tie.
Separation DevineSeparateur(std::string_view entete) {
    std::size_t virgules = 0, points = 0, tabs = 0;
    bool cite = false;
    for (char c : entete) {
        if (c == '"') cite = !cite;
        else if (!cite && c == ',') ++virgules;
        else if (!cite && c == ';') ++points;
        else if (!cite && c == '\t') ++tabs;
    }
    Separation s;
    s.trouve = virgules + points + tabs > 0;
    if (tabs > virgules && tabs > points) s.sep = '\t';
    else if (points > virgules) s.sep = ';';
    return s;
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

std::string PremiereLigne(const std::string& nom, csv::LecteurCsv& lecteur) {
    try {
        return lecteur.PremiereLigne(1 << 16);
    } catch (const std::runtime_error& e) {
        throw ErreurLecture("cannot read " + nom + ": " + e.what());
    }
}

// Reads the header into l, with the separator it holds; a title line above
// it (one cell, no separator, while the next line has one) is skipped and
// noted.
void LitEntete(const std::string& nom, csv::LecteurCsv& lecteur, csv::LigneCsv& l, BilanLecture& b) {
    const Separation premiere = DevineSeparateur(PremiereLigne(nom, lecteur));
    lecteur.Separateur(premiere.sep);
    if (!Suivant(nom, lecteur, l)) Refuse(nom, 1, "empty file, expected a header row");
    if (l.Largeur == 1 && !premiere.trouve) {
        const Separation suivante = DevineSeparateur(PremiereLigne(nom, lecteur));
        if (suivante.trouve) {
            b.Notes.push_back(nom + ":" + std::to_string(l.Ligne) + ": \"" + l.Champs[0].substr(0, 60) +
                              "\" skipped: a title line above the header");
            lecteur.Separateur(suivante.sep);
            if (!Suivant(nom, lecteur, l)) Refuse(nom, 2, "no header row after the title line");
        }
    }
    if (l.Largeur > kColonnesMax) Refuse(nom, l.Ligne, "more than " + std::to_string(kColonnesMax) + " columns");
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

bool Commence(const std::vector<std::string>& entete, std::initializer_list<const char*> noms) {
    std::size_t i = 0;
    for (const char* n : noms)
        if (i >= entete.size() || Minuscules(entete[i++]) != n) return false;
    return true;
}

int Statut(std::string_view cellule) {
    const std::string s = Minuscules(cellule);
    int v = 0;
    const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && fin == s.data() + s.size() && v >= 0 ? v : 0;
}

// The next row that is not empty, counted, refused unless it has the
// header's width; false at the end of the file.
bool RangeeSuivante(const std::string& nom, csv::LecteurCsv& lecteur, csv::LigneCsv& l, std::size_t largeur,
                    BilanLecture& b) {
    while (Suivant(nom, lecteur, l)) {
        if (l.Largeur == 0) continue;
        ++b.Lignes;
        if (l.Largeur != largeur)
            Refuse(nom, l.Ligne,
                   "expected " + std::to_string(largeur) + " cells as in the header, found " + std::to_string(l.Largeur));
        return true;
    }
    return false;
}

// The reader's bounds on a field and a record, then the header (a title line
// above it skipped): every CSV form starts so.
std::vector<std::string> EnteteBornee(const std::string& nom, csv::LecteurCsv& lecteur, csv::LigneCsv& l,
                                      BilanLecture& b) {
    lecteur.LimiteOctets(kOctetsCellule);
    lecteur.LimiteChamps(kColonnesMax);
    LitEntete(nom, lecteur, l, b);
    return l.Champs;
}

BilanLecture LitCsvAretes(std::istream& in, const std::string& nom, const OptionsLecture& o, FormatAretes format,
                          const RecoitArete& recoit, const RecoitPage& page) {
    BilanLecture b;
    b.Format = format;
    const bool inlinks = format == FormatAretes::Inlinks, wget2 = format == FormatAretes::Wget2;
    csv::LecteurCsv lecteur(in);
    csv::LigneCsv l;
    const std::vector<std::string> entete = EnteteBornee(nom, lecteur, l, b);
    const std::size_t largeur = entete.size();
    std::size_t cType = largeur, cSource, cCible, cPoids = largeur, cStatut = largeur;
    if (inlinks) {
        if (!Commence(entete, {"type", "source", "destination"}))
            Refuse(nom, l.Ligne, "expected a header starting Type,Source,Destination");
        cType = 0;
        cSource = 1;
        cCible = 2;
    } else if (wget2) {
        if (!Commence(entete, {"id", "parentid", "url"}))
            Refuse(nom, l.Ligne, "expected a header starting ID,ParentID,URL (wget2 --stats-site=csv:FILE)");
        cSource = 1;  // the parent's ID
        cCible = 2;
        cType = 0;  // the row's own ID
        cStatut = Colonne(entete, "", {"status"});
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
    // wget2: each fetched URL by its ID, and the rows whose parent comes later.
    std::unordered_map<std::string, std::string> urls;
    std::vector<std::pair<std::string, std::string>> enAttente;
    lecteur.LimiteChamps(largeur);
    while (RangeeSuivante(nom, lecteur, l, largeur, b)) {
        if (inlinks) {
            const std::string type = Minuscules(l.Champs[cType]);
            if (type != "hyperlink") {
                Ignore(b, "type " + (type.empty() ? std::string("(empty)") : l.Champs[cType].substr(0, 40)));
                continue;
            }
        }
        if (wget2) {
            const std::string_view url = csv::SansGardeTableur(l.Champs[cCible]);
            if (url.empty()) {
                Ignore(b, "empty URL");
                continue;
            }
            if (page && cStatut != largeur) page(PageLue{url, {}, {}, Statut(l.Champs[cStatut])});
            urls.emplace(Minuscules(l.Champs[cType]), url);
            const std::string parent = Minuscules(l.Champs[cSource]);
            if (parent.empty() || parent == "0") continue;  // the start
            const auto it = urls.find(parent);
            if (it == urls.end()) enAttente.emplace_back(parent, url);
            else recoit(AreteLue{it->second, url, 1.0});
            continue;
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
    for (const auto& [parent, url] : enAttente) {
        const auto it = urls.find(parent);
        if (it == urls.end()) Ignore(b, "parent ID not in the file");
        else recoit(AreteLue{it->second, url, 1.0});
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
    // The header, below a title line if there is one.
    std::string_view entete = d.substr(0, d.find_first_of("\r\n"));
    if (!DevineSeparateur(entete).trouve && entete.size() < d.size()) {
        std::string_view reste = d.substr(entete.size());
        while (!reste.empty() && (reste.front() == '\r' || reste.front() == '\n')) reste.remove_prefix(1);
        entete = reste.substr(0, reste.find_first_of("\r\n"));
    }
    std::vector<std::string> cellules;
    try {
        const auto l = csv::LitCsv(entete, DevineSeparateur(entete).sep);
        if (!l.empty()) cellules = l[0].Champs;
    } catch (const csv::ErreurCsv&) {
    }
    if (Commence(cellules, {"type", "source", "destination"})) return FormatAretes::Inlinks;
    if (Commence(cellules, {"id", "parentid", "url"})) return FormatAretes::Wget2;
    return FormatAretes::Csv;
}

BilanLecture LitPagesCsv(std::istream& in, const std::string& nom, const RecoitPage& recoit) {
    BilanLecture b;
    b.Format = FormatAretes::Csv;
    csv::LecteurCsv lecteur(in);
    csv::LigneCsv l;
    const std::vector<std::string> entete = EnteteBornee(nom, lecteur, l, b);
    const std::size_t largeur = entete.size();
    const std::size_t cUrl = Colonne(entete, "", {"url", "address"});
    const std::size_t cStatut = Colonne(entete, "", {"status code", "status"});
    const std::size_t cType = Colonne(entete, "", {"content_type", "content type"});
    const std::size_t cTitre = Colonne(entete, "", {"title", "title 1"});
    if (cUrl == largeur) Refuse(nom, l.Ligne, "no url or address column");
    lecteur.LimiteChamps(largeur);
    auto cellule = [&](std::size_t c) { return c == largeur ? std::string_view() : csv::SansGardeTableur(l.Champs[c]); };
    while (RangeeSuivante(nom, lecteur, l, largeur, b)) {
        const PageLue p{cellule(cUrl), cellule(cTitre), cellule(cType), cStatut == largeur ? 0 : Statut(cellule(cStatut))};
        if (p.Url.empty()) {
            Ignore(b, "empty URL");
            continue;
        }
        recoit(p);
    }
    return b;
}

std::ifstream Ouvre(const std::string& chemin, const std::string& nom) {
    // A FIFO or a device would block the open or never end.
    struct stat st {};
    if (::stat(chemin.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw ErreurLecture("cannot read " + nom + ": not a regular file");
    std::ifstream f(chemin, std::ios::binary);
    if (!f) throw ErreurLecture("cannot read " + nom + ": " + std::strerror(errno));
    return f;
}

}  // namespace

const char* NomFormat(FormatAretes f) {
    switch (f) {
    case FormatAretes::Auto: return "auto";
    case FormatAretes::Csv: return "csv";
    case FormatAretes::Inlinks: return "inlinks";
    case FormatAretes::GraphML: return "graphml";
    case FormatAretes::Gexf: return "gexf";
    case FormatAretes::Wget2: return "wget2";
    }
    return "?";
}

BilanLecture LitAretesFlux(std::istream& entree, const std::string& nom, const OptionsLecture& options,
                           const RecoitArete& recoit, const RecoitPage& page) {
    std::optional<EntreeTexte> texte;
    try {
        texte.emplace(entree);
    } catch (const std::runtime_error& e) {
        throw ErreurLecture("cannot read " + nom + ": " + e.what());
    }
    std::istream& in = texte->Flux();
    FormatAretes f = options.Format;
    if (f == FormatAretes::Auto) f = Devine(Debut(in, nom));

    // Relative URLs resolved against the base: the row's two URLs in their
    // normal form, held here while the caller takes them.
    std::optional<BaseUrl> base;
    if (!options.Base.empty()) base.emplace(options.Base);
    std::string source, cible;
    const RecoitArete resout = [&](const AreteLue& a) {
        auto s = base->Resout(a.Source), c = base->Resout(a.Cible);
        source = s ? std::move(*s) : std::string(a.Source);
        cible = c ? std::move(*c) : std::string(a.Cible);
        recoit(AreteLue{source, cible, a.Poids});
    };
    const RecoitArete& donne = base ? resout : recoit;

    switch (f) {
    case FormatAretes::GraphML:
    case FormatAretes::Gexf: return LitXmlAretes(in, nom, f, donne, page, texte->Utf16() ? "UTF-8" : nullptr);
    default: return LitCsvAretes(in, nom, options, f, donne, page);
    }
}

BilanLecture LitAretes(const std::string& chemin, const std::string& nom, const OptionsLecture& options,
                       const RecoitArete& recoit, const RecoitPage& page) {
    std::ifstream f = Ouvre(chemin, nom);
    return LitAretesFlux(f, nom, options, recoit, page);
}

BilanLecture LitPagesFlux(std::istream& entree, const std::string& nom, const RecoitPage& recoit) {
    std::optional<EntreeTexte> texte;
    try {
        texte.emplace(entree);
    } catch (const std::runtime_error& e) {
        throw ErreurLecture("cannot read " + nom + ": " + e.what());
    }
    return LitPagesCsv(texte->Flux(), nom, recoit);
}

BilanLecture LitPages(const std::string& chemin, const RecoitPage& recoit) {
    std::ifstream f = Ouvre(chemin, chemin);
    return LitPagesFlux(f, chemin, recoit);
}

}  // namespace sm::site

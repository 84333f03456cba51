#include "site/Csv.h"

#include <cstring>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sm::csv {

namespace {
// The buffer starts small, for the many short texts, and doubles up to 64 KiB
// while the stream fills it.
constexpr std::size_t kTamponDebut = 1 << 12;
constexpr std::size_t kTampon = 1 << 16;
// The first byte in [p, f) that is one of a, b, c, d, or f. Sixteen bytes
// at a time where the processor allows: fields are long (URLs) and the scan
// is most of the reading.
const char* Cherche(const char* p, const char* f, char a, char b, char c, char d) {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d);
    while (f - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i t = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                       _mm_or_si128(_mm_cmpeq_epi8(x, vc), _mm_cmpeq_epi8(x, vd)));
        const int m = _mm_movemask_epi8(t);
        if (m != 0) return p + __builtin_ctz(unsigned(m));
        p += 16;
    }
#endif
    while (p < f && *p != a && *p != b && *p != c && *p != d) ++p;
    return p;
}

}  // namespace

LecteurCsv::LecteurCsv(std::istream& entree, char separateur)
    : in_(entree), sep_(separateur), tampon_(kTamponDebut) {}

// Makes at least `besoin` bytes available from pos_ unless the stream ends
// first; false when it does.
bool LecteurCsv::Remplit(std::size_t besoin) {
    while (fin_ - pos_ < besoin) {
        if (epuise_) return false;
        if (pos_ > 0) {
            std::memmove(tampon_.data(), tampon_.data() + pos_, fin_ - pos_);
            fin_ -= pos_;
            pos_ = 0;
        }
        if (plein_ && tampon_.size() < kTampon) tampon_.resize(tampon_.size() * 2);
        if (besoin > tampon_.size()) tampon_.resize(besoin);
        const std::size_t demande = tampon_.size() - fin_;
        in_.read(tampon_.data() + fin_, std::streamsize(demande));
        const auto n = static_cast<std::size_t>(in_.gcount());
        plein_ = n == demande;
        fin_ += n;
        if (in_.bad()) throw std::runtime_error("read error");
        if (n == 0 || in_.eof()) epuise_ = true;
    }
    return true;
}

int LecteurCsv::Regarde(std::size_t decalage) {
    if (pos_ + decalage >= fin_ && !Remplit(decalage + 1)) return -1;
    return static_cast<unsigned char>(tampon_[pos_ + decalage]);
}

void LecteurCsv::Avance(std::size_t n) { pos_ += n; }

std::string LecteurCsv::PremiereLigne(std::size_t max) {
    Remplit(max < kTampon ? max : kTampon);
    std::size_t i = pos_;
    if (debut_ && fin_ - i >= 3 && std::memcmp(tampon_.data() + i, "\xEF\xBB\xBF", 3) == 0) i += 3;
    std::string l;
    while (i < fin_ && l.size() < max && tampon_[i] != '\n' && tampon_[i] != '\r') l += tampon_[i++];
    return l;
}

// Consumes a line end (LF or CRLF) at the current position, if any.
bool LecteurCsv::FinDeLigne() {
    const int x = Regarde();
    if (x == '\n') {
        Avance();
        ++ligne_;
        return true;
    }
    if (x == '\r' && Regarde(1) == '\n') {
        Avance(2);
        ++ligne_;
        return true;
    }
    return false;
}

void LecteurCsv::Ajoute(std::string& c, char x, std::size_t debut) {
    if (c.size() >= octetsMax_) throw ErreurCsv(debut, "field longer than " + std::to_string(octetsMax_) + " bytes");
    c += x;
}

// Appends to c the run of ordinary bytes at the position, up to the first
// byte that needs a decision (a quote, a line end, a carriage return, and
// outside quotes the separator): the bulk of a file is copied in runs, not
// byte by byte.
void LecteurCsv::Copie(std::string& c, std::size_t debut, bool entreGuillemets) {
    for (;;) {
        if (pos_ >= fin_ && !Remplit(1)) return;
        const char* d = tampon_.data() + pos_;
        const char* f = tampon_.data() + fin_;
        const char* p = entreGuillemets ? Cherche(d, f, '"', '\n', '"', '\n') : Cherche(d, f, sep_, '\n', '\r', '"');
        const auto n = static_cast<std::size_t>(p - d);
        if (n > octetsMax_ - c.size()) throw ErreurCsv(debut, "field longer than " + std::to_string(octetsMax_) + " bytes");
        c.append(d, n);
        pos_ += n;
        if (p < f) return;
    }
}

// Reads one field and stops before the separator or line end that follows,
// or at the end of the text.
void LecteurCsv::Champ(std::string& c) {
    c.clear();
    const std::size_t debut = ligne_;
    if (Regarde() == '"') {
        Avance();
        for (;;) {
            Copie(c, debut, true);
            const int x = Regarde();
            if (x < 0) throw ErreurCsv(debut, "quoted field not closed");
            if (x == '"') {
                if (Regarde(1) == '"') {
                    Ajoute(c, '"', debut);
                    Avance(2);
                    continue;
                }
                Avance();
                break;
            }
            if (x == '\n') ++ligne_;
            Ajoute(c, char(x), debut);
            Avance();
        }
        const int x = Regarde();
        if (x >= 0 && x != sep_ && x != '\n' && !(x == '\r' && Regarde(1) == '\n'))
            throw ErreurCsv(ligne_, "unexpected character after a closing quote");
        return;
    }
    for (;;) {
        Copie(c, debut, false);
        const int x = Regarde();
        if (x < 0 || x == sep_ || x == '\n') break;
        if (x == '\r') {
            if (Regarde(1) == '\n') break;
            throw ErreurCsv(ligne_, "carriage return outside quotes");
        }
        if (x == '"') throw ErreurCsv(ligne_, "quote inside an unquoted field");
        Ajoute(c, char(x), debut);
        Avance();
    }
}

bool LecteurCsv::Suivant(LigneCsv& l) {
    if (debut_) {
        debut_ = false;
        if (Regarde() == 0xEF && Regarde(1) == 0xBB && Regarde(2) == 0xBF) Avance(3);
    }
    if (Regarde() < 0) return false;
    l.Ligne = ligne_;
    l.Largeur = 0;
    std::size_t gardes = 0;
    std::string perdu;
    if (!FinDeLigne()) {
        // A record always holds at least one field, even an empty one before
        // a line end ("a,\n" has two). The strings of the previous record are
        // reused, so a long file does not allocate per record.
        for (;;) {
            if (gardes < champsMax_) {
                if (gardes == l.Champs.size()) l.Champs.emplace_back();
                Champ(l.Champs[gardes++]);
            } else {
                Champ(perdu);
            }
            ++l.Largeur;
            if (Regarde() == sep_) {
                Avance();
                continue;
            }
            break;
        }
        FinDeLigne();
    }
    l.Champs.resize(gardes);
    return true;
}

std::vector<LigneCsv> LitCsv(std::string_view texte, char separateur) {
    std::istringstream in{std::string(texte)};
    LecteurCsv lecteur(in, separateur);
    std::vector<LigneCsv> lignes;
    LigneCsv l;
    while (lecteur.Suivant(l)) lignes.push_back(l);
    return lignes;
}

namespace {
bool Declencheur(char x) { return x == '=' || x == '+' || x == '-' || x == '@' || x == '\t' || x == '\r'; }
}  // namespace

bool GardeTableur(std::string_view champ) {
    std::size_t i = 0;
    while (i < champ.size() && champ[i] == '\'') ++i;
    return i < champ.size() && Declencheur(champ[i]);
}

std::string_view SansGardeTableur(std::string_view champ) {
    if (!champ.empty() && champ[0] == '\'' && GardeTableur(champ)) champ.remove_prefix(1);
    return champ;
}

void AjouteChampCsv(std::string& ligne, std::string_view champ, bool videEnGuillemets) {
    if (GardeTableur(champ)) {
        ligne += "\"'";
        for (char x : champ) {
            if (x == '"') ligne += '"';
            ligne += x;
        }
        ligne += '"';
        return;
    }
    bool guillemets = champ.empty() && videEnGuillemets;
    for (char x : champ)
        if (x == ',' || x == '"' || x == '\r' || x == '\n') {
            guillemets = true;
            break;
        }
    if (!guillemets) {
        ligne.append(champ);
        return;
    }
    ligne += '"';
    for (char x : champ) {
        if (x == '"') ligne += '"';
        ligne += x;
    }
    ligne += '"';
}

std::string ChampCsv(std::string_view champ, bool videEnGuillemets) {
    std::string s;
    AjouteChampCsv(s, champ, videEnGuillemets);
    return s;
}

}  // namespace sm::csv

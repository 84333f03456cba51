/*
 * Splits CSV text into records in one forward pass, and quotes single cells for output. Lecteur
 * keeps a byte position and a line counter: Tout loops over the records, Champ reads one field and
 * stops at its delimiter, and FinDeLigne consumes the line end. The first fault throws, so no
 * partial result comes back.
 */
#include "tools/import/Csv.h"

namespace sm::csv {

namespace {

class Lecteur {
public:
    // Keeps a view, not a copy, so the text must outlive the reader.
    explicit Lecteur(std::string_view t) : t_(t) {
        if (t_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    }

    std::vector<LigneCsv> Tout() {
        std::vector<LigneCsv> lignes;
        while (i_ < t_.size()) {
            LigneCsv l;
            // Taken before the fields are read, since a quoted field that holds line breaks moves
            // ligne_ on.
            l.Ligne = ligne_;
            if (!FinDeLigne()) {
                // A record always holds at least one field, even an empty one
                // before a line end ("a,\n" has two).
                for (;;) {
                    l.Champs.push_back(Champ());
                    if (i_ < t_.size() && t_[i_] == ',') {
                        // Another field is read after every comma, so "a," at the end of the text
                        // gives two fields, the second empty.
                        ++i_;
                        continue;
                    }
                    break;
                }
                // Champ has stopped at a line end or at the end of the text, so this consumes the
                // line end or does nothing.
                FinDeLigne();
            }
            lignes.push_back(std::move(l));
        }
        return lignes;
    }

private:
    // Consumes a line end (LF or CRLF) at the current position, if any.
    bool FinDeLigne() {
        if (i_ < t_.size() && t_[i_] == '\n') {
            ++i_;
            ++ligne_;
            return true;
        }
        if (i_ + 1 < t_.size() && t_[i_] == '\r' && t_[i_ + 1] == '\n') {
            i_ += 2;
            ++ligne_;
            return true;
        }
        return false;
    }

    // Reads one field and stops before the comma or line end that follows,
    // or at the end of the text.
    std::string Champ() {
        std::string c;
        if (i_ < t_.size() && t_[i_] == '"') {
            const std::size_t debut = ligne_;
            ++i_;
            for (;;) {
                if (i_ >= t_.size()) throw ErreurCsv(debut, "quoted field not closed");
                const char x = t_[i_];
                if (x == '"') {
                    if (i_ + 1 < t_.size() && t_[i_ + 1] == '"') {
                        c += '"';
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                // Counting LF alone makes a CRLF inside quotes one line; both bytes stay in the
                // field.
                if (x == '\n') ++ligne_;
                c += x;
                ++i_;
            }
            if (i_ < t_.size() && t_[i_] != ',' && t_[i_] != '\n' &&
                !(t_[i_] == '\r' && i_ + 1 < t_.size() && t_[i_ + 1] == '\n'))
                throw ErreurCsv(ligne_, "unexpected character after a closing quote");
            return c;
        }
        while (i_ < t_.size()) {
            const char x = t_[i_];
            if (x == ',' || x == '\n') break;
            if (x == '\r') {
                if (i_ + 1 < t_.size() && t_[i_ + 1] == '\n') break;
                throw ErreurCsv(ligne_, "carriage return outside quotes");
            }
            if (x == '"') throw ErreurCsv(ligne_, "quote inside an unquoted field");
            c += x;
            ++i_;
        }
        return c;
    }

    std::string_view t_;
    std::size_t i_ = 0;
    std::size_t ligne_ = 1;
};

}  // namespace

std::vector<LigneCsv> LitCsv(std::string_view texte) { return Lecteur(texte).Tout(); }

std::string ChampCsv(std::string_view champ, bool videEnGuillemets) {
    const bool guillemets = champ.find_first_of(",\"\r\n") != std::string_view::npos ||
                            (champ.empty() && videEnGuillemets);
    if (!guillemets) return std::string(champ);
    // Doubling each inner quote turns a"b into "a""b", which Champ reads back as a"b.
    std::string s = "\"";
    for (char x : champ) {
        if (x == '"') s += '"';
        s += x;
    }
    s += '"';
    return s;
}

}  // namespace sm::csv

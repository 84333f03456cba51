#pragma once
// Reading and writing CSV text as RFC 4180 describes it: fields separated by
// commas (or another one-byte separator: semicolon and tab are common in
// exported link lists), records ended by CRLF or LF, a field in double quotes
// may hold separators, line breaks and doubled quotes.
//
// Choices beyond the RFC: LF alone ends a record as CRLF does; a UTF-8 byte
// order mark at the very start is skipped; an empty line (no character at
// all between two line ends) is a record with no field, which the caller may
// skip; the last record needs no line end. Everything else that the RFC does
// not allow is an error: a quote inside an unquoted field, anything but a
// separator or a line end after a closing quote, a carriage return that does
// not start a line end outside quotes, and a quoted field still open at the
// end of the text. The reader works on bytes; checking the text's encoding is
// the caller's business.
//
// The reader streams: it holds one record at a time and a fixed buffer, so
// that a file of any size is read in memory bounded by the record. A caller
// that knows how many cells a record may have bounds the record as well
// (LimiteChamps: the cells past the limit are counted, not kept) and a
// field's length (LimiteOctets), so that a hostile line (millions of
// separators, an unclosed quote running to the end of a huge file) is refused
// in bounded memory at the line where it starts.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Erreurs.h"

namespace sm::csv {

struct LigneCsv {
    std::size_t Ligne = 0;  // line (1-based) on which the record starts
    std::vector<std::string> Champs;
    // Cells the record has; more than Champs.size() when the reader's limit
    // on cells cut it.
    std::size_t Largeur = 0;
};

// A malformed text. Ligne is the line of the fault; for a quoted field left
// open, the line on which that field starts.
class ErreurCsv : public Erreur {
public:
    ErreurCsv(std::size_t ligne, const std::string& message)
        : Erreur(message), Ligne(ligne) {}
    std::size_t Ligne;
};

class LecteurCsv {
public:
    // Reads from `entree`, which must outlive the reader; a read error of
    // the stream throws std::runtime_error.
    explicit LecteurCsv(std::istream& entree, char separateur = ',');

    // The next record, or false at the end of the text. Throws ErreurCsv at
    // the first malformed record.
    bool Suivant(LigneCsv& ligne);

    void Separateur(char s) { sep_ = s; }
    // Cells kept per record; the others are counted in Largeur.
    void LimiteChamps(std::size_t n) { champsMax_ = n; }
    // Bytes a field may hold; a longer one is refused ("field longer than N
    // bytes") at the line where it starts.
    void LimiteOctets(std::size_t n) { octetsMax_ = n; }
    // The first line of the text, as it is, up to `max` bytes, without
    // consuming anything; used to guess the separator and the format.
    std::string PremiereLigne(std::size_t max);

private:
    int Regarde(std::size_t decalage = 0);  // the byte at the position + decalage, or -1 at the end
    void Avance(std::size_t n = 1);
    bool Remplit(std::size_t besoin);
    bool FinDeLigne();
    void Champ(std::string& c);
    void Ajoute(std::string& c, char x, std::size_t debut);
    void Copie(std::string& c, std::size_t debut, bool entreGuillemets);

    std::istream& in_;
    char sep_;
    std::vector<char> tampon_;
    std::size_t pos_ = 0, fin_ = 0;
    bool epuise_ = false;
    bool plein_ = false;  // the last read filled the buffer: the stream has more
    bool debut_ = true;
    std::size_t ligne_ = 1;
    std::size_t champsMax_ = std::numeric_limits<std::size_t>::max();
    std::size_t octetsMax_ = std::numeric_limits<std::size_t>::max();
};

// The whole text at once (tests, small inputs).
std::vector<LigneCsv> LitCsv(std::string_view texte, char separateur = ',');

// One field as it must be written: in quotes, with quotes doubled, when it
// holds a comma, a quote, a CR or an LF, or when it is empty and
// videEnGuillemets asks for "" (to tell an empty text from a missing value);
// as it is otherwise.
//
// A field a spreadsheet would take for a formula (its first byte '=', '+',
// '-', '@', a tab or a carriage return) is written with a single quote before
// it, in quotes: the spreadsheet shows it as text, and a server's
// Content-Type or a table's URL cannot become a live formula when someone
// opens the file. Fields that already start with single quotes before such a
// byte get one more, so that SansGardeTableur gives every field back exactly.
// Numbers are not fields of this kind: the programs write their numbers
// themselves (a negative weight stays -1, which a spreadsheet reads as the
// number it is), and only text from outside goes through here.
std::string ChampCsv(std::string_view champ, bool videEnGuillemets = false);
// The same, added at the end of `ligne` (no text made for each field).
void AjouteChampCsv(std::string& ligne, std::string_view champ, bool videEnGuillemets = false);

// True when ChampCsv puts a single quote before the field.
bool GardeTableur(std::string_view champ);
// A field read back as it was before ChampCsv guarded it: one leading single
// quote dropped where the quotes are followed by '=', '+', '-', '@', a tab or
// a carriage return. A URL never starts with any of these, so the readers of
// URLs and titles apply it to every such cell, whoever wrote the file.
std::string_view SansGardeTableur(std::string_view champ);

}  // namespace sm::csv

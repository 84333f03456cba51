/*
 * Turns CSV text into the records of the link table or the node table. Both readers take the same
 * path: Ouvre sets the reader's limits and checks the header, then Suivant yields one record at a
 * time, whose width is checked before its cells are converted. A refusal is an ErreurImport thrown
 * from wherever it is found, so the caller gets a complete table or none. Values that only the
 * map's load rejects stay in the table and are flagged there, for VerifieCarte to act on.
 */
#include "import/Site.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <system_error>

#include "tables/PageCode.h"
#include "tables/SchemaSite.h"
#include "site/Csv.h"

namespace sm::import {

namespace {

class Contexte {
public:
    explicit Contexte(const std::string& nom) : nom_(nom) {}
    // Being noreturn lets Entier and Reel end a failing path here without making up a value to
    // return.
    [[noreturn]] void Refuse(std::size_t ligne, const std::string& quoi) const {
        throw ErreurImport(nom_ + ":" + std::to_string(ligne) + ": " + quoi);
    }
    std::string Ou(std::size_t ligne) const { return nom_ + ":" + std::to_string(ligne) + ": "; }
    const std::string& Nom() const { return nom_; }

private:
    std::string nom_;
};

// The result is a view into the caller's cell and must not outlive it. A cell of blanks alone
// comes back empty, which the number readers turn into NULL.
std::string_view SansBlancs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Shows a cell in a message, cut short and quoted.
std::string Cite(std::string_view s) {
    if (s.size() > 40) return "\"" + std::string(s.substr(0, 40)) + "...\"";
    return "\"" + std::string(s) + "\"";
}

// The next record; a malformed one is refused with its line, and a read
// error with the file's name.
bool Suivant(const Contexte& cx, csv::LecteurCsv& lecteur, csv::LigneCsv& l) {
    try {
        return lecteur.Suivant(l);
    } catch (const csv::ErreurCsv& e) {
        cx.Refuse(e.Ligne, e.what());
    } catch (const std::runtime_error& e) {
        throw ErreurImport("cannot read " + cx.Nom() + ": " + e.what());
    }
}

// A cell "+12" gives 12 and an empty one NULL; "+-5", "+" and "1e3" are refused.
ValeurChamp Entier(const Contexte& cx, std::size_t ligne, std::string_view colonne, std::string_view cellule) {
    const std::string_view s = SansBlancs(cellule);
    if (s.empty()) return std::monostate{};
    std::string_view chiffres = s;
    if (chiffres.front() == '+') chiffres.remove_prefix(1);
    // from_chars takes a minus sign but no plus; after a plus no sign may follow.
    if (chiffres.empty() || (chiffres.size() != s.size() && chiffres.front() == '-'))
        cx.Refuse(ligne, std::string(colonne) + " is not a whole number: " + Cite(cellule));
    std::int64_t v = 0;
    // Parsing in 64 bits lets a value such as 3000000000 be read whole, then refused for its range
    // rather than as malformed.
    const auto [fin, ec] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), v);
    if (ec == std::errc() && fin == chiffres.data() + chiffres.size()) {
        if (v < -2147483647 || v > 2147483647)
            cx.Refuse(ligne, std::string(colonne) + " " + std::string(s) +
                                 " lies outside -2147483647..2147483647, the range of a Long Integer field");
        return std::int32_t(v);
    }
    // Digits too many even for 64 bits end here: from_chars still moves past all of them, so
    // 99999999999999999999 gets the range message, while the same digits followed by "x" fall
    // through to the last refusal.
    if (ec == std::errc::result_out_of_range && fin == chiffres.data() + chiffres.size())
        cx.Refuse(ligne, std::string(colonne) + " " + Cite(s) +
                             " lies outside -2147483647..2147483647, the range of a Long Integer field");
    cx.Refuse(ligne, std::string(colonne) + " is not a whole number: " + Cite(cellule));
}

ValeurChamp Reel(const Contexte& cx, std::size_t ligne, std::string_view colonne, std::string_view cellule) {
    const std::string_view s = SansBlancs(cellule);
    if (s.empty()) return std::monostate{};
    std::string_view nombre = s;
    if (nombre.front() == '+') nombre.remove_prefix(1);
    if (nombre.empty() || (nombre.size() != s.size() && nombre.front() == '-'))
        cx.Refuse(ligne, std::string(colonne) + " is not a number: " + Cite(cellule));
    double v = 0;
    const auto [fin, ec] =
        std::from_chars(nombre.data(), nombre.data() + nombre.size(), v, std::chars_format::general);
    // Leftover text is tested before the range: "1e999x" is not a number, whereas "1e999" is one
    // that a double cannot hold. A decimal comma, as in a quoted "1,5", also stops the parse early
    // and is refused here.
    if (fin != nombre.data() + nombre.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        cx.Refuse(ligne, std::string(colonne) + " is not a number: " + Cite(cellule));
    if (ec == std::errc::result_out_of_range)
        cx.Refuse(ligne, std::string(colonne) + " " + Cite(s) + " is too large or too small for a Number field");
    // The table writer stores finite numbers only; refusing here names the line.
    if (!std::isfinite(v))
        cx.Refuse(ligne, std::string(colonne) + " " + Cite(s) + " is not a finite number");
    return v;
}

// Reads the header; refuses the file when it is not `attendu`.
csv::LecteurCsv Ouvre(const Contexte& cx, std::istream& entree, const std::vector<std::string>& attendu) {
    csv::LecteurCsv lecteur(entree);
    // The limits are set before the first read so that they bound the header line too.
    lecteur.LimiteOctets(kOctetsCellule);
    lecteur.LimiteChamps(attendu.size());
    std::string texte;
    for (std::size_t i = 0; i < attendu.size(); ++i) texte += (i ? "," : "") + attendu[i];
    csv::LigneCsv l;
    if (!Suivant(cx, lecteur, l)) cx.Refuse(1, "empty file, expected the header " + texte);
    // Champs keeps no more cells than the header should have, so a header with an extra column
    // could still compare equal; Largeur, which counts every cell, catches it.
    if (l.Champs != attendu || l.Largeur != attendu.size()) cx.Refuse(l.Ligne, "expected the header " + texte);
    return lecteur;
}

// Must pass before a caller indexes Champs, since a short row has fewer cells than the columns
// read.
void VerifieLargeur(const Contexte& cx, const csv::LigneCsv& l, std::size_t n) {
    if (l.Largeur != n)
        cx.Refuse(l.Ligne, "expected " + std::to_string(n) + " cells, found " + std::to_string(l.Largeur));
}

// Warnings past the cap are dropped silently, so nothing may depend on finding one here; the facts
// that decide a refusal have their own fields in TableSite.
void Avertit(TableSite& t, std::string quoi) {
    if (t.Avertissements.size() < kAvertissementsMax) t.Avertissements.push_back(std::move(quoi));
}

}  // namespace

TableSite LiensDepuisFlux(std::istream& entree, const std::string& nomFichier) {
    const Contexte cx(nomFichier);
    auto lecteur = Ouvre(cx, entree, {schema::kIndexUrl, schema::kIndexUrlLiee, schema::kForceLien});
    TableSite t;
    t.Champs = schema::ChampsLiens();
    csv::LigneCsv l;
    while (Suivant(cx, lecteur, l)) {
        // An empty line has width 0 and must be skipped before the width check, which would refuse
        // it.
        if (l.Largeur == 0) continue;
        VerifieLargeur(cx, l, 3);
        // Braces fix the evaluation from left to right, so a row with several bad cells is refused
        // for its leftmost one.
        Enregistrement e{Entier(cx, l.Ligne, schema::kIndexUrl, l.Champs[0]),
                         Entier(cx, l.Ligne, schema::kIndexUrlLiee, l.Champs[1]),
                         Reel(cx, l.Ligne, schema::kForceLien, l.Champs[2])};
        // Rows are converted before this test, so a bad cell in row 5000 is still refused. With
        // 5000 good rows, 1001 are kept and Lignes is 5000.
        if (t.Enregistrements.size() < kLiensGardes) t.Enregistrements.push_back(std::move(e));
        ++t.Lignes;
    }
    if (t.Lignes > 1000)
        Avertit(t, cx.Nom() + ": " + std::to_string(t.Lignes) +
                       " links; the program loads at most 1000 and stops on the 1001st");
    return t;
}

TableSite NoeudsDepuisFlux(std::istream& entree, const std::string& nomFichier) {
    const Contexte cx(nomFichier);
    auto lecteur = Ouvre(cx, entree, {schema::kIndexUrl, schema::kUrl});
    TableSite t;
    std::size_t plusLongue = 1;  // an Alpha field is at least one byte wide
    csv::LigneCsv l;
    while (Suivant(cx, lecteur, l)) {
        if (l.Largeur == 0) continue;
        VerifieLargeur(cx, l, 2);
        ++t.Lignes;
        ValeurChamp index = Entier(cx, l.Ligne, schema::kIndexUrl, l.Champs[0]);
        // A NULL index gives no pointer here and passes unflagged; 0 and 100 are in range, 101 is
        // not.
        if (const auto* k = std::get_if<std::int32_t>(&index); k && (*k < 0 || *k > 100)) {
            Avertit(t, cx.Ou(l.Ligne) + "page index " + std::to_string(*k) +
                           " lies outside 0..100; the program's load stops at this record");
            // Only the first is kept, since the load stops at that record.
            if (!t.IndexHorsBornes) {
                t.IndexHorsBornes = *k;
                t.OuIndexHorsBornes = cx.Nom() + ":" + std::to_string(l.Ligne);
            }
        }
        // A URL that the dump or a spreadsheet tool guarded as text reads as it was.
        const std::string url(csv::SansGardeTableur(l.Champs[1]));
        ValeurChamp valeurUrl = std::monostate{};
        if (!url.empty()) {
            std::string code;
            try {
                // The converted text serves only to check and measure; the record keeps the UTF-8.
                // An "é" takes two bytes in UTF-8 but one in 1252, so 200 of them fit the field.
                code = pagecode::EncodeUtf8(url, 1252);
            } catch (const pagecode::ErreurTexte& e) {
                cx.Refuse(l.Ligne, std::string("URL: ") + e.what());
            }
            if (code.find('\0') != std::string::npos) cx.Refuse(l.Ligne, "URL holds a NUL character");
            if (code.size() > 255)
                cx.Refuse(l.Ligne, "URL is " + std::to_string(code.size()) +
                                       " bytes long in code page 1252; an Alpha field holds at most 255");
            if (code.size() > plusLongue) plusLongue = code.size();
            valeurUrl = url;
        }
        t.Enregistrements.push_back({std::move(index), std::move(valeurUrl)});
    }
    // The columns are set after the loop because the URL field is as wide as the longest converted
    // URL: 42 bytes give a width of 42, and a file without URLs gives 1.
    t.Champs = schema::ChampsNoeuds(int(plusLongue));
    return t;
}

// No file is opened: nomFichier only names the source in messages. The braces around the stream's
// argument matter, as parentheses would declare a function instead.
TableSite LiensDepuisCsv(std::string_view texte, const std::string& nomFichier) {
    std::istringstream in{std::string(texte)};
    return LiensDepuisFlux(in, nomFichier);
}

TableSite NoeudsDepuisCsv(std::string_view texte, const std::string& nomFichier) {
    std::istringstream in{std::string(texte)};
    return NoeudsDepuisFlux(in, nomFichier);
}

}  // namespace sm::import

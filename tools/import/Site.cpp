/*
 * Turns the CSV text of a site's links or nodes into a typed TableSite. Both entry points work
 * alike: they parse the whole text, check the header, then convert row by row, skipping empty
 * lines. Contexte carries the file name so that refusals start with file and line, and the first
 * refusal ends the read. Values that a table can store but the program would stop on become
 * warnings.
 */
#include "tools/import/Site.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "tools/import/Cp1252.h"
#include "tools/import/Csv.h"

namespace sm::import {

namespace {

class Contexte {
public:
    explicit Contexte(const std::string& nom) : nom_(nom) {}
    // Being noreturn, it lets Entier and Lit end in a call to it without a return statement.
    [[noreturn]] void Refuse(std::size_t ligne, const std::string& quoi) const {
        throw ErreurImport(nom_ + ":" + std::to_string(ligne) + ": " + quoi);
    }
    std::string Ou(std::size_t ligne) const { return nom_ + ":" + std::to_string(ligne) + ": "; }
    const std::string& Nom() const { return nom_; }

private:
    std::string nom_;
};

// The result points into the argument and is valid only as long as the cell is.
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

// A blank cell is NULL. "+7" gives 7, "+-7" is refused, and "12.0" is refused because parsing
// stops at the point. -2147483648 fits the returned type but lies outside the accepted range.
ValeurChamp Entier(const Contexte& cx, std::size_t ligne, std::string_view colonne, std::string_view cellule) {
    const std::string_view s = SansBlancs(cellule);
    if (s.empty()) return std::monostate{};
    std::string_view chiffres = s;
    if (chiffres.front() == '+') chiffres.remove_prefix(1);
    // from_chars takes a minus sign but no plus; after a plus no sign may follow.
    if (chiffres.empty() || (chiffres.size() != s.size() && chiffres.front() == '-'))
        cx.Refuse(ligne, std::string(colonne) + " is not a whole number: " + Cite(cellule));
    // 64 bits let a value just past the range, such as 3000000000, parse and get the range
    // message.
    std::int64_t v = 0;
    const auto [fin, ec] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), v);
    if (ec == std::errc() && fin == chiffres.data() + chiffres.size()) {
        if (v < -2147483647 || v > 2147483647)
            cx.Refuse(ligne, std::string(colonne) + " " + std::string(s) +
                                 " lies outside -2147483647..2147483647, the range of a Long Integer field");
        return std::int32_t(v);
    }
    // On overflow from_chars still gives the end of the digits, so twenty nines are reported as
    // out of range, but twenty nines and a letter as not a whole number.
    if (ec == std::errc::result_out_of_range && fin == chiffres.data() + chiffres.size())
        cx.Refuse(ligne, std::string(colonne) + " " + Cite(s) +
                             " lies outside -2147483647..2147483647, the range of a Long Integer field");
    cx.Refuse(ligne, std::string(colonne) + " is not a whole number: " + Cite(cellule));
}

// Takes 0.5 and 1e3, with a point whatever the locale; "1,5" stops at the comma and is refused,
// and 1e400 is out of range. from_chars also reads "inf" and "nan", hence the test for finite
// values at the end.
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
    if (fin != nombre.data() + nombre.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        cx.Refuse(ligne, std::string(colonne) + " is not a number: " + Cite(cellule));
    if (ec == std::errc::result_out_of_range)
        cx.Refuse(ligne, std::string(colonne) + " " + Cite(s) + " is too large or too small for a Number field");
    // The table writer stores finite numbers only; refusing here names the line.
    if (!std::isfinite(v))
        cx.Refuse(ligne, std::string(colonne) + " " + Cite(s) + " is not a finite number");
    return v;
}

void VerifieEntete(const Contexte& cx, const std::vector<csv::LigneCsv>& lignes,
                   const std::vector<std::string>& attendu) {
    std::string texte;
    for (std::size_t i = 0; i < attendu.size(); ++i) texte += (i ? "," : "") + attendu[i];
    if (lignes.empty()) cx.Refuse(1, "empty file, expected the header " + texte);
    // Order, case and blanks all count. An empty first line is a record with no field, so it fails
    // here too.
    if (lignes.front().Champs != attendu) cx.Refuse(lignes.front().Ligne, "expected the header " + texte);
}

std::vector<csv::LigneCsv> Lit(const Contexte& cx, std::string_view texte) {
    try {
        return csv::LitCsv(texte);
    } catch (const csv::ErreurCsv& e) {
        cx.Refuse(e.Ligne, e.what());
    }
}

// Callers skip empty lines first, as those hold no cell. In a links file a line of ",," has three
// cells and passes as three NULLs.
void VerifieLargeur(const Contexte& cx, const csv::LigneCsv& l, std::size_t n) {
    if (l.Champs.size() != n)
        cx.Refuse(l.Ligne, "expected " + std::to_string(n) + " cells, found " + std::to_string(l.Champs.size()));
}

}  // namespace

TableSite LiensDepuisCsv(std::string_view texte, const std::string& nomFichier) {
    const Contexte cx(nomFichier);
    const auto lignes = Lit(cx, texte);
    VerifieEntete(cx, lignes, {"Index_URL", "Index_URL_liee", "Force_lien"});
    TableSite t;
    t.Champs = {{"Index_URL", 'I'}, {"Index_URL_liee", 'I'}, {"Force_lien", 'N'}};
    for (std::size_t i = 1; i < lignes.size(); ++i) {
        const auto& l = lignes[i];
        if (l.Champs.empty()) continue;
        VerifieLargeur(cx, l, 3);
        t.Enregistrements.push_back({Entier(cx, l.Ligne, "Index_URL", l.Champs[0]),
                                     Entier(cx, l.Ligne, "Index_URL_liee", l.Champs[1]),
                                     Reel(cx, l.Ligne, "Force_lien", l.Champs[2])});
    }
    if (t.Enregistrements.size() > 1000)
        t.Avertissements.push_back(cx.Nom() + ": " + std::to_string(t.Enregistrements.size()) +
                                   " links; the program loads at most 1000 and stops on the 1001st");
    return t;
}

TableSite NoeudsDepuisCsv(std::string_view texte, const std::string& nomFichier) {
    const Contexte cx(nomFichier);
    const auto lignes = Lit(cx, texte);
    VerifieEntete(cx, lignes, {"Index_URL", "URL"});
    TableSite t;
    std::size_t plusLongue = 1;  // an Alpha field is at least one byte wide
    for (std::size_t i = 1; i < lignes.size(); ++i) {
        const auto& l = lignes[i];
        if (l.Champs.empty()) continue;
        VerifieLargeur(cx, l, 2);
        ValeurChamp index = Entier(cx, l.Ligne, "Index_URL", l.Champs[0]);
        // get_if gives null for a NULL index, which passes without a warning. An index of 101 is
        // warned about but kept.
        if (const auto* k = std::get_if<std::int32_t>(&index); k && (*k < 0 || *k > 100))
            t.Avertissements.push_back(cx.Ou(l.Ligne) + "page index " + std::to_string(*k) +
                                       " lies outside 0..100; the program's load stops at this record");
        const std::string& url = l.Champs[1];
        ValeurChamp valeurUrl = std::monostate{};
        if (!url.empty()) {
            std::string code;
            try {
                // The converted text serves only to check and measure the URL; the record keeps
                // the UTF-8. An "é" is two bytes in url and one in code.
                code = Utf8VersCp1252(url);
            } catch (const ErreurTexte& e) {
                cx.Refuse(l.Ligne, std::string("URL: ") + e.what());
            }
            // U+0000 converts to a zero byte without an error, so it needs its own test.
            if (code.find('\0') != std::string::npos) cx.Refuse(l.Ligne, "URL holds a NUL character");
            if (code.size() > 255)
                cx.Refuse(l.Ligne, "URL is " + std::to_string(code.size()) +
                                       " bytes long in code page 1252; an Alpha field holds at most 255");
            if (code.size() > plusLongue) plusLongue = code.size();
            valeurUrl = url;
        }
        t.Enregistrements.push_back({std::move(index), std::move(valeurUrl)});
    }
    // Set after the loop because the URL field is as wide as the longest URL: with URLs of 20 and
    // 34 bytes, 34.
    t.Champs = {{"Index_URL", 'I'}, {"URL", 'A', int(plusLongue)}};
    return t;
}

}  // namespace sm::import

/*
 * Prints a Paradox table as CSV, one record at a time. DumpTable opens the table and visits each
 * value with EnTexte, which picks the cell's form from the type held; text passes through ChampCsv
 * for quoting. Rows go straight to the stream, so an error partway leaves the earlier rows
 * written.
 */
#include "tools/import/Dump.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <variant>

#include "site/Csv.h"
#include "tables/ParadoxLecture.h"

namespace sm::import {

namespace {

// to_chars ignores the locale, so the decimal mark is a point and not a comma that would split the
// cell. The shortest form of a double fits well within 64 bytes, hence no test of r.ec.
std::string Nombre(double v) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

struct EnTexte {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(std::int32_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return Nombre(v); }
    std::string operator()(const std::string& s) const { return csv::ChampCsv(s, true); }
    std::string operator()(DateParadox d) const { return csv::ChampCsv(DateEnTexte(d.Jour)); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(MonnaieParadox m) const { return Nombre(m.Valeur); }
    std::string operator()(const BrutParadox& b) const {
        static const char* const kHex = "0123456789abcdef";
        std::string s = "0x";
        for (std::uint8_t o : b.Octets) {
            // High half first: the byte 0x1F gives "1f".
            s += kHex[o >> 4];
            s += kHex[o & 15];
        }
        return s;
    }
};

}  // namespace

void DumpTable(const std::string& chemin, std::ostream& out) {
    const auto table = TableParadox::OuvreFichier(chemin);
    const auto& champs = table->Champs();
    std::string ligne;
    for (std::size_t c = 0; c < champs.size(); ++c) {
        if (c) ligne += ',';
        ligne += csv::ChampCsv(champs[c].Nom, true);
    }
    out << ligne << '\n';
    for (std::size_t e = 0; e < table->NombreEnregistrements(); ++e) {
        ligne.clear();
        const auto valeurs = table->Enregistrement(e);
        for (std::size_t c = 0; c < valeurs.size(); ++c) {
            if (c) ligne += ',';
            ligne += std::visit(EnTexte{}, valeurs[c]);
        }
        out << ligne << '\n';
    }
}

}  // namespace sm::import

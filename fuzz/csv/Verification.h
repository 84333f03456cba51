#pragma once
// What must hold for any input to the CSV reader and the site CSV checks.
// Shared by the fuzz target and by the regression tests that replay its
// findings.
#include <algorithm>
#include <string>
#include <string_view>

#include "tables/PageCode.h"
#include "site/Csv.h"
#include "import/Site.h"

namespace sm::fuzz {

// Returns "" when every property holds, otherwise what broke. Any exception
// other than the documented refusals escapes and counts as a finding too.
inline std::string VerifieCsv(std::string_view texte) {
    const std::size_t lignes = std::size_t(std::count(texte.begin(), texte.end(), '\n')) + 1;
    try {
        const auto l = csv::LitCsv(texte);
        std::size_t precedente = 0;
        // The writer's cells read back unchanged. The reader drops one byte
        // order mark at the start, so one is put there to keep a first cell
        // that itself starts with one.
        std::string ecrit = "\xEF\xBB\xBF";
        for (const auto& r : l) {
            if (r.Ligne < 1 || r.Ligne > lignes || r.Ligne <= precedente) return "record line out of order";
            precedente = r.Ligne;
            for (std::size_t c = 0; c < r.Champs.size(); ++c) ecrit += (c ? "," : "") + csv::ChampCsv(r.Champs[c], true);
            ecrit += '\n';
        }
        // Read back, no cell starts as a spreadsheet formula, and taking the
        // guard off gives every cell exactly.
        auto relu = csv::LitCsv(ecrit);
        if (relu.size() != l.size()) return "round trip changed the number of records";
        for (std::size_t i = 0; i < l.size(); ++i) {
            for (auto& c : relu[i].Champs) {
                if (!c.empty() && std::string_view("=+-@\t\r").find(c[0]) != std::string_view::npos)
                    return "a written cell starts as a formula in record " + std::to_string(i + 1);
                c = std::string(csv::SansGardeTableur(c));
            }
            if (relu[i].Champs != l[i].Champs) return "round trip changed record " + std::to_string(i + 1);
        }
    } catch (const csv::ErreurCsv& e) {
        if (e.Ligne < 1 || e.Ligne > lignes) return "error line out of range";
    }
    for (int liens = 0; liens < 2; ++liens) {
        try {
            const auto t = liens ? import::LiensDepuisCsv(texte, "f.csv") : import::NoeudsDepuisCsv(texte, "f.csv");
            for (const auto& e : t.Enregistrements)
                if (e.size() != t.Champs.size()) return "record of the wrong width";
        } catch (const import::ErreurImport& e) {
            if (std::string_view(e.what()).substr(0, 6) != "f.csv:") return "refusal without the file name";
        }
    }
    try {
        const std::string c = pagecode::EncodeUtf8(texte, 1252);
        if (c.size() > texte.size()) return "conversion grew the text";
    } catch (const pagecode::ErreurTexte&) {
    }
    return "";
}

}  // namespace sm::fuzz

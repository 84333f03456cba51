#pragma once
// What must hold for any input to the readers of link data, the site graph
// and the reduction. Shared by the fuzz targets (edge lists, XML) and by the
// test that replays their seeds and findings.
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "site/Graphe.h"
#include "site/Lecteurs.h"
#include "site/Reduction.h"
#include "tables/PageCode.h"

namespace sm::fuzz {

// Returns "" when every property holds, otherwise what broke. Any exception
// other than the documented refusals escapes and counts as a finding too.
inline std::string VerifieAretes(std::string_view texte, site::FormatAretes format) {
    std::istringstream in{std::string(texte)};
    site::GrapheSite g;
    site::OptionsLecture o;
    o.Format = format;
    std::size_t recus = 0;
    try {
        site::LitAretesFlux(in, "f", o, [&](const site::AreteLue& a) {
            ++recus;
            g.Ajoute(a.Source, a.Cible, a.Poids);
        });
    } catch (const site::ErreurLecture& e) {
        if (std::string_view(e.what()).substr(0, 2) != "f:") return "refusal without the file name";
        return "";
    }
    g.Termine();
    if (g.Lignes != recus) return "rows lost between the reader and the graph";
    if (g.Urls().empty()) return "";
    const site::Reduction r = site::Reduit(g, std::nullopt);
    if (r.PagesGardees > site::kPagesMax || r.Liens.size() > site::kLiensMax) return "limits exceeded";
    if (r.Index[r.Racine] != 16) return "root not at 16";
    std::set<int> gardes, vus{16};
    for (int i : r.Index)
        if (i) gardes.insert(i);
    std::vector<int> file{16};
    for (std::size_t i = 0; i < file.size(); ++i)
        for (const auto& l : r.Liens) {
            if (!gardes.count(l.Source) || !gardes.count(l.Cible)) return "a link to a page not kept";
            if (l.Source == file[i] && vus.insert(l.Cible).second) file.push_back(l.Cible);
        }
    if (vus != gardes) return "a kept page the root cannot reach";
    for (const auto& u : r.UrlStockee)
        if (pagecode::EncodeUtf8(u, 1252).size() > 255) return "a stored URL longer than 255 bytes";
    return "";
}

}  // namespace sm::fuzz

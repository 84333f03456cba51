#include "import/Aretes.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>

#include "base/Parallele.h"
#include "site/Atlas.h"
#include "site/Csv.h"
#include "site/Lecteurs.h"
#include "site/Url.h"

#include "site/Chargement.h"
#include "site/Graphe.h"
#include "site/Reduction.h"
#include "tables/PageCode.h"
#include "tables/SchemaSite.h"

namespace sm::import {

namespace {

void EcritLeRapport(const EcritureRapport& ecrit, const std::string& chemin) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    if (!f) throw ErreurImport("cannot write the report " + chemin);
    ecrit(f);
    f.close();
    if (!f) throw ErreurImport("cannot write the report " + chemin);
}

std::string Ignorees(const site::BilanLecture& b, const site::GrapheSite& g) {
    std::size_t total = g.NonWeb;
    std::string detail;
    for (const auto& [cause, n] : b.Ignorees) {
        total += n;
        detail += (detail.empty() ? "" : ", ") + std::to_string(n) + " " + cause;
    }
    if (g.NonWeb) detail += (detail.empty() ? "" : ", ") + std::to_string(g.NonWeb) + " not an http(s) URL";
    if (total == 0) return "none skipped";
    return std::to_string(total) + " skipped (" + detail + ")";
}

// What a pages file says of each page of the graph (site/Lecteurs.h reads
// it); a URL the graph does not hold is skipped.
std::vector<site::InfoPage> LitInfosPages(const std::string& chemin, const site::GrapheSite& g) {
    std::vector<site::InfoPage> infos(g.Urls().size());
    try {
        site::LitPages(chemin, [&](const site::PageLue& p) {
            const auto normale = site::NormaliseUrl(p.Url);
            if (!normale) return;
            const std::int64_t k = g.Page(*normale);
            if (k < 0) return;
            site::InfoPage& i = infos[std::size_t(k)];
            i.Statut = p.Statut;
            i.Type = std::string(p.Type);
            i.Titre = std::string(p.Titre);
        });
    } catch (const site::ErreurLecture& e) {
        throw ErreurImport(e.what());
    }
    return infos;
}

TableSite TableLiens(const std::vector<site::LienGarde>& liens) {
    TableSite t;
    t.Champs = schema::ChampsLiens();
    for (const auto& l : liens) t.Enregistrements.push_back({std::int32_t(l.Source), std::int32_t(l.Cible), l.Force});
    t.Lignes = t.Enregistrements.size();
    return t;
}

TableSite TableNoeuds(const std::vector<std::string>& urlStockee) {
    TableSite t;
    std::size_t plusLongue = 1;
    for (int i = 1; i <= int(site::kPagesMax); ++i) {
        const std::string& u = urlStockee[std::size_t(i)];
        if (u.empty()) continue;
        plusLongue = std::max(plusLongue, pagecode::EncodeUtf8(u, schema::kCodePage).size());
        t.Enregistrements.push_back({std::int32_t(i), u});
        ++t.Lignes;
    }
    t.Champs = schema::ChampsNoeuds(int(plusLongue));
    return t;
}

// One map's tables and the outcome of their check.
struct Verifiee {
    TableSite Liens, Noeuds;
    std::optional<std::string> Refus;    // why the map would stop
    std::exception_ptr Exception;        // a failure of the check itself
};

// Checks the maps' tables, each by a run of the five stages on a state of its
// own, on as many threads as the processor has (at most four): the checks
// are most of an atlas's import. Maps are taken in order; once one is
// refused, the maps after it are not checked (none of them is written).
std::vector<Verifiee> VerifieCartes(const std::vector<site::CarteAtlas>& cartes) {
    const std::size_t n = cartes.size();
    std::vector<Verifiee> r(n);
    std::atomic<std::size_t> suivante{0}, premierRefus{n};
    auto travaille = [&] {
        for (std::size_t k; (k = suivante++) < n && k < premierRefus;) {
            Verifiee& v = r[k];
            try {
                v.Liens = TableLiens(cartes[k].Liens);
                v.Noeuds = TableNoeuds(cartes[k].UrlStockee);
                VerifieCarte(v.Liens, v.Noeuds);
                continue;
            } catch (const ErreurImport& e) {
                v.Refus = e.what();
            } catch (...) {
                v.Exception = std::current_exception();
            }
            for (std::size_t p = premierRefus; k < p && !premierRefus.compare_exchange_weak(p, k);) {}
        }
    };
    SurLesProcesseurs(n, travaille);
    return r;
}

// The atlas: every page of the site on one of many maps. The site map's
// tables are the set's own; every map's tables (the site map's too) under
// maps/NAME/, and atlas.json, go with them.
SiteReduit ReduitAtlas(const OptionsAretes& o, const std::string& nom, const site::GrapheSite& g,
                       const std::string& relatives, std::ostream& err, const Rapporteur& rapport) {
    std::vector<site::InfoPage> infos;
    if (o.Pages) infos = LitInfosPages(*o.Pages, g);
    site::OptionsAtlas oa;
    oa.Racine = o.Racine;
    oa.GarderNonPages = o.GarderNonPages;
    site::Atlas atlas;
    try {
        atlas = site::ConstruitAtlas(g, infos, oa);
    } catch (const site::ErreurReduction& e) {
        throw ErreurImport(nom + ": " + e.what() + (relatives.empty() ? "" : "; " + relatives));
    }
    const auto& b = atlas.Bilan;
    err << "sitemosaic-import: " << b.UrlsVues << " URLs, " << b.Pages << " pages";
    if (b.NonPages) err << " (" << b.NonPages << " URLs not fetched as HTML pages left out, see the report's problems)";
    err << "; " << b.Liens << " links: " << b.LiensArmature << " make the backbone, " << b.LiensNavigation
        << " are site-wide navigation (to " << b.CiblesNavigation << " pages that most pages link to), "
        << b.LiensTransverses << " are cross links; none but the backbone shapes the maps\n"
        << "sitemosaic-import: " << atlas.Cartes.size() << " maps hold " << b.PagesSurCartes << " of the " << b.Pages
        << " pages; root " << atlas.Racine << ": " << atlas.CommentRacine << '\n';

    // Every map checked before anything is written; the first refused, in
    // the maps' order, is the one reported, and no map after it is written.
    SiteReduit s;
    s.Cartes = atlas.Cartes.size();
    std::vector<Verifiee> verifiees = VerifieCartes(atlas.Cartes);
    for (std::size_t k = 0; k < verifiees.size() && !s.Refus; ++k) {
        const auto& c = atlas.Cartes[k];
        Verifiee& v = verifiees[k];
        if (v.Exception) std::rethrow_exception(v.Exception);
        if (v.Refus) s.Refus = "map " + c.Nom + ": " + *v.Refus;
        for (auto& f : FichiersTables(v.Liens, v.Noeuds, o.Ecrit)) s.Autres.push_back({"maps/" + c.Nom + "/" + f.chemin, std::move(f.octets)});
        if (k == 0) {
            s.Liens = std::move(v.Liens);
            s.Noeuds = std::move(v.Noeuds);
        }
    }
    s.Autres.push_back({"atlas.json", site::AtlasJson(atlas)});
    if (rapport)
        rapport([&](std::ostream& out) {
            out << "url,title,status,map,index,reason\n";
            for (const auto& c : atlas.Cartes)
                for (const auto& u : c.Unites) {
                    if (u.Genre != site::GenreUnite::Page) continue;
                    out << csv::ChampCsv(u.Url) << ',' << csv::ChampCsv(u.Titre) << ','
                        << (u.Statut ? std::to_string(u.Statut) : std::string()) << ',' << c.Nom << ',' << u.Index
                        << ",\n";
                }
            for (const auto& p : atlas.Problemes)
                out << csv::ChampCsv(p.Url) << ",," << (p.Statut ? std::to_string(p.Statut) : std::string()) << ",,,"
                    << csv::ChampCsv(p.Raison) << '\n';
        });
    return s;
}

}  // namespace

SiteReduit ReduitAretes(const OptionsAretes& o, std::ostream& err, const Rapporteur& rapport) {
    const std::string& nom = o.Nom.empty() ? o.Fichier : o.Nom;
    site::GrapheSite g(o.GarderBoucles);
    site::BilanLecture lu;
    try {
        lu = site::LitDansLeGraphe(o.Fichier, nom, o.Lecture, g);
    } catch (const site::ErreurLecture& e) {
        throw ErreurImport(e.what());
    }
    g.Termine();
    for (const auto& n : lu.Notes) err << "sitemosaic-import: note: " << n << '\n';
    // Relative URLs without a base cannot name pages; say how to read them.
    std::string relatives;
    if (g.Relatives && o.Lecture.Base.empty())
        relatives = std::to_string(g.Relatives) + " URLs are relative (" + g.ExempleRelatif +
                    "): URLs must be absolute; give --base URL (the site's address) to resolve them";
    err << "sitemosaic-import: read " << lu.Lignes << " rows of " << nom << " (" << site::NomFormat(lu.Format)
        << "): " << Ignorees(lu, g) << "; " << g.Boucles << " self-links "
        << (o.GarderBoucles ? "kept" : "dropped");
    if (g.ForceNulle) err << "; " << g.ForceNulle << " of weight 0 dropped";
    if (g.Identifiants) err << "; " << g.Identifiants << " URLs had credentials, dropped";
    if (!relatives.empty()) err << "; " << relatives;
    err << '\n';
    if (o.Atlas) return ReduitAtlas(o, nom, g, relatives, err, rapport);
    site::Reduction r;
    try {
        r = site::Reduit(g, o.Racine);
    } catch (const site::ErreurReduction& e) {
        throw ErreurImport(nom + ": " + e.what() + (relatives.empty() ? "" : "; " + relatives));
    }

    std::size_t injoignables = 0;
    for (int p : r.Profondeur) injoignables += p < 0;
    err << "sitemosaic-import: " << g.Urls().size() << " pages and " << g.Liens().size() << " links seen, "
        << injoignables << " pages not reachable from the root; kept " << r.PagesGardees << " pages and "
        << r.Liens.size() << " links (of " << r.LiensEntreGardees << " between them)\n"
        << "sitemosaic-import: root (16) " << g.Urls()[r.Racine] << ": " << r.CommentRacine << '\n';

    SiteReduit s;
    s.Liens = TableLiens(r.Liens);
    s.Noeuds = TableNoeuds(r.UrlStockee);
    try {
        VerifieCarte(s.Liens, s.Noeuds);
    } catch (const ErreurImport& e) {
        s.Refus = e.what();
    }
    if (rapport) rapport([&](std::ostream& out) { site::EcritRapport(g, r, out); });
    return s;
}

BilanAretes ImporteAretes(const OptionsAretes& o, std::ostream& err) {
    Rapporteur rapport;
    if (o.Rapport) rapport = [&](const EcritureRapport& ecrit) { EcritLeRapport(ecrit, *o.Rapport); };
    // The report is written even when the map would stop: it shows why.
    const SiteReduit s = ReduitAretes(o, err, rapport);
    if (s.Refus) throw ErreurImport(*s.Refus);
    const BilanImport b = EcritTables(s.Liens, s.Noeuds, o.Dossier, o.Remplace, o.Ecrit, s.Autres);
    return {b.Noeuds, b.Liens, s.Cartes};
}

}  // namespace sm::import

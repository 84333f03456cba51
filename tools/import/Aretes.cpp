/*
 * Turns a link list into the map's two tables, one of links and one of nodes. ReduitAretes reads
 * the rows into a site graph, calls Termine on it, reduces it around a root and fills the tables
 * in memory; ImporteAretes runs that and then writes them to disk. Reading and reduction errors
 * leave as ErreurImport, while a map that VerifieCarte rejects comes back as text in Refus, so the
 * caller decides whether to stop.
 */
#include "tools/import/Aretes.h"

#include <fstream>

#include "site/Chargement.h"
#include "site/Graphe.h"
#include "site/Reduction.h"
#include "tables/PageCode.h"
#include "tables/SchemaSite.h"

namespace sm::import {

namespace {

// The stream is tested again after close, since buffered bytes may reach the disk only then and a
// full disk would otherwise pass unnoticed.
void EcritLeRapport(const site::GrapheSite& g, const site::Reduction& r, const std::string& chemin) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    if (!f) throw ErreurImport("cannot write the report " + chemin);
    site::EcritRapport(g, r, f);
    f.close();
    if (!f) throw ErreurImport("cannot write the report " + chemin);
}

// Three rows skipped for cause X and a NonWeb of 2 give "5 skipped (3 X, 2 not an http(s) URL)".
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

}  // namespace

SiteReduit ReduitAretes(const OptionsAretes& o, std::ostream& err, const Rapporteur& rapport) {
    // Messages use nom, while o.Fichier is the path opened; the two differ when the data sits in a
    // temporary file.
    const std::string& nom = o.Nom.empty() ? o.Fichier : o.Nom;
    site::GrapheSite g(o.GarderBoucles);
    site::BilanLecture lu;
    try {
        lu = site::LitDansLeGraphe(o.Fichier, nom, o.Lecture, g);
    } catch (const site::ErreurLecture& e) {
        throw ErreurImport(e.what());
    }
    g.Termine();
    site::Reduction r;
    try {
        r = site::Reduit(g, o.Racine);
    } catch (const site::ErreurReduction& e) {
        throw ErreurImport(nom + ": " + e.what());
    }

    std::size_t injoignables = 0;
    // A negative depth marks a page that no path from the root reaches.
    for (int p : r.Profondeur) injoignables += p < 0;
    err << "sitemosaic-import: read " << lu.Lignes << " rows of " << nom << " (" << site::NomFormat(lu.Format)
        << "): " << Ignorees(lu, g) << "; " << g.Boucles << " self-links "
        << (o.GarderBoucles ? "kept" : "dropped");
    if (g.ForceNulle) err << "; " << g.ForceNulle << " of weight 0 dropped";
    err << "\nsitemosaic-import: " << g.Urls().size() << " pages and " << g.Liens().size() << " links seen, "
        << injoignables << " pages not reachable from the root; kept " << r.PagesGardees << " pages and "
        << r.Liens.size() << " links (of " << r.LiensEntreGardees << " between them)\n"
        << "sitemosaic-import: root (16) " << g.Urls()[r.Racine] << ": " << r.CommentRacine << '\n';

    SiteReduit s;
    TableSite& liens = s.Liens;
    TableSite& noeuds = s.Noeuds;
    liens.Champs = schema::ChampsLiens();
    for (const auto& l : r.Liens)
        liens.Enregistrements.push_back({std::int32_t(l.Source), std::int32_t(l.Cible), l.Force});
    liens.Lignes = liens.Enregistrements.size();
    // Counts bytes in the table's code page, not in UTF-8; starting at 1 keeps the field width
    // above zero.
    std::size_t plusLongue = 1;
    // Page numbers start at 1, and an empty URL is an unused number.
    for (int i = 1; i <= int(site::kPagesMax); ++i) {
        const std::string& u = r.UrlStockee[std::size_t(i)];
        if (u.empty()) continue;
        plusLongue = std::max(plusLongue, pagecode::EncodeUtf8(u, schema::kCodePage).size());
        noeuds.Enregistrements.push_back({std::int32_t(i), u});
        ++noeuds.Lignes;
    }
    noeuds.Champs = schema::ChampsNoeuds(int(plusLongue));

    try {
        VerifieCarte(liens, noeuds);
    } catch (const ErreurImport& e) {
        // Kept rather than thrown, so that the report callback below still runs.
        s.Refus = e.what();
    }
    if (rapport) rapport(g, r);
    return s;
}

BilanAretes ImporteAretes(const OptionsAretes& o, std::ostream& err) {
    Rapporteur rapport;
    if (o.Rapport) rapport = [&](const site::GrapheSite& g, const site::Reduction& r) { EcritLeRapport(g, r, *o.Rapport); };
    // The report is written even when the map would stop: it shows why.
    const SiteReduit s = ReduitAretes(o, err, rapport);
    // Must come before EcritTables, so a refused map leaves no tables written.
    if (s.Refus) throw ErreurImport(*s.Refus);
    const BilanImport b = EcritTables(s.Liens, s.Noeuds, o.Dossier, o.Remplace, o.Ecrit);
    return {b.Noeuds, b.Liens};
}

}  // namespace sm::import

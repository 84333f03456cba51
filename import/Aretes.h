#pragma once
// A site's link data (an edge list, a crawl export, GraphML, GEXF) reduced to
// the two tables of the map: read (site/Lecteurs.h), gathered into the site
// graph (site/Graphe.h), reduced (site/Reduction.h, which states the rule),
// checked by a run of the five stages, then written as the CSV import writes.
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "site/Graphe.h"
#include "site/Lecteurs.h"
#include "site/Reduction.h"
#include "import/Import.h"

namespace sm::import {

struct OptionsAretes {
    std::string Fichier;
    std::string Nom;                     // Fichier as the messages name it; Fichier itself when empty
    site::OptionsLecture Lecture;
    std::optional<std::string> Racine;   // a URL; chosen from the data when absent
    bool GarderBoucles = false;          // --self-links keep
    // --layout: an atlas of maps covering every page (the default), or one
    // map of the 100 pages nearest the root over all their links.
    bool Atlas = true;
    std::optional<std::string> Pages;    // --pages: status, type and title of the pages
    bool GarderNonPages = false;         // --keep-non-pages
    std::optional<std::string> Rapport;  // CSV, one row per distinct page seen
    std::string Dossier;
    bool Remplace = false;
    Ecrivain Ecrit;                      // the table writer; the project's own when empty
};

struct BilanAretes {
    std::size_t Pages = 0, Liens = 0;
    std::size_t Cartes = 1;  // maps written
};

// Writes the summary of the reduction to `err` (a few lines, never one per
// row). Throws ErreurImport when the file is refused, the root cannot be
// found, the map would stop on the tables (nothing is written then, but the
// report, which says why), or the writing fails.
BilanAretes ImporteAretes(const OptionsAretes& options, std::ostream& err);

// The reduction without writing anything: the two tables and why the map
// would stop on them; `rapport`, when given, receives the graph and its
// reduction to write the report from (site::EcritRapport). Throws
// ErreurImport as ImporteAretes does before it writes.
struct SiteReduit {
    TableSite Liens, Noeuds;               // the site map's, in the folder itself
    // In the same set: an atlas's maps (maps/NAME/...) and atlas.json.
    std::vector<ecriture::Fichier> Autres;
    std::optional<std::string> Refus;
    std::size_t Cartes = 1;
};
// The report is handed as the function that writes it, so that a caller
// streams it to a file or keeps it for a set.
using EcritureRapport = std::function<void(std::ostream&)>;
using Rapporteur = std::function<void(const EcritureRapport&)>;
SiteReduit ReduitAretes(const OptionsAretes& options, std::ostream& err, const Rapporteur& rapport = {});

}  // namespace sm::import

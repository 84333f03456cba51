#pragma once
// A site's link data (an edge list, a crawl export, GraphML, GEXF) reduced to
// the two tables of the map: read (site/Lecteurs.h), gathered into the site
// graph (site/Graphe.h), reduced (site/Reduction.h, which states the rule),
// checked by a run of the five stages, then written as the CSV import writes.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "site/Lecteurs.h"
#include "tools/import/Import.h"

namespace sm::import {

struct OptionsAretes {
    std::string Fichier;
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

}  // namespace sm::import

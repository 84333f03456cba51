#pragma once
// The report and the exports of one run, as files for OUTDIR.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "data/EtatPartage.h"
#include "pipeline/Pipeline.h"

namespace sm::rapport {

using EncodeurPng = std::function<std::string(const Bitmap&)>;

struct InfosRun {
    std::string entree;      // the input's name, as the header shows it
    std::string dateEntree;  // when the tables were last written, e.g. "2026-12-16 07:28 UTC"
    int echelle = 1;         // --scale: pixels of the colour mosaic are 8 * echelle a cell
    EncodeurPng png;         // the same encoder that writes the four pictures
};

struct Produit {
    std::string nom;
    // The file's bytes; none when this run has nothing to put there (a stage
    // did not complete), so that a stale file of an earlier run goes.
    std::optional<std::string> octets;
};

// report.html, mosaique-couleurs.png, cells.csv, islands.csv, graph.gexf.
extern const std::vector<std::string> NomsProduits;
std::vector<Produit> ProduitsRapport(const EtatPartage& etat, const Deroulement& d, const InfosRun& infos);

// How the header names the input: the last component of the tables' folder
// ("." names the working directory), and when the two tables were last
// written, the later of the two, in UTC ("" when neither can be read).
std::string NomEntree(const std::string& repertoire);
std::string DateTables(const std::string& repertoire);

// The page alone, for the tests.
std::string PageRapport(const EtatPartage& etat, const Deroulement& d, const InfosRun& infos);

}  // namespace sm::rapport

/*
 * Builds a site's two Paradox tables from its two CSV files. ImporteSite reads both files, has
 * VerifieCarte check that the map would not stop on them, then lets EcritTables create the folder
 * and write the pair. The order matters: the folder is not touched until both files are read and
 * checked. BilanImport carries the counts and warnings back.
 */
#include "tools/import/Import.h"

#include "site/Verification.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tables/EcritureSite.h"

namespace sm::import {

namespace fs = std::filesystem;

namespace {

// The file is streamed by the CSV reader, never read whole.
TableSite LitFichier(const std::string& chemin, TableSite (*lit)(std::istream&, const std::string&)) {
    // Binary mode hands over CRLF and all other bytes as stored, even on platforms that translate
    // line ends in text mode.
    std::ifstream f(chemin, std::ios::binary);
    if (!f) throw ErreurImport("cannot read " + chemin + ": " + std::strerror(errno));
    return lit(f, chemin);
}

}  // namespace

void VerifieCarte(const TableSite& liens, const TableSite& noeuds) {
    // The load check comes first; the check of the full tables runs only when the load finds no
    // stop.
    auto arret = site::ArretChargement(liens.Lignes, noeuds.IndexHorsBornes, noeuds.OuIndexHorsBornes);
    if (!arret) {
        try {
            arret = site::VerifieTables(liens.Champs, liens.Enregistrements, noeuds.Champs, noeuds.Enregistrements);
        } catch (const std::exception& e) {
            // An exception means that the check itself failed, which is worded differently from a
            // map that would stop.
            throw ErreurImport(std::string("cannot check the tables before writing them: ") + e.what());
        }
    }
    if (arret) throw ErreurImport("the map would stop at " + site::DecritArret(*arret) + "; the tables were left untouched");
}

BilanImport ImporteSite(const std::string& liensCsv, const std::string& noeudsCsv, const std::string& dossier,
                        bool remplace, const Ecrivain& ecrit) {
    const TableSite liens = LitFichier(liensCsv, LiensDepuisFlux);
    const TableSite noeuds = LitFichier(noeudsCsv, NoeudsDepuisFlux);
    VerifieCarte(liens, noeuds);
    return EcritTables(liens, noeuds, dossier, remplace, ecrit);
}

BilanImport EcritTables(const TableSite& liens, const TableSite& noeuds, const std::string& dossier, bool remplace,
                        const Ecrivain& ecrit) {
    // Made here, once the tables are known to be written: a refused import
    // leaves no empty folder behind.
    std::error_code ec;
    // create_directories returns false without an error when the folder already exists, so ec is
    // tested and not the result.
    fs::create_directories(fs::path(dossier), ec);
    if (ec || !fs::is_directory(fs::path(dossier), ec))
        throw ErreurImport("cannot create the directory " + dossier + (ec ? ": " + ec.message() : ""));
    OptionsEcritureSite options;
    options.Remplace = remplace;
    if (ecrit)
        options.Ecrivain = [&](const std::string& chemin, const std::string&, const TableAEcrire& t) {
            // ecrit is captured by reference, which holds because EcritTablesSite is called before
            // this function returns. When ecrit is empty, options keeps its default writer.
            ecrit(chemin, t.Champs, t.Enregistrements);
        };
    BilanEcritureSite ecriture;
    try {
        ecriture = EcritTablesSite(dossier, {liens.Champs, liens.Enregistrements},
                                   {noeuds.Champs, noeuds.Enregistrements}, options);
    } catch (const TableExistante& e) {
        throw ErreurImport(e.Chemin + " already exists; use --force to replace it");
    } catch (const DatabaseError& e) {
        throw ErreurImport(e.what());
    }

    BilanImport b;
    b.Liens = liens.Enregistrements.size();
    b.Noeuds = noeuds.Enregistrements.size();
    b.Avertissements = ecriture.Reparations;
    b.Avertissements.insert(b.Avertissements.end(), liens.Avertissements.begin(), liens.Avertissements.end());
    b.Avertissements.insert(b.Avertissements.end(), noeuds.Avertissements.begin(), noeuds.Avertissements.end());
    return b;
}

}  // namespace sm::import

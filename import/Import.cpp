#include "import/Import.h"

#include "site/Verification.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tables/SchemaSite.h"

namespace sm::import {

namespace fs = std::filesystem;

namespace {

// The file is streamed by the CSV reader, never read whole.
TableSite LitFichier(const std::string& chemin, TableSite (*lit)(std::istream&, const std::string&)) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) throw ErreurImport("cannot read " + chemin + ": " + std::strerror(errno));
    return lit(f, chemin);
}

}  // namespace

void VerifieCarte(const TableSite& liens, const TableSite& noeuds) {
    auto arret = site::ArretChargement(liens.Lignes, noeuds.IndexHorsBornes, noeuds.OuIndexHorsBornes);
    if (!arret) {
        try {
            arret = site::VerifieTables(liens.Champs, liens.Enregistrements, noeuds.Champs, noeuds.Enregistrements);
        } catch (const std::exception& e) {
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

std::vector<ecriture::Fichier> FichiersTables(const TableSite& liens, const TableSite& noeuds, const Ecrivain& ecrit) {
    std::vector<ecriture::Fichier> fichiers;
    try {
        for (const auto& [nom, t] : {std::pair{schema::kTableLiens, &liens}, std::pair{schema::kTableNoeuds, &noeuds}})
            fichiers.push_back({nom, ecrit ? ecrit(nom, t->Champs, t->Enregistrements)
                                           : OctetsTableParadox(nom, t->Champs, t->Enregistrements, schema::kCodePage)});
    } catch (const std::exception& e) {
        throw ErreurImport(std::string("writing the tables failed, nothing replaced: ") + e.what());
    }
    return fichiers;
}

BilanImport EcritTables(const TableSite& liens, const TableSite& noeuds, const std::string& dossier, bool remplace,
                        const Ecrivain& ecrit, const std::vector<ecriture::Fichier>& autres) {
    // Made here, once the tables are known to be written: a refused import
    // leaves no empty folder behind.
    std::error_code ec;
    fs::create_directories(fs::path(dossier), ec);
    if (ec || !fs::is_directory(fs::path(dossier), ec))
        throw ErreurImport("cannot create the directory " + dossier + (ec ? ": " + ec.message() : ""));
    std::vector<ecriture::Fichier> fichiers = FichiersTables(liens, noeuds, ecrit);
    // An atlas's maps and atlas.json when there are some; else no atlas.json
    // may stay beside these tables, or the renderer would draw an old atlas.
    if (autres.empty()) fichiers.push_back({"atlas.json", std::nullopt});
    fichiers.insert(fichiers.end(), autres.begin(), autres.end());
    // Two tables alone keep no manifest: the previous set's files are the
    // ones written again. An atlas's set is listed in one, so that its maps
    // go with the next atlas that does not make them again.
    ecriture::Regles regles;
    regles.auteur = "sitemosaic-import";
    if (!autres.empty()) regles.manifeste = "import-manifest.json";
    regles.remplace = remplace;
    regles.attenteVerrou = std::chrono::seconds(60);
    BilanImport b;
    try {
        ecriture::Dossier d(dossier, regles);
        b.Avertissements = d.Reparations();
        // Tables already there (once a dead writer's work is mended) are
        // replaced only when asked, even those an earlier atlas listed.
        if (!remplace)
            for (const char* nom : {schema::kTableLiens, schema::kTableNoeuds})
                if (fs::exists(fs::symlink_status(fs::path(dossier) / nom)))
                    throw ErreurImport((fs::path(dossier) / nom).string() + " already exists; use --force to replace it");
        d.Ecrit(fichiers);
    } catch (const ecriture::ErreurDossier& e) {
        if (e.cause == ecriture::ErreurDossier::Cause::Occupe)
            throw ErreurImport("another program is writing the tables in " + dossier +
                               " (it holds the folder's lock); nothing written");
        if (e.cause == ecriture::ErreurDossier::Cause::Etranger)
            throw ErreurImport(e.chemin + " already exists; use --force to replace it");
        throw ErreurImport(e.what());
    } catch (const ErreurImport&) {
        throw;
    } catch (const std::exception& e) {
        throw ErreurImport(e.what());
    }

    b.Liens = liens.Enregistrements.size();
    b.Noeuds = noeuds.Enregistrements.size();
    b.Avertissements.insert(b.Avertissements.end(), liens.Avertissements.begin(), liens.Avertissements.end());
    b.Avertissements.insert(b.Avertissements.end(), noeuds.Avertissements.begin(), noeuds.Avertissements.end());
    return b;
}

}  // namespace sm::import

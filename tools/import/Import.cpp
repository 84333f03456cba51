#include "tools/import/Import.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tables/EcritureSite.h"

namespace sm::import {

namespace fs = std::filesystem;

namespace {

std::string LitFichier(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) throw ErreurImport("cannot read " + chemin + ": " + std::strerror(errno));
    std::ostringstream s;
    s << f.rdbuf();
    if (f.bad()) throw ErreurImport("cannot read " + chemin);
    return std::move(s).str();
}

}  // namespace

BilanImport ImporteSite(const std::string& liensCsv, const std::string& noeudsCsv, const std::string& dossier,
                        bool remplace, const Ecrivain& ecrit) {
    const TableSite liens = LiensDepuisCsv(LitFichier(liensCsv), liensCsv);
    const TableSite noeuds = NoeudsDepuisCsv(LitFichier(noeudsCsv), noeudsCsv);

    std::error_code ec;
    if (!fs::is_directory(fs::path(dossier), ec)) throw ErreurImport(dossier + " is not a directory");
    OptionsEcritureSite options;
    options.Remplace = remplace;
    if (ecrit)
        options.Ecrivain = [&](const std::string& chemin, const std::string&, const TableAEcrire& t) {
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

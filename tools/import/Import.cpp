#include "tools/import/Import.h"

#include "site/Verification.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sm::import {

namespace fs = std::filesystem;

namespace {

// The file is streamed by the CSV reader, never read whole.
TableSite LitFichier(const std::string& chemin, TableSite (*lit)(std::istream&, const std::string&)) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) throw ErreurImport("cannot read " + chemin + ": " + std::strerror(errno));
    return lit(f, chemin);
}

void Synchronise(const std::string& chemin, int drapeaux) {
    const int fd = ::open(chemin.c_str(), drapeaux | O_CLOEXEC);
    if (fd < 0) throw ErreurImport("cannot open " + chemin + ": " + std::strerror(errno));
    const int r = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; the data itself is synced.
    if (r != 0 && e != EINVAL) throw ErreurImport("cannot flush " + chemin + ": " + std::strerror(e));
}

// A temporary file in the table's directory, removed unless it was renamed
// into place.
class Temporaire {
public:
    Temporaire(const fs::path& dossier, const std::string& nom) {
        std::string modele = (dossier / ("." + nom + ".XXXXXX")).string();
        const int fd = ::mkstemp(modele.data());
        if (fd < 0) throw ErreurImport("cannot create a file in " + dossier.string() + ": " + std::strerror(errno));
        // mkstemp makes the file private (0600); a table gets the permissions
        // of any new file, so that others can read it as before.
        const mode_t masque = ::umask(0);
        ::umask(masque);
        ::fchmod(fd, 0666 & ~masque);
        ::close(fd);
        chemin_ = modele;
    }
    ~Temporaire() {
        if (!place_) ::unlink(chemin_.c_str());
    }
    Temporaire(const Temporaire&) = delete;
    Temporaire& operator=(const Temporaire&) = delete;
    const std::string& Chemin() const { return chemin_; }
    void Place() { place_ = true; }

private:
    std::string chemin_;
    bool place_ = false;
};

// Renames without ever replacing an existing file, even one created after
// the check at the start.
bool RenommeSansRemplacer(const std::string& de, const std::string& vers, int& erreur) {
    if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, vers.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        erreur = errno;
        return false;
    }
    // File systems without that flag: a hard link fails as well when the
    // name is taken.
    if (::link(de.c_str(), vers.c_str()) != 0) {
        erreur = errno;
        return false;
    }
    ::unlink(de.c_str());
    return true;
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
    if (arret) throw ErreurImport("the map would stop at " + site::DecritArret(*arret) + "; nothing was written");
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
    const fs::path rep(dossier);
    std::error_code ec;
    if (!fs::is_directory(rep, ec)) throw ErreurImport(dossier + " is not a directory");
    const std::string cibles[2] = {(rep / "tablelien.DB").string(), (rep / "tablenoeuds.DB").string()};
    if (!remplace)
        for (const auto& c : cibles)
            // symlink_status: a dangling link is a name in use as well.
            if (fs::exists(fs::symlink_status(c, ec)))
                throw ErreurImport(c + " already exists; use --force to replace it");

    const Ecrivain& ecrivain = ecrit ? ecrit
                                     : Ecrivain([](const std::string& chemin, const std::vector<DefChamp>& champs,
                                                   const std::vector<Enregistrement>& enr) {
                                           EcritTableParadox(chemin, champs, enr, 1252);
                                       });
    Temporaire tmpLiens(rep, "tablelien.DB");
    Temporaire tmpNoeuds(rep, "tablenoeuds.DB");
    try {
        ecrivain(tmpLiens.Chemin(), liens.Champs, liens.Enregistrements);
        ecrivain(tmpNoeuds.Chemin(), noeuds.Champs, noeuds.Enregistrements);
    } catch (const ErreurImport&) {
        throw;
    } catch (const std::exception& e) {
        throw ErreurImport(std::string("writing the tables failed, nothing replaced: ") + e.what());
    }
    Synchronise(tmpLiens.Chemin(), O_RDONLY);
    Synchronise(tmpNoeuds.Chemin(), O_RDONLY);

    Temporaire* tmp[2] = {&tmpLiens, &tmpNoeuds};
    // When replacing, the new link table is exchanged with the old one, which
    // then waits under the temporary name (and goes with it) until the node
    // table is in place: if that fails, the exchange is undone and both old
    // tables stay as they were. Without an old link table there is nothing
    // to keep, and the new one is removed again.
    bool echange = false, cree = false;
    for (int i = 0; i < 2; ++i) {
        int erreur = 0;
        bool ok;
        if (remplace && i == 0) {
            ok = !fs::is_directory(fs::symlink_status(cibles[0], ec)) &&
                 ::renameat2(AT_FDCWD, tmp[0]->Chemin().c_str(), AT_FDCWD, cibles[0].c_str(), RENAME_EXCHANGE) == 0;
            echange = ok;
            if (!ok) {
                // No old table to exchange with, or a file system that cannot.
                cree = !fs::exists(fs::symlink_status(cibles[0], ec));
                ok = ::rename(tmp[0]->Chemin().c_str(), cibles[0].c_str()) == 0;
                erreur = errno;
            }
        } else if (remplace) {
            ok = ::rename(tmp[i]->Chemin().c_str(), cibles[i].c_str()) == 0;
            erreur = errno;
        } else {
            ok = RenommeSansRemplacer(tmp[i]->Chemin(), cibles[i], erreur);
        }
        if (!ok) {
            std::string quoi = "cannot put " + cibles[i] + " in place: " + std::strerror(erreur);
            if (i == 1 && (!remplace || cree)) {
                // The link table placed a moment ago is ours; take it back so
                // that the directory is as it was.
                ::unlink(cibles[0].c_str());
            } else if (i == 1 && echange) {
                if (::renameat2(AT_FDCWD, tmp[0]->Chemin().c_str(), AT_FDCWD, cibles[0].c_str(), RENAME_EXCHANGE) != 0)
                    quoi += " (" + cibles[0] + " was already replaced)";
            } else if (i == 1) {
                quoi += " (" + cibles[0] + " was already replaced)";
            }
            throw ErreurImport(quoi);
        }
        // After an exchange the temporary name holds the old link table.
        if (!(i == 0 && echange)) tmp[i]->Place();
    }
    Synchronise(rep.string(), O_RDONLY | O_DIRECTORY);

    BilanImport b;
    b.Liens = liens.Enregistrements.size();
    b.Noeuds = noeuds.Enregistrements.size();
    b.Avertissements = liens.Avertissements;
    b.Avertissements.insert(b.Avertissements.end(), noeuds.Avertissements.begin(), noeuds.Avertissements.end());
    return b;
}

}  // namespace sm::import

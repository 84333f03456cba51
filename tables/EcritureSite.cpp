#include "tables/EcritureSite.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tables/SchemaSite.h"

namespace sm {

namespace {

constexpr const char* kJournal = ".sitemosaic-tables.journal";
constexpr const char* kEnteteJournal = "sitemosaic-tables 1";
const char* const kCibles[2] = {schema::kTableLiens, schema::kTableNoeuds};

[[noreturn]] void Echec(const std::string& quoi) { throw DatabaseError(quoi); }
std::string Texte(int e) { return std::strerror(e); }

std::string Dans(const std::string& dossier, const std::string& nom) {
    return !dossier.empty() && dossier.back() == '/' ? dossier + nom : dossier + "/" + nom;
}

bool Existe(const std::string& chemin) {
    struct stat st;
    return ::lstat(chemin.c_str(), &st) == 0;  // a dangling link is a name in use as well
}

void Synchronise(const std::string& chemin, int drapeaux) {
    const int fd = ::open(chemin.c_str(), drapeaux | O_CLOEXEC);
    if (fd < 0) Echec("cannot open " + chemin + ": " + Texte(errno));
    const int r = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; the data itself is synced.
    if (r != 0 && e != EINVAL) Echec("cannot flush " + chemin + ": " + Texte(e));
}
void SynchroniseDossier(const std::string& dossier) { Synchronise(dossier, O_RDONLY | O_DIRECTORY); }

// The names a writer gives its temporary files: "." + a table's name + "."
// + six letters or digits, as mkstemp makes them.
std::string ModeleTemporaire(const char* cible) { return std::string(".") + cible + ".XXXXXX"; }
bool EstTemporaire(const std::string& nom) {
    for (const char* cible : kCibles) {
        const std::string debut = std::string(".") + cible + ".";
        if (nom.size() != debut.size() + 6 || nom.compare(0, debut.size(), debut) != 0) continue;
        bool alnum = true;
        for (std::size_t i = debut.size(); i < nom.size(); ++i)
            alnum = alnum && ((nom[i] >= '0' && nom[i] <= '9') || (nom[i] >= 'a' && nom[i] <= 'z') ||
                              (nom[i] >= 'A' && nom[i] <= 'Z'));
        if (alnum) return true;
    }
    return false;
}

// The folder's lock: flock on the folder itself, so that nothing is left in
// it. Released when the descriptor closes, and so when its holder dies.
class Verrou {
public:
    Verrou(const std::string& dossier, std::chrono::milliseconds attente) {
        fd_ = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) Echec("cannot open the folder " + dossier + ": " + Texte(errno));
        const auto limite = std::chrono::steady_clock::now() + attente;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            if (e == EINTR) continue;
            if (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= limite) {
                ::close(fd_);
                if (e != EWOULDBLOCK) Echec("cannot lock the folder " + dossier + ": " + Texte(e));
                Echec("another program is writing the tables in " + dossier +
                      " (it holds the folder's lock); nothing written");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Verrou() { ::close(fd_); }
    Verrou(const Verrou&) = delete;
    Verrou& operator=(const Verrou&) = delete;

private:
    int fd_ = -1;
};

// A temporary file in the folder, removed unless it was renamed into place.
class Temporaire {
public:
    Temporaire(const std::string& dossier, const char* cible) {
        std::string modele = Dans(dossier, ModeleTemporaire(cible));
        const int fd = ::mkstemp(modele.data());
        if (fd < 0) Echec("cannot create a file in " + dossier + ": " + Texte(errno));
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
    std::string Nom() const { return chemin_.substr(chemin_.find_last_of('/') + 1); }
    void Place() { place_ = true; }

private:
    std::string chemin_;
    bool place_ = false;
};

// A second name for an old table, so that it can be put back if the new pair
// cannot be put in place. Empty when there is no old table or the file system
// has no hard links.
std::string Sauvegarde(const std::string& dossier, const char* cible) {
    const std::string chemin = Dans(dossier, cible);
    struct stat st;
    if (::lstat(chemin.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
    for (int essai = 0; essai < 10; ++essai) {
        std::string nom = Dans(dossier, ModeleTemporaire(cible));
        const int fd = ::mkstemp(nom.data());
        if (fd < 0) return {};
        ::close(fd);
        ::unlink(nom.c_str());
        if (::link(chemin.c_str(), nom.c_str()) == 0) return nom;
        if (errno != EEXIST) return {};
    }
    return {};
}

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

bool Renomme(const std::string& de, const std::string& vers, bool remplace, int& erreur) {
    if (!remplace) return RenommeSansRemplacer(de, vers, erreur);
    if (::rename(de.c_str(), vers.c_str()) == 0) return true;
    erreur = errno;
    return false;
}

// The journal: for each table, in the order of the renames, its final name,
// the temporary holding the new table, the second name of the old one ("-"
// for none) and whether it replaces; then "end". Written whole and flushed
// before the first rename, so one without its last line was never acted on.
struct EntreeJournal {
    std::string cible, nouvelle, ancienne;
    bool remplace = false;
};

void EcritJournal(const std::string& dossier, const std::vector<EntreeJournal>& entrees) {
    std::string texte = std::string(kEnteteJournal) + "\n";
    for (const auto& e : entrees)
        texte += e.cible + "\t" + e.nouvelle + "\t" + (e.ancienne.empty() ? "-" : e.ancienne) + "\t" +
                 (e.remplace ? "replace" : "create") + "\n";
    texte += "end\n";
    const std::string chemin = Dans(dossier, kJournal);
    const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Echec("cannot create " + chemin + ": " + Texte(errno));
    const bool ok = ::write(fd, texte.data(), texte.size()) == static_cast<ssize_t>(texte.size()) && ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(chemin.c_str());
        Echec("cannot write " + chemin + ": " + Texte(e));
    }
    SynchroniseDossier(dossier);
}

void RetireJournal(const std::string& dossier) {
    ::unlink(Dans(dossier, kJournal).c_str());
    SynchroniseDossier(dossier);
}

// The journal's entries, or nothing when it is incomplete or not one of ours.
std::optional<std::vector<EntreeJournal>> LitJournal(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::string ligne;
    if (!std::getline(f, ligne) || ligne != kEnteteJournal) return std::nullopt;
    std::vector<EntreeJournal> entrees;
    while (std::getline(f, ligne)) {
        if (ligne == "end") return entrees;
        std::istringstream l(ligne);
        EntreeJournal e;
        std::string mode;
        if (!std::getline(l, e.cible, '\t') || !std::getline(l, e.nouvelle, '\t') ||
            !std::getline(l, e.ancienne, '\t') || !std::getline(l, mode))
            return std::nullopt;
        if (e.ancienne == "-") e.ancienne.clear();
        // Only our own names, inside the folder.
        const bool cible = e.cible == kCibles[0] || e.cible == kCibles[1];
        if (!cible || !EstTemporaire(e.nouvelle) || (!e.ancienne.empty() && !EstTemporaire(e.ancienne)) ||
            (mode != "replace" && mode != "create"))
            return std::nullopt;
        e.remplace = mode == "replace";
        entrees.push_back(e);
    }
    return std::nullopt;
}

// Under the lock: a writer that died after its journal has its renames
// completed (each temporary still there is renamed into place); then every
// temporary left in the folder belongs to a writer that died.
BilanEcritureSite RepareSousVerrou(const std::string& dossier) {
    BilanEcritureSite b;
    const std::string journal = Dans(dossier, kJournal);
    if (Existe(journal)) {
        if (const auto entrees = LitJournal(journal)) {
            for (const auto& e : *entrees) {
                const std::string nouvelle = Dans(dossier, e.nouvelle), cible = Dans(dossier, e.cible);
                int erreur = 0;
                if (Existe(nouvelle) && !Renomme(nouvelle, cible, e.remplace, erreur))
                    Echec("cannot complete the writing of the tables interrupted earlier in " + dossier +
                          ": cannot put " + cible + " in place: " + Texte(erreur) + " (" + journal +
                          " names its files)");
            }
            SynchroniseDossier(dossier);
            for (const auto& e : *entrees)
                if (!e.ancienne.empty()) ::unlink(Dans(dossier, e.ancienne).c_str());
            b.Reparations.push_back("completed the writing of the tables interrupted earlier in " + dossier);
        }
        RetireJournal(dossier);
    }
    int retires = 0;
    if (DIR* d = ::opendir(dossier.c_str())) {
        std::vector<std::string> noms;
        while (const dirent* e = ::readdir(d))
            if (EstTemporaire(e->d_name)) noms.emplace_back(e->d_name);
        ::closedir(d);
        for (const auto& nom : noms) {
            struct stat st;
            const std::string chemin = Dans(dossier, nom);
            if (::lstat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(chemin.c_str()) == 0) ++retires;
        }
    }
    if (retires)
        b.Reparations.push_back("removed " + std::to_string(retires) + " temporary file" + (retires > 1 ? "s" : "") +
                                " left in " + dossier + " by an interrupted writing of the tables");
    return b;
}

void Signale(const OptionsEcritureSite& o, EtapeEcritureSite etape) {
    if (o.Etape) o.Etape(etape);
}

// The two renames. A failure that is not a crash is undone here, the
// journal first, so that no later writer completes it: the link table placed
// a moment ago goes and the old one comes back.
void MetEnPlace(const std::string& dossier, Temporaire* const tmp[2], const std::string cibles[2],
                std::string anciennes[2], const bool existaient[2], const OptionsEcritureSite& o) {
    for (int i = 0; i < 2; ++i) {
        int erreur = 0;
        if (!Renomme(tmp[i]->Chemin(), cibles[i], o.Remplace, erreur)) {
            RetireJournal(dossier);
            std::string quoi = "cannot put " + cibles[i] + " in place: " + Texte(erreur);
            if (i == 1) {
                if (!anciennes[0].empty()) {
                    if (::rename(anciennes[0].c_str(), cibles[0].c_str()) == 0) anciennes[0].clear();
                    else quoi += " (" + cibles[0] + " was already replaced)";
                } else if (!existaient[0]) {
                    ::unlink(cibles[0].c_str());
                } else {
                    quoi += " (" + cibles[0] + " was already replaced)";
                }
            }
            for (int k = 0; k < 2; ++k)
                if (!anciennes[k].empty()) ::unlink(anciennes[k].c_str());
            throw DatabaseError(quoi);
        }
        tmp[i]->Place();
        if (i == 0) Signale(o, EtapeEcritureSite::EntreLesRenommages);
    }
}

}  // namespace

BilanEcritureSite RepareDossierSite(const std::string& dossier, std::chrono::milliseconds attenteVerrou) {
    Verrou verrou(dossier, attenteVerrou);
    return RepareSousVerrou(dossier);
}

BilanEcritureSite EcritTablesSite(const std::string& dossier, const TableAEcrire& liens, const TableAEcrire& noeuds,
                                  const OptionsEcritureSite& o) {
    Verrou verrou(dossier, o.AttenteVerrou);
    BilanEcritureSite bilan = RepareSousVerrou(dossier);
    const std::string cibles[2] = {Dans(dossier, kCibles[0]), Dans(dossier, kCibles[1])};
    if (!o.Remplace)
        for (const auto& c : cibles)
            if (Existe(c)) throw TableExistante(c);

    const TableAEcrire* tables[2] = {&liens, &noeuds};
    Temporaire tmpLiens(dossier, kCibles[0]);
    Temporaire tmpNoeuds(dossier, kCibles[1]);
    Temporaire* tmp[2] = {&tmpLiens, &tmpNoeuds};
    try {
        for (int i = 0; i < 2; ++i) {
            if (o.Ecrivain) o.Ecrivain(tmp[i]->Chemin(), kCibles[i], *tables[i]);
            else EcritTableParadox(tmp[i]->Chemin(), tables[i]->Champs, tables[i]->Enregistrements, o.CodePage, kCibles[i]);
        }
    } catch (const std::exception& e) {
        throw DatabaseError(std::string("writing the tables failed, nothing replaced: ") + e.what());
    }
    for (Temporaire* t : tmp) Synchronise(t->Chemin(), O_RDONLY);
    Signale(o, EtapeEcritureSite::TablesEcrites);

    // Second names for the old tables, so that a failed rename can put the
    // old link table back; they are removed once the new pair is in place.
    std::string anciennes[2];
    bool existaient[2];
    std::vector<EntreeJournal> journal;
    for (int i = 0; i < 2; ++i) {
        existaient[i] = Existe(cibles[i]);
        if (o.Remplace) anciennes[i] = Sauvegarde(dossier, kCibles[i]);
        const std::string nomAncienne = anciennes[i].substr(anciennes[i].find_last_of('/') + 1);
        journal.push_back({kCibles[i], tmp[i]->Nom(), anciennes[i].empty() ? "" : nomAncienne, o.Remplace});
    }
    auto retireAnciennes = [&] {
        for (const auto& a : anciennes)
            if (!a.empty()) ::unlink(a.c_str());
    };
    try {
        EcritJournal(dossier, journal);
    } catch (...) {
        retireAnciennes();
        throw;
    }
    Signale(o, EtapeEcritureSite::JournalEcrit);

    MetEnPlace(dossier, tmp, cibles, anciennes, existaient, o);
    SynchroniseDossier(dossier);
    Signale(o, EtapeEcritureSite::TablesEnPlace);
    retireAnciennes();
    RetireJournal(dossier);
    return bilan;
}

}  // namespace sm

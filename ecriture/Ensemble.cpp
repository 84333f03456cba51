#include "ecriture/Ensemble.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

namespace sm::ecriture {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Cause = ErreurDossier::Cause;

namespace {

// Inside the staging folder: the staged files ("f0", "f1"... and
// "manifest"), then the journal, written as journal.tmp and renamed, so that
// a journal under its own name is always whole.
constexpr const char* NomJournal = "journal";
constexpr const char* NomJournalProvisoire = "journal.tmp";
constexpr const char* NomManifesteAttente = "manifest";

[[noreturn]] void ErreurSysteme(const std::string& quoi, const std::string& chemin, int code) {
    throw std::system_error(code, std::generic_category(), "cannot " + quoi + " " + chemin);
}

// A descriptor closed at the end of its scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

enum class Genre { Absent, Fichier, Dossier, Lien, Autre };

// What stands at `nom` in the folder `dir` itself: a link is not followed.
Genre GenreDans(int dir, const std::string& nom, const std::string& affiche) {
    struct stat s {};
    if (::fstatat(dir, nom.c_str(), &s, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Genre::Absent;
        ErreurSysteme("examine", affiche, errno);
    }
    if (S_ISREG(s.st_mode)) return Genre::Fichier;
    if (S_ISDIR(s.st_mode)) return Genre::Dossier;
    if (S_ISLNK(s.st_mode)) return Genre::Lien;
    return Genre::Autre;
}

std::vector<std::string> Composants(const std::string& chemin) {
    std::vector<std::string> c;
    std::size_t debut = 0;
    for (;;) {
        const std::size_t fin = chemin.find('/', debut);
        c.push_back(chemin.substr(debut, fin - debut));
        if (fin == std::string::npos) return c;
        debut = fin + 1;
    }
}

// Plain names joined by '/': nothing that could lead out of the folder or
// name the same file two ways.
bool CheminSimple(const std::string& chemin) {
    if (chemin.empty() || chemin.find('\0') != std::string::npos) return false;
    for (const std::string& c : Composants(chemin))
        if (c.empty() || c == "." || c == "..") return false;
    return true;
}

// FNV-1a, 64 bits: enough to tell that a file changed since the set that
// made it. Fed a block at a time, so that no file is read whole to be known.
class Empreinte {
public:
    void Ajoute(std::string_view octets) {
        for (unsigned char c : octets) {
            h_ ^= c;
            h_ *= 0x100000001b3ull;
        }
        taille_ += octets.size();
    }
    std::uint64_t Taille() const { return taille_; }
    std::string Texte() const {
        char texte[17];
        std::snprintf(texte, sizeof texte, "%016llx", static_cast<unsigned long long>(h_));
        return texte;
    }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
    std::uint64_t taille_ = 0;
};

struct Trace {
    std::uint64_t taille = 0;
    std::string empreinte;
    bool operator==(const Trace&) const = default;
};

// Every byte of `octets` written to `fd`, however many calls it takes.
void EcritTout(int fd, std::string_view octets, const std::string& affiche) {
    while (!octets.empty()) {
        const ssize_t n = ::write(fd, octets.data(), octets.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ErreurSysteme("write", affiche, errno);
        }
        octets.remove_prefix(std::size_t(n));
    }
}

// The bytes of an open file from its start to its end, a block at a time,
// handed to `bloc`; pread leaves the file's offset as its owner set it.
template <class F>
void ParBlocs(int fd, const std::string& affiche, F&& bloc) {
    char tampon[1 << 16];
    for (off_t lu = 0;;) {
        const ssize_t n = ::pread(fd, tampon, sizeof tampon, lu);
        if (n < 0) {
            if (errno == EINTR) continue;
            ErreurSysteme("read", affiche, errno);
        }
        if (n == 0) return;
        bloc(std::string_view(tampon, std::size_t(n)));
        lu += n;
    }
}

// A file's bytes, a block at a time, wherever they are held.
template <class F>
void ParBlocs(const Fichier& f, const std::string& affiche, F&& bloc) {
    if (f.octets) bloc(std::string_view(*f.octets));
    else ParBlocs(f.source, affiche, bloc);
}


// The files of a set, in the order they were written.
using Manifeste = std::vector<std::pair<std::string, Trace>>;

Json EnJson(const Manifeste& m) {
    Json liste = Json::array();
    for (const auto& [nom, t] : m) liste.push_back(Json{{"name", nom}, {"size", t.taille}, {"fnv1a64", t.empreinte}});
    return liste;
}

std::optional<Manifeste> DepuisJson(const Json& liste) {
    if (!liste.is_array()) return std::nullopt;
    Manifeste m;
    for (const Json& f : liste) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("size") ||
            !f["size"].is_number_unsigned() || !f.contains("fnv1a64") || !f["fnv1a64"].is_string())
            return std::nullopt;
        const std::string nom = f["name"];
        if (!CheminSimple(nom)) return std::nullopt;
        m.emplace_back(nom, Trace{f["size"].get<std::uint64_t>(), f["fnv1a64"].get<std::string>()});
    }
    return m;
}

std::string TexteManifeste(const std::string& auteur, const Manifeste& m) {
    return Json{{"written_by", auteur}, {"files", EnJson(m)}}.dump(2) + "\n";
}

std::optional<Manifeste> LitManifeste(const std::string& texte, const std::string& auteur, const std::string& nom) {
    const Json j = Json::parse(texte, nullptr, false);
    if (!j.is_object() || !j.contains("written_by") || j["written_by"] != auteur || !j.contains("files"))
        return std::nullopt;
    auto m = DepuisJson(j["files"]);
    if (m)
        for (const auto& f : *m)
            if (f.first == nom || Composants(f.first)[0] == NomAttente) return std::nullopt;
    return m;
}

// What the journal decides: each staged file's place, in order, then the
// files to remove as they stood when the set was planned.
struct Journal {
    std::vector<std::pair<std::string, std::string>> place;  // staged name, path
    Manifeste retire;
};

std::string TexteJournal(const Journal& j) {
    Json place = Json::array();
    for (const auto& [etape, chemin] : j.place) place.push_back(Json::array({etape, chemin}));
    return Json{{"place", std::move(place)}, {"remove", EnJson(j.retire)}}.dump() + "\n";
}

std::optional<Journal> LitJournal(const std::string& texte) {
    const Json j = Json::parse(texte, nullptr, false);
    if (!j.is_object() || !j.contains("place") || !j["place"].is_array() || !j.contains("remove")) return std::nullopt;
    Journal r;
    for (const Json& p : j["place"]) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string()) return std::nullopt;
        const std::string etape = p[0], chemin = p[1];
        // Only names of the staging folder itself, and paths inside the folder.
        if (!CheminSimple(etape) || etape.find('/') != std::string::npos || !CheminSimple(chemin)) return std::nullopt;
        r.place.emplace_back(etape, chemin);
    }
    auto retire = DepuisJson(j["remove"]);
    if (!retire) return std::nullopt;
    r.retire = std::move(*retire);
    return r;
}

std::vector<std::string> Entrees(int dir, const std::string& affiche) {
    const int copie = ::dup(dir);
    if (copie < 0) ErreurSysteme("list", affiche, errno);
    DIR* d = ::fdopendir(copie);
    if (d == nullptr) {
        const int e = errno;
        ::close(copie);
        ErreurSysteme("list", affiche, e);
    }
    std::vector<std::string> noms;
    while (const dirent* e = ::readdir(d)) {
        const std::string nom = e->d_name;
        if (nom != "." && nom != "..") noms.push_back(nom);
    }
    ::closedir(d);
    return noms;
}

// The plain file at `nom` opened for reading, or nothing when no plain file
// stands there (a link is not followed, a FIFO not waited on).
std::optional<Fd> OuvreFichierDans(int dir, const std::string& nom, const std::string& affiche) {
    Fd fd(::openat(dir, nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO) return std::nullopt;
        ErreurSysteme("read", affiche, errno);
    }
    struct stat s {};
    if (::fstat(fd.get(), &s) != 0) ErreurSysteme("read", affiche, errno);
    if (!S_ISREG(s.st_mode)) return std::nullopt;
    return fd;
}

// The bytes of the plain file at `nom` (a journal, a manifest).
std::optional<std::string> LitDans(int dir, const std::string& nom, const std::string& affiche) {
    const auto fd = OuvreFichierDans(dir, nom, affiche);
    if (!fd) return std::nullopt;
    std::string octets;
    ParBlocs(fd->get(), affiche, [&](std::string_view b) { octets.append(b); });
    return octets;
}

// The size and checksum of the plain file at `nom`, read a block at a time
// however large the file.
std::optional<Trace> TraceDans(int dir, const std::string& nom, const std::string& affiche) {
    const auto fd = OuvreFichierDans(dir, nom, affiche);
    if (!fd) return std::nullopt;
    Empreinte e;
    ParBlocs(fd->get(), affiche, [&](std::string_view b) { e.Ajoute(b); });
    return Trace{e.Taille(), e.Texte()};
}

// The folder, its rules and the test's hook, for every step below.
struct Contexte {
    const fs::path& dossier;
    const Regles& regles;
    int fd;

    void Avant(Operation op, const std::string& quoi) const {
        if (regles.avant) regles.avant(op, quoi);
    }
    std::string Affiche(const std::string& chemin) const { return (dossier / chemin).string(); }
    [[noreturn]] void Refuse(Cause c, const std::string& chemin, const std::string& pourquoi) const {
        const std::string a = chemin.empty() ? dossier.string() : Affiche(chemin);
        throw ErreurDossier(c, a, a + pourquoi);
    }
    [[noreturn]] void RefuseLien(const std::string& chemin) const {
        Refuse(Cause::Lien, chemin,
               " is a symbolic link; " + regles.auteur + " never writes through one: remove it or choose another folder");
    }
    void Synchronise(int dir, const std::string& affiche) const {
        Avant(Operation::Synchronise, affiche);
        // Some file systems cannot sync a folder; the files themselves are synced.
        if (::fsync(dir) != 0 && errno != EINVAL) ErreurSysteme("flush", affiche, errno);
    }
};

// The folder `nom` in `parent`, opened without following a link; made when
// missing and `cree`, else an empty Fd.
Fd SousDossier(const Contexte& cx, int parent, const std::string& nom, const std::string& chemin, bool cree) {
    for (int essai = 0; essai < 2; ++essai) {
        Fd fd(::openat(parent, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd) return fd;
        const int e = errno;
        if (e == ENOENT) {
            if (!cree) return Fd();
            cx.Avant(Operation::CreeDossier, cx.Affiche(chemin));
            if (::mkdirat(parent, nom.c_str(), 0777) != 0 && errno != EEXIST)
                ErreurSysteme("create the folder", cx.Affiche(chemin), errno);
            continue;
        }
        if (e == ELOOP || e == ENOTDIR) {
            if (GenreDans(parent, nom, cx.Affiche(chemin)) == Genre::Lien) cx.RefuseLien(chemin);
            cx.Refuse(Cause::PasUnFichier, chemin,
                      " is not a folder; " + cx.regles.auteur + " writes files in it: move it away or choose another folder");
        }
        ErreurSysteme("open the folder", cx.Affiche(chemin), e);
    }
    ErreurSysteme("open the folder", cx.Affiche(chemin), ENOENT);
}

// The folders that lead to the file at `composants`, each opened in the one
// above: empty when it stands in the folder itself. Stops short, with
// `complet` false, at a missing folder unless `cree`.
std::vector<Fd> Chaine(const Contexte& cx, const std::vector<std::string>& composants, bool cree, bool& complet) {
    std::vector<Fd> chaine;
    std::string chemin;
    complet = true;
    for (std::size_t i = 0; i + 1 < composants.size(); ++i) {
        chemin += (i ? "/" : "") + composants[i];
        Fd fd = SousDossier(cx, chaine.empty() ? cx.fd : chaine.back().get(), composants[i], chemin, cree);
        if (!fd) {
            complet = false;
            break;
        }
        chaine.push_back(std::move(fd));
    }
    return chaine;
}

int Parent(const Contexte& cx, const std::vector<Fd>& chaine) { return chaine.empty() ? cx.fd : chaine.back().get(); }

// What stands at a path of the folder, with its trace when it is a plain file.
struct Etat {
    Genre genre = Genre::Absent;
    Trace trace;
};
Etat EtatDe(const Contexte& cx, const std::string& chemin) {
    const std::vector<std::string> c = Composants(chemin);
    bool complet = false;
    const std::vector<Fd> chaine = Chaine(cx, c, false, complet);
    if (!complet) return {};
    Etat e;
    e.genre = GenreDans(Parent(cx, chaine), c.back(), cx.Affiche(chemin));
    if (e.genre == Genre::Fichier) {
        const auto trace = TraceDans(Parent(cx, chaine), c.back(), cx.Affiche(chemin));
        if (!trace) return {Genre::Autre, {}};
        e.trace = *trace;
    }
    return e;
}

// A new file in the staging folder, filled whole and flushed; the size and
// checksum of the bytes it received, taken on the way, so that a file given
// by its descriptor is read once.
Trace EcritDans(const Contexte& cx, int dir, const std::string& nom, const Fichier& f, const std::string& affiche) {
    cx.Avant(Operation::Ecrit, affiche);
    Fd fd(::openat(dir, nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) ErreurSysteme("create", affiche, errno);
    Empreinte e;
    ParBlocs(f, affiche, [&](std::string_view octets) {
        e.Ajoute(octets);
        EcritTout(fd.get(), octets, affiche);
    });
    cx.Avant(Operation::Synchronise, affiche);
    if (::fsync(fd.get()) != 0) ErreurSysteme("write", affiche, errno);
    if (::close(std::exchange(fd, Fd()).get()) != 0) ErreurSysteme("write", affiche, errno);
    return {e.Taille(), e.Texte()};
}

// Does what a journal decided: each staged file still in the staging folder
// moved into place, then each file to remove removed if it is still the one
// planned, with the folders it leaves empty. Every step can be done again,
// so a writer that dies here is finished by the next one the same way.
void Acheve(const Contexte& cx, int attente, const Journal& j) {
    // The folders that received a file, each with one of its files, to flush
    // once every file is in place. A folder is opened again for its flush
    // rather than held open: a set may fill more folders (an atlas's maps)
    // than a process may hold descriptors.
    std::map<std::string, std::string> parents;
    for (const auto& [etape, chemin] : j.place) {
        if (GenreDans(attente, etape, cx.Affiche(std::string(NomAttente) + "/" + etape)) == Genre::Absent) continue;
        const std::vector<std::string> c = Composants(chemin);
        bool complet = false;
        std::vector<Fd> chaine = Chaine(cx, c, true, complet);
        cx.Avant(Operation::Renomme, cx.Affiche(chemin));
        if (::renameat(attente, etape.c_str(), Parent(cx, chaine), c.back().c_str()) != 0)
            ErreurSysteme("move into place", cx.Affiche(chemin), errno);
        if (!chaine.empty()) parents.emplace(chemin.substr(0, chemin.rfind('/')), chemin);
    }
    for (const auto& [dossier, fichier] : parents) {
        bool complet = false;
        const std::vector<Fd> chaine = Chaine(cx, Composants(fichier), false, complet);
        if (complet && !chaine.empty()) cx.Synchronise(chaine.back().get(), cx.Affiche(dossier));
    }
    for (const auto& [chemin, trace] : j.retire) {
        const std::vector<std::string> c = Composants(chemin);
        bool complet = false;
        std::vector<Fd> chaine;
        try {
            chaine = Chaine(cx, c, false, complet);
        } catch (const ErreurDossier&) {
            continue;  // a link or a file on the way since: what it leads to is not ours
        }
        if (!complet) continue;
        // Gone already (a writer that died here removed it), or to remove.
        if (GenreDans(Parent(cx, chaine), c.back(), cx.Affiche(chemin)) != Genre::Absent) {
            const auto present = TraceDans(Parent(cx, chaine), c.back(), cx.Affiche(chemin));
            if (!present || *present != trace) continue;
            cx.Avant(Operation::Retire, cx.Affiche(chemin));
            if (::unlinkat(Parent(cx, chaine), c.back().c_str(), 0) != 0 && errno != ENOENT)
                ErreurSysteme("remove", cx.Affiche(chemin), errno);
        }
        // The folders the file leaves empty go with it; the first that is
        // not empty stops the climb.
        for (std::size_t i = chaine.size(); i-- > 0;) {
            cx.Avant(Operation::RetireDossier, cx.Affiche(chemin));
            if (::unlinkat(i == 0 ? cx.fd : chaine[i - 1].get(), c[i].c_str(), AT_REMOVEDIR) != 0) break;
        }
        if (!chaine.empty()) cx.Synchronise(chaine.front().get(), cx.Affiche(c[0]));
    }
    cx.Synchronise(cx.fd, cx.dossier.string());
}

// Removes the staging folder and what it holds (plain files only).
void Nettoie(const Contexte& cx, int attente) {
    for (const std::string& nom : Entrees(attente, cx.Affiche(NomAttente))) {
        const std::string affiche = cx.Affiche(std::string(NomAttente) + "/" + nom);
        cx.Avant(Operation::Retire, affiche);
        if (::unlinkat(attente, nom.c_str(), 0) != 0 && errno != ENOENT) ErreurSysteme("remove", affiche, errno);
    }
    cx.Avant(Operation::RetireDossier, cx.Affiche(NomAttente));
    if (::unlinkat(cx.fd, NomAttente, AT_REMOVEDIR) != 0 && errno != ENOENT)
        ErreurSysteme("remove the folder", cx.Affiche(NomAttente), errno);
}

Fd OuvreAttente(const Contexte& cx) {
    Fd t(::openat(cx.fd, NomAttente, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!t) {
        if (errno == ELOOP || errno == ENOTDIR) {
            if (GenreDans(cx.fd, NomAttente, cx.Affiche(NomAttente)) == Genre::Lien) cx.RefuseLien(NomAttente);
            cx.Refuse(Cause::Incomplet, NomAttente, " is not the staging folder of a sitemosaic program; remove it");
        }
        ErreurSysteme("open the folder", cx.Affiche(NomAttente), errno);
    }
    return t;
}

// Under the lock: what a dead writer left is finished (its journal is whole)
// or thrown away (it died before deciding).
void Retablit(const Contexte& cx, std::vector<std::string>& reparations) {
    if (GenreDans(cx.fd, NomAttente, cx.Affiche(NomAttente)) == Genre::Absent) return;
    const Fd t = OuvreAttente(cx);
    const std::string d = cx.dossier.string();
    try {
        const auto texte = LitDans(t.get(), NomJournal, cx.Affiche(NomJournal));
        if (const auto j = texte ? LitJournal(*texte) : std::nullopt) {
            Acheve(cx, t.get(), *j);
            reparations.push_back("completed the writing interrupted earlier in " + d);
        } else {
            reparations.push_back("removed the files an interrupted writing left in " + d);
        }
        Nettoie(cx, t.get());
        cx.Synchronise(cx.fd, d);
    } catch (const ErreurDossier&) {
        throw;
    } catch (const std::exception& e) {
        cx.Refuse(Cause::Incomplet, NomAttente,
                  " was left by an interrupted writing that cannot be finished: " + std::string(e.what()));
    }
}

struct Plan {
    Journal journal;                                 // staged names filled in as they are written
    std::vector<const Fichier*> nouveaux;
    Manifeste manifeste;  // one entry a new file, in their order; traces filled as they are written
};

// Every check, before anything is written: the paths, the previous set, and
// what stands at each path the set writes or removes.
Plan Planifie(const Contexte& cx, const std::vector<Fichier>& fichiers) {
    const Regles& r = cx.regles;
    std::set<std::string> chemins, dossiers;
    for (const Fichier& f : fichiers) {
        if (!CheminSimple(f.chemin) || f.chemin == r.manifeste || Composants(f.chemin)[0] == NomAttente)
            throw std::invalid_argument("not a path a set may write: \"" + f.chemin + "\"");
        if (!chemins.insert(f.chemin).second) throw std::invalid_argument("a set names " + f.chemin + " twice");
        for (std::size_t k = f.chemin.find('/'); k != std::string::npos; k = f.chemin.find('/', k + 1))
            dossiers.insert(f.chemin.substr(0, k));
    }
    for (const std::string& d : dossiers)
        if (chemins.count(d)) throw std::invalid_argument("a set names " + d + " as a file and as a folder");

    std::optional<Manifeste> ancien;
    if (!r.manifeste.empty()) {
        switch (GenreDans(cx.fd, r.manifeste, cx.Affiche(r.manifeste))) {
            case Genre::Absent: break;
            case Genre::Lien: cx.RefuseLien(r.manifeste);
            case Genre::Fichier:
                if (const auto texte = LitDans(cx.fd, r.manifeste, cx.Affiche(r.manifeste)))
                    ancien = LitManifeste(*texte, r.auteur, r.manifeste);
                [[fallthrough]];
            default:
                if (!ancien)
                    cx.Refuse(Cause::ManifesteEtranger, "", " holds a " + r.manifeste + " that " + r.auteur + " did not write");
        }
    }
    if (!ancien && r.exclusif)
        for (const std::string& nom : Entrees(cx.fd, cx.dossier.string()))
            if (nom != NomAttente)
                cx.Refuse(Cause::DossierEtranger, "",
                          " is not empty and holds no " + r.manifeste + " of an earlier run (it holds " + nom +
                              "); give a new or empty folder, or one an earlier run wrote");

    std::map<std::string, Trace> anterieurs;
    Plan plan;
    if (ancien) {
        for (const auto& [chemin, trace] : *ancien) {
            anterieurs[chemin] = trace;
            if (chemins.count(chemin)) continue;  // checked below with the new files
            Etat e;
            try {
                e = EtatDe(cx, chemin);
            } catch (const ErreurDossier&) {
                if (!r.remplace) throw;
                continue;
            }
            if (e.genre == Genre::Absent) continue;  // removed since: nothing to remove
            if (e.genre == Genre::Fichier && e.trace == trace) {
                plan.journal.retire.emplace_back(chemin, trace);
            } else if (!r.remplace) {
                cx.Refuse(Cause::Modifie, chemin, " has changed since " + r.auteur +
                                                      " wrote it; move it away or choose another folder");
            }
        }
    }
    for (const Fichier& f : fichiers) {
        const Etat e = EtatDe(cx, f.chemin);
        if (e.genre == Genre::Lien) cx.RefuseLien(f.chemin);
        if (e.genre == Genre::Dossier || e.genre == Genre::Autre)
            cx.Refuse(Cause::PasUnFichier, f.chemin,
                      " is not a plain file; " + r.auteur + " writes one there: move it away or choose another folder");
        if (e.genre == Genre::Fichier) {
            const auto a = anterieurs.find(f.chemin);
            const bool sien = a != anterieurs.end() && a->second == e.trace;
            if (!sien && !r.remplace) {
                if (a != anterieurs.end())
                    cx.Refuse(Cause::Modifie, f.chemin, " has changed since " + r.auteur +
                                                            " wrote it; move it away or choose another folder");
                cx.Refuse(Cause::Etranger, f.chemin,
                          " was not written by " + r.auteur + "; move it away or choose another folder");
            }
            if (!f.Present()) plan.journal.retire.emplace_back(f.chemin, e.trace);
        }
        if (f.Present()) {
            plan.nouveaux.push_back(&f);
            plan.manifeste.emplace_back(f.chemin, Trace{});  // taken as the file is written
        }
    }
    return plan;
}

}  // namespace

FichierAnonyme::FichierAnonyme(const char* nom, int dossier) : nom_(nom) {
    if (dossier >= 0) fd_ = ::openat(dossier, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) fd_ = ::memfd_create(nom, MFD_CLOEXEC);
    if (fd_ < 0) ErreurSysteme("hold", nom_, errno);
}

FichierAnonyme::~FichierAnonyme() { ::close(fd_); }

void FichierAnonyme::Ajoute(std::string_view octets) { EcritTout(fd_, octets, nom_); }

Dossier::Dossier(const fs::path& chemin, Regles regles) : chemin_(chemin), regles_(std::move(regles)) {
    // The folder as its caller names it; nothing inside it is followed.
    fd_ = ::open(chemin.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) ErreurSysteme("open the folder", chemin.string(), errno);
    try {
        // A lock on the folder itself: no file of ours to leave behind.
        const auto limite = std::chrono::steady_clock::now() + regles_.attenteVerrou;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            if (e == EINTR) continue;
            if (e != EWOULDBLOCK) ErreurSysteme("lock the folder", chemin.string(), e);
            if (std::chrono::steady_clock::now() >= limite)
                throw ErreurDossier(Cause::Occupe, chemin.string(),
                                    chemin.string() + " is being written by another program (it holds the folder's lock)");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Retablit(Contexte{chemin_, regles_, fd_}, reparations_);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

Dossier::~Dossier() { ::close(fd_); }

void Dossier::Verifie(const std::vector<std::string>& chemins) const {
    std::vector<Fichier> fichiers;
    for (const std::string& c : chemins) fichiers.push_back({c, std::string()});
    Planifie(Contexte{chemin_, regles_, fd_}, fichiers);
}

void Dossier::Ecrit(const std::vector<Fichier>& fichiers) {
    const Contexte cx{chemin_, regles_, fd_};
    Plan plan = Planifie(cx, fichiers);

    cx.Avant(Operation::CreeDossier, cx.Affiche(NomAttente));
    // Private while it is being filled: nobody else plants a name in it.
    if (::mkdirat(fd_, NomAttente, 0700) != 0) ErreurSysteme("create the folder", cx.Affiche(NomAttente), errno);
    const Fd t = OuvreAttente(cx);
    try {
        for (std::size_t k = 0; k < plan.nouveaux.size(); ++k) {
            const std::string etape = "f" + std::to_string(k);
            const Fichier& f = *plan.nouveaux[k];
            plan.manifeste[k].second = EcritDans(cx, t.get(), etape, f, cx.Affiche(f.chemin));
            plan.journal.place.emplace_back(etape, f.chemin);
        }
        if (!regles_.manifeste.empty()) {
            EcritDans(cx, t.get(), NomManifesteAttente, Fichier{regles_.manifeste, TexteManifeste(regles_.auteur, plan.manifeste)},
                      cx.Affiche(regles_.manifeste));
            plan.journal.place.emplace_back(NomManifesteAttente, regles_.manifeste);
        }
        EcritDans(cx, t.get(), NomJournalProvisoire, Fichier{NomJournal, TexteJournal(plan.journal)}, cx.Affiche(NomJournal));
        cx.Synchronise(t.get(), cx.Affiche(NomAttente));
        cx.Avant(Operation::Renomme, cx.Affiche(NomJournal));
        if (::renameat(t.get(), NomJournalProvisoire, t.get(), NomJournal) != 0)
            ErreurSysteme("write", cx.Affiche(NomJournal), errno);
    } catch (...) {
        // Nothing outside the staging folder has changed.
        try {
            Nettoie(cx, t.get());
        } catch (...) {
        }
        throw;
    }
    try {
        // The journal reaches the disk: from here on the new set is decided.
        cx.Synchronise(t.get(), cx.Affiche(NomAttente));
        Acheve(cx, t.get(), plan.journal);
        Nettoie(cx, t.get());
        cx.Synchronise(fd_, chemin_.string());
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + "; the next writing into " + chemin_.string() +
                                 " finishes the new set");
    }
}

}  // namespace sm::ecriture

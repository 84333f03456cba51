#include "tools/render/Sortie.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace sm::rendu {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Transaction folders: "<prefix>XXXXXX", holding "new" (the set being
// written) and, once it is complete, "old" (the earlier set moved aside).
constexpr const char* PrefixeTransaction = ".sitemosaic-render-";

[[noreturn]] void ErreurSysteme(const std::string& quoi, const fs::path& chemin, int code) {
    throw std::system_error(code, std::generic_category(), "cannot " + quoi + " " + chemin.string());
}

enum class Genre { Absent, Fichier, Dossier, Autre };

// What stands at `chemin` itself (a symbolic link is not followed).
Genre GenreDe(const fs::path& chemin) {
    struct stat s {};
    if (::lstat(chemin.c_str(), &s) != 0) {
        if (errno == ENOENT) return Genre::Absent;
        ErreurSysteme("examine", chemin, errno);
    }
    if (S_ISREG(s.st_mode)) return Genre::Fichier;
    if (S_ISDIR(s.st_mode)) return Genre::Dossier;
    return Genre::Autre;
}

std::string Lit(const fs::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) ErreurSysteme("read", chemin, errno ? errno : EIO);
    std::string s((std::istreambuf_iterator<char>(f)), {});
    if (f.bad()) ErreurSysteme("read", chemin, EIO);
    return s;
}

// FNV-1a, 64 bits: enough to tell a file changed since the run wrote it.
std::string Empreinte(std::string_view octets) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : octets) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    char texte[17];
    std::snprintf(texte, sizeof texte, "%016llx", static_cast<unsigned long long>(h));
    return texte;
}

struct Trace {
    std::uint64_t taille = 0;
    std::string empreinte;
};

// A manifest: the files of one run, in the order they were written.
using Manifeste = std::vector<std::pair<std::string, Trace>>;

std::string TexteManifeste(const std::vector<FichierSortie>& fichiers) {
    Json liste = Json::array();
    for (const FichierSortie& f : fichiers)
        liste.push_back(Json{{"name", f.nom}, {"size", f.octets.size()}, {"fnv1a64", Empreinte(f.octets)}});
    return Json{{"written_by", "sitemosaic-render"}, {"files", std::move(liste)}}.dump(2) + "\n";
}

// A name this program may write: fixed, in OUTDIR itself.
bool NomSimple(const std::string& nom) {
    return !nom.empty() && nom != "." && nom != ".." && nom.find('/') == std::string::npos &&
           nom.find('\0') == std::string::npos;
}

// The manifest at `chemin`, or nothing when it is not one this program wrote.
std::optional<Manifeste> LitManifeste(const fs::path& chemin) {
    if (GenreDe(chemin) != Genre::Fichier) return std::nullopt;
    const Json j = Json::parse(Lit(chemin), nullptr, false);
    if (!j.is_object() || j.value("written_by", "") != "sitemosaic-render" || !j.contains("files") ||
        !j["files"].is_array())
        return std::nullopt;
    Manifeste m;
    for (const Json& f : j["files"]) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("size") ||
            !f["size"].is_number_unsigned() || !f.contains("fnv1a64") || !f["fnv1a64"].is_string())
            return std::nullopt;
        const std::string nom = f["name"];
        if (!NomSimple(nom) || nom == NomManifeste) return std::nullopt;
        m.emplace_back(nom, Trace{f["size"].get<std::uint64_t>(), f["fnv1a64"].get<std::string>()});
    }
    return m;
}

bool Intact(const fs::path& chemin, const Trace& t) {
    if (GenreDe(chemin) != Genre::Fichier) return false;
    std::error_code ec;
    if (fs::file_size(chemin, ec) != t.taille || ec) return false;
    return Empreinte(Lit(chemin)) == t.empreinte;
}

std::vector<std::string> Entrees(const fs::path& dossier) {
    std::vector<std::string> noms;
    for (const fs::directory_entry& e : fs::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
    return noms;
}

bool EstTransaction(const fs::path& dossier, const std::string& nom) {
    return nom.rfind(PrefixeTransaction, 0) == 0 && GenreDe(dossier / nom) == Genre::Dossier;
}

// The files of the earlier run that stand in `dossier`, as it wrote them,
// the manifest itself included when there is one. Throws ErreurDossier when
// the folder is not one this program may write into.
std::vector<std::string> SetAnterieur(const fs::path& dossier, const std::vector<std::string>& noms) {
    const std::string d = dossier.string();
    std::optional<Manifeste> m;
    if (GenreDe(dossier / NomManifeste) != Genre::Absent) {
        m = LitManifeste(dossier / NomManifeste);
        if (!m) throw ErreurDossier(d + " holds a " + NomManifeste + " that sitemosaic-render did not write");
    } else {
        for (const std::string& nom : Entrees(dossier))
            if (!EstTransaction(dossier, nom))
                throw ErreurDossier(d + " is not empty and holds no " + NomManifeste +
                                    " of an earlier run (it holds " + nom +
                                    "); give a new or empty folder, or one an earlier run wrote");
        return {};
    }

    std::vector<std::string> presents;
    std::set<std::string> listes;
    for (const auto& [nom, trace] : *m) {
        listes.insert(nom);
        const Genre g = GenreDe(dossier / nom);
        if (g == Genre::Absent) continue;  // removed since: nothing to replace
        if (!Intact(dossier / nom, trace))
            throw ErreurDossier((dossier / nom).string() +
                                " has changed since sitemosaic-render wrote it; move it away or choose another folder");
        presents.push_back(nom);
    }
    for (const std::string& nom : noms)
        if (!listes.count(nom) && GenreDe(dossier / nom) != Genre::Absent)
            throw ErreurDossier((dossier / nom).string() +
                                " was not written by sitemosaic-render; move it away or choose another folder");
    presents.push_back(NomManifeste);
    return presents;
}

// Removes a transaction folder and what is left in it.
void SupprimeTransaction(const fs::path& t, const Operations& op) {
    for (const char* partie : {"new", "old"}) {
        const fs::path p = t / partie;
        if (GenreDe(p) != Genre::Dossier) continue;
        for (const std::string& nom : Entrees(p)) op.retire(p / nom);
        op.retireDossier(p);
    }
    op.retireDossier(t);
}

// Puts the earlier set back from t/old, after taking out what had been moved
// in from t/new, and removes the transaction folder.
void Annule(const fs::path& dossier, const fs::path& t, const Operations& op) {
    const fs::path nouveau = t / "new", ancien = t / "old";
    // The new manifest is moved in just before the witness: while it is still
    // in t/new nothing else says which files came in.
    std::optional<Manifeste> m = LitManifeste(nouveau / NomManifeste);
    bool manifesteEntre = false;
    if (!m) {
        m = LitManifeste(dossier / NomManifeste);
        manifesteEntre = m.has_value();
    }
    if (m)
        for (const auto& [nom, trace] : *m)
            if (GenreDe(nouveau / nom) == Genre::Absent && Intact(dossier / nom, trace)) op.retire(dossier / nom);
    if (manifesteEntre) op.retire(dossier / NomManifeste);

    if (GenreDe(ancien) == Genre::Dossier) {
        const std::vector<std::string> noms = Entrees(ancien);
        for (const std::string& nom : noms)
            if (nom != NomTemoin) op.renomme(ancien / nom, dossier / nom);
        for (const std::string& nom : noms)
            if (nom == NomTemoin) op.renomme(ancien / nom, dossier / nom);
    }
    SupprimeTransaction(t, op);
}

// Writes every file into t/new, the manifest last; then makes t/old.
void Prepare(const fs::path& t, const std::vector<FichierSortie>& fichiers, const Operations& op) {
    op.creeDossier(t / "new");
    for (const FichierSortie& f : fichiers) op.ecrit(t / "new" / f.nom, f.octets);
    op.ecrit(t / "new" / NomManifeste, TexteManifeste(fichiers));
    op.creeDossier(t / "old");
}

// The earlier set aside, witness first; the new one in, witness last.
void Bascule(const fs::path& dossier, const fs::path& t, const std::vector<std::string>& anterieurs,
             const std::vector<FichierSortie>& fichiers, const Operations& op) {
    for (const std::string& nom : anterieurs)
        if (nom == NomTemoin) op.renomme(dossier / nom, t / "old" / nom);
    for (const std::string& nom : anterieurs)
        if (nom != NomTemoin && nom != NomManifeste) op.renomme(dossier / nom, t / "old" / nom);
    for (const std::string& nom : anterieurs)
        if (nom == NomManifeste) op.renomme(dossier / nom, t / "old" / nom);

    for (const FichierSortie& f : fichiers)
        if (f.nom != NomTemoin) op.renomme(t / "new" / f.nom, dossier / f.nom);
    op.renomme(t / "new" / NomManifeste, dossier / NomManifeste);
    op.renomme(t / "new" / NomTemoin, dossier / NomTemoin);
}

}  // namespace

Verrou::Verrou(const fs::path& dossier) {
    // A lock on the folder itself: no file of ours to leave behind.
    fd_ = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) ErreurSysteme("open", dossier, errno);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd_);
        if (code == EWOULDBLOCK)
            throw ErreurDossier(dossier.string() + " is being written by another sitemosaic-render run");
        ErreurSysteme("lock", dossier, code);
    }
}

Verrou::~Verrou() { ::close(fd_); }

Operations OperationsSysteme() {
    Operations op;
    op.ecrit = [](const fs::path& chemin, std::string_view octets) {
        // O_EXCL: a name that exists (a symbolic link included) is never written through.
        const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) ErreurSysteme("create", chemin, errno);
        const char* p = octets.data();
        std::size_t reste = octets.size();
        int code = 0;
        while (reste > 0) {
            const ssize_t n = ::write(fd, p, reste);
            if (n < 0) {
                if (errno == EINTR) continue;
                code = errno;
                break;
            }
            p += n;
            reste -= std::size_t(n);
        }
        if (code == 0 && ::fsync(fd) != 0) code = errno;
        if (::close(fd) != 0 && code == 0) code = errno;
        if (code != 0) {
            ::unlink(chemin.c_str());
            ErreurSysteme("write", chemin, code);
        }
    };
    op.renomme = [](const fs::path& de, const fs::path& vers) {
        if (std::rename(de.c_str(), vers.c_str()) != 0) ErreurSysteme("move " + de.string() + " to", vers, errno);
    };
    op.retire = [](const fs::path& chemin) {
        if (::unlink(chemin.c_str()) != 0 && errno != ENOENT) ErreurSysteme("remove", chemin, errno);
    };
    op.creeDossier = [](const fs::path& chemin) {
        if (::mkdir(chemin.c_str(), 0777) != 0) ErreurSysteme("create the folder", chemin, errno);
    };
    op.retireDossier = [](const fs::path& chemin) {
        if (::rmdir(chemin.c_str()) != 0 && errno != ENOENT) ErreurSysteme("remove the folder", chemin, errno);
    };
    return op;
}

void RetablitDossier(const fs::path& dossier, const Operations& op) {
    for (const std::string& nom : Entrees(dossier)) {
        if (!EstTransaction(dossier, nom)) continue;
        const fs::path t = dossier / nom;
        // Before t/old exists nothing has moved; once the witness is back in
        // place the switch is complete. In between the earlier set goes back.
        if (GenreDe(t / "old") == Genre::Dossier && GenreDe(dossier / NomTemoin) == Genre::Absent)
            Annule(dossier, t, op);
        else
            SupprimeTransaction(t, op);
    }
}

void VerifieDossier(const fs::path& dossier) { SetAnterieur(dossier, {}); }

void EcritEnsemble(const fs::path& dossier, const std::vector<FichierSortie>& fichiers, const Operations& op) {
    std::vector<std::string> noms;
    bool temoin = false;
    for (const FichierSortie& f : fichiers) {
        if (!NomSimple(f.nom) || f.nom == NomManifeste || f.nom.rfind(PrefixeTransaction, 0) == 0)
            throw std::invalid_argument("not an output file name: " + f.nom);
        temoin = temoin || f.nom == NomTemoin;
        noms.push_back(f.nom);
    }
    if (!temoin) throw std::invalid_argument(std::string("an output set holds ") + NomTemoin);

    RetablitDossier(dossier, op);
    const std::vector<std::string> anterieurs = SetAnterieur(dossier, noms);

    std::string modele = (dossier / (std::string(PrefixeTransaction) + "XXXXXX")).string();
    if (::mkdtemp(modele.data()) == nullptr) ErreurSysteme("create a folder in", dossier, errno);
    const fs::path t = modele;
    try {
        Prepare(t, fichiers, op);
    } catch (...) {
        // Nothing of the earlier set has moved.
        try {
            SupprimeTransaction(t, op);
        } catch (...) {
        }
        throw;
    }
    try {
        Bascule(dossier, t, anterieurs, fichiers, op);
    } catch (const std::exception& e) {
        try {
            Annule(dossier, t, op);
        } catch (const std::exception& f) {
            throw std::runtime_error(std::string(e.what()) + "; putting the earlier files back failed too (" +
                                     f.what() + "); the next run into " + dossier.string() + " finishes it");
        }
        throw;
    }
    // The set is in place; a transaction folder that cannot be removed now
    // is removed by the next run.
    try {
        SupprimeTransaction(t, op);
    } catch (const std::exception&) {
    }
    // The moves themselves reach the disk.
    if (const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace sm::rendu

#pragma once
// Writing a run's files into OUTDIR as one set.
//
// OUTDIR belongs to the renderer only as far as an earlier run of its own
// wrote it: it must be new, empty, or hold the manifest that run left, and
// only the files that manifest lists, as they were written, are ever removed
// or replaced. Other files beside them are left alone; one of them standing
// at a name the run would write stops the run.
//
// A run's files are first written completely into a transaction folder inside
// OUTDIR; only then is the earlier set moved aside (state.json first) and the
// new one moved in (state.json last), and the transaction folder removed. A
// failed write leaves the earlier set untouched; a failed move puts it back.
// After a crash OUTDIR holds either a state.json with its complete set, or
// no state.json while the transaction folder is there, and the next run
// finishes the switch or puts the earlier set back before anything else.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sm::rendu {

// One output file: its fixed name in OUTDIR and its bytes.
struct FichierSortie {
    std::string nom;
    std::string octets;
};

// The file every set holds, moved in last: its presence says that the set
// beside it is complete.
inline constexpr const char* NomTemoin = "state.json";
// What a run wrote, with each file's size and checksum.
inline constexpr const char* NomManifeste = "render-manifest.json";

// OUTDIR holds something an earlier run of this program did not write.
class ErreurDossier : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Holds OUTDIR for one run, from the check of what it holds to the last
// move, so that two runs into one folder never interleave: the second is
// refused with ErreurDossier. Released when the process ends, however it ends.
class Verrou {
public:
    explicit Verrou(const std::filesystem::path& dossier);
    ~Verrou();
    Verrou(const Verrou&) = delete;
    Verrou& operator=(const Verrou&) = delete;

private:
    int fd_ = -1;
};

// The file operations the writer makes. Each throws std::system_error (or any
// std::exception) on failure; tests put failing ones in their place.
struct Operations {
    std::function<void(const std::filesystem::path&, std::string_view)> ecrit;  // a new file, synced
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)> renomme;
    std::function<void(const std::filesystem::path&)> retire;        // a file
    std::function<void(const std::filesystem::path&)> creeDossier;   // a new folder
    std::function<void(const std::filesystem::path&)> retireDossier; // an empty folder
};
Operations OperationsSysteme();

// Finishes or undoes what an interrupted run left in `dossier` (see above).
void RetablitDossier(const std::filesystem::path& dossier, const Operations& op = OperationsSysteme());

// Throws ErreurDossier unless `dossier` is empty or holds a manifest whose
// files are as they were written. A file of another name standing where the
// set would write is found by EcritEnsemble, before anything is moved.
void VerifieDossier(const std::filesystem::path& dossier);

// Replaces the set in `dossier` with `fichiers`, which must hold NomTemoin
// and fixed names only. Throws ErreurDossier or the failing operation's error.
void EcritEnsemble(const std::filesystem::path& dossier, const std::vector<FichierSortie>& fichiers,
                   const Operations& op = OperationsSysteme());

}  // namespace sm::rendu

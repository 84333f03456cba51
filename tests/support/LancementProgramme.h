#pragma once
// Running one of the project's programs as a separate process, its output
// captured, with a time limit: a program that hangs is killed and reported.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sm::test {

struct Issue {
    int statut = -1;   // exit status; -1 when the program did not exit normally
    int signal = 0;    // the signal that ended it, if any
    bool tue = false;  // killed at the time limit
    std::string sortie, erreurs;
};

struct OptionsLancement {
    std::filesystem::path repertoire;  // the program's working directory; empty: this process's
    std::chrono::seconds limite{120};  // the program is killed after this long
    // A file to send standard output to instead of capturing it (/dev/full
    // for a full disk); empty: captured into Issue::sortie.
    std::filesystem::path sortieStandard;
    // The largest file the program may write, as on an almost full disk (0:
    // no limit); a write past it fails with EFBIG instead of killing it.
    std::uint64_t tailleFichierMax = 0;
};

// arguments[0] is the program's path.
Issue LanceProgramme(const std::vector<std::string>& arguments, const OptionsLancement& options = {});

// Starts the program without waiting for it, its standard output and error
// sent to the files named (/dev/null when empty); its id, or -1 when it could
// not be started. The caller waits for it.
pid_t DemarreProgramme(const std::vector<std::string>& arguments, const OptionsLancement& options = {},
                       const std::filesystem::path& sortie = {}, const std::filesystem::path& erreurs = {});

}  // namespace sm::test

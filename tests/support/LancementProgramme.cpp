#include "tests/support/LancementProgramme.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"

namespace sm::test {

pid_t DemarreProgramme(const std::vector<std::string>& arguments, const OptionsLancement& options,
                       const std::filesystem::path& sortie, const std::filesystem::path& erreurs) {
    std::vector<std::string> tout = arguments;
    std::vector<char*> argv;
    for (auto& a : tout) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string so = sortie.empty() ? "/dev/null" : sortie.string();
    const std::string se = erreurs.empty() ? "/dev/null" : erreurs.string();

    const pid_t pid = fork();
    if (pid != 0) return pid < 0 ? -1 : pid;
    // In the child: only calls that are safe after fork, then the program.
    const int o = open(so.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(se.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    if (!options.repertoire.empty() && chdir(options.repertoire.c_str()) != 0) _exit(127);
    if (options.tailleFichierMax != 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit l{options.tailleFichierMax, options.tailleFichierMax};
        if (setrlimit(RLIMIT_FSIZE, &l) != 0) _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

Issue LanceProgramme(const std::vector<std::string>& arguments, const OptionsLancement& options) {
    // Through files rather than pipes, so that a program writing much to both
    // never waits on this process.
    DossierTemporaire flux("sm-flux-");
    const std::filesystem::path so = options.sortieStandard.empty() ? flux / "stdout" : options.sortieStandard;
    const std::filesystem::path se = flux / "stderr";
    Issue r;
    const pid_t pid = DemarreProgramme(arguments, options, so, se);
    if (pid < 0) return r;
    int etat = 0;
    const auto fin = std::chrono::steady_clock::now() + options.limite;
    for (;;) {
        const pid_t w = waitpid(pid, &etat, WNOHANG);
        if (w == pid) break;
        if (w < 0) return r;
        if (std::chrono::steady_clock::now() > fin) {
            kill(pid, SIGKILL);  // the child started above, by its id
            waitpid(pid, &etat, 0);
            r.tue = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(etat)) r.statut = WEXITSTATUS(etat);
    if (WIFSIGNALED(etat)) r.signal = WTERMSIG(etat);
    if (options.sortieStandard.empty()) r.sortie = LitFichier(so);
    r.erreurs = LitFichier(se);
    return r;
}

}  // namespace sm::test

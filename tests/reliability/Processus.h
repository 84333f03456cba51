#pragma once
// Running one of the project's programs as a separate process, its output
// captured, with a time limit: a program that hangs is killed and reported.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Aide.h"

namespace sm::fiabilite {

struct Issue {
    int statut = -1;       // exit status; -1 when the program did not exit normally
    int signal = 0;        // the signal that ended it, if any
    bool tue = false;      // killed at the time limit
    std::string sortie, erreurs;
};

// `repertoire`, when given, is the program's working directory.
inline Issue Lance(const std::vector<std::string>& arguments, const fs::path& repertoire = {},
                   std::chrono::seconds limite = std::chrono::seconds(120)) {
    DossierTemp flux("sm-fiab-flux-");
    const fs::path so = flux / "stdout", se = flux / "stderr";
    std::vector<std::string> tout = arguments;
    std::vector<char*> argv;
    for (auto& a : tout) argv.push_back(a.data());
    argv.push_back(nullptr);

    Issue r;
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(so.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(se.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
        if (!repertoire.empty() && chdir(repertoire.c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return r;
    int etat = 0;
    const auto fin = std::chrono::steady_clock::now() + limite;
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
    r.sortie = LitFichier(so);
    r.erreurs = LitFichier(se);
    return r;
}

}  // namespace sm::fiabilite

#include "tests/support/DansUnEnfant.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <typeinfo>

namespace sm::test {

FinEnfant DansUnEnfant(const std::function<std::string()>& f, std::uint64_t limiteOctets, std::chrono::seconds garde) {
    FinEnfant fin;
    int tube[2];
    if (pipe(tube) != 0) return fin;
    const pid_t pid = fork();
    if (pid == 0) {
        close(tube[0]);
        std::string r;
        int statut = 0;
        if (limiteOctets) {
            const rlimit l{limiteOctets, limiteOctets};
            if (setrlimit(RLIMIT_AS, &l) != 0) _exit(3);
        }
        try {
            r = f();
        } catch (const std::exception& e) {
            r = std::string("exception ") + typeid(e).name() + ": " + e.what();
            statut = 2;
        } catch (...) {
            r = "exception of an unknown type";
            statut = 2;
        }
        for (std::size_t ecrit = 0; ecrit < r.size();) {
            const ssize_t n = write(tube[1], r.data() + ecrit, r.size() - ecrit);
            if (n <= 0) break;
            ecrit += static_cast<std::size_t>(n);
        }
        _exit(statut);
    }
    close(tube[1]);
    if (pid < 0) {
        close(tube[0]);
        return fin;
    }
    const auto limite = std::chrono::steady_clock::now() + garde;
    char tampon[4096];
    for (;;) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        if (reste.count() <= 0) {
            kill(pid, SIGKILL);  // the child forked above, by its id
            fin.bloque = true;
            break;
        }
        pollfd p{tube[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(reste.count())) <= 0) continue;
        const ssize_t n = read(tube[0], tampon, sizeof tampon);
        if (n <= 0) break;  // the child has closed its end: it is ending
        fin.texte.append(tampon, static_cast<std::size_t>(n));
    }
    close(tube[0]);
    int etat = 0;
    waitpid(pid, &etat, 0);
    if (!fin.bloque && WIFEXITED(etat)) fin.statut = WEXITSTATUS(etat);
    return fin;
}

}  // namespace sm::test

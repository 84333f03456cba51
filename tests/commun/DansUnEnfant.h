#pragma once
// Runs a piece of a test in a child process (fork), for what must not be done
// in the test process itself: an operation that might block forever, or one
// that must live under an address-space limit. The child's answer is the text
// its function returns; an exception that escapes it is reported with its
// type's name, so that a std::bad_alloc shows as such.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <typeinfo>

namespace sm::test {

struct FinEnfant {
    bool bloque = false;  // still running at the guard time, then killed
    int statut = -1;      // exit status, -1 when ended by a signal
    std::string texte;    // what the function returned, or "exception NAME: MESSAGE"
};

// Address-space limits cannot be used under AddressSanitizer, which reserves
// terabytes of shadow memory at start.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSousAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSousAsan = true;
#else
inline constexpr bool kSousAsan = false;
#endif
#else
inline constexpr bool kSousAsan = false;
#endif

// The address space this process uses now, in bytes (first field of /proc/self/statm).
inline std::uint64_t EspaceAdresses() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return std::uint64_t{pages} * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// limiteOctets: RLIMIT_AS in the child (0: none). garde: the child is killed
// after this long, which only a blocked child reaches.
inline FinEnfant DansUnEnfant(const std::function<std::string()>& f, std::uint64_t limiteOctets = 0,
                              std::chrono::seconds garde = std::chrono::seconds(30)) {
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

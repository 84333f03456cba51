#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "tools/crawl/Programme.h"

namespace {

std::atomic<bool> arret{false};

// The first Ctrl-C ends the crawl and lets it write what it fetched; a
// second one ends the program at once, writing nothing more (the files
// already in place stay as they are: both are put in place together).
extern "C" void SurInterruption(int) {
    if (arret.exchange(true)) {
        static const char m[] = "\nsitemosaic-crawl: interrupted again: stopped at once\n";
        (void)!write(STDERR_FILENO, m, sizeof m - 1);
        _exit(130);
    }
    static const char m[] = "\nsitemosaic-crawl: interrupted: writing what was crawled (Ctrl-C again stops at once)\n";
    (void)!write(STDERR_FILENO, m, sizeof m - 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
#ifdef __GLIBC__
    // Two arenas: the crawl's and the parser thread's (libcurl's resolver
    // threads share the second). Each further arena keeps what it once held:
    // on a hostile site, 80 MB of a 250 MB peak.
    mallopt(M_ARENA_MAX, 2);
#endif
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Ctrl-C ends the crawl at the next turn of its loop (a tenth of a second
    // at most); the files are written with what was fetched. A second one
    // ends the program there and then.
    struct sigaction sa {};
    sa.sa_handler = SurInterruption;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    int r = sm::crawl::Principal(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr, &arret,
                                    isatty(STDERR_FILENO) != 0);
    curl_global_cleanup();
    return r;
}

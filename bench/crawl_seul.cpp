// The crawl alone, as a plain fetch is measured: sm::crawl::Explore from a
// start URL at K transfers, no delay, nothing written, then one line: pages
// fetched, links, wall time, and the process's CPU time (both threads) per
// page. scripts/bench-crawl runs it beside wget2 and curl --parallel.
//
//   sitemosaic_crawl_seul URL K
#include <curl/curl.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "crawl/Exploration.h"

namespace {

double SecondesCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sitemosaic_crawl_seul URL K\n");
        return 2;
    }
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);  // as sitemosaic-crawl runs
#endif
    curl_global_init(CURL_GLOBAL_DEFAULT);
    sm::crawl::OptionsExploration o;
    o.url = argv[1];
    o.concurrence = std::atoi(argv[2]);
    o.delaiMs = 0;
    o.maxPages = 1000000;
    o.maxUrls = 2000000;
    try {
        const double cpu0 = SecondesCpu();
        const auto t0 = std::chrono::steady_clock::now();
        const sm::crawl::Exploration e = sm::crawl::Explore(o, nullptr, {});
        const double mur = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = SecondesCpu() - cpu0;
        size_t ok = 0;
        for (const auto& p : e.pages) ok += p.statut == 200 ? 1 : 0;
        std::printf("pages %zu links %zu wall %.3f cpu %.3f us_per_page %.1f\n", ok, e.liens, mur, cpu,
                    ok ? cpu * 1e6 / static_cast<double>(ok) : 0.0);
        return e.arret.empty() ? 0 : 1;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "sitemosaic_crawl_seul: %s\n", ex.what());
        return 1;
    }
}

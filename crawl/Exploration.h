#pragma once
// The crawler: from a start URL, every page of its scope fetched once with
// libcurl's multi interface (K transfers at once, one request per delay to a
// host, robots.txt obeyed), the links of every HTML page read as it arrives,
// and the whole stopped by bounds that a hostile or endless site cannot push
// back: pages, depth, URL length, links per page, body size, total bytes, time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "crawl/Portee.h"
#include "crawl/Resultats.h"

namespace sm::crawl {

struct OptionsExploration {
    std::string url;
    size_t maxPages = 10000;       // requests for pages (robots.txt not counted)
    // URLs held, fetched or not. A URL met beyond it, beyond the depth bound,
    // or that would be fetched past the page bound is counted, not kept, so
    // that a site whose every page links to new pages cannot fill memory.
    // URLs to fetch keep their room (up to maxPages) whatever the others.
    size_t maxUrls = 20000;
    size_t maxPaires = 2000000;    // linked pairs held; links beyond are counted
    // The bytes of edges.csv's rows (both URLs of each pair): long URLs would
    // otherwise make gigabytes of the pairs above, for the file and for the
    // importer that reads it.
    uint64_t maxOctetsPaires = 128u << 20;
    int maxProfondeur = -1;        // links from the start; -1: no bound
    int concurrence = 8;           // transfers at once
    long delaiMs = 250;            // between two requests to one host
    Portee portee = Portee::Hote;
    std::string agent = "sitemosaic-crawl/0.1";
    bool ignoreRobots = false;
    size_t maxLongueurUrl = 2048;
    size_t maxLiensParPage = 100000;
    uint64_t maxOctetsPage = 10u << 20;   // a body beyond is cut
    uint64_t maxOctetsTotal = 1u << 30;   // bodies of the whole crawl
    // Status lines, headers and chunked trailers of one transfer (redirects
    // of robots.txt included): libcurl bounds one line, not their number.
    uint64_t maxOctetsEntetes = 256u << 10;
    double maxDureeS = 0;                 // 0: no bound
    long delaiConnexionMs = 10000;
    long delaiTransfertMs = 30000;
    int maxRedirections = 10;
    std::string fichierCa;  // PEM certificate authorities to trust instead of the system's; empty: the system's
};

struct Progression {
    size_t faites, enAttente, echecs;
    double secondes;
    size_t maxPages;
    // The time the delays between requests to one host take at least for
    // the pages queued: the longest of the hosts' queue times their delay.
    double plancherDelaiS;
};

// The time left, estimated from the pages queued (at most what the page bound
// still allows) at the rate so far, and never below the delays' floor.
// Negative while nothing has been fetched and no delay gives a floor.
double SecondesRestantes(const Progression& p);

// The start URL that cannot be used raises std::invalid_argument.
// `arret` (may be null) ends the crawl cleanly when it becomes true; what was
// fetched stays in the result. `progression` (may be empty) is called about
// twice a second.
Exploration Explore(const OptionsExploration& options, const std::atomic<bool>* arret,
                    const std::function<void(const Progression&)>& progression);

}  // namespace sm::crawl

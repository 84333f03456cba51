#pragma once
// The crawler: from a start URL, every page of its scope fetched once with
// libcurl's multi interface (K transfers at once, one request per delay to a
// host, robots.txt obeyed), the links of every HTML page read as it arrives,
// and the whole stopped by bounds that a hostile or endless site cannot push
// back: pages, depth, URL length, links per page, body size, total bytes, time.
#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "crawl/Portee.h"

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

enum class EtatPage : uint8_t {
    EnAttente,      // queued (at the end: not fetched, the stop says why)
    EnCours,
    Recuperee,      // an answer came, or the transfer failed (see erreur)
    Interdite,      // robots.txt disallows it: never requested
    Injoignable,    // its host did not answer robots.txt at all (connection, TLS): never requested
    HorsPortee,     // outside the scope: never requested, no edge
    NonSuivie,      // only nofollow links lead to it
    TropProfonde,   // beyond the depth bound
    TropDeRedirections,
};

struct PageExploree {
    std::string url;
    EtatPage etat = EtatPage::EnAttente;
    int statut = 0;  // HTTP status, 0 when none
    std::string type;
    int profondeur = 0;
    int redirections = 0;  // redirects that led here from a linked page
    uint64_t octets = 0;
    long ms = 0;
    std::string redirection;
    std::string canonique;
    std::string erreur;
    std::string titre;            // of an HTML page, as NettoieTitre (crawl/Liens.h) gives it
    uint32_t liensNonGardes = 0;  // links of the page to URLs or pairs not kept (counted only)
    bool robotsVus = false;       // robots.txt was known when it was queued, and allows it
};

struct AreteExploree {
    uint32_t source = 0, cible = 0;
    uint32_t nombre = 0;    // hyperlinks (and redirects) from source to cible
    uint32_t nofollow = 0;  // how many of them carry rel=nofollow
};

struct Exploration {
    // Page 0 is the start. A deque: a page never moves once added, so the
    // crawl's index of URLs refers to the page's own text.
    std::deque<PageExploree> pages;
    std::vector<AreteExploree> aretes;
    // Why the crawl ended: empty when every reachable page was fetched.
    std::string arret;
    bool interrompue = false;
    size_t demandees = 0, echecs = 0, interdites = 0, horsPortee = 0, enAttente = 0, injoignables = 0;
    size_t urlsTropLongues = 0, liensIgnores = 0, liens = 0;
    // Links to URLs not kept: beyond the depth bound, past the page bound,
    // past the bound on URLs held; and links of pairs past the bound on pairs.
    size_t nonGardesProfondeur = 0, nonGardesPages = 0, nonGardesUrls = 0, nonGardesPaires = 0;
    uint64_t octets = 0;
    uint64_t octetsPaires = 0;  // of the pairs' URLs
    double secondes = 0;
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

// edges.csv: source,target,count,nofollow — one row per linked pair, in the
// order the crawl met them.
void EcritAretes(const Exploration& e, std::ostream& out);
// pages.csv: one row per distinct URL seen.
void EcritPages(const Exploration& e, std::ostream& out);
// The lines of the final summary.
std::string Resume(const Exploration& e);

}  // namespace sm::crawl

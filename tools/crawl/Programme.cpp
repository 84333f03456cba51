#include "tools/crawl/Programme.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include "crawl/Exploration.h"
#include "ecriture/Ensemble.h"
#include "tools/common/LigneCommande.h"
#include "import/Aretes.h"
#include "import/Site.h"

namespace sm::crawl {

namespace fs = std::filesystem;

namespace {

// A count of at least 1. CLI11's own positive check would refuse 0 by naming
// its bounds as reals, the upper one 309 digits long.
const CLI::Validator AuMoinsUn(
    [](std::string& texte) {
        std::size_t v = 0;
        const auto r = std::from_chars(texte.data(), texte.data() + texte.size(), v);
        if (r.ec != std::errc() || r.ptr != texte.data() + texte.size() || v < 1)
            return "expects a whole number of at least 1, got '" + texte + "'";
        return std::string();
    },
    "N >= 1");

constexpr const char* kDescription =
    "Crawls a web site from URL and writes its link graph into DIR:\n"
    "  edges.csv  source,target,count,nofollow: one row per linked pair of pages in\n"
    "             scope (count = hyperlinks and redirects from source to target,\n"
    "             nofollow = how many of them carry rel=nofollow); the edge list\n"
    "             that sitemosaic-import --edges reads\n"
    "  pages.csv  url,status,content_type,depth,bytes,time_ms,redirect_target,error,\n"
    "             canonical,links_not_kept,title: one row per distinct URL held, fetched or\n"
    "             not (the error column says why a page was not fetched);\n"
    "             links_not_kept counts the page's links to URLs that were counted\n"
    "             but not held (beyond --max-depth, past --max-pages or --max-urls)\n"
    "             or to pairs past --max-pairs or --max-edges-mb, so that no site\n"
    "             can fill memory;\n"
    "             title is an HTML page's first <title>, blanks collapsed, at most\n"
    "             300 bytes of UTF-8; bytes is the body as the crawler read it,\n"
    "             after decompression (the measure of --max-page-mb), a body cut\n"
    "             or not read on purpose (not HTML) counting what came before\n"
    "             the stop\n"
    "URLs are in the normal form of the edge importer, so one page is one node.\n"
    "robots.txt is obeyed (a larger Crawl-delay wins over --delay) unless\n"
    "--ignore-robots; nofollow links are recorded but not followed. Ctrl-C stops\n"
    "the crawl and still writes what it found; a second Ctrl-C ends it at once.\n"
    "Everything is written at the end as one set (crawl-manifest.json lists it):\n"
    "an earlier crawl's files are all replaced, or go when this crawl makes none.\n"
    "Politeness sets the pace: one request per --delay (250 ms) to a host, so a\n"
    "10 000-page site takes at least 42 minutes at the default; --delay 0 crawls\n"
    "a site of your own as fast as it answers. The progress line estimates the\n"
    "time left from the pages queued, the rate so far and that floor.\n"
    "Then, as sitemosaic-import --edges DIR/edges.csv --pages DIR/pages.csv\n"
    "--root URL does (the same code), the graph becomes an atlas of maps that\n"
    "holds every page fetched as HTML: the site map's tables DIR/tablelien.DB and\n"
    "DIR/tablenoeuds.DB, every map's under DIR/maps/NAME/, DIR/atlas.json, and\n"
    "the report DIR/reduction.csv (--layout single: one map of the 100 pages\n"
    "nearest the start); when a map would stop on its tables, none is written\n"
    "and the cause is given.\n"
    "Then: sitemosaic-render --dir DIR --out MAPS, or the window started in DIR.";

// "about 42 min left": the estimate of the progress line, in the unit a
// reader takes in at a glance.
std::string DureeRestante(double s) {
    if (s < 0) return "time left unknown";
    char t[64];
    if (s < 90) std::snprintf(t, sizeof t, "about %.0f s left", s);
    else if (s < 90 * 60) std::snprintf(t, sizeof t, "about %.0f min left", s / 60);
    else std::snprintf(t, sizeof t, "about %.0f h %02.0f min left", std::floor(s / 3600), std::fmod(s, 3600) / 60);
    return t;
}

// The crawl's set: what one crawl leaves in DIR, written as one whole (an
// earlier crawl's tables go when this one makes none). Another writer holding
// DIR is refused at once, before the crawl.
const std::vector<std::string> kSet = {"edges.csv",    "pages.csv",      "reduction.csv",
                                       "tablelien.DB", "tablenoeuds.DB", "atlas.json"};

ecriture::Regles ReglesCrawl(bool force) {
    ecriture::Regles r;
    r.auteur = "sitemosaic-crawl";
    r.manifeste = "crawl-manifest.json";
    r.remplace = force;
    return r;
}

// The edge importer reads files: the crawl's edges.csv and pages.csv, not yet
// in DIR, are written into unnamed files of DIR's file system (of memory
// where it has none), never a path in a shared folder; the importer reads
// them by their descriptors, and the set copies them into place a block at a
// time once the crawl's and the reduction's memory is gone.
std::unique_ptr<ecriture::FichierAnonyme> FichierDuCrawl(const ecriture::Dossier& sortie, const char* nom,
                                                         void (*ecrit)(const sm::crawl::Exploration&, std::ostream&),
                                                         const sm::crawl::Exploration& e) {
    auto fichier = sortie.Anonyme(nom);
    std::ofstream f(fichier->Chemin(), std::ios::binary);
    ecrit(e, f);
    f.flush();
    if (!f) throw std::runtime_error(std::string("cannot hold ") + nom + " before it is written");
    return fichier;
}

// Can the folder take new files? Asked before the crawl, so that a folder
// that cannot be written is refused before the site is fetched, not after.
std::string EssaiEcriture(const fs::path& dir) {
    std::string modele = (dir / ".sitemosaic-crawl-XXXXXX").string();
    int fd = mkstemp(modele.data());
    if (fd < 0) return std::strerror(errno);
    close(fd);
    unlink(modele.c_str());
    return {};
}

// The folder the crawl writes into, held by this crawl; null when it cannot
// be (said on err).
std::unique_ptr<ecriture::Dossier> OuvreDossier(const fs::path& dir, bool force, std::ostream& err) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        err << "sitemosaic-crawl: cannot create the directory " << dir.string() << "\n";
        return nullptr;
    }
    std::unique_ptr<ecriture::Dossier> sortie;
    try {
        sortie = std::make_unique<ecriture::Dossier>(dir, ReglesCrawl(force));
        if (!force) {
            for (const std::string& f : kSet)
                if (fs::exists(fs::symlink_status(dir / f))) {
                    err << "sitemosaic-crawl: " << (dir / f).string() << " exists (--force overwrites it)\n";
                    return nullptr;
                }
        }
        sortie->Verifie(kSet);
    } catch (const std::exception& ex) {
        err << "sitemosaic-crawl: " << ex.what() << "\n";
        return nullptr;
    }
    if (std::string pourquoi = EssaiEcriture(dir); !pourquoi.empty()) {
        err << "sitemosaic-crawl: cannot write into " << dir.string() << ": " << pourquoi << "\n";
        return nullptr;
    }
    return sortie;
}

// The progress line on a terminal, rewritten in place.
std::function<void(const sm::crawl::Progression&)> LigneDeProgression(std::ostream& err) {
    return [&err](const sm::crawl::Progression& p) {
        char ligne[200];
        std::snprintf(ligne, sizeof ligne, "\r%zu pages done, %zu queued, %zu failed, %.1f pages/s, %.0f s, %s   ",
                      p.faites, p.enAttente, p.echecs, p.secondes > 0 ? p.faites / p.secondes : 0.0, p.secondes,
                      DureeRestante(sm::crawl::SecondesRestantes(p)).c_str());
        err << ligne << std::flush;
    };
}

// The tables, through the edge importer's own reduction (an atlas unless
// `atlas` is false), added to `set` with the report; the reason when none
// are made.
std::optional<std::string> Reduit(const ecriture::FichierAnonyme& aretes, const ecriture::FichierAnonyme& pages,
                                  const fs::path& dir, const std::string& racine, bool atlas, std::ostream& err,
                                  std::vector<ecriture::Fichier>& set) {
    try {
        sm::import::OptionsAretes a;
        a.Fichier = aretes.Chemin();
        a.Nom = (dir / "edges.csv").string();
        a.Lecture.Format = sm::site::FormatAretes::Csv;
        a.Racine = racine;
        a.Pages = pages.Chemin();
        a.Atlas = atlas;
        auto reduit = sm::import::ReduitAretes(a, err, [&](const sm::import::EcritureRapport& ecrit) {
            std::ostringstream rapport;
            ecrit(rapport);
            set.push_back({"reduction.csv", std::move(rapport).str()});
        });
        if (reduit.Refus) throw sm::import::ErreurImport(*reduit.Refus);
        for (auto& f : sm::import::FichiersTables(reduit.Liens, reduit.Noeuds)) set.push_back(std::move(f));
        for (auto& f : reduit.Autres) set.push_back(std::move(f));
        return std::nullopt;
    } catch (const std::exception& ex) {
        return ex.what();
    }
}

// What the crawl leaves in DIR, written as one set: edges.csv and pages.csv,
// then the tables when the graph holds a map. Returns the exit status.
int Ecrit(sm::crawl::Exploration e, const fs::path& dir, ecriture::Dossier& sortie, bool atlas,
          const std::function<bool()>& sansTemps, std::ostream& err) {
    std::unique_ptr<ecriture::FichierAnonyme> aretes, pages;
    std::vector<ecriture::Fichier> set;
    try {
        aretes = FichierDuCrawl(sortie, "edges.csv", sm::crawl::EcritAretes, e);
        pages = FichierDuCrawl(sortie, "pages.csv", sm::crawl::EcritPages, e);
    } catch (const std::exception& ex) {
        err << "sitemosaic-crawl: " << ex.what() << "\n";
        return 1;
    }
    err << sm::crawl::Resume(e);

    // The tables only when the graph holds a map (the importer runs the
    // stages first and refuses otherwise). The report is in the set even
    // then: it says why. The crawl's memory goes back before the importer
    // takes its own.
    const bool interrompue = e.interrompue, departLu = e.demandees > 0 && e.pages[0].statut > 0,
               liens = !e.aretes.empty();
    // A start page that leads nowhere in scope is worth telling apart: its
    // links go elsewhere, or its menus are made by scripts, which a crawler
    // does not run (some generated documentation does that).
    const bool departSeul = departLu && e.pages[0].statut == 200 && e.demandees == 1 && !liens;
    const size_t horsPortee = e.horsPortee;
    const std::string racine = e.pages[0].url;
    e = sm::crawl::Exploration();
#ifdef __GLIBC__
    // The freed pages go back to the system, the parser thread's arena
    // included, instead of staying beside what the importer takes.
    malloc_trim(0);
#endif
    std::optional<std::string> sansTables = "no link between pages in scope";
    if (departSeul)
        *sansTables += ": the start page links to no other page in scope (" + std::to_string(horsPortee) +
                       " URLs outside it; links its scripts would make are not read)";
    if (liens && sansTemps()) {
        sansTables = "--max-time leaves no time for them (sitemosaic-import --edges " + (dir / "edges.csv").string() +
                     " --pages " + (dir / "pages.csv").string() + " --root URL makes them)";
    } else if (liens) {
        sansTables = Reduit(*aretes, *pages, dir, racine, atlas, err, set);
    }
    set.push_back(aretes->Dans("edges.csv"));
    set.push_back(pages->Dans("pages.csv"));
    // What this crawl does not write goes: an earlier crawl's tables, atlas
    // or report must not stand beside this crawl's links.
    for (const std::string& nom : kSet) {
        bool present = false;
        for (const auto& f : set) present = present || f.chemin == nom;
        if (!present) set.push_back({nom, std::nullopt});
    }
    try {
        sortie.Ecrit(set);
    } catch (const std::exception& ex) {
        err << "sitemosaic-crawl: " << ex.what() << "\n";
        return 1;
    }
    err << "wrote " << (dir / "edges.csv").string() << " and " << (dir / "pages.csv").string() << "\n";
    if (!sansTables) err << "wrote the tables into " << dir.string() << (atlas ? ", the maps into " + (dir / "maps").string() : std::string()) << "\n";
    else err << "sitemosaic-crawl: tables not written: " << *sansTables << "\n";
    if (interrompue) return 130;
    return departLu && !sansTables ? 0 : 1;
}

}  // namespace

int Principal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::atomic<bool>* arret, bool terminal) {
    sm::crawl::OptionsExploration o;
    std::string dossier, portee = "host";
    double maxOctetsPageMo = 10, maxOctetsTotalMo = 1024, delaiConnexionS = 10, delaiTransfertS = 30;
    double maxEntetesKo = 256, maxOctetsPairesMo = 128;
    bool force = false;
    std::string disposition = "atlas";

    CLI::App app{kDescription, "sitemosaic-crawl"};
    common::Prepare(app);
    app.add_option("URL", o.url, "the start page (http or https); its host is the default scope")->required();
    app.add_option("--out", dossier, "the directory to write into (created if missing)")->required();
    app.add_option("--max-pages", o.maxPages, "at most this many page requests")
        ->capture_default_str()->check(AuMoinsUn);
    CLI::Option* maxUrls =
        app.add_option("--max-urls", o.maxUrls,
                       "at most this many URLs held, fetched or not (the pages to fetch keep their room; by default "
                       "twice --max-pages when that is more); links to URLs beyond it, beyond --max-depth or past "
                       "--max-pages are counted, not kept")
            ->capture_default_str()->check(AuMoinsUn);
    app.add_option("--max-pairs", o.maxPaires, "at most this many linked pairs held; links beyond are counted")
        ->capture_default_str()->check(AuMoinsUn);
    app.add_option("--max-edges-mb", maxOctetsPairesMo,
                   "at most this many MB of edges.csv rows held (long URLs make long rows); links beyond are counted")
        ->capture_default_str()->check(CLI::Range(0.001, 1e6));
    app.add_option("--max-depth", o.maxProfondeur, "at most this many links from the start (-1: no bound)")
        ->capture_default_str()->check(CLI::Range(-1, 1000000));
    app.add_option("--concurrency", o.concurrence, "transfers at once")->capture_default_str()->check(CLI::Range(1, 256));
    app.add_option("--delay", o.delaiMs,
                   "milliseconds between two requests to one host: the default 250 is at most 4 pages a second "
                   "from a host, so a 10 000-page site takes at least 42 minutes; --delay 0 for a site of your "
                   "own (a larger Crawl-delay in its robots.txt still wins)")
        ->capture_default_str()->check(CLI::Range(0L, 3600000L));
    app.add_option("--scope", portee, "host: the start's host; domain: it and its subdomains (without a leading www.); "
                                      "prefix: URLs that start with the start's directory")
        ->capture_default_str()->check(CLI::IsMember({"host", "domain", "prefix"}));
    app.add_option("--user-agent", o.agent, "the User-Agent header; its first word is the robots.txt token")
        ->capture_default_str();
    app.add_flag("--ignore-robots", o.ignoreRobots, "do not fetch or obey robots.txt");
    app.add_flag("--force", force, "overwrite the files of an earlier crawl in DIR");
    app.add_option("--layout", disposition,
                   "atlas: every page on one of many maps, a site map and one map per section (DIR/maps/, "
                   "DIR/atlas.json); single: one map of the 100 pages nearest the start over all their links")
        ->capture_default_str()->check(CLI::IsMember({"atlas", "single"}));
    app.add_option("--max-url-length", o.maxLongueurUrl, "links to longer URLs are skipped")
        ->capture_default_str()->check(CLI::Range(16, 1 << 20));
    app.add_option("--max-links-per-page", o.maxLiensParPage, "links of a page beyond this are skipped")
        ->capture_default_str()->check(AuMoinsUn);
    app.add_option("--max-page-mb", maxOctetsPageMo, "a body beyond this many MB (decompressed) is cut")
        ->capture_default_str()->check(CLI::Range(0.001, 4096.0));
    app.add_option("--max-header-kb", maxEntetesKo,
                   "a transfer whose header lines (chunked trailers included) pass this many KB is stopped")
        ->capture_default_str()->check(CLI::Range(1.0, 1048576.0));
    app.add_option("--max-total-mb", maxOctetsTotalMo, "the crawl stops after this many MB of bodies")
        ->capture_default_str()->check(CLI::Range(0.001, 1e7));
    app.add_option("--max-time", o.maxDureeS, "the crawl stops after this many seconds (0: no bound)")
        ->capture_default_str()->check(CLI::Range(0.0, 1e7));
    app.add_option("--connect-timeout", delaiConnexionS, "seconds to connect")
        ->capture_default_str()->check(CLI::Range(0.001, 3600.0));
    app.add_option("--timeout", delaiTransfertS, "seconds for a whole transfer")
        ->capture_default_str()->check(CLI::Range(0.001, 36000.0));
    app.add_option("--ca-file", o.fichierCa,
                   "trust the certificate authorities of this PEM file instead of the system's (a site with "
                   "a private or self-signed certificate)")
        ->check(CLI::ExistingFile);

    // The help is CLI11's, formatted from the options declared above.
    const common::Programme crawl{"sitemosaic-crawl", [](const CLI::App& a) { return a.help(); }};
    if (auto fin = common::LitLigne(crawl, app, args, out, err)) return *fin;
    // The pages still to fetch keep their room among the URLs held, so a page
    // bound raised to the URL bound's default would leave no room for the
    // URLs that are not fetched (outside the scope, disallowed, not followed):
    // unless the URL bound is given, it grows with the page bound.
    if (maxUrls->count() == 0) o.maxUrls = std::max(o.maxUrls, 2 * o.maxPages);
    // --max-time bounds the whole run: the crawl stops early enough to leave
    // time for the writing, whose work the bounds on URLs and pairs hold small.
    const auto debut = std::chrono::steady_clock::now();
    const double maxDuree = o.maxDureeS;
    if (maxDuree > 0) o.maxDureeS = maxDuree - std::clamp(maxDuree * 0.1, std::min(0.5, maxDuree / 2), 30.0);
    auto ecoule = [&debut] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count(); };
    o.portee = portee == "domain" ? sm::crawl::Portee::Domaine
               : portee == "prefix" ? sm::crawl::Portee::Prefixe
                                    : sm::crawl::Portee::Hote;
    o.maxOctetsPage = static_cast<uint64_t>(maxOctetsPageMo * 1048576);
    o.maxOctetsTotal = static_cast<uint64_t>(maxOctetsTotalMo * 1048576);
    o.maxOctetsEntetes = static_cast<uint64_t>(maxEntetesKo * 1024);
    o.maxOctetsPaires = static_cast<uint64_t>(maxOctetsPairesMo * 1048576);
    o.delaiConnexionMs = static_cast<long>(delaiConnexionS * 1000);
    o.delaiTransfertMs = static_cast<long>(delaiTransfertS * 1000);

    const fs::path dir(dossier);
    std::unique_ptr<ecriture::Dossier> sortie = OuvreDossier(dir, force, err);
    if (!sortie) return 1;
    sm::crawl::Exploration e;
    try {
        e = sm::crawl::Explore(o, arret, terminal ? LigneDeProgression(err) : nullptr);
    } catch (const std::exception& ex) {
        err << "sitemosaic-crawl: " << ex.what() << "\n";
        return 1;
    }
    if (terminal) err << "\r" << std::string(78, ' ') << "\r";
    // --max-time, asked once the crawl's files are made.
    auto sansTemps = [&] { return maxDuree > 0 && ecoule() > maxDuree * 0.95; };
    return Ecrit(std::move(e), dir, *sortie, disposition == "atlas", sansTemps, err);
}

}  // namespace sm::crawl

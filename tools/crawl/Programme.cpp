#include "tools/crawl/Programme.h"

#include <CLI/CLI.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

#include "crawl/Exploration.h"
#include "ecriture/Ensemble.h"
#include "tools/import/Aretes.h"
#include "tools/import/Site.h"

namespace sm::crawlcli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDescription =
    "Crawls a web site from URL and writes its link graph into DIR:\n"
    "  edges.csv  source,target,count,nofollow: one row per linked pair of pages in\n"
    "             scope (count = hyperlinks and redirects from source to target,\n"
    "             nofollow = how many of them carry rel=nofollow); the edge list\n"
    "             that sitemosaic-import --edges reads\n"
    "  pages.csv  url,status,content_type,depth,bytes,time_ms,redirect_target,error,\n"
    "             canonical: one row per distinct URL seen, fetched or not (the\n"
    "             error column says why a page was not fetched)\n"
    "URLs are in the normal form of the edge importer, so one page is one node.\n"
    "robots.txt is obeyed (a larger Crawl-delay wins over --delay) unless\n"
    "--ignore-robots; nofollow links are recorded but not followed. Ctrl-C stops\n"
    "the crawl and still writes both files.\n"
    "Then, as sitemosaic-import --edges DIR/edges.csv --root URL does (the same\n"
    "code), the graph is reduced to the two tables of the map, DIR/tablelien.DB\n"
    "and DIR/tablenoeuds.DB, with the reduction's report in DIR/reduction.csv;\n"
    "when the map would stop on them, they are not written and the cause is given.\n"
    "Then: sitemosaic-render --dir DIR --out MAPS, or the window started in DIR.";

// The crawl's set: what one crawl leaves in DIR, written as one whole (an
// earlier crawl's tables go when this one makes none). Another writer holding
// DIR is refused at once, before the crawl.
const std::vector<std::string> kSet = {"edges.csv", "pages.csv", "reduction.csv", "tablelien.DB", "tablenoeuds.DB"};

ecriture::Regles ReglesCrawl(bool force) {
    ecriture::Regles r;
    r.auteur = "sitemosaic-crawl";
    r.manifeste = "crawl-manifest.json";
    r.remplace = force;
    return r;
}

std::string Texte(void (*ecrit)(const sm::crawl::Exploration&, std::ostream&), const sm::crawl::Exploration& e) {
    std::ostringstream f;
    ecrit(e, f);
    return std::move(f).str();
}

// The edge importer reads a file: the crawl's edges.csv, not yet in DIR, is
// handed over in an anonymous file of memory, never a path in a shared folder.
class FichierEnMemoire {
public:
    explicit FichierEnMemoire(const std::string& octets) {
        fd_ = ::memfd_create("edges.csv", MFD_CLOEXEC);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot hold edges.csv in memory");
        for (std::size_t fait = 0; fait < octets.size();) {
            const ssize_t n = ::write(fd_, octets.data() + fait, octets.size() - fait);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int code = errno;
                ::close(fd_);
                throw std::system_error(code, std::generic_category(), "cannot hold edges.csv in memory");
            }
            fait += std::size_t(n);
        }
    }
    ~FichierEnMemoire() { ::close(fd_); }
    FichierEnMemoire(const FichierEnMemoire&) = delete;
    FichierEnMemoire& operator=(const FichierEnMemoire&) = delete;
    std::string Chemin() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};

}  // namespace

int Principal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::atomic<bool>* arret, bool terminal) {
    sm::crawl::OptionsExploration o;
    std::string dossier, portee = "host";
    double maxOctetsPageMo = 10, maxOctetsTotalMo = 1024, delaiConnexionS = 10, delaiTransfertS = 30;
    bool force = false;

    CLI::App app{kDescription, "sitemosaic-crawl"};
    app.add_option("URL", o.url, "the start page (http or https); its host is the default scope")->required();
    app.add_option("--out", dossier, "the directory to write into (created if missing)")->required();
    app.add_option("--max-pages", o.maxPages, "at most this many page requests")
        ->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--max-depth", o.maxProfondeur, "at most this many links from the start (-1: no bound)")
        ->capture_default_str()->check(CLI::Range(-1, 1000000));
    app.add_option("--concurrency", o.concurrence, "transfers at once")->capture_default_str()->check(CLI::Range(1, 256));
    app.add_option("--delay", o.delaiMs, "milliseconds between two requests to one host")
        ->capture_default_str()->check(CLI::Range(0L, 3600000L));
    app.add_option("--scope", portee, "host: the start's host; domain: it and its subdomains (without a leading www.); "
                                      "prefix: URLs that start with the start's directory")
        ->capture_default_str()->check(CLI::IsMember({"host", "domain", "prefix"}));
    app.add_option("--user-agent", o.agent, "the User-Agent header; its first word is the robots.txt token")
        ->capture_default_str();
    app.add_flag("--ignore-robots", o.ignoreRobots, "do not fetch or obey robots.txt");
    app.add_flag("--force", force, "overwrite the files of an earlier crawl in DIR");
    app.add_option("--max-url-length", o.maxLongueurUrl, "links to longer URLs are skipped")
        ->capture_default_str()->check(CLI::Range(16, 1 << 20));
    app.add_option("--max-links-per-page", o.maxLiensParPage, "links of a page beyond this are skipped")
        ->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--max-page-mb", maxOctetsPageMo, "a body beyond this many MB (decompressed) is cut")
        ->capture_default_str()->check(CLI::Range(0.001, 4096.0));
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

    std::vector<std::string> inverse(args.rbegin(), args.rend());
    try {
        app.parse(inverse);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "sitemosaic-crawl: " << e.what() << "\n(sitemosaic-crawl --help describes the command line)\n";
        return 2;
    }
    o.portee = portee == "domain" ? sm::crawl::Portee::Domaine
               : portee == "prefix" ? sm::crawl::Portee::Prefixe
                                    : sm::crawl::Portee::Hote;
    o.maxOctetsPage = static_cast<uint64_t>(maxOctetsPageMo * 1048576);
    o.maxOctetsTotal = static_cast<uint64_t>(maxOctetsTotalMo * 1048576);
    o.delaiConnexionMs = static_cast<long>(delaiConnexionS * 1000);
    o.delaiTransfertMs = static_cast<long>(delaiTransfertS * 1000);

    const fs::path dir(dossier);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        err << "sitemosaic-crawl: cannot create the directory " << dossier << "\n";
        return 1;
    }
    std::unique_ptr<ecriture::Dossier> sortie;
    try {
        sortie = std::make_unique<ecriture::Dossier>(dir, ReglesCrawl(force));
        if (!force) {
            for (const std::string& f : kSet)
                if (fs::exists(fs::symlink_status(dir / f))) {
                    err << "sitemosaic-crawl: " << (dir / f).string() << " exists (--force overwrites it)\n";
                    return 1;
                }
        }
        sortie->Verifie(kSet);
    } catch (const std::exception& ex) {
        err << "sitemosaic-crawl: " << ex.what() << "\n";
        return 1;
    }

    std::function<void(const sm::crawl::Progression&)> progression;
    if (terminal) {
        progression = [&err](const sm::crawl::Progression& p) {
            char ligne[160];
            std::snprintf(ligne, sizeof ligne, "\r%zu pages done, %zu queued, %zu failed, %.1f pages/s, %.0f s   ",
                          p.faites, p.enAttente, p.echecs, p.secondes > 0 ? p.faites / p.secondes : 0.0, p.secondes);
            err << ligne << std::flush;
        };
    }
    sm::crawl::Exploration e;
    try {
        e = sm::crawl::Explore(o, arret, progression);
    } catch (const std::exception& ex) {
        err << "sitemosaic-crawl: " << ex.what() << "\n";
        return 1;
    }
    if (terminal) err << "\r" << std::string(78, ' ') << "\r";
    std::vector<ecriture::Fichier> set = {{"edges.csv", Texte(sm::crawl::EcritAretes, e)},
                                          {"pages.csv", Texte(sm::crawl::EcritPages, e)}};
    err << sm::crawl::Resume(e);

    // The tables, through the edge importer's own reduction; only when the
    // graph holds a map (the importer runs the stages first and refuses
    // otherwise). The report is in the set even then: it says why.
    bool tables = false;
    std::string sansTables = "no link between pages in scope";
    if (!e.aretes.empty()) {
        try {
            const FichierEnMemoire aretes(*set[0].octets);
            sm::import::OptionsAretes a;
            a.Fichier = aretes.Chemin();
            a.Nom = (dir / "edges.csv").string();
            a.Lecture.Format = sm::site::FormatAretes::Csv;
            a.Racine = e.pages[0].url;
            const auto reduit = sm::import::ReduitAretes(a, err, [&](const sm::site::GrapheSite& g, const sm::site::Reduction& r) {
                std::ostringstream rapport;
                sm::site::EcritRapport(g, r, rapport);
                set.push_back({"reduction.csv", std::move(rapport).str()});
            });
            if (reduit.Refus) throw sm::import::ErreurImport(*reduit.Refus);
            for (auto& f : sm::import::FichiersTables(reduit.Liens, reduit.Noeuds)) set.push_back(std::move(f));
            tables = true;
        } catch (const std::exception& ex) {
            sansTables = ex.what();
        }
    }
    // What this crawl does not write goes: an earlier crawl's tables or
    // report must not stand beside this crawl's links.
    for (const std::string& nom : kSet) {
        bool present = false;
        for (const auto& f : set) present = present || f.chemin == nom;
        if (!present) set.push_back({nom, std::nullopt});
    }
    try {
        sortie->Ecrit(set);
    } catch (const std::exception& ex) {
        err << "sitemosaic-crawl: " << ex.what() << "\n";
        return 1;
    }
    err << "wrote " << (dir / "edges.csv").string() << " and " << (dir / "pages.csv").string() << "\n";
    if (tables) err << "wrote the tables into " << dir.string() << "\n";
    else err << "sitemosaic-crawl: tables not written: " << sansTables << "\n";
    if (e.interrompue) return 130;
    return e.demandees > 0 && e.pages[0].statut > 0 && tables ? 0 : 1;
}

}  // namespace sm::crawlcli

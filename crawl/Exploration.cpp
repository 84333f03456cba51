#include "crawl/Exploration.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "crawl/AnalyseEnFond.h"
#include "crawl/Liens.h"
#include "crawl/Robots.h"
#include "crawl/UrlPage.h"
#include "site/Csv.h"
#include "site/Url.h"

namespace sm::crawl {

namespace {

// Pages are named by the normal form of their URL, the one the edge importer
// counts with: one page, one node. Empty when the URL is not a web page's.
std::string NormaliseUrlPage(std::string_view url) { return sm::site::NormaliseUrl(url).value_or(std::string()); }

using Horloge = std::chrono::steady_clock;
constexpr uint32_t kAucune = UINT32_MAX;
constexpr size_t kTailleRobots = 500 * 1024;
constexpr size_t kTailleSniff = 512;
constexpr size_t kLongueurType = 256;  // of a content type kept in pages.csv

struct Hote {
    std::string origine;  // scheme://host:port
    std::deque<uint32_t> file;
    Horloge::time_point prochain{};
    enum { Inconnu, EnCours, Pret } robots = Inconnu;
    ReglesRobots regles;
    std::string robotsEnPanne;  // why robots.txt forbids all, when it could not be read
    bool injoignable = false;   // robots.txt had no answer at all: the host cannot be reached
    long delaiMs = 0;
};

enum class Genre { Indecis, Html, Autre, Binaire, Ignore };

struct Transfert {
    CURL* easy = nullptr;
    uint32_t page = kAucune;  // kAucune: the host's robots.txt
    Hote* hote = nullptr;
    std::string url;
    Genre genre = Genre::Indecis;
    std::string debut;  // the first bytes, until the kind of body is known
    std::string corps;  // robots.txt only
    bool analysee = false;   // its links are being read
    uint64_t octets = 0;
    bool coupe = false;      // the body reached the page bound
    bool arretVolontaire = false;  // stopped on purpose (not HTML, binary)
    uint64_t octetsEntetes = 0;    // header and trailer lines received
    bool entetesTropLongs = false; // stopped past the bound on them
    char erreurCurl[CURL_ERROR_SIZE] = {};  // libcurl's own words on a failure
    struct Explorateur* ex = nullptr;
};

struct Explorateur {
    const OptionsExploration& o;
    Exploration r;
    // Keyed on the pages' own URLs (pages never move): one copy of each.
    std::unordered_map<std::string_view, uint32_t> index;
    // The pairs of the source whose links are being added: a page's links
    // all come at once (its body's, or its redirect), so pairs are told
    // apart within one page and no index of all pairs is kept.
    uint32_t sourceCourante = kAucune;
    std::unordered_map<uint32_t, uint32_t> pairesDeLaSource;
    size_t enFile = 0;  // pages in the hosts' queues
    std::exception_ptr erreurDifferee;  // raised in a transfer's callback, raised again in the loop
    std::vector<std::unique_ptr<Hote>> hotes;
    std::unordered_map<std::string, Hote*> hoteParOrigine;
    std::vector<std::unique_ptr<Transfert>> actifs;
    std::vector<CURL*> libres;
    CURLM* multi = nullptr;
    CURLSH* partage = nullptr;
    std::unique_ptr<AnalyseEnFond> analyse;
    RegleDePortee portee;
    size_t prochainHote = 0;

    explicit Explorateur(const OptionsExploration& options) : o(options) {}

    Hote& HotePour(const UrlPage& u) {
        auto it = hoteParOrigine.find(u.origine);
        if (it != hoteParOrigine.end()) return *it->second;
        hotes.push_back(std::make_unique<Hote>());
        Hote& h = *hotes.back();
        h.origine = u.origine;
        h.delaiMs = o.delaiMs;
        if (o.ignoreRobots) h.robots = Hote::Pret;
        hoteParOrigine.emplace(u.origine, &h);
        return h;
    }

    // A redirect's target goes to the front of its host's queue: it stands
    // at the depth of the page that redirects, so the walk stays breadth
    // first and a chain of redirects is not spread over the whole crawl.
    void Enfile(uint32_t p, const UrlPage& u) {
        PageExploree& page = r.pages[p];
        if (o.maxProfondeur >= 0 && page.profondeur > o.maxProfondeur) {
            page.etat = EtatPage::TropProfonde;
            return;
        }
        if (page.redirections > o.maxRedirections) {
            page.etat = EtatPage::TropDeRedirections;
            return;
        }
        page.etat = EtatPage::EnAttente;
        ++enFile;
        if (page.redirections > 0) HotePour(u).file.push_front(p);
        else HotePour(u).file.push_back(p);
    }

    // Pages requested or waiting to be.
    size_t AFaire() const { return r.demandees + enFile; }

    // The page of `url` (already in its normal form), created on first sight;
    // kAucune when it is not kept (counted in r.nonGardes*).
    // `suivi`: reached through a link that may be followed.
    uint32_t Decouvre(const std::string& url, int profondeur, int redirections, bool suivi) {
        auto it = index.find(url);
        if (it != index.end()) {
            uint32_t p = it->second;
            PageExploree& page = r.pages[p];
            bool plusPres = page.etat == EtatPage::TropProfonde && profondeur < page.profondeur;
            if (suivi && (page.etat == EtatPage::NonSuivie || plusPres) && AFaire() < o.maxPages) {
                page.profondeur = profondeur;
                page.redirections = redirections;
                if (auto u = UrlPage::Lit(url)) Enfile(p, *u);
            }
            return p;
        }
        auto u = UrlPage::Lit(url);
        EtatPage etat = EtatPage::EnAttente;
        const std::string* pourquoi = nullptr;
        if (!u || !portee.Contient(*u)) {
            etat = EtatPage::HorsPortee;
        } else if (!suivi) {
            etat = EtatPage::NonSuivie;
        } else if (o.maxProfondeur >= 0 && profondeur > o.maxProfondeur) {
            ++r.nonGardesProfondeur;
            return kAucune;
        } else if (redirections > o.maxRedirections) {
            etat = EtatPage::TropDeRedirections;
        } else if (!o.ignoreRobots) {
            // Rules already read decide now, so that a disallowed URL takes
            // no room among the pages to fetch.
            Hote& h = HotePour(*u);
            if (h.robots == Hote::Pret && !h.regles.Autorise(u->chemin)) {
                etat = h.injoignable ? EtatPage::Injoignable : EtatPage::Interdite;
                pourquoi = &h.robotsEnPanne;
            }
        }
        if (etat == EtatPage::EnAttente) {
            if (AFaire() >= o.maxPages) {
                ++r.nonGardesPages;
                return kAucune;
            }
        } else {
            // The pages still to fetch keep their room among the URLs held.
            size_t reserve = o.maxPages - std::min(o.maxPages, AFaire());
            if (r.pages.size() + reserve >= o.maxUrls) {
                ++r.nonGardesUrls;
                return kAucune;
            }
        }
        if (r.pages.size() >= o.maxUrls) {
            ++r.nonGardesUrls;
            return kAucune;
        }
        uint32_t p = static_cast<uint32_t>(r.pages.size());
        r.pages.emplace_back();
        PageExploree& page = r.pages.back();
        page.url = url;
        page.profondeur = profondeur;
        page.redirections = redirections;
        index.emplace(page.url, p);
        page.etat = etat;
        if (etat == EtatPage::HorsPortee) {
            ++r.horsPortee;
        } else if (etat == EtatPage::Interdite || etat == EtatPage::Injoignable) {
            page.erreur = *pourquoi;
            ++(etat == EtatPage::Interdite ? r.interdites : r.injoignables);
        } else if (etat == EtatPage::EnAttente) {
            page.robotsVus = !o.ignoreRobots && HotePour(*u).robots == Hote::Pret;
            Enfile(p, *u);
        }
        return p;
    }

    void Lien(uint32_t source, uint32_t cible, bool nofollow) {
        if (source != sourceCourante) {
            sourceCourante = source;
            pairesDeLaSource.clear();
        }
        auto [it, nouveau] = pairesDeLaSource.emplace(cible, static_cast<uint32_t>(r.aretes.size()));
        if (nouveau) {
            uint64_t ligne = r.pages[source].url.size() + r.pages[cible].url.size() + 16;
            if (r.aretes.size() >= o.maxPaires || r.octetsPaires + ligne > o.maxOctetsPaires) {
                it->second = kAucune;
            } else {
                r.aretes.push_back({source, cible, 0, 0});
                r.octetsPaires += ligne;
            }
        }
        if (it->second == kAucune) {
            ++r.nonGardesPaires;
            ++r.pages[source].liensNonGardes;
            return;
        }
        AreteExploree& a = r.aretes[it->second];
        ++a.nombre;
        if (nofollow) ++a.nofollow;
        ++r.liens;
    }

    // The links of a fetched page, in page order.
    void Liens(uint32_t source, const PageAnalysee& analyse) {
        int profondeur = r.pages[source].profondeur + 1;
        r.liensIgnores += analyse.liensIgnores;
        r.urlsTropLongues += analyse.urlsTropLongues;
        for (const LienPage& l : analyse.liens) {
            if (l.url.size() > o.maxLongueurUrl) {
                ++r.urlsTropLongues;
                continue;
            }
            uint32_t cible = Decouvre(l.url, profondeur, 0, !l.nofollow);
            if (cible == kAucune) ++r.pages[source].liensNonGardes;
            else if (r.pages[cible].etat != EtatPage::HorsPortee) Lien(source, cible, l.nofollow);
        }
    }

    CURL* Poignee() {
        CURL* e;
        if (!libres.empty()) {
            e = libres.back();
            libres.pop_back();
            curl_easy_reset(e);
        } else {
            e = curl_easy_init();
            if (e == nullptr) throw std::runtime_error("libcurl: cannot create a transfer");
        }
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_USERAGENT, o.agent.c_str());
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, o.delaiConnexionMs);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, o.delaiTransfertMs);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_SHARE, partage);
        if (!o.fichierCa.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, o.fichierCa.c_str());
        return e;
    }

    void Lance(Hote& h, uint32_t page) {
        auto t = std::make_unique<Transfert>();
        t->ex = this;
        t->hote = &h;
        t->page = page;
        t->url = page == kAucune ? h.origine + "/robots.txt" : r.pages[page].url;
        t->easy = Poignee();
        curl_easy_setopt(t->easy, CURLOPT_URL, t->url.c_str());
        curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &Ecrit);
        curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(t->easy, CURLOPT_HEADERFUNCTION, &Entete);
        curl_easy_setopt(t->easy, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(t->easy, CURLOPT_ERRORBUFFER, t->erreurCurl);
        curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t.get());
        if (page == kAucune) {
            // robots.txt: its own redirects followed (at most five), the
            // rules then read from the file found.
            curl_easy_setopt(t->easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(t->easy, CURLOPT_MAXREDIRS, 5L);
            h.robots = Hote::EnCours;
        } else {
            r.pages[page].etat = EtatPage::EnCours;
            ++r.demandees;
        }
        h.prochain = Horloge::now() + std::chrono::milliseconds(h.delaiMs);
        curl_multi_add_handle(multi, t->easy);
        actifs.push_back(std::move(t));
    }

    // The kind of body, once its first bytes (or all of it) are in.
    void Decide(Transfert& t) {
        long statut = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &statut);
        char* ct = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &ct);
        // Only pages that answer 2xx are read: a redirect's body or an error
        // page is not part of the site.
        if (statut < 200 || statut >= 300) {
            t.genre = Genre::Ignore;
            return;
        }
        std::string type = ct ? TypeMedia(ct) : std::string();
        // Sniffed as browsers do, only when the server names no real type.
        if (type.empty() || type == "unknown/unknown" || type == "application/unknown" || type == "*/*") {
            t.genre = RessembleAHtml(t.debut) ? Genre::Html : Genre::Autre;
        } else if (type == "text/html" || type == "application/xhtml+xml") {
            t.genre = ContientBinaire(t.debut) ? Genre::Binaire : Genre::Html;
        } else {
            t.genre = Genre::Autre;
        }
        if (t.genre == Genre::Html) {
            analyse->Ouvre(t.page, t.url);
            analyse->Ajoute(t.page, t.debut.data(), t.debut.size());
            t.analysee = true;
        }
        t.debut.clear();
        t.debut.shrink_to_fit();
    }

    static size_t Ecrit(char* donnees, size_t, size_t n, void* u) {
        auto& t = *static_cast<Transfert*>(u);
        Explorateur& ex = *t.ex;
        if (t.page == kAucune) {
            size_t garde = std::min(n, kTailleRobots - std::min(kTailleRobots, t.corps.size()));
            t.corps.append(donnees, garde);
            return garde == n ? n : 0;
        }
        size_t garde = n;
        if (t.octets + n > ex.o.maxOctetsPage) {
            garde = static_cast<size_t>(ex.o.maxOctetsPage - t.octets);
            t.coupe = true;
        }
        t.octets += garde;
        ex.r.octets += garde;
        if (t.genre == Genre::Indecis) {
            size_t prend = std::min(garde, kTailleSniff - t.debut.size());
            t.debut.append(donnees, prend);
            if (t.debut.size() >= kTailleSniff) {
                ex.Decide(t);
                if (t.genre == Genre::Html && prend < garde) ex.analyse->Ajoute(t.page, donnees + prend, garde - prend);
            }
        } else if (t.genre == Genre::Html) {
            ex.analyse->Ajoute(t.page, donnees, garde);
        }
        if (t.genre == Genre::Autre || t.genre == Genre::Binaire) {
            // Nothing to read in it: the rest is not downloaded.
            t.arretVolontaire = true;
            return 0;
        }
        return t.coupe ? 0 : n;
    }

    // Every header line, and every trailer line after a chunked body, comes
    // through here: libcurl keeps no bound on how many there are, so a server
    // sending trailers forever would hold a transfer until its timeout.
    static size_t Entete(char*, size_t, size_t n, void* u) {
        auto& t = *static_cast<Transfert*>(u);
        t.octetsEntetes += n;
        if (t.octetsEntetes <= t.ex->o.maxOctetsEntetes) return n;
        t.entetesTropLongs = true;
        return 0;
    }

    // Why a transfer failed, in libcurl's most precise words.
    std::string ErreurTransfert(const Transfert& t, CURLcode code) const {
        if (t.entetesTropLongs)
            return "headers and trailers beyond " + std::to_string(o.maxOctetsEntetes) + " bytes, transfer stopped";
        // libcurl answers "Out of memory" to a single header line longer than
        // the 100 KB it accepts; a response whose status came and whose body
        // did not start failed on that, not on memory.
        long statut = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &statut);
        if (code == CURLE_OUT_OF_MEMORY && statut > 0 && t.octets == 0)
            return "a header line too long (over libcurl's " + std::to_string(CURL_MAX_HTTP_HEADER) +
                   " bytes), transfer stopped";
        std::string e = t.erreurCurl[0] != '\0' ? t.erreurCurl : curl_easy_strerror(code);
        if (code == CURLE_PEER_FAILED_VERIFICATION)
            e += " (for a site whose certificate is private or self-signed, give its authority with --ca-file CA.pem)";
        return e;
    }

    void FinRobots(Transfert& t, CURLcode code) {
        long statut = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &statut);
        Hote& h = *t.hote;
        h.robots = Hote::Pret;
        // A transfer stopped on its endless headers answered nothing usable.
        bool lu = !t.entetesTropLongs;
        if (lu && code == CURLE_OK && statut >= 200 && statut < 300) {
            h.regles = ReglesRobots::Lit(t.corps, o.agent);
        } else if (lu && (code == CURLE_OK || code == CURLE_WRITE_ERROR) && statut >= 400 && statut < 500) {
            h.regles = ReglesRobots();  // no file: everything allowed
        } else if (lu && code == CURLE_WRITE_ERROR && statut >= 200 && statut < 300) {
            h.regles = ReglesRobots::Lit(t.corps, o.agent);  // the first 500 KiB
        } else {
            // A server error or no answer: the site may not be crawled. No
            // answer at all is no refusal: the host could not be reached.
            h.regles = ReglesRobots::ToutInterdit();
            h.injoignable = code != CURLE_OK && statut == 0 && !t.entetesTropLongs;
            if (h.injoignable)
                h.robotsEnPanne = "host unreachable (robots.txt: " + ErreurTransfert(t, code) + ")";
            else
                h.robotsEnPanne = "robots.txt " +
                                  (code != CURLE_OK ? ErreurTransfert(t, code) : "answered " + std::to_string(statut)) +
                                  ": the host may not be crawled";
        }
        long delai = static_cast<long>(std::lround(h.regles.DelaiSecondes() * 1000));
        if (delai > h.delaiMs) h.delaiMs = delai;
    }

    void FinPage(Transfert& t, CURLcode code) {
        PageExploree& page = r.pages[t.page];
        page.etat = EtatPage::Recuperee;
        long statut = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &statut);
        page.statut = static_cast<int>(statut);
        char* ct = nullptr;
        // Cut: a server may send a header line of 100 KB for every page.
        if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct)
            page.type.assign(ct, strnlen(ct, kLongueurType));
        curl_off_t us = 0;
        curl_easy_getinfo(t.easy, CURLINFO_TOTAL_TIME_T, &us);
        page.ms = static_cast<long>(us / 1000);
        // One measure for every row: the body's bytes as the crawler read
        // them, after decompression, up to where the transfer ended (a body
        // cut or not read on purpose counts what came before the stop). The
        // announced Content-Length would mix in sizes before decompression
        // and sizes never received.
        page.octets = t.octets;
        if (t.genre == Genre::Indecis && (code == CURLE_OK || t.coupe)) Decide(t);

        bool voulu = t.coupe || t.arretVolontaire;
        if (code != CURLE_OK && !voulu) {
            page.erreur = ErreurTransfert(t, code);
            if (code == CURLE_OPERATION_TIMEDOUT) page.erreur = "timed out after " + std::to_string(page.ms) + " ms";
            ++r.echecs;
        } else if (statut >= 400 || statut == 0) {
            ++r.echecs;
        }
        auto note = [&page](const std::string& s) { page.erreur += (page.erreur.empty() ? "" : "; ") + s; };
        if (t.coupe) note("body cut at " + std::to_string(o.maxOctetsPage) + " bytes");
        if (t.genre == Genre::Binaire) note("binary body served as HTML, not read");

        if (statut >= 300 && statut < 400) {
            char* cible = nullptr;
            if (curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &cible) == CURLE_OK && cible) {
                std::string cle = NormaliseUrlPage(cible);
                if (cle.empty() || cle.size() > o.maxLongueurUrl) {
                    note("redirect to an unusable URL");
                } else {
                    page.redirection = cle;
                    uint32_t p = Decouvre(cle, page.profondeur, page.redirections + 1, true);
                    if (p == kAucune) ++page.liensNonGardes;
                    else if (r.pages[p].etat != EtatPage::HorsPortee) Lien(t.page, p, false);
                }
            }
        }
        // Its links come back from the parser's thread (Recoit).
        if (t.analysee) {
            analyse->Ferme(t.page);
            t.analysee = false;
        }
    }

    void Analysee(uint32_t page, const PageAnalysee& a) {
        r.pages[page].canonique = a.canonique;
        r.pages[page].titre = a.titre;
        if (a.liensIgnores > 0) {
            PageExploree& pg = r.pages[page];
            pg.erreur += (pg.erreur.empty() ? "" : "; ") + std::to_string(a.liensIgnores) +
                         " links beyond the page's bound (" + std::to_string(o.maxLiensParPage) + " links, " +
                         std::to_string(kOctetsLiensParPage >> 20) + " MB of URLs) ignored";
        }
        Liens(page, a);
    }

    // The links of the pages read since the last call.
    void Recoit() {
        for (const auto& [page, a] : analyse->Resultats()) Analysee(page, a);
    }

    void Termine(Transfert& t, CURLcode code) {
        if (t.page == kAucune) FinRobots(t, code);
        else FinPage(t, code);
    }

    void Retire(size_t i) {
        Transfert& t = *actifs[i];
        curl_multi_remove_handle(multi, t.easy);
        libres.push_back(t.easy);
        actifs.erase(actifs.begin() + static_cast<long>(i));
    }

    // Every transfer under way stopped; their pages say why.
    void Abandonne(const std::string& pourquoi) {
        while (!actifs.empty()) {
            Transfert& t = *actifs.back();
            if (t.analysee) analyse->Abandonne(t.page);
            if (t.page != kAucune) {
                PageExploree& p = r.pages[t.page];
                p.etat = EtatPage::Recuperee;
                p.octets = t.octets;
                p.erreur = "stopped: " + pourquoi;
                ++r.echecs;
            } else {
                t.hote->robots = Hote::Inconnu;
            }
            Retire(actifs.size() - 1);
        }
    }

    // Starts what the bounds and the hosts' delays allow. Returns the time
    // until a host becomes ready, or a negative value when nothing waits.
    long Demarre() {
        auto maintenant = Horloge::now();
        long attente = -1;
        size_t n = hotes.size();
        for (size_t k = 0; k < n && actifs.size() < static_cast<size_t>(o.concurrence); ++k) {
            Hote& h = *hotes[(prochainHote + k) % n];
            while (!h.file.empty() && actifs.size() < static_cast<size_t>(o.concurrence)) {
                if (h.robots == Hote::EnCours) break;
                if (h.prochain > maintenant) {
                    long ms = static_cast<long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(h.prochain - maintenant).count()) + 1;
                    attente = attente < 0 ? ms : std::min(attente, ms);
                    break;
                }
                if (h.robots == Hote::Inconnu) {
                    Lance(h, kAucune);
                    break;
                }
                uint32_t p = h.file.front();
                if (!o.ignoreRobots && !r.pages[p].robotsVus && !h.regles.Autorise(CheminEtRequete(r.pages[p].url))) {
                    h.file.pop_front();
                    --enFile;
                    r.pages[p].etat = h.injoignable ? EtatPage::Injoignable : EtatPage::Interdite;
                    r.pages[p].erreur = h.robotsEnPanne;
                    ++(h.injoignable ? r.injoignables : r.interdites);
                    continue;
                }
                if (r.demandees >= o.maxPages) return attente;
                h.file.pop_front();
                --enFile;
                Lance(h, p);
                if (h.delaiMs > 0) break;
            }
        }
        if (n > 0) prochainHote = (prochainHote + 1) % n;
        return attente;
    }

    bool ResteAFaire() const {
        if (r.demandees >= o.maxPages) return false;
        for (const auto& h : hotes)
            if (!h->file.empty()) return true;
        return false;
    }

    void Lit() {
        CURLMsg* m;
        int reste = 0;
        while ((m = curl_multi_info_read(multi, &reste)) != nullptr) {
            if (m->msg != CURLMSG_DONE) continue;
            for (size_t i = 0; i < actifs.size(); ++i) {
                if (actifs[i]->easy != m->easy_handle) continue;
                CURLcode code = m->data.result;
                Termine(*actifs[i], code);
                Retire(i);
                break;
            }
        }
    }
};

}  // namespace

Exploration Explore(const OptionsExploration& o, const std::atomic<bool>* arret,
                    const std::function<void(const Progression&)>& progression) {
    auto debut = Horloge::now();
    Explorateur ex(o);
    std::string depart = NormaliseUrlPage(o.url);
    auto u = depart.empty() ? std::nullopt : UrlPage::Lit(depart);
    if (!u) throw std::invalid_argument("not an http or https URL: " + o.url);
    ex.portee = RegleDePortee(o.portee, *u);

    ex.multi = curl_multi_init();
    ex.partage = curl_share_init();
    if (!ex.multi || !ex.partage) throw std::runtime_error("libcurl: cannot start");
    // Names and TLS sessions shared by the transfers; connections are kept
    // by the multi handle and reused.
    curl_share_setopt(ex.partage, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(ex.partage, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_multi_setopt(ex.multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(o.concurrence));
    curl_multi_setopt(ex.multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(o.concurrence));
    curl_multi_setopt(ex.multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    // A page read wakes the loop up from its wait on the sockets.
    ex.analyse = std::make_unique<AnalyseEnFond>(
        o.maxLiensParPage, [m = ex.multi] { curl_multi_wakeup(m); }, 4u << 20, o.maxLongueurUrl);
    // Results taken while the crawl waits for the parser. Nothing in Recoit
    // touches a transfer, so it may run inside a transfer's callback; an
    // error there cannot cross libcurl and is raised again after the turn.
    ex.analyse->SurResultatsEnAttente([&ex] {
        try {
            ex.Recoit();
        } catch (...) {
            if (!ex.erreurDifferee) ex.erreurDifferee = std::current_exception();
        }
    });

    ex.Decouvre(depart, 0, 0, true);
    auto dernierAffichage = debut;
    for (;;) {
        auto maintenant = Horloge::now();
        double ecoule = std::chrono::duration<double>(maintenant - debut).count();
        if (arret && arret->load()) {
            ex.r.interrompue = true;
            ex.r.arret = "interrupted";
            ex.Abandonne("interrupted");
            break;
        }
        if (o.maxDureeS > 0 && ecoule >= o.maxDureeS) {
            ex.r.arret = "time limit reached";
            ex.Abandonne("time limit reached");
            break;
        }
        if (ex.r.octets >= o.maxOctetsTotal) {
            ex.r.arret = "byte limit reached";
            ex.Abandonne("byte limit reached");
            break;
        }
        if (progression && maintenant - dernierAffichage >= std::chrono::milliseconds(500)) {
            dernierAffichage = maintenant;
            size_t enAttente = 0;
            for (const auto& h : ex.hotes) enAttente += h->file.size();
            size_t pagesEnCours = 0;
            for (const auto& t : ex.actifs) pagesEnCours += t->page != kAucune ? 1 : 0;
            double plancher = 0;
            size_t resteAuPlus = o.maxPages - std::min(o.maxPages, ex.r.demandees);
            for (const auto& h : ex.hotes)
                plancher = std::max(plancher, static_cast<double>(std::min(h->file.size(), resteAuPlus)) *
                                                  static_cast<double>(h->delaiMs) / 1000);
            progression({ex.r.demandees - pagesEnCours, enAttente, ex.r.echecs,
                         std::chrono::duration<double>(dernierAffichage - debut).count(), o.maxPages, plancher});
        }
        long attente = ex.Demarre();
        if (ex.actifs.empty() && attente < 0 && ex.analyse->EnCours() == 0) break;
        int encours = 0;
        curl_multi_perform(ex.multi, &encours);
        ex.Lit();
        ex.analyse->Envoie();
        if (ex.erreurDifferee) std::rethrow_exception(ex.erreurDifferee);
        ex.Recoit();
        if (ex.actifs.empty() && !ex.ResteAFaire() && ex.analyse->EnCours() == 0) break;
        // Slots freed by finished transfers are filled at once: waiting for
        // the next socket event would leave them idle.
        size_t avant = ex.r.demandees + ex.actifs.size();
        long attente2 = ex.Demarre();
        if (ex.r.demandees + ex.actifs.size() != avant) continue;
        if (attente2 >= 0) attente = attente < 0 ? attente2 : std::min(attente, attente2);
        long pause = 100;
        if (attente >= 0) pause = std::min(pause, attente);
        if (!ex.actifs.empty() || pause > 0) curl_multi_poll(ex.multi, nullptr, 0, static_cast<int>(pause), nullptr);
    }
    // The links of the pages already fetched are kept, whatever stopped the
    // crawl.
    ex.analyse->Attend();
    ex.Recoit();
    if (ex.r.arret.empty() && ex.r.demandees >= o.maxPages) {
        // Pages past the bound are counted rather than queued.
        bool reste = ex.r.nonGardesPages > 0;
        for (const auto& h : ex.hotes) reste = reste || !h->file.empty();
        if (reste) ex.r.arret = "page limit reached (" + std::to_string(o.maxPages) + ")";
    }
    for (PageExploree& p : ex.r.pages)
        if (p.etat == EtatPage::EnAttente) {
            ++ex.r.enAttente;
            p.erreur = "not fetched: " + (ex.r.arret.empty() ? std::string("never reached") : ex.r.arret);
        }
    for (auto& t : ex.actifs) curl_multi_remove_handle(ex.multi, t->easy), curl_easy_cleanup(t->easy);
    for (CURL* e : ex.libres) curl_easy_cleanup(e);
    ex.analyse.reset();
    curl_multi_cleanup(ex.multi);
    curl_share_cleanup(ex.partage);
    ex.r.secondes = std::chrono::duration<double>(Horloge::now() - debut).count();
    return std::move(ex.r);
}

double SecondesRestantes(const Progression& p) {
    size_t restantes = std::min(p.enAttente, p.maxPages - std::min(p.maxPages, p.faites));
    if (restantes == 0) return 0;
    if (p.faites == 0 || p.secondes <= 0) return p.plancherDelaiS > 0 ? p.plancherDelaiS : -1;
    double auRythme = static_cast<double>(restantes) * p.secondes / static_cast<double>(p.faites);
    return std::max(auRythme, p.plancherDelaiS);
}

namespace {

using csv::ChampCsv;

const char* Etat(EtatPage e) {
    switch (e) {
        case EtatPage::Interdite: return "disallowed by robots.txt";
        case EtatPage::Injoignable: return "host unreachable, not fetched";
        case EtatPage::HorsPortee: return "outside the scope, not fetched";
        case EtatPage::NonSuivie: return "only nofollow links lead here, not fetched";
        case EtatPage::TropProfonde: return "beyond the depth limit, not fetched";
        case EtatPage::TropDeRedirections: return "too many redirects, not fetched";
        default: return "";
    }
}

}  // namespace

void EcritAretes(const Exploration& e, std::ostream& out) {
    // Rows gathered into large writes: a crawl writes hundreds of thousands.
    std::string lignes = "source,target,count,nofollow\n";
    for (const AreteExploree& a : e.aretes) {
        csv::AjouteChampCsv(lignes, e.pages[a.source].url);
        lignes += ',';
        csv::AjouteChampCsv(lignes, e.pages[a.cible].url);
        lignes.append(",").append(std::to_string(a.nombre)).append(",").append(std::to_string(a.nofollow)) += '\n';
        if (lignes.size() >= (1u << 20)) {
            out.write(lignes.data(), static_cast<std::streamsize>(lignes.size()));
            lignes.clear();
        }
    }
    out.write(lignes.data(), static_cast<std::streamsize>(lignes.size()));
}

void EcritPages(const Exploration& e, std::ostream& out) {
    out << "url,status,content_type,depth,bytes,time_ms,redirect_target,error,canonical,links_not_kept,title\n";
    for (const PageExploree& p : e.pages) {
        bool faite = p.etat == EtatPage::Recuperee;
        std::string erreur = faite || p.etat == EtatPage::EnAttente || !p.erreur.empty() ? p.erreur : Etat(p.etat);
        out << ChampCsv(p.url) << ',' << (faite && p.statut ? std::to_string(p.statut) : "") << ',' << ChampCsv(p.type)
            << ',' << p.profondeur << ',' << (faite ? std::to_string(p.octets) : "") << ','
            << (faite ? std::to_string(p.ms) : "") << ',' << ChampCsv(p.redirection) << ',' << ChampCsv(erreur) << ','
            << ChampCsv(p.canonique) << ',' << p.liensNonGardes << ',' << ChampCsv(p.titre) << '\n';
    }
}

std::string Resume(const Exploration& e) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(1);
    double debit = e.secondes > 0 ? static_cast<double>(e.demandees) / e.secondes : 0;
    s << "crawled " << e.demandees << " pages (" << e.echecs << " failed) in " << e.secondes << " s, " << debit
      << " pages/s, " << e.octets << " bytes\n";
    s << e.pages.size() << " URLs seen, " << e.liens << " links in scope (" << e.aretes.size() << " linked pairs); "
      << e.interdites << " disallowed by robots.txt, " << e.horsPortee << " outside the scope";
    if (e.injoignables) s << ", " << e.injoignables << " on hosts that could not be reached";
    if (e.urlsTropLongues) s << ", " << e.urlsTropLongues << " links with too long URLs skipped";
    if (e.liensIgnores) s << ", " << e.liensIgnores << " links beyond the per-page limit skipped";
    s << '\n';
    size_t nonGardes = e.nonGardesProfondeur + e.nonGardesPages + e.nonGardesUrls + e.nonGardesPaires;
    if (nonGardes > 0) {
        // Counted, not kept: holding them is what would let a site fill memory.
        s << nonGardes << " links counted but not kept (pages.csv, links_not_kept):";
        const char* sep = " ";
        auto part = [&](size_t n, const char* quoi) {
            if (n == 0) return;
            s << sep << n << ' ' << quoi;
            sep = ", ";
        };
        part(e.nonGardesProfondeur, "to URLs beyond the depth limit");
        part(e.nonGardesPages, "to URLs beyond the page limit");
        part(e.nonGardesUrls, "to URLs beyond the bound on URLs held (--max-urls)");
        part(e.nonGardesPaires, "of pairs beyond the bounds on linked pairs (--max-pairs, --max-edges-mb)");
        s << '\n';
    }
    if (!e.arret.empty()) s << "stopped: " << e.arret << "; " << e.enAttente << " queued pages not fetched\n";
    // The start failing is said whatever else happened: with no answer from
    // it, nothing else can have been crawled.
    const PageExploree* depart = e.pages.empty() ? nullptr : &e.pages[0];
    if (depart && depart->etat != EtatPage::Recuperee)
        s << "the start page was not fetched: " << (depart->erreur.empty() ? Etat(depart->etat) : depart->erreur)
          << "\n";
    else if (depart && depart->statut == 0)
        s << "the start page was not fetched: " << depart->erreur << "\n";
    else if (depart && depart->statut >= 400)
        s << "the start page answered " << depart->statut << "\n";
    else if (e.arret.empty())
        s << "every page reachable in scope was visited\n";
    return s.str();
}

}  // namespace sm::crawl

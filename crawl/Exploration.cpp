#include "crawl/Exploration.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "crawl/AnalyseEnFond.h"
#include "crawl/Liens.h"
#include "crawl/Ordonnanceur.h"
#include "crawl/Robots.h"
#include "crawl/Transport.h"
#include "crawl/UrlPage.h"
#include "site/Url.h"

namespace sm::crawl {

namespace {

// Pages are named by the normal form of their URL, the one the edge importer
// counts with: one page, one node. Empty when the URL is not a web page's.
std::string NormaliseUrlPage(std::string_view url) { return sm::site::NormaliseUrl(url).value_or(std::string()); }

constexpr size_t kTailleSniff = 512;
constexpr size_t kLongueurType = 256;  // of a content type kept in pages.csv

// The crawl itself: which URLs become pages and links (the scope, the bounds
// on what is held, robots.txt's rules), what each answer means, and the turns
// of the loop that drive the transport, the hosts' queues and the parser.
class Explorateur final : public Ordonnanceur::Lanceur {
public:
    Explorateur(const OptionsExploration& options, const UrlPage& depart)
        : o(options),
          registre(r, options.maxPaires, options.maxOctetsPaires),
          portee(options.portee, depart),
          hotes(options.delaiMs, options.ignoreRobots),
          transport(options, [this](Transfert& t, const char* d, size_t n) { return Recoit(t, d, n); }),
          // A page read wakes the loop up from its wait on the sockets.
          analyse(options.maxLiensParPage, [this] { transport.Reveille(); }, 4u << 20, options.maxLongueurUrl) {
        // Results taken while the crawl waits for the parser. Nothing in
        // Releve touches a transfer, so it may run inside a transfer's
        // callback; an error there cannot cross libcurl and is raised again
        // after the turn.
        analyse.SurResultatsEnAttente([this] {
            try {
                Releve();
            } catch (...) {
                if (!erreurDifferee) erreurDifferee = std::current_exception();
            }
        });
    }

    Exploration Explore(const std::string& depart, Horloge::time_point debut, const std::atomic<bool>* arret,
                        const std::function<void(const Progression&)>& progression);

private:
    // Pages requested or waiting to be.
    size_t AFaire() const { return r.demandees + hotes.EnFile(); }
    void Enfile(uint32_t p, const UrlPage& u);
    EtatPage EtatDeDecouverte(const UrlPage* u, int profondeur, int redirections, bool suivi,
                              const std::string** pourquoi);
    bool Garde(EtatPage etat);
    uint32_t Decouvre(const std::string& url, int profondeur, int redirections, bool suivi);
    void Liens(uint32_t source, const PageAnalysee& analyse);

    bool Libre() const override { return transport.Libre(); }
    void LanceRobots(Hote& h) override;
    Issue LancePage(Hote& h, uint32_t p) override;

    bool Recoit(Transfert& t, const char* donnees, size_t n);
    void Decide(Transfert& t);
    void FinRobots(Transfert& t, CURLcode code);
    void FinPage(Transfert& t, CURLcode code);
    void Redirection(Transfert& t, PageExploree& page);
    void Analysee(uint32_t page, const PageAnalysee& a);
    void Releve();
    void Abandonne(const std::string& pourquoi);

    bool Arrete(double ecoule, const std::atomic<bool>* arret);
    void Signale(const std::function<void(const Progression&)>& progression, double secondes);
    bool Tour();
    void Conclut();

    const OptionsExploration& o;
    Exploration r;
    Registre registre;
    RegleDePortee portee;
    Ordonnanceur hotes;
    std::exception_ptr erreurDifferee;  // raised in a transfer's callback, raised again in the loop
    // Declared in this order so that the parser's thread, which wakes the
    // transport up, ends first.
    Transport transport;
    AnalyseEnFond analyse;
};

// A redirect's target goes to the front of its host's queue: it stands at
// the depth of the page that redirects, so the walk stays breadth first and
// a chain of redirects is not spread over the whole crawl.
void Explorateur::Enfile(uint32_t p, const UrlPage& u) {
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
    hotes.Enfile(hotes.Pour(u.origine), p, page.redirections > 0);
}

// What becomes of a URL met for the first time, before the bounds on what is
// held: EnAttente when it is to be fetched; TropProfonde when it is not even
// kept (counted in r.nonGardesProfondeur). `pourquoi` is set with the
// refusal of robots.txt.
EtatPage Explorateur::EtatDeDecouverte(const UrlPage* u, int profondeur, int redirections, bool suivi,
                                       const std::string** pourquoi) {
    if (!u || !portee.Contient(*u)) return EtatPage::HorsPortee;
    if (!suivi) return EtatPage::NonSuivie;
    if (o.maxProfondeur >= 0 && profondeur > o.maxProfondeur) return EtatPage::TropProfonde;
    if (redirections > o.maxRedirections) return EtatPage::TropDeRedirections;
    if (!o.ignoreRobots) {
        // Rules already read decide now, so that a disallowed URL takes no
        // room among the pages to fetch.
        Hote& h = hotes.Pour(u->origine);
        if (h.robots == Hote::Pret && !h.regles.Autorise(u->chemin)) {
            *pourquoi = &h.robotsEnPanne;
            return h.injoignable ? EtatPage::Injoignable : EtatPage::Interdite;
        }
    }
    return EtatPage::EnAttente;
}

// Is there room for one more page in this state? Counted when not.
bool Explorateur::Garde(EtatPage etat) {
    if (etat == EtatPage::EnAttente) {
        if (AFaire() >= o.maxPages) {
            ++r.nonGardesPages;
            return false;
        }
    } else {
        // The pages still to fetch keep their room among the URLs held.
        size_t reserve = o.maxPages - std::min(o.maxPages, AFaire());
        if (r.pages.size() + reserve >= o.maxUrls) {
            ++r.nonGardesUrls;
            return false;
        }
    }
    if (r.pages.size() >= o.maxUrls) {
        ++r.nonGardesUrls;
        return false;
    }
    return true;
}

// The page of `url` (already in its normal form), created on first sight;
// kAucune when it is not kept (counted in r.nonGardes*).
// `suivi`: reached through a link that may be followed.
uint32_t Explorateur::Decouvre(const std::string& url, int profondeur, int redirections, bool suivi) {
    if (uint32_t p = registre.Page(url); p != kAucune) {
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
    const std::string* pourquoi = nullptr;
    EtatPage etat = EtatDeDecouverte(u ? &*u : nullptr, profondeur, redirections, suivi, &pourquoi);
    if (etat == EtatPage::TropProfonde) {
        ++r.nonGardesProfondeur;
        return kAucune;
    }
    if (!Garde(etat)) return kAucune;
    uint32_t p = registre.Ajoute(url, profondeur, redirections, etat);
    PageExploree& page = r.pages[p];
    if (etat == EtatPage::HorsPortee) {
        ++r.horsPortee;
    } else if (etat == EtatPage::Interdite || etat == EtatPage::Injoignable) {
        page.erreur = *pourquoi;
        ++(etat == EtatPage::Interdite ? r.interdites : r.injoignables);
    } else if (etat == EtatPage::EnAttente) {
        page.robotsVus = !o.ignoreRobots && hotes.Pour(u->origine).robots == Hote::Pret;
        Enfile(p, *u);
    }
    return p;
}

// The links of a fetched page, in page order.
void Explorateur::Liens(uint32_t source, const PageAnalysee& analyse) {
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
        else if (r.pages[cible].etat != EtatPage::HorsPortee) registre.Lien(source, cible, l.nofollow);
    }
}

void Explorateur::LanceRobots(Hote& h) {
    transport.Lance(&h, kAucune, h.origine + "/robots.txt");
    h.robots = Hote::EnCours;
}

Ordonnanceur::Lanceur::Issue Explorateur::LancePage(Hote& h, uint32_t p) {
    PageExploree& page = r.pages[p];
    if (!o.ignoreRobots && !page.robotsVus && !h.regles.Autorise(CheminEtRequete(page.url))) {
        page.etat = h.injoignable ? EtatPage::Injoignable : EtatPage::Interdite;
        page.erreur = h.robotsEnPanne;
        ++(h.injoignable ? r.injoignables : r.interdites);
        return Issue::Ecartee;
    }
    if (r.demandees >= o.maxPages) return Issue::Bornee;
    page.etat = EtatPage::EnCours;
    ++r.demandees;
    transport.Lance(&h, p, page.url);
    return Issue::Lancee;
}

// A page's body as it comes: its first bytes tell its kind, and an HTML
// page's bytes go on to the parser.
bool Explorateur::Recoit(Transfert& t, const char* donnees, size_t garde) {
    r.octets += garde;
    if (t.genre == Genre::Indecis) {
        size_t prend = std::min(garde, kTailleSniff - t.debut.size());
        t.debut.append(donnees, prend);
        if (t.debut.size() >= kTailleSniff) {
            Decide(t);
            if (t.genre == Genre::Html && prend < garde) analyse.Ajoute(t.page, donnees + prend, garde - prend);
        }
    } else if (t.genre == Genre::Html) {
        analyse.Ajoute(t.page, donnees, garde);
    }
    // Nothing to read in the others: the rest is not downloaded.
    return t.genre != Genre::Autre && t.genre != Genre::Binaire;
}

// The kind of body, once its first bytes (or all of it) are in.
void Explorateur::Decide(Transfert& t) {
    long statut = Transport::Statut(t);
    const char* ct = Transport::TypeContenu(t);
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
        analyse.Ouvre(t.page, t.url);
        analyse.Ajoute(t.page, t.debut.data(), t.debut.size());
        t.analysee = true;
    }
    t.debut.clear();
    t.debut.shrink_to_fit();
}

void Explorateur::FinRobots(Transfert& t, CURLcode code) {
    long statut = Transport::Statut(t);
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
            h.robotsEnPanne = "host unreachable (robots.txt: " + transport.Erreur(t, code) + ")";
        else
            h.robotsEnPanne = "robots.txt " +
                              (code != CURLE_OK ? transport.Erreur(t, code) : "answered " + std::to_string(statut)) +
                              ": the host may not be crawled";
    }
    long delai = static_cast<long>(std::lround(h.regles.DelaiSecondes() * 1000));
    if (delai > h.delaiMs) h.delaiMs = delai;
}

void Explorateur::FinPage(Transfert& t, CURLcode code) {
    PageExploree& page = r.pages[t.page];
    page.etat = EtatPage::Recuperee;
    long statut = Transport::Statut(t);
    page.statut = static_cast<int>(statut);
    // Cut: a server may send a header line of 100 KB for every page.
    if (const char* ct = Transport::TypeContenu(t)) page.type.assign(ct, strnlen(ct, kLongueurType));
    page.ms = Transport::Millisecondes(t);
    // One measure for every row: the body's bytes as the crawler read them,
    // after decompression, up to where the transfer ended (a body cut or not
    // read on purpose counts what came before the stop). The announced
    // Content-Length would mix in sizes before decompression and sizes never
    // received.
    page.octets = t.octets;
    if (t.genre == Genre::Indecis && (code == CURLE_OK || t.coupe)) Decide(t);

    bool voulu = t.coupe || t.arretVolontaire;
    if (code != CURLE_OK && !voulu) {
        page.erreur = transport.Erreur(t, code);
        if (code == CURLE_OPERATION_TIMEDOUT) page.erreur = "timed out after " + std::to_string(page.ms) + " ms";
        ++r.echecs;
    } else if (statut >= 400 || statut == 0) {
        ++r.echecs;
    }
    auto note = [&page](const std::string& s) { page.erreur += (page.erreur.empty() ? "" : "; ") + s; };
    if (t.coupe) note("body cut at " + std::to_string(o.maxOctetsPage) + " bytes");
    if (t.genre == Genre::Binaire) note("binary body served as HTML, not read");
    if (statut >= 300 && statut < 400) Redirection(t, page);
    // Its links come back from the parser's thread (Releve).
    if (t.analysee) {
        analyse.Ferme(t.page);
        t.analysee = false;
    }
}

// A redirect is a link from the page to its target.
void Explorateur::Redirection(Transfert& t, PageExploree& page) {
    const char* cible = Transport::CibleRedirection(t);
    if (!cible) return;
    std::string cle = NormaliseUrlPage(cible);
    if (cle.empty() || cle.size() > o.maxLongueurUrl) {
        page.erreur += (page.erreur.empty() ? "" : "; ") + std::string("redirect to an unusable URL");
        return;
    }
    page.redirection = cle;
    uint32_t p = Decouvre(cle, page.profondeur, page.redirections + 1, true);
    if (p == kAucune) ++page.liensNonGardes;
    else if (r.pages[p].etat != EtatPage::HorsPortee) registre.Lien(t.page, p, false);
}

void Explorateur::Analysee(uint32_t page, const PageAnalysee& a) {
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
void Explorateur::Releve() {
    for (const auto& [page, a] : analyse.Resultats()) Analysee(page, a);
}

// Every transfer under way stopped; their pages say why.
void Explorateur::Abandonne(const std::string& pourquoi) {
    transport.ArreteTout([&](Transfert& t) {
        if (t.analysee) analyse.Abandonne(t.page);
        if (t.page != kAucune) {
            PageExploree& p = r.pages[t.page];
            p.etat = EtatPage::Recuperee;
            p.octets = t.octets;
            p.erreur = "stopped: " + pourquoi;
            ++r.echecs;
        } else {
            t.hote->robots = Hote::Inconnu;
        }
    });
}

// Stops the crawl on an interruption or a bound on the whole crawl.
bool Explorateur::Arrete(double ecoule, const std::atomic<bool>* arret) {
    const char* pourquoi = nullptr;
    if (arret && arret->load()) {
        r.interrompue = true;
        pourquoi = "interrupted";
    } else if (o.maxDureeS > 0 && ecoule >= o.maxDureeS) {
        pourquoi = "time limit reached";
    } else if (r.octets >= o.maxOctetsTotal) {
        pourquoi = "byte limit reached";
    }
    if (!pourquoi) return false;
    r.arret = pourquoi;
    Abandonne(pourquoi);
    return true;
}

void Explorateur::Signale(const std::function<void(const Progression&)>& progression, double secondes) {
    size_t resteAuPlus = o.maxPages - std::min(o.maxPages, r.demandees);
    progression({r.demandees - transport.PagesEnCours(), hotes.EnFile(), r.echecs,
                 secondes, o.maxPages,
                 hotes.PlancherDelaiS(resteAuPlus)});
}

// One turn of the loop: transfers started, driven and finished, the
// parser's results taken, then a wait for the sockets or the next host.
// False when nothing is left to do.
bool Explorateur::Tour() {
    long attente = hotes.Demarre(*this);
    if (transport.Actifs() == 0 && attente < 0 && analyse.EnCours() == 0) return false;
    transport.Avance();
    transport.Termines([this](Transfert& t, CURLcode code) {
        if (t.page == kAucune) FinRobots(t, code);
        else FinPage(t, code);
    });
    analyse.Envoie();
    if (erreurDifferee) std::rethrow_exception(erreurDifferee);
    Releve();
    bool resteAFaire = r.demandees < o.maxPages && hotes.EnFile() > 0;
    if (transport.Actifs() == 0 && !resteAFaire && analyse.EnCours() == 0) return false;
    // Slots freed by finished transfers are filled at once: waiting for the
    // next socket event would leave them idle.
    size_t avant = r.demandees + transport.Actifs();
    long attente2 = hotes.Demarre(*this);
    if (r.demandees + transport.Actifs() != avant) return true;
    if (attente2 >= 0) attente = attente < 0 ? attente2 : std::min(attente, attente2);
    long pause = 100;
    if (attente >= 0) pause = std::min(pause, attente);
    if (transport.Actifs() > 0 || pause > 0) transport.Attend(static_cast<int>(pause));
    return true;
}

// The links of the pages already fetched are kept, whatever stopped the
// crawl; the pages left say why they were not fetched.
void Explorateur::Conclut() {
    analyse.Attend();
    Releve();
    if (r.arret.empty() && r.demandees >= o.maxPages) {
        // Pages past the bound are counted rather than queued.
        if (r.nonGardesPages > 0 || hotes.EnFile() > 0)
            r.arret = "page limit reached (" + std::to_string(o.maxPages) + ")";
    }
    for (PageExploree& p : r.pages)
        if (p.etat == EtatPage::EnAttente) {
            ++r.enAttente;
            p.erreur = "not fetched: " + (r.arret.empty() ? std::string("never reached") : r.arret);
        }
}

Exploration Explorateur::Explore(const std::string& depart, Horloge::time_point debut, const std::atomic<bool>* arret,
                                 const std::function<void(const Progression&)>& progression) {
    Decouvre(depart, 0, 0, true);
    auto dernierAffichage = debut;
    for (;;) {
        auto maintenant = Horloge::now();
        double ecoule = std::chrono::duration<double>(maintenant - debut).count();
        if (Arrete(ecoule, arret)) break;
        if (progression && maintenant - dernierAffichage >= std::chrono::milliseconds(500)) {
            dernierAffichage = maintenant;
            Signale(progression, ecoule);
        }
        if (!Tour()) break;
    }
    Conclut();
    r.secondes = std::chrono::duration<double>(Horloge::now() - debut).count();
    return std::move(r);
}

}  // namespace

Exploration Explore(const OptionsExploration& o, const std::atomic<bool>* arret,
                    const std::function<void(const Progression&)>& progression) {
    auto debut = Horloge::now();
    std::string depart = NormaliseUrlPage(o.url);
    auto u = depart.empty() ? std::nullopt : UrlPage::Lit(depart);
    if (!u) throw std::invalid_argument("not an http or https URL: " + o.url);
    Explorateur ex(o, *u);
    return ex.Explore(depart, debut, arret, progression);
}

double SecondesRestantes(const Progression& p) {
    size_t restantes = std::min(p.enAttente, p.maxPages - std::min(p.maxPages, p.faites));
    if (restantes == 0) return 0;
    if (p.faites == 0 || p.secondes <= 0) return p.plancherDelaiS > 0 ? p.plancherDelaiS : -1;
    double auRythme = static_cast<double>(restantes) * p.secondes / static_cast<double>(p.faites);
    return std::max(auRythme, p.plancherDelaiS);
}

}  // namespace sm::crawl

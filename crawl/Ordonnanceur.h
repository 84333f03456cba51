#pragma once
// The crawl's politeness: one queue of pages per host (scheme, host and
// port), one request per delay to a host, its robots.txt asked before its
// first page, and the hosts served in turn so that no host holds every
// transfer. Which page may start, and how, is the crawl's to say.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "crawl/Robots.h"

namespace sm::crawl {

using Horloge = std::chrono::steady_clock;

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

class Ordonnanceur {
public:
    // `robotsConnus`: robots.txt is not asked (its rules allow everything).
    Ordonnanceur(long delaiMs, bool robotsConnus) : delaiMs_(delaiMs), robotsConnus_(robotsConnus) {}

    Hote& Pour(const std::string& origine);
    // A page at the front of its host's queue goes before the others.
    void Enfile(Hote& h, uint32_t page, bool enTete);
    // Pages in the hosts' queues.
    size_t EnFile() const { return enFile_; }

    // What the crawl does when a host's turn comes.
    class Lanceur {
    public:
        enum class Issue { Lancee, Ecartee, Bornee };
        virtual bool Libre() const = 0;  // a transfer may start
        virtual void LanceRobots(Hote& h) = 0;
        // Lancee: its transfer started; Ecartee: taken off the queue
        // without a request; Bornee: no page may start any more.
        virtual Issue LancePage(Hote& h, uint32_t page) = 0;

    protected:
        ~Lanceur() = default;
    };
    // Starts what the hosts' delays and the crawl allow. Returns the time
    // until a host becomes ready, or a negative value when nothing waits.
    long Demarre(Lanceur& l);

    // The time the delays between requests to one host take at least for
    // the pages queued, counting at most `resteAuPlus` of a host's.
    double PlancherDelaiS(size_t resteAuPlus) const;

private:
    long Tour(Hote& h, Lanceur& l, Horloge::time_point maintenant, long attente, bool* borne);

    const long delaiMs_;
    const bool robotsConnus_;
    std::vector<std::unique_ptr<Hote>> hotes_;
    std::unordered_map<std::string, Hote*> parOrigine_;
    size_t enFile_ = 0;
    size_t prochain_ = 0;  // the host served first at the next call
};

}  // namespace sm::crawl

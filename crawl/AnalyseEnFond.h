#pragma once
// The links of the pages read on a thread of their own, while the crawl's
// thread keeps the transfers going: parsing is most of a crawl's work, and a
// machine has more than one core.
//
// The crawl's thread opens an analysis per page, hands it the body's bytes as
// they arrive and closes it when the transfer ends; the results come back, in
// the order the pages were closed, through Resultats(). What the crawl's
// thread hands over is gathered and passed on in one go by Envoie (a page is
// small: a lock and a wake-up for each would cost more than its parse). The
// bytes waiting for the parser are bounded: past the bound, Envoie waits for
// the parser, which holds the transfers back.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crawl/Liens.h"

namespace sm::crawl {

class AnalyseEnFond {
public:
    // `reveil` (may be empty) is called on the parser's thread each time a
    // result is ready, so that a waiting crawl loop wakes up.
    AnalyseEnFond(size_t maxLiens, std::function<void()> reveil, size_t maxOctetsEnAttente = 4u << 20,
                  size_t maxLongueurUrl = 2048, size_t maxOctetsResultats = 16u << 20);
    ~AnalyseEnFond();
    AnalyseEnFond(const AnalyseEnFond&) = delete;
    AnalyseEnFond& operator=(const AnalyseEnFond&) = delete;

    void Ouvre(uint32_t page, const std::string& url);
    void Ajoute(uint32_t page, const char* donnees, size_t taille);
    void Ferme(uint32_t page);     // its result will come back
    void Abandonne(uint32_t page); // no result
    // Passes on what was handed over since the last call.
    void Envoie();
    // The URLs of the results waiting are bounded too (a small body of short
    // links on a long URL resolves to megabytes): past maxOctetsResultats,
    // the parser waits for the crawl's thread to take them. That thread may
    // itself wait in Envoie for the parser: `f` is then called there
    // (outside any lock) to take them, so neither waits for the other.
    void SurResultatsEnAttente(std::function<void()> f) { surResultats_ = std::move(f); }

    // The results ready so far. An error of the parser's thread (out of
    // memory) is raised here.
    std::vector<std::pair<uint32_t, PageAnalysee>> Resultats();
    // Pages closed whose result has not been taken yet.
    size_t EnCours() const { return fermees_; }
    // Passes on what was handed over and waits until every closed page has
    // its result ready.
    void Attend();

private:
    enum class Genre : uint8_t { Ouvre, Donnees, Ferme, Abandonne };
    struct Travail {
        Genre genre;
        uint32_t page;
        size_t debut, longueur;  // its bytes in the batch's (the URL for Ouvre)
    };
    // What the crawl's thread hands over in one go: the bytes of every piece
    // in one string, so that a piece costs no allocation of its own.
    struct Lot {
        std::vector<Travail> travaux;
        std::string octets;
    };

    void Boucle();
    void Traite(Lot& lot, size_t* octets, std::vector<std::pair<uint32_t, PageAnalysee>>& prets,
                size_t* octetsPrets, const std::function<void()>& publie);
    void Pousse(Genre genre, uint32_t page, const char* donnees, size_t taille);

    const size_t maxLiens_, maxOctets_, maxLongueurUrl_, maxOctetsResultats_;
    std::function<void()> reveil_;
    std::function<void()> surResultats_;
    // The crawl's thread only.
    size_t fermees_ = 0;
    Lot envoi_;

    std::mutex m_;
    std::condition_variable travail_, place_, fait_, pris_;
    std::deque<Lot> file_;
    size_t octets_ = 0;  // bytes in file_
    std::vector<std::pair<uint32_t, PageAnalysee>> resultats_;
    size_t octetsResultats_ = 0;  // the URLs of resultats_
    bool sansBorne_ = false;      // Attend: every result is wanted at once
    std::exception_ptr erreur_;
    bool fin_ = false;
    // The parser's thread only: the pages being read.
    std::unordered_map<uint32_t, std::unique_ptr<ExtracteurLiens>> extracteurs_;
    std::thread fil_;
};

}  // namespace sm::crawl

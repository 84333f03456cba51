#pragma once
// The crawl's transfers: libcurl's multi interface with K transfers at once,
// easy handles reused, names and TLS sessions shared, and the bounds a server
// cannot push back on one transfer (a page's body, a robots.txt file, header
// and trailer lines). What a page's body holds is not the transport's
// business: its bytes, once within their bound, go to the crawl's receiver.
#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crawl/Exploration.h"

namespace sm::crawl {

struct Hote;

// What the crawl makes of a body, decided from its first bytes.
enum class Genre { Indecis, Html, Autre, Binaire, Ignore };

struct Transfert {
    CURL* easy = nullptr;
    uint32_t page = kAucune;  // kAucune: the host's robots.txt
    Hote* hote = nullptr;     // the crawl's, not read here
    std::string url;
    uint64_t octets = 0;           // body bytes kept (a page's)
    bool coupe = false;            // the body reached the page bound
    bool arretVolontaire = false;  // stopped on purpose (not HTML, binary)
    uint64_t octetsEntetes = 0;    // header and trailer lines received
    bool entetesTropLongs = false; // stopped past the bound on them
    std::string corps;             // robots.txt only
    char erreurCurl[CURL_ERROR_SIZE] = {};  // libcurl's own words on a failure
    // The crawl's reading of a page's body; the transport leaves it alone.
    Genre genre = Genre::Indecis;
    std::string debut;       // the first bytes, until the kind of body is known
    bool analysee = false;   // its links are being read
    class Transport* transport = nullptr;
};

class Transport {
public:
    // Takes the bytes of a page's body kept within its bound; false when the
    // rest need not be downloaded.
    using Recepteur = std::function<bool(Transfert&, const char*, size_t)>;

    Transport(const OptionsExploration& o, Recepteur recepteur);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // robots.txt follows its own redirects (at most five); a page does not:
    // its redirect is a link of the crawl's.
    Transfert& Lance(Hote* hote, uint32_t page, std::string url);
    // Drives the transfers as far as they go without waiting.
    void Avance();
    // Each transfer finished since the last call, handed to `fin` and then
    // removed.
    void Termines(const std::function<void(Transfert&, CURLcode)>& fin);
    // Every transfer under way stopped, the last started first, each handed
    // to `pourChacun` before it goes.
    void ArreteTout(const std::function<void(Transfert&)>& pourChacun);
    // Waits for a socket event, a wake-up or `ms` milliseconds.
    void Attend(int ms);
    // Ends a wait from another thread.
    void Reveille();

    size_t Actifs() const { return actifs_.size(); }
    bool Libre() const { return actifs_.size() < static_cast<size_t>(o_.concurrence); }
    size_t PagesEnCours() const;

    // The answer's parts (0 or null when none).
    static long Statut(const Transfert& t);
    static const char* TypeContenu(const Transfert& t);
    static long Millisecondes(const Transfert& t);
    static const char* CibleRedirection(const Transfert& t);
    // Why a transfer failed, in libcurl's most precise words.
    std::string Erreur(const Transfert& t, CURLcode code) const;

private:
    CURL* Poignee();
    void Retire(size_t i);
    static size_t Ecrit(char* donnees, size_t, size_t n, void* u);
    static size_t Entete(char*, size_t, size_t n, void* u);

    const OptionsExploration& o_;
    Recepteur recepteur_;
    CURLM* multi_ = nullptr;
    CURLSH* partage_ = nullptr;
    std::vector<std::unique_ptr<Transfert>> actifs_;
    std::vector<CURL*> libres_;
};

}  // namespace sm::crawl

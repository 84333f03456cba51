#include "crawl/AnalyseEnFond.h"

#include <libxml/parser.h>

#include <memory>
#include <unordered_map>

namespace sm::crawl {

namespace {

size_t OctetsUrls(const PageAnalysee& p) {
    size_t n = p.canonique.size();
    for (const LienPage& l : p.liens) n += l.url.size();
    return n;
}

}  // namespace

AnalyseEnFond::AnalyseEnFond(size_t maxLiens, std::function<void()> reveil, size_t maxOctetsEnAttente,
                             size_t maxLongueurUrl, size_t maxOctetsResultats)
    : maxLiens_(maxLiens), maxOctets_(maxOctetsEnAttente), maxLongueurUrl_(maxLongueurUrl),
      maxOctetsResultats_(maxOctetsResultats), reveil_(std::move(reveil)) {
    // libxml2 sets up its global state once, before a second thread uses it.
    xmlInitParser();
    fil_ = std::thread([this] { Boucle(); });
}

AnalyseEnFond::~AnalyseEnFond() {
    {
        std::lock_guard<std::mutex> g(m_);
        fin_ = true;
    }
    travail_.notify_one();
    pris_.notify_one();
    fil_.join();
}

void AnalyseEnFond::Pousse(Genre genre, uint32_t page, const char* donnees, size_t taille) {
    envoi_.travaux.push_back({genre, page, envoi_.octets.size(), taille});
    envoi_.octets.append(donnees, taille);
    // One call of the transfers may bring many pages: what is gathered stays
    // within the bound too.
    if (envoi_.octets.size() >= maxOctets_ / 2) Envoie();
}

void AnalyseEnFond::Envoie() {
    if (envoi_.travaux.empty()) return;
    {
        std::unique_lock<std::mutex> g(m_);
        for (;;) {
            place_.wait(g, [this] {
                return octets_ < maxOctets_ || erreur_ != nullptr || (surResultats_ && !resultats_.empty());
            });
            if (octets_ < maxOctets_ || erreur_ != nullptr) break;
            g.unlock();
            surResultats_();
            g.lock();
        }
        octets_ += envoi_.octets.size();
        file_.push_back(std::move(envoi_));
    }
    envoi_ = Lot();
    travail_.notify_one();
}

void AnalyseEnFond::Ouvre(uint32_t page, const std::string& url) { Pousse(Genre::Ouvre, page, url.data(), url.size()); }

void AnalyseEnFond::Ajoute(uint32_t page, const char* donnees, size_t taille) {
    if (taille > 0) Pousse(Genre::Donnees, page, donnees, taille);
}

void AnalyseEnFond::Ferme(uint32_t page) {
    ++fermees_;
    Pousse(Genre::Ferme, page, nullptr, 0);
}

void AnalyseEnFond::Abandonne(uint32_t page) { Pousse(Genre::Abandonne, page, nullptr, 0); }

std::vector<std::pair<uint32_t, PageAnalysee>> AnalyseEnFond::Resultats() {
    std::vector<std::pair<uint32_t, PageAnalysee>> r;
    {
        std::lock_guard<std::mutex> g(m_);
        if (erreur_) std::rethrow_exception(erreur_);
        r.swap(resultats_);
        octetsResultats_ = 0;
    }
    pris_.notify_one();
    fermees_ -= r.size();
    return r;
}

void AnalyseEnFond::Attend() {
    Envoie();
    std::unique_lock<std::mutex> g(m_);
    sansBorne_ = true;
    pris_.notify_one();
    fait_.wait(g, [this] { return resultats_.size() >= fermees_ || erreur_ != nullptr; });
}

// The pieces of one batch, in order; `publie` hands back what is ready.
void AnalyseEnFond::Traite(Lot& lot, size_t* octets, std::vector<std::pair<uint32_t, PageAnalysee>>& prets,
                           size_t* octetsPrets, const std::function<void()>& publie) {
    for (const Travail& t : lot.travaux) {
        *octets += t.longueur;
        const char* donnees = lot.octets.data() + t.debut;
        switch (t.genre) {
            case Genre::Ouvre:
                extracteurs_[t.page] =
                    std::make_unique<ExtracteurLiens>(std::string(donnees, t.longueur), maxLiens_, maxLongueurUrl_);
                break;
            case Genre::Donnees: extracteurs_.at(t.page)->Ajoute(donnees, t.longueur); break;
            case Genre::Abandonne: extracteurs_.erase(t.page); break;
            case Genre::Ferme: {
                prets.emplace_back(t.page, extracteurs_.at(t.page)->Termine());
                extracteurs_.erase(t.page);
                *octetsPrets += OctetsUrls(prets.back().second);
                if (*octetsPrets >= maxOctetsResultats_ / 4) {
                    publie();
                    std::unique_lock<std::mutex> g(m_);
                    pris_.wait(g, [this] { return octetsResultats_ < maxOctetsResultats_ || sansBorne_ || fin_; });
                }
                break;
            }
        }
    }
}

void AnalyseEnFond::Boucle() {
    std::deque<Lot> lots;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(m_);
            travail_.wait(g, [this] { return fin_ || !file_.empty(); });
            if (fin_) return;
            lots.swap(file_);
        }
        size_t octets = 0, octetsPrets = 0;
        std::vector<std::pair<uint32_t, PageAnalysee>> prets;
        // What is ready, and the room its input took, handed back.
        auto publie = [&] {
            {
                std::lock_guard<std::mutex> g(m_);
                octets_ -= octets;
                octetsResultats_ += octetsPrets;
                for (auto& p : prets) resultats_.push_back(std::move(p));
            }
            octets = octetsPrets = 0;
            place_.notify_all();
            if (!prets.empty()) {
                fait_.notify_all();
                if (reveil_) reveil_();
            }
            prets.clear();
        };
        try {
            for (Lot& lot : lots) {
                Traite(lot, &octets, prets, &octetsPrets, publie);
                lot = Lot();
            }
        } catch (...) {
            // The crawl's thread raises it at its next look at the results;
            // nothing waits for this thread any more.
            {
                std::lock_guard<std::mutex> g(m_);
                erreur_ = std::current_exception();
            }
            place_.notify_all();
            fait_.notify_all();
            if (reveil_) reveil_();
            return;
        }
        publie();
        lots.clear();
    }
}

}  // namespace sm::crawl

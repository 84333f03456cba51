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

void AnalyseEnFond::Pousse(Travail t) {
    octetsEnvoi_ += t.donnees.size();
    envoi_.push_back(std::move(t));
    // One call of the transfers may bring many pages: what is gathered stays
    // within the bound too.
    if (octetsEnvoi_ >= maxOctets_ / 2) Envoie();
}

void AnalyseEnFond::Envoie() {
    if (envoi_.empty()) return;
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
        octets_ += octetsEnvoi_;
        for (Travail& t : envoi_) file_.push_back(std::move(t));
    }
    envoi_.clear();
    octetsEnvoi_ = 0;
    travail_.notify_one();
}

void AnalyseEnFond::Ouvre(uint32_t page, const std::string& url) { Pousse({Genre::Ouvre, page, url}); }

void AnalyseEnFond::Ajoute(uint32_t page, const char* donnees, size_t taille) {
    if (taille > 0) Pousse({Genre::Donnees, page, std::string(donnees, taille)});
}

void AnalyseEnFond::Ferme(uint32_t page) {
    ++fermees_;
    Pousse({Genre::Ferme, page, {}});
}

void AnalyseEnFond::Abandonne(uint32_t page) { Pousse({Genre::Abandonne, page, {}}); }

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

void AnalyseEnFond::Boucle() {
    std::unordered_map<uint32_t, std::unique_ptr<ExtracteurLiens>> extracteurs;
    std::deque<Travail> lot;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(m_);
            travail_.wait(g, [this] { return fin_ || !file_.empty(); });
            if (fin_) return;
            lot.swap(file_);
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
            for (Travail& t : lot) {
                octets += t.donnees.size();
                switch (t.genre) {
                    case Genre::Ouvre:
                        extracteurs[t.page] = std::make_unique<ExtracteurLiens>(t.donnees, maxLiens_, maxLongueurUrl_);
                        break;
                    case Genre::Donnees: extracteurs.at(t.page)->Ajoute(t.donnees.data(), t.donnees.size()); break;
                    case Genre::Abandonne: extracteurs.erase(t.page); break;
                    case Genre::Ferme: {
                        prets.emplace_back(t.page, extracteurs.at(t.page)->Termine());
                        extracteurs.erase(t.page);
                        octetsPrets += OctetsUrls(prets.back().second);
                        if (octetsPrets >= maxOctetsResultats_ / 4) {
                            publie();
                            std::unique_lock<std::mutex> g(m_);
                            pris_.wait(g, [this] { return octetsResultats_ < maxOctetsResultats_ || sansBorne_ || fin_; });
                        }
                        break;
                    }
                }
                t.donnees = std::string();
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
        lot.clear();
    }
}

}  // namespace sm::crawl

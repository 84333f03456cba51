#include "crawl/Ordonnanceur.h"

#include <algorithm>

namespace sm::crawl {

Hote& Ordonnanceur::Pour(const std::string& origine) {
    auto it = parOrigine_.find(origine);
    if (it != parOrigine_.end()) return *it->second;
    hotes_.push_back(std::make_unique<Hote>());
    Hote& h = *hotes_.back();
    h.origine = origine;
    h.delaiMs = delaiMs_;
    if (robotsConnus_) h.robots = Hote::Pret;
    parOrigine_.emplace(origine, &h);
    return h;
}

void Ordonnanceur::Enfile(Hote& h, uint32_t page, bool enTete) {
    ++enFile_;
    if (enTete) h.file.push_front(page);
    else h.file.push_back(page);
}

// One host's turn: its pages started while it is ready and transfers are
// free. A host with a delay starts one request a turn.
long Ordonnanceur::Tour(Hote& h, Lanceur& l, Horloge::time_point maintenant, long attente, bool* borne) {
    while (!h.file.empty() && l.Libre()) {
        if (h.robots == Hote::EnCours) break;
        if (h.prochain > maintenant) {
            long ms = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(h.prochain - maintenant).count()) + 1;
            return attente < 0 ? ms : std::min(attente, ms);
        }
        if (h.robots == Hote::Inconnu) {
            l.LanceRobots(h);
            h.prochain = Horloge::now() + std::chrono::milliseconds(h.delaiMs);
            break;
        }
        auto issue = l.LancePage(h, h.file.front());
        if (issue == Lanceur::Issue::Bornee) {
            *borne = true;
            break;
        }
        h.file.pop_front();
        --enFile_;
        if (issue == Lanceur::Issue::Ecartee) continue;
        h.prochain = Horloge::now() + std::chrono::milliseconds(h.delaiMs);
        if (h.delaiMs > 0) break;
    }
    return attente;
}

long Ordonnanceur::Demarre(Lanceur& l) {
    auto maintenant = Horloge::now();
    long attente = -1;
    size_t n = hotes_.size();
    for (size_t k = 0; k < n && l.Libre(); ++k) {
        bool borne = false;
        attente = Tour(*hotes_[(prochain_ + k) % n], l, maintenant, attente, &borne);
        // At the page bound the turn stays where it is: nothing may start.
        if (borne) return attente;
    }
    if (n > 0) prochain_ = (prochain_ + 1) % n;
    return attente;
}

double Ordonnanceur::PlancherDelaiS(size_t resteAuPlus) const {
    double plancher = 0;
    for (const auto& h : hotes_)
        plancher = std::max(plancher, static_cast<double>(std::min(h->file.size(), resteAuPlus)) *
                                          static_cast<double>(h->delaiMs) / 1000);
    return plancher;
}

}  // namespace sm::crawl

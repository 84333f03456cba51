/*
 * Loads the links of a file into a graph, with one thread reading and the calling thread adding to
 * the graph. The reader packs rows into batches and hands them over through a bounded queue; the
 * caller empties them into the graph and returns them for reuse. Only the calling thread touches
 * the graph, and batches leave in the order they came, so rows are added in the order read. Errors
 * on either side end both threads before reaching the caller.
 */
#include "site/Chargement.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sm::site {

namespace {

// Rows a batch holds, and batches in flight: enough for the two threads to
// run apart, a few megabytes at most.
constexpr std::size_t kRangees = 4096;
constexpr std::size_t kLotsEnRoute = 4;

struct Lot {
    struct Rangee {
        // Offsets into Octets rather than pointers, since Octets may move as it grows.
        std::size_t Source, LongueurSource, Cible, LongueurCible;
        double Poids;
    };
    std::string Octets;
    std::vector<Rangee> Rangees;

    void Ajoute(const AreteLue& a) {
        // The offsets must be taken before the appends. In an empty batch, "ab" to "cde" gives 0,
        // 2, 2, 3, and the next row starts at 5.
        Rangees.push_back({Octets.size(), a.Source.size(), Octets.size() + a.Source.size(), a.Cible.size(), a.Poids});
        Octets.append(a.Source);
        Octets.append(a.Cible);
    }
    void Donne(GrapheSite& g) const {
        for (const Rangee& r : Rangees)
            g.Ajoute({Octets.data() + r.Source, r.LongueurSource}, {Octets.data() + r.Cible, r.LongueurCible}, r.Poids);
    }
    void Vide() {
        // Clearing keeps the capacity in practice, so a reused batch seldom allocates.
        Octets.clear();
        Rangees.clear();
    }
};

// Thrown in the reading thread when the numbering one has stopped.
struct Abandon {};

class File {
public:
    // Reading side: hands a full batch over (waiting while kLotsEnRoute are
    // on their way) and gets an empty one back.
    std::unique_ptr<Lot> Echange(std::unique_ptr<Lot> plein) {
        std::unique_lock<std::mutex> verrou(m_);
        pourLecteur_.wait(verrou, [&] { return abandon_ || pleins_.size() < kLotsEnRoute; });
        if (abandon_) throw Abandon{};
        pleins_.push_back(std::move(plein));
        pourNumeroteur_.notify_one();
        // With 4 batches queued, one being emptied and this one, at most 6 exist.
        if (vides_.empty()) return std::make_unique<Lot>();
        auto v = std::move(vides_.back());
        vides_.pop_back();
        return v;
    }
    void Termine(std::exception_ptr erreur) {
        std::lock_guard<std::mutex> verrou(m_);
        fini_ = true;
        erreur_ = erreur;
        pourNumeroteur_.notify_one();
    }
    // Numbering side: the next batch, or nullptr once the reader is done.
    std::unique_ptr<Lot> Prend() {
        std::unique_lock<std::mutex> verrou(m_);
        pourNumeroteur_.wait(verrou, [&] { return fini_ || !pleins_.empty(); });
        // The end shows only once the queue is empty, so batches queued before Termine are still
        // delivered.
        if (pleins_.empty()) return nullptr;
        auto p = std::move(pleins_.front());
        pleins_.pop_front();
        pourLecteur_.notify_one();
        return p;
    }
    void Rend(std::unique_ptr<Lot> vide) {
        vide->Vide();
        std::lock_guard<std::mutex> verrou(m_);
        vides_.push_back(std::move(vide));
    }
    void Abandonne() {
        std::lock_guard<std::mutex> verrou(m_);
        abandon_ = true;
        // Wakes a reader waiting on a full queue, which would otherwise block the join forever.
        pourLecteur_.notify_one();
    }
    std::exception_ptr Erreur() {
        std::lock_guard<std::mutex> verrou(m_);
        return erreur_;
    }

private:
    std::mutex m_;
    std::condition_variable pourLecteur_, pourNumeroteur_;
    std::deque<std::unique_ptr<Lot>> pleins_;
    std::vector<std::unique_ptr<Lot>> vides_;
    bool fini_ = false, abandon_ = false;
    std::exception_ptr erreur_;
};

}  // namespace

BilanLecture LitDansLeGraphe(const std::string& chemin, const std::string& nom, const OptionsLecture& options,
                             GrapheSite& g) {
    const auto enUn = [&] {
        return LitAretes(chemin, nom, options, [&](const AreteLue& a) { g.Ajoute(a.Source, a.Cible, a.Poids); });
    };
    if (std::thread::hardware_concurrency() < 2) return enUn();

    File file;
    BilanLecture bilan;
    std::thread lecteur;
    try {
        lecteur = std::thread([&] {
            std::exception_ptr erreur;
            try {
                auto lot = std::make_unique<Lot>();
                bilan = LitAretes(chemin, nom, options, [&](const AreteLue& a) {
                    lot->Ajoute(a);
                    if (lot->Rangees.size() == kRangees) lot = file.Echange(std::move(lot));
                });
                // The last batch is usually partial; the empty one returned is dropped.
                if (!lot->Rangees.empty()) file.Echange(std::move(lot));
            } catch (const Abandon&) {
            } catch (...) {
                erreur = std::current_exception();
            }
            // Reached on every path, or Prend would wait forever.
            file.Termine(erreur);
        });
    } catch (const std::system_error&) {
        // The thread never started, so nothing has been read yet and the graph is unchanged.
        return enUn();
    }
    try {
        while (auto lot = file.Prend()) {
            lot->Donne(g);
            file.Rend(std::move(lot));
        }
    } catch (...) {
        file.Abandonne();
        lecteur.join();
        throw;
    }
    // The join must precede reading bilan, which the reader writes without a lock.
    lecteur.join();
    // After a read error, the graph keeps the batches already handed over.
    if (auto e = file.Erreur()) std::rethrow_exception(e);
    return bilan;
}

}  // namespace sm::site

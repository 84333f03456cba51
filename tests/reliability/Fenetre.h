#pragma once
// Driving the main window as the user does, under the offscreen platform:
// menu items triggered, mouse events delivered through Qt's dispatch, errors
// taken by a recorder in place of the error box.
#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <vector>

#include "app/Form1.h"

namespace sm::fiabilite {

using fenetre::TForm1;
using fenetre::TImage;
using fenetre::TMenuItem;

struct Fenetre {
    explicit Fenetre(const std::string& tables, std::uint64_t graine = 1) : f(std::make_unique<TForm1>()) {
        f->CreeDataModule(tables);
        f->Gen().Initialise(graine);
        f->MontreErreur = [this](const std::string& m) { erreurs.push_back(m); };
    }

    static void Choisit(TMenuItem& item) { item.Action()->trigger(); }

    static void Bouge(TImage* image, int x, int y, Qt::MouseButtons boutons = Qt::NoButton) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), image->mapToGlobal(QPointF(x, y)), Qt::NoButton, boutons,
                      Qt::NoModifier);
        QApplication::sendEvent(image, &e);
    }

    // The four drawing items: E enabled / e disabled, C checked / c not.
    std::string Menu() const {
        std::string s;
        for (const TMenuItem* m : {f->mosaique_.get(), f->contours.get(), f->lisse.get(), f->seuil_.get()}) {
            if (!s.empty()) s += ' ';
            s += m->Enabled() ? 'E' : 'e';
            s += m->Checked() ? 'C' : 'c';
        }
        return s;
    }

    // The menu after "Nouveau !" from start-up when `faites` stages (load
    // first) completed: each drawing stage that completed is checked and
    // disabled, and only the item after the last one completed is enabled.
    static std::string MenuApres(std::size_t faites) {
        std::string s;
        for (std::size_t k = 0; k < 4; ++k) {
            if (!s.empty()) s += ' ';
            s += faites == k + 1 ? 'E' : 'e';
            s += faites >= k + 2 ? 'C' : 'c';
        }
        return s;
    }

    std::unique_ptr<TForm1> f;
    std::vector<std::string> erreurs;
};

// Resident memory of this process, from /proc/self/statm.
long MemoireResidente();

}  // namespace sm::fiabilite

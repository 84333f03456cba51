#include "tests/support/FenetreEssai.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace sm::test {

FenetreEssai::FenetreEssai(const std::string& tables, std::uint64_t graine)
    : f(std::make_unique<TForm1>(graine)) {
    f->CreeDataModule(tables);
    boiteStandard = f->MontreErreur;
    f->MontreErreur = [this](const std::string& m) { erreurs.push_back(m); };
}

std::string FenetreEssai::Menu() const {
    std::string s;
    for (const TMenuItem* m : {f->mosaique_.get(), f->contours.get(), f->lisse.get(), f->seuil_.get()}) {
        if (!s.empty()) s += ' ';
        s += m->Enabled() ? 'E' : 'e';
        s += m->Checked() ? 'C' : 'c';
    }
    return s;
}

std::string MenuApres(std::size_t faites) {
    std::string s;
    for (std::size_t k = 0; k < 4; ++k) {
        if (!s.empty()) s += ' ';
        s += faites == k + 1 ? 'E' : 'e';
        s += faites >= k + 2 ? 'C' : 'c';
    }
    return s;
}

void Choisit(TMenuItem& item) { item.Action()->trigger(); }

void Bouge(TImage* image, int x, int y, Qt::MouseButtons boutons) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), image->mapToGlobal(QPointF(x, y)), Qt::NoButton, boutons,
                  Qt::NoModifier);
    QApplication::sendEvent(image, &e);
}

void Touche(QWidget* cible, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& texte) {
    QKeyEvent e(type, key, mods, texte);
    QApplication::sendEvent(cible, &e);
}

}  // namespace sm::test

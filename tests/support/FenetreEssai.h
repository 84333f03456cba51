#pragma once
// Driving the main window as the user does, under the offscreen platform:
// menu items triggered, keys and mouse events delivered through Qt's
// dispatch, errors taken by a recorder in place of the error box. The test
// programs that use it get their main() (one QApplication for the whole run)
// from the same library.
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Form1.h"

namespace sm::test {

using fenetre::TForm1;
using fenetre::TImage;
using fenetre::TMenuItem;

// The window on the tables of a folder, its generator seeded.
class FenetreEssai {
public:
    explicit FenetreEssai(const std::string& tables, std::uint64_t graine = 1);

    // The four drawing items: E enabled / e disabled, C checked / c not.
    std::string Menu() const;

    std::unique_ptr<TForm1> f;
    std::vector<std::string> erreurs;  // what the error box would have shown
    std::function<void(const std::string&)> boiteStandard;  // the error box the recorder replaced
};

// The menu after "Nouveau !" from start-up when `faites` stages (load first)
// completed: each drawing stage that completed is checked and disabled, and
// only the item after the last one completed is enabled.
std::string MenuApres(std::size_t faites);

void Choisit(TMenuItem& item);

// A mouse move over the image, with the buttons held.
void Bouge(TImage* image, int x, int y, Qt::MouseButtons boutons = Qt::NoButton);

// A key event delivered to a control as the window system delivers it.
void Touche(QWidget* cible, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& texte = {});

}  // namespace sm::test

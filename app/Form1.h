#pragma once
// The main window: its controls, its menus, the layout rules on resize, the
// recorded modifier keys, the zoom on click and the command handlers. The
// handlers only call the stages of the core, hand their bitmaps to the image
// controls and set the menu items.
#include <QMainWindow>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/Chargement.h"
#include "app/Controles.h"
#include "data/EtatDeclare.h"
#include "base/Generateur.h"

class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QScrollArea;
class QTabWidget;

namespace sm::fenetre {

// The outer size of the window as it is first laid out.
constexpr int GaucheInitiale = 190, HautInitial = 107;
constexpr int LargeurInitiale = 558, HauteurInitiale = 333;

class TForm1 : public QMainWindow {
public:
    explicit TForm1(QWidget* parent = nullptr);
    // With a seed, the creation seeds the generator with it instead of the
    // clock, so that the map matches the renderer's with the same seed.
    explicit TForm1(std::optional<std::uint64_t> graine, QWidget* parent = nullptr);
    ~TForm1() override;

    // The data module is made after the window, as at start-up; the program
    // reads its tables from ".", the tests from a directory of their own.
    void CreeDataModule(const std::string& repertoire = ".");
    std::unique_ptr<TDataModule1> DataModule1;

    // The controls, in the order the window declares them.
    QMenuBar* MainMenu1;
    QMenu* MenuFichier;
    QMenu* MenuDessine;
    std::unique_ptr<TMenuItem> Fichier, Nouveau, Ouvrir, Enregistrer, EnregistrerSous, Quitter, Dessine,
        mosaique_, contours;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QScrollArea* ScrollBox1;
    TImage* Image1;
    QWidget* TabSheet2;
    QScrollArea* ScrollBox2;
    TImage* Image2;
    QWidget* TabSheet3;
    QScrollArea* ScrollBox3;
    TImage* Image3;
    std::unique_ptr<TMenuItem> lisse, Nouveau1;
    QWidget* TabSheet4;
    QScrollArea* ScrollBox4;
    TImage* Image4;
    std::unique_ptr<TMenuItem> seuil_;
    TLabel* LabelY;
    TLabel* LabelX;
    TLabel* LabelXnum;
    TLabel* LabelYnum;
    QPlainTextEdit* Memo1;

    // Handlers. The sender is passed on as the window library does; none of
    // them uses it.
    void FormCreate(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormKeyDown(QObject* Sender, int& Key, std::uint8_t Shift);
    void FormKeyUp(QObject* Sender, int& Key, std::uint8_t Shift);
    void NouveauClick(QObject* Sender);
    void Nouveau1Click(QObject* Sender);
    void mosaique_Click(QObject* Sender);
    void contoursClick(QObject* Sender);
    void lisseClick(QObject* Sender);
    void seuil_Click(QObject* Sender);
    void Image1Click(QObject* Sender);
    void Image2Click(QObject* Sender);
    void Image3Click(QObject* Sender);
    void Image4Click(QObject* Sender);
    void Image1MouseMove(QObject* Sender, std::uint8_t Shift, int X, int Y);
    void Image2MouseMove(QObject* Sender, std::uint8_t Shift, int X, int Y);
    void Image3MouseMove(QObject* Sender, std::uint8_t Shift, int X, int Y);
    void Image4MouseMove(QObject* Sender, std::uint8_t Shift, int X, int Y);
    // Rewrites Memo1 for grid cell (i, j).
    void pickitup(int i, int j);

    EtatPartage& Etat() { return *etat_; }
    // The seed the creation gave the generator.
    std::uint64_t Graine() const { return graine_; }

    // The standard error box: a modal box with the message as plain text.
    // Tests put a recorder in its place.
    std::function<void(const std::string&)> MontreErreur;

    // Runs one handler body; any error ends it and goes to the error box, and
    // the window goes back to waiting for input.
    void Garde(const std::function<void()>& corps);

    // The sizes the layout rules read are the window's outer size:
    // frameGeometry(), with the window manager's frame and title bar and the
    // menu bar included (geometry() leaves the frame out; the menu bar is a
    // child inside it). The controls are placed in the central widget, whose
    // origin lies just below the menu bar. Without a window manager (plain X
    // server) the frame is 0; the offscreen platform reports 2 pixels a side.
    int LargeurExterieure() const;
    int HauteurExterieure() const;
    void FixeLargeurExterieure(int W);
    void FixeHauteurExterieure(int H);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* objet, QEvent* e) override;

private:
    void CreeControles();
    void Zoome(TImage* image);
    void AfficheChamp(TImage* image, const std::shared_ptr<Bitmap>& bitmap);
    void Inspecte(TImage* image, const TMenuItem& item, int X, int Y);

    std::unique_ptr<EtatPartage> etat_;
    std::optional<std::uint64_t> graineDemandee_;
    std::uint64_t graine_ = 0;
    Generateur gen_;
    bool cadreConnu_ = false;
};

}  // namespace sm::fenetre

// The main window driven as the user drives it: menu items triggered, images
// clicked, keys and mouse moves delivered through Qt's event dispatch, under
// the offscreen platform. Errors go to a recorder in place of the error box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "zones/Inspecteur.h"
#include "pipeline/Pipeline.h"
#include "Site.h"

namespace sm::fenetre {
namespace {

namespace fs = std::filesystem;

class Fenetre : public ::testing::Test {
protected:
    void SetUp() override {
        dossier_ = essai::DossierTemporaire();
        ASSERT_FALSE(dossier_.empty());
        essai::EcritSite(dossier_);
        f_ = std::make_unique<TForm1>();
        f_->CreeDataModule(dossier_.string());
        f_->Gen().Initialise(20240611);  // a fixed mosaic
        boiteStandard_ = f_->MontreErreur;
        f_->MontreErreur = [this](const std::string& m) { erreurs_.push_back(m); };
    }
    void TearDown() override {
        f_.reset();
        fs::remove_all(dossier_);
    }

    void Affiche() {
        f_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f_.get()));
    }

    // The four drawing items: E enabled / e disabled, C checked / c not.
    std::string Menu() const {
        std::string s;
        for (const TMenuItem* m : {f_->mosaique_.get(), f_->contours.get(), f_->lisse.get(), f_->seuil_.get()}) {
            if (!s.empty()) s += ' ';
            s += m->Enabled() ? 'E' : 'e';
            s += m->Checked() ? 'C' : 'c';
            // What the menu shows is what the item holds.
            EXPECT_EQ(m->Action()->isChecked(), m->Checked());
        }
        for (const TMenuItem* m : {f_->Nouveau.get(), f_->Nouveau1.get(), f_->Ouvrir.get(), f_->Enregistrer.get(),
                                   f_->EnregistrerSous.get(), f_->Quitter.get()}) {
            EXPECT_TRUE(m->Enabled()) << m->Caption().toStdString();
            EXPECT_FALSE(m->Checked()) << m->Caption().toStdString();
            EXPECT_FALSE(m->Action()->isChecked()) << m->Caption().toStdString();
        }
        return s;
    }

    static void Choisit(TMenuItem& item) { item.Action()->trigger(); }

    // A key event delivered to a control as the window system delivers it.
    static void Touche(QWidget* cible, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                       const QString& texte = {}) {
        QKeyEvent e(type, key, mods, texte);
        QApplication::sendEvent(cible, &e);
    }
    void ToucheAuMemo(Qt::KeyboardModifiers mods) { Touche(f_->Memo1, QEvent::KeyPress, Qt::Key_F5, mods); }

    static void Bouge(TImage* image, int x, int y, Qt::MouseButtons boutons = Qt::NoButton) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), image->mapToGlobal(QPointF(x, y)), Qt::NoButton, boutons,
                      Qt::NoModifier);
        QApplication::sendEvent(image, &e);
    }

    QStringList Memo() const {
        const QString t = f_->Memo1->toPlainText();
        return t.isEmpty() ? QStringList() : t.split('\n');
    }
    static QStringList EnLignes(const std::vector<std::string>& lignes) {
        QStringList l;
        for (const std::string& s : lignes) l << QString::fromStdString(s);
        return l;
    }

    fs::path dossier_;
    std::unique_ptr<TForm1> f_;
    std::vector<std::string> erreurs_;
    std::function<void(const std::string&)> boiteStandard_;
};

bool MemeImage(const QImage& q, const Bitmap& b) {
    if (q.width() != b.Width() || q.height() != b.Height()) return false;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const QRgb p = q.pixel(x, y);
            const Rgb c = b.Pixel(x, y);
            if (qRed(p) != c.r || qGreen(p) != c.g || qBlue(p) != c.b) return false;
        }
    return true;
}

// ---- controls and menus at start-up --------------------------------------------

TEST_F(Fenetre, ControlesAuDemarrage) {
    EXPECT_EQ(f_->windowTitle(), "Form1");
    EXPECT_EQ(f_->frameGeometry(), QRect(190, 107, 558, 333));
    EXPECT_EQ(f_->font().pointSize(), 8);

    const struct {
        QWidget* w;
        const char* parent;
        QRect r;
    } cas[] = {
        {f_->PageControl1, "client", {0, 0, 425, 249}},  {f_->ScrollBox1, "TabSheet1", {0, 0, 415, 220}},
        {f_->ScrollBox2, "TabSheet2", {0, 0, 417, 217}}, {f_->ScrollBox3, "TabSheet3", {0, 0, 417, 217}},
        {f_->ScrollBox4, "TabSheet4", {0, 0, 417, 217}}, {f_->Image1, "qt_scrollarea_viewport", {0, 0, 381, 185}},
        {f_->Image2, "qt_scrollarea_viewport", {0, 0, 409, 201}},
        {f_->Image3, "qt_scrollarea_viewport", {0, 0, 409, 201}},
        {f_->Image4, "qt_scrollarea_viewport", {0, 0, 409, 201}}, {f_->Memo1, "client", {427, 0, 121, 249}},
        {f_->LabelX, "client", {8, 260, 19, 13}},        {f_->LabelXnum, "client", {32, 260, 6, 13}},
        {f_->LabelY, "client", {200, 260, 19, 13}},      {f_->LabelYnum, "client", {232, 260, 6, 13}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.w->objectName().toStdString());
        EXPECT_EQ(c.w->parentWidget()->objectName(), c.parent);
        EXPECT_EQ(c.w->geometry(), c.r);
    }
    // The client area is the window below its menu bar.
    EXPECT_EQ(f_->centralWidget()->objectName(), "client");
    EXPECT_EQ(f_->ScrollBox1->widget(), f_->Image1);
    EXPECT_EQ(f_->ScrollBox4->widget(), f_->Image4);
    for (QScrollArea* b : {f_->ScrollBox1, f_->ScrollBox2, f_->ScrollBox3, f_->ScrollBox4})
        EXPECT_FALSE(b->widgetResizable());

    EXPECT_EQ(f_->PageControl1->count(), 4);
    const char* onglets[] = {"Mosaique", "Contours", "Contours lissés", "Zones seuillées"};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f_->PageControl1->tabText(k), QString::fromUtf8(onglets[k]));
    EXPECT_EQ(f_->PageControl1->widget(0), f_->TabSheet1);
    EXPECT_EQ(f_->PageControl1->widget(3), f_->TabSheet4);
    EXPECT_EQ(f_->PageControl1->currentWidget(), f_->TabSheet4);

    EXPECT_TRUE(f_->Image1->AutoSize());
    for (TImage* i : {f_->Image1, f_->Image2, f_->Image3, f_->Image4}) {
        EXPECT_FALSE(i->Stretch());
        EXPECT_TRUE(i->Picture().isNull());
        EXPECT_TRUE(i->hasMouseTracking());
    }
    for (TImage* i : {f_->Image2, f_->Image3, f_->Image4}) EXPECT_FALSE(i->AutoSize());

    EXPECT_TRUE(f_->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(f_->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(f_->Memo1->isReadOnly());
    EXPECT_EQ(f_->LabelX->Caption(), "X = ");
    EXPECT_EQ(f_->LabelY->Caption(), "Y = ");
    EXPECT_EQ(f_->LabelXnum->Caption(), "0");
    EXPECT_EQ(f_->LabelYnum->Caption(), "0");
    for (TLabel* l : {f_->LabelX, f_->LabelY, f_->LabelXnum, f_->LabelYnum})
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(f_->Etat().EtatShift, 0);
}

TEST_F(Fenetre, MenuAuDemarrage) {
    auto textes = [](const QList<QAction*>& actions) {
        QStringList l;
        for (const QAction* a : actions) l << a->text();
        return l;
    };
    EXPECT_EQ(textes(f_->MainMenu1->actions()), QStringList({"Fichier", "Dessine...."}));
    EXPECT_EQ(textes(f_->MenuFichier->actions()),
              QStringList({"Nouveau...", "Nouveau !", "Ouvrir...", "Enregistrer", "Enregistrer sous ...", "Quitter"}));
    EXPECT_EQ(textes(f_->MenuDessine->actions()),
              QStringList({"... mosaique", "... contours", QString::fromUtf8("... contours lissés"),
                           QString::fromUtf8("... zones seuillées")}));
    for (QMenu* m : {f_->MenuFichier, f_->MenuDessine})
        for (const QAction* a : m->actions()) EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
    EXPECT_TRUE(f_->Fichier->Enabled());
    EXPECT_TRUE(f_->Dessine->Enabled());
    EXPECT_FALSE(f_->MainMenu1->isNativeMenuBar());
    EXPECT_EQ(Menu(), "ec ec ec ec");
}

// ---- layout ------------------------------------------------------------------------

// The user sets the outer size, as a window manager does when the frame is dragged.
void TailleExterieure(TForm1& f, int W, int H) {
    f.resize(QSize(W, H) - (f.frameGeometry().size() - f.size()));
}

void AttendDisposition(TForm1& f, int W, int H) {
    SCOPED_TRACE(testing::Message() << "at " << W << "x" << H);
    ASSERT_EQ(f.LargeurExterieure(), W);
    ASSERT_EQ(f.HauteurExterieure(), H);
    EXPECT_EQ(f.PageControl1->geometry(), QRect(0, 0, W - 140, H - 80));
    for (QScrollArea* b : {f.ScrollBox1, f.ScrollBox2, f.ScrollBox3, f.ScrollBox4})
        EXPECT_EQ(b->geometry(), QRect(0, 0, W - 150, H - 110)) << b->objectName().toStdString();
    EXPECT_EQ(f.Memo1->geometry(), QRect(W - 130, 0, 121, H - 80));
    EXPECT_EQ(f.LabelX->pos(), QPoint(8, H - 80));
    EXPECT_EQ(f.LabelXnum->pos(), QPoint(32, H - 80));
    EXPECT_EQ(f.LabelY->pos(), QPoint(200, H - 80));
    EXPECT_EQ(f.LabelYnum->pos(), QPoint(232, H - 80));
    // Nothing else moves: the images keep their place and size.
    EXPECT_EQ(f.Image1->geometry(), QRect(0, 0, 381, 185));
}

TEST_F(Fenetre, DispositionAuPremierAffichageEtAuRedimensionnement) {
    Affiche();
    AttendDisposition(*f_, 558, 333);
    // The numbers the window shows at its stored size.
    EXPECT_EQ(f_->PageControl1->size(), QSize(418, 253));
    EXPECT_EQ(f_->ScrollBox2->size(), QSize(408, 223));
    EXPECT_EQ(f_->Memo1->x(), 428);
    EXPECT_EQ(f_->LabelX->y(), 253);

    TailleExterieure(*f_, 480, 300);
    AttendDisposition(*f_, 480, 300);
    EXPECT_EQ(f_->PageControl1->size(), QSize(340, 220));
    EXPECT_EQ(f_->ScrollBox3->size(), QSize(330, 190));
    EXPECT_EQ(f_->Memo1->x(), 350);

    TailleExterieure(*f_, 900, 700);
    AttendDisposition(*f_, 900, 700);
}

TEST_F(Fenetre, TropPetiteLaFenetreRevientAuMinimum) {
    Affiche();
    const struct {
        QSize demande, obtenu;
    } cas[] = {
        {{400, 200}, {480, 300}},
        {{300, 500}, {480, 500}},
        {{600, 250}, {600, 300}},
        {{479, 299}, {480, 300}},
    };
    for (const auto& c : cas) {
        TailleExterieure(*f_, c.demande.width(), c.demande.height());
        AttendDisposition(*f_, c.obtenu.width(), c.obtenu.height());
    }
}

// ---- the menu across the commands -------------------------------------------------

TEST_F(Fenetre, MenuPasAPasEtAffichageDesImages) {
    Affiche();
    Choisit(*f_->Nouveau);
    EXPECT_EQ(Menu(), "Ec ec ec ec");
    EXPECT_EQ(f_->Etat().Liens(0, 1), 16.0);

    Choisit(*f_->mosaique_);
    EXPECT_EQ(Menu(), "eC Ec ec ec");
    ASSERT_FALSE(f_->Image1->Picture().isNull());
    EXPECT_TRUE(MemeImage(f_->Image1->Picture(), *f_->Etat().BitmapMosaique));
    EXPECT_EQ(f_->Image1->Width(), 50);
    EXPECT_EQ(f_->Image1->Height(), 50);
    EXPECT_TRUE(f_->Image1->AutoSize());
    EXPECT_FALSE(f_->Image1->Stretch());

    Choisit(*f_->contours);
    EXPECT_EQ(Menu(), "eC eC Ec ec");
    Choisit(*f_->lisse);
    EXPECT_EQ(Menu(), "eC eC eC Ec");
    const Bitmap lisse = *f_->Etat().BitmapLisse;
    Choisit(*f_->seuil_);
    EXPECT_EQ(Menu(), "eC eC eC eC");
    EXPECT_TRUE(erreurs_.empty());

    // Each field picture: its bitmap at one eighth, stretched, AutoSize off.
    const struct {
        TImage* image;
        const Bitmap& bitmap;
    } champs[] = {{f_->Image2, *f_->Etat().BitmapContours}, {f_->Image3, lisse}, {f_->Image4, *f_->Etat().BitmapLisse}};
    for (const auto& c : champs) {
        SCOPED_TRACE(c.image->objectName().toStdString());
        EXPECT_TRUE(MemeImage(c.image->Picture(), c.bitmap));
        EXPECT_EQ(c.image->Width(), 50);
        EXPECT_EQ(c.image->Height(), 50);
        EXPECT_EQ(c.image->size(), QSize(50, 50));
        EXPECT_FALSE(c.image->AutoSize());
        EXPECT_TRUE(c.image->Stretch());
    }
    // The zones replaced BitmapLisse; the smoothed picture kept its own copy.
    EXPECT_FALSE(MemeImage(f_->Image3->Picture(), *f_->Etat().BitmapLisse));

    // Loading again makes only the mosaic available; check marks stay.
    Choisit(*f_->Nouveau);
    EXPECT_EQ(Menu(), "EC eC eC eC");
    Choisit(*f_->mosaique_);
    EXPECT_EQ(Menu(), "eC EC eC eC");
    EXPECT_EQ(f_->PageControl1->currentWidget(), f_->TabSheet4);
}

TEST_F(Fenetre, NouveauToutDesLeDemarragePuisNouveau) {
    Affiche();
    Choisit(*f_->Nouveau1);
    EXPECT_TRUE(erreurs_.empty()) << erreurs_.front();
    EXPECT_EQ(Menu(), "eC eC eC eC");
    for (TImage* i : {f_->Image1, f_->Image2, f_->Image3, f_->Image4}) {
        EXPECT_FALSE(i->Picture().isNull()) << i->objectName().toStdString();
        EXPECT_EQ(i->Width(), 50);
    }
    EXPECT_TRUE(MemeImage(f_->Image4->Picture(), *f_->Etat().BitmapLisse));
    EXPECT_EQ(f_->PageControl1->currentWidget(), f_->TabSheet4);

    Choisit(*f_->Nouveau);
    EXPECT_EQ(Menu(), "EC eC eC eC");
    EXPECT_EQ(f_->PageControl1->currentWidget(), f_->TabSheet4);
}

TEST_F(Fenetre, LesQuatreArticlesSansActionNeChangentRien) {
    Affiche();
    for (TMenuItem* m : {f_->Ouvrir.get(), f_->Enregistrer.get(), f_->EnregistrerSous.get(), f_->Quitter.get()}) {
        Choisit(*m);
        EXPECT_EQ(Menu(), "ec ec ec ec") << m->Caption().toStdString();
    }
    EXPECT_TRUE(f_->isVisible());  // "Quitter" does not end the program
    EXPECT_EQ(f_->Etat().Liens(0, 1), 0.0);
    EXPECT_TRUE(erreurs_.empty());
}

TEST_F(Fenetre, UnChargementEnEchecLaisseLeMenuEtMontreLErreur) {
    fs::remove(dossier_ / "tablelien.DB");
    Choisit(*f_->Nouveau);
    ASSERT_EQ(erreurs_.size(), 1u);
    EXPECT_FALSE(erreurs_[0].empty());
    EXPECT_EQ(Menu(), "ec ec ec ec");

    // The same through "Nouveau !": nothing after the load runs.
    Choisit(*f_->Nouveau1);
    EXPECT_EQ(erreurs_.size(), 2u);
    EXPECT_EQ(Menu(), "ec ec ec ec");
    EXPECT_TRUE(f_->Image1->Picture().isNull());
}

TEST_F(Fenetre, NouveauRelitLesTablesApresUnEchec) {
    // A node table without the URL field: the load stops on it with that
    // table still open.
    EcritTableParadox((dossier_ / "tablenoeuds.DB").string(), {{"Index_URL", 'I'}, {"Adresse", 'A', 80}},
                      {{std::int32_t(1), std::string("http://site.example/page1")}});
    Choisit(*f_->Nouveau);
    ASSERT_EQ(erreurs_.size(), 1u);
    EXPECT_NE(erreurs_[0].find("URL"), std::string::npos) << erreurs_[0];

    // The table corrected on disk is read afresh by the next load.
    essai::EcritNoeuds(dossier_, 20);
    Choisit(*f_->Nouveau);
    EXPECT_EQ(erreurs_.size(), 1u) << erreurs_.back();
    EXPECT_EQ(f_->Etat().URLs[20], "http://site.example/page20");
    EXPECT_EQ(Menu(), "Ec ec ec ec");
}

TEST_F(Fenetre, LaBoiteDErreurMontreLeMessageEnTexteBrut) {
    // The load's message names the table; a name with markup in it shows as is.
    f_->DataModule1->TableLiens.TableName = "<b>absente</b>.DB";
    std::string texte = "(no box)";
    Qt::TextFormat format = Qt::RichText;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QObject contexte;  // the timer dies with the test if no box ever shows
    QTimer::singleShot(0, &contexte, [&] {
        auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(boite, nullptr);
        texte = boite->text().toStdString();
        format = boite->textFormat();
        icone = boite->icon();
        boite->accept();
    });
    f_->MontreErreur = boiteStandard_;
    f_->Nouveau->Action()->trigger();  // returns once the box is closed
    EXPECT_NE(texte.find("<b>absente</b>.DB"), std::string::npos) << texte;
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icone, QMessageBox::Critical);
    EXPECT_EQ(Menu(), "ec ec ec ec");
}

TEST_F(Fenetre, NouveauSArreteALaPremiereEtapeEnEchec) {
    // Without links every border is 0: the contour picture divides 0 by 0.
    essai::EcritLiens(dossier_, {});
    Affiche();
    Choisit(*f_->Nouveau1);
    EXPECT_EQ(erreurs_, std::vector<std::string>({"Invalid floating point operation"}));
    EXPECT_EQ(Menu(), "eC Ec ec ec");
    EXPECT_FALSE(f_->Image1->Picture().isNull());
    for (TImage* i : {f_->Image2, f_->Image3, f_->Image4}) EXPECT_TRUE(i->Picture().isNull());
    EXPECT_EQ(f_->Image2->size(), QSize(409, 201));

    // The failed command stays available and fails the same way.
    Choisit(*f_->contours);
    EXPECT_EQ(erreurs_.size(), 2u);
    EXPECT_EQ(Menu(), "eC Ec ec ec");
    EXPECT_EQ(f_->PageControl1->currentWidget(), f_->TabSheet4);
}

// ---- keys and zoom ------------------------------------------------------------------

TEST_F(Fenetre, ApercuDesTouchesAvecLeFocusDansLeMemo) {
    Affiche();
    f_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f_.get()));
    f_->Memo1->setFocus();
    ASSERT_TRUE(f_->Memo1->hasFocus());

    // Through the window system, to whichever control has the focus.
    QTest::keyPress(f_->windowHandle(), Qt::Key_X, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(f_->Etat().EtatShift, ssShift | ssCtrl);
    QTest::keyClick(f_->windowHandle(), Qt::Key_Q);
    EXPECT_EQ(f_->Etat().EtatShift, 0);
    // The key still reached the memo.
    EXPECT_EQ(f_->Memo1->toPlainText(), "q");

    // The window system gives the modifiers held before the event; for a
    // modifier key Qt reports the state after it, and that is what is kept.
    const struct {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers avant;
        std::uint8_t attendu;
    } cas[] = {
        {QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier, ssAlt},
        {QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier, 0},
        {QEvent::KeyPress, Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier, 7},
        {QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier, ssCtrl},
        {QEvent::KeyPress, Qt::Key_B, Qt::KeypadModifier | Qt::MetaModifier, 0},
    };
    for (const auto& c : cas) {
        Touche(f_->Memo1, c.type, c.key, c.avant);
        EXPECT_EQ(f_->Etat().EtatShift, c.attendu) << c.key;
    }
    // Another control of the window is seen too; a window of its own is not.
    Touche(f_->PageControl1, QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(f_->Etat().EtatShift, ssCtrl);
    QLineEdit ailleurs;
    Touche(&ailleurs, QEvent::KeyPress, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(f_->Etat().EtatShift, ssCtrl);
}

TEST_F(Fenetre, TabDansLeMemoPasseLeFocus) {
    Affiche();
    f_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f_.get()));
    f_->Memo1->setPlainText("ligne");
    f_->Memo1->setFocus();
    ASSERT_TRUE(f_->Memo1->hasFocus());
    QTest::keyClick(f_->windowHandle(), Qt::Key_Tab);
    EXPECT_FALSE(f_->Memo1->hasFocus());
    EXPECT_EQ(f_->Memo1->toPlainText(), "ligne") << "no tab typed";

    // Back along the tab order, the page control comes before the memo.
    f_->Memo1->setFocus();
    QTest::keyClick(f_->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == f_->PageControl1 || f_->PageControl1->isAncestorOf(focus))
        << focus->metaObject()->className();
    EXPECT_EQ(f_->Memo1->toPlainText(), "ligne");
}

TEST_F(Fenetre, UnDoubleClicNAgranditQuUneFois) {
    Affiche();
    Choisit(*f_->Nouveau1);
    ASSERT_EQ(f_->Image4->Width(), 50);
    // Through the window system's path, where Qt makes the second press a
    // press and a double click.
    const QPoint p = f_->Image4->mapTo(f_.get(), QPoint(10, 10));
    QTest::mouseDClick(f_->windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(f_->Image4->Width(), 100);
    EXPECT_EQ(f_->Image4->Height(), 100);
    // A later click, long enough after, is a click of its own.
    QTest::mouseClick(f_->windowHandle(), Qt::LeftButton, Qt::NoModifier, p, 1000);
    EXPECT_EQ(f_->Image4->Width(), 200);
}

TEST_F(Fenetre, ClicSansToucheAgranditMemeSansImage) {
    f_->Image2->OnClick();
    EXPECT_EQ(f_->Image2->Width(), 818);
    EXPECT_EQ(f_->Image2->Height(), 402);
    EXPECT_EQ(f_->Image2->size(), QSize(818, 402));
    EXPECT_TRUE(f_->Image2->Stretch());
    EXPECT_FALSE(f_->Image2->AutoSize());
    // The other three are untouched.
    EXPECT_EQ(f_->Image1->size(), QSize(381, 185));
    EXPECT_FALSE(f_->Image1->Stretch());
    for (TImage* i : {f_->Image3, f_->Image4}) {
        EXPECT_EQ(i->Width(), 409);
        EXPECT_FALSE(i->Stretch());
    }
}

TEST_F(Fenetre, ClicApresAltReduitArrondiAuPair) {
    ToucheAuMemo(Qt::AltModifier);
    const struct {
        int avant, apres;
    } cas[] = {{201, 100}, {203, 102}, {1, 0}};
    for (const auto& c : cas) {
        f_->Image3->SetWidth(c.avant);
        f_->Image3->SetHeight(c.avant);
        f_->Image3->OnClick();
        EXPECT_EQ(f_->Image3->Width(), c.apres) << c.avant;
        EXPECT_EQ(f_->Image3->Height(), c.apres) << c.avant;
    }
    // A dimension that reached 0 stays 0 when zooming in again.
    ToucheAuMemo(Qt::NoModifier);
    f_->Image3->SetHeight(7);
    f_->Image3->OnClick();
    EXPECT_EQ(f_->Image3->Width(), 0);
    EXPECT_EQ(f_->Image3->Height(), 14);
    EXPECT_TRUE(erreurs_.empty());
}

TEST_F(Fenetre, ClicAvecDAutresModificateursNeFaitRien) {
    for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
                                    Qt::AltModifier | Qt::ShiftModifier, Qt::AltModifier | Qt::ControlModifier}) {
        ToucheAuMemo(m);
        f_->Image4->OnClick();
        EXPECT_EQ(f_->Image4->Width(), 409) << int(m);
        EXPECT_FALSE(f_->Image4->Stretch());
    }
    ToucheAuMemo(Qt::NoModifier);
    f_->Image4->OnClick();
    EXPECT_EQ(f_->Image4->Width(), 818);
}

TEST_F(Fenetre, LeVingtSixiemeAgrandissementDepasse) {
    Choisit(*f_->Nouveau);
    Choisit(*f_->mosaique_);
    ASSERT_EQ(f_->Image1->Width(), 50);
    for (int k = 0; k < 25; ++k) f_->Image1->OnClick();
    EXPECT_TRUE(erreurs_.empty());
    EXPECT_EQ(f_->Image1->Width(), 1677721600);
    EXPECT_EQ(f_->Image1->Height(), 1677721600);
    // The widget itself is held to Qt's largest size.
    EXPECT_EQ(f_->Image1->size(), QSize(16777215, 16777215));

    f_->Image1->OnClick();
    EXPECT_EQ(erreurs_, std::vector<std::string>({"Integer overflow"}));
    EXPECT_EQ(f_->Image1->Width(), 1677721600);
    EXPECT_EQ(f_->Image1->Height(), 1677721600);

    // Drawing the mosaic again undoes the zoom through AutoSize.
    Choisit(*f_->Nouveau);
    Choisit(*f_->mosaique_);
    EXPECT_EQ(f_->Image1->Width(), 50);
    EXPECT_TRUE(f_->Image1->Stretch());
}

// ---- mouse moves ----------------------------------------------------------------------

TEST_F(Fenetre, LesImagesNeReagissentQuUneFoisLeurEtapeDessinee) {
    Affiche();
    f_->Memo1->setPlainText("avant");
    for (TImage* i : {f_->Image1, f_->Image2, f_->Image3, f_->Image4}) Bouge(i, 12, 30);
    EXPECT_EQ(f_->LabelXnum->Caption(), "0");
    EXPECT_EQ(f_->LabelYnum->Caption(), "0");
    EXPECT_EQ(f_->Memo1->toPlainText(), "avant");

    Choisit(*f_->Nouveau);
    Choisit(*f_->mosaique_);
    for (TImage* i : {f_->Image2, f_->Image3, f_->Image4}) Bouge(i, 12, 30);
    EXPECT_EQ(f_->LabelXnum->Caption(), "0");
    EXPECT_EQ(f_->Memo1->toPlainText(), "avant");

    Bouge(f_->Image1, 12, 30);
    EXPECT_EQ(f_->LabelXnum->Caption(), "12/50");
    EXPECT_EQ(f_->LabelYnum->Caption(), "30/50");
    // At the first size the cell is (X + 1, Y + 1); no island line yet.
    EXPECT_EQ(Memo(), EnLignes(sm::pickitup(f_->Etat(), 13, 31, false)));
    ASSERT_FALSE(Memo().isEmpty());
    EXPECT_FALSE(Memo().front().startsWith("   "));
    EXPECT_TRUE(erreurs_.empty());
}

TEST_F(Fenetre, ApresLesZonesChaqueImageMontreLaLigneDIlot) {
    Choisit(*f_->Nouveau1);
    ASSERT_EQ(Menu(), "eC eC eC eC");
    for (TImage* i : {f_->Image4, f_->Image1}) {
        SCOPED_TRACE(i->objectName().toStdString());
        Bouge(i, 40, 7);
        EXPECT_EQ(f_->LabelXnum->Caption(), "40/50");
        EXPECT_EQ(f_->LabelYnum->Caption(), "7/50");
        const QStringList memo = Memo();
        EXPECT_EQ(memo, EnLignes(sm::pickitup(f_->Etat(), 41, 8, true)));
        ASSERT_GE(memo.size(), 2);
        EXPECT_TRUE(memo[0] == "   Hors Ilots" || memo[0].startsWith(QString::fromUtf8("   Ilot n°")));
        EXPECT_EQ(memo.filter(QRegularExpression("^> ")).size(), 1);
    }
    // The published method does the same for any cell.
    f_->pickitup(50, 50);
    EXPECT_EQ(Memo(), EnLignes(sm::pickitup(f_->Etat(), 50, 50, true)));
    EXPECT_EQ(Memo().front(), "   Hors Ilots");
}

TEST_F(Fenetre, PointeurSansCelluleLaisseLeMemoSansErreur) {
    Choisit(*f_->Nouveau1);
    Bouge(f_->Image4, 10, 10);
    const QString memo = f_->Memo1->toPlainText();
    ASSERT_FALSE(memo.isEmpty());

    // Dragged past the picture's edges with the button held.
    Bouge(f_->Image4, -5, 70, Qt::LeftButton);
    EXPECT_EQ(f_->LabelXnum->Caption(), "-5/50");
    EXPECT_EQ(f_->LabelYnum->Caption(), "70/50");
    EXPECT_EQ(f_->Memo1->toPlainText(), memo);

    // Zoomed out to 1 by 1 pixel: 50, 25, 12, 6, 3, 2, 1.
    ToucheAuMemo(Qt::AltModifier);
    for (int k = 0; k < 6; ++k) f_->Image4->OnClick();
    ASSERT_EQ(f_->Image4->Width(), 1);
    ASSERT_EQ(f_->Image4->Height(), 1);
    for (QPoint p : {QPoint(0, 0), QPoint(3, 0)}) {
        Bouge(f_->Image4, p.x(), p.y(), Qt::LeftButton);
        EXPECT_EQ(f_->LabelXnum->Caption(), QString("%1/1").arg(p.x()));
        EXPECT_EQ(f_->LabelYnum->Caption(), "0/1");
        EXPECT_EQ(f_->Memo1->toPlainText(), memo);
    }
    EXPECT_TRUE(erreurs_.empty());
}

TEST(FenetreGraine, LaGraineDonneeDonneLaCarteDuRendu) {
    const fs::path dossier = essai::DossierTemporaire();
    ASSERT_FALSE(dossier.empty());
    essai::EcritSite(dossier);
    for (std::uint64_t graine : {std::uint64_t(1), std::uint64_t(987654321)}) {
        TForm1 f(graine);
        EXPECT_EQ(f.Graine(), graine);
        f.CreeDataModule(dossier.string());
        std::vector<std::string> erreurs;
        f.MontreErreur = [&](const std::string& m) { erreurs.push_back(m); };
        f.Nouveau1->Action()->trigger();
        ASSERT_TRUE(erreurs.empty()) << erreurs.front();

        auto etat = std::make_unique<EtatPartage>();
        const Deroulement d = ExecutePipeline(*etat, dossier.string(), graine);
        ASSERT_FALSE(d.etapeEnErreur) << d.message;
        for (int i = 1; i <= 50; ++i)
            for (int k = 1; k <= 50; ++k) ASSERT_EQ(f.Etat().Grille(i, k), etat->Grille(i, k)) << graine;
        EXPECT_TRUE(MemeImage(f.Image4->Picture(), *d.imageZones)) << graine;
    }
    fs::remove_all(dossier);
}

}  // namespace
}  // namespace sm::fenetre

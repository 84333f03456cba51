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

#include "data/EtatPartage.h"
#include "app/Form1.h"
#include "zones/Inspecteur.h"
#include "pipeline/Pipeline.h"
#include "tests/support/DossierTemporaire.h"
#include "tests/support/FenetreEssai.h"
#include "tests/support/TablesDeSite.h"

namespace sm::fenetre {
namespace {

namespace fs = std::filesystem;

using test::Bouge;
using test::Choisit;
using test::Touche;

// The window on the small site, seeded for a fixed mosaic.
class Fenetre : public ::testing::Test {
protected:
    // The tables are written after w_ is built, because members are initialised before SetUp runs.
    // The tests read them only through a later menu command, so a test may still change the files
    // first.
    void SetUp() override { test::EcritPetitSite(dossier_); }

    // The first show applies the layout rules to the controls. A test that wants the stored
    // geometry must not call this; one that needs the laid-out sizes, the focus or real window
    // events must.
    void Affiche() {
        w_.f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w_.f.get()));
    }

    // The four drawing items: E enabled / e disabled, C checked / c not.
    std::string Menu() const {
        for (const TMenuItem* m : {w_.f->mosaique_.get(), w_.f->contours.get(), w_.f->lisse.get(), w_.f->seuil_.get()}) {
            // What the menu shows is what the item holds.
            EXPECT_EQ(m->Action()->isChecked(), m->Checked());
        }
        // Each call also checks that the six file items stay enabled and unchecked, so every
        // comparison of the returned string covers them too. Only EXPECT macros fit here, since
        // ASSERT needs a function returning void.
        for (const TMenuItem* m : {w_.f->Nouveau.get(), w_.f->Nouveau1.get(), w_.f->Ouvrir.get(), w_.f->Enregistrer.get(),
                                   w_.f->EnregistrerSous.get(), w_.f->Quitter.get()}) {
            EXPECT_TRUE(m->Enabled()) << m->Caption().toStdString();
            EXPECT_FALSE(m->Checked()) << m->Caption().toStdString();
            EXPECT_FALSE(m->Action()->isChecked()) << m->Caption().toStdString();
        }
        return w_.Menu();
    }

    // What counts is the modifiers: the window keeps those of the last key event, and the next
    // click on an image reads them. F5 itself types nothing into the memo.
    void ToucheAuMemo(Qt::KeyboardModifiers mods) { Touche(w_.f->Memo1, QEvent::KeyPress, Qt::Key_F5, mods); }

    QStringList Memo() const {
        const QString t = w_.f->Memo1->toPlainText();
        // Splitting an empty string would give a list holding one empty line, so the empty memo is
        // handled apart and yields an empty list.
        return t.isEmpty() ? QStringList() : t.split('\n');
    }
    static QStringList EnLignes(const std::vector<std::string>& lignes) {
        QStringList l;
        for (const std::string& s : lignes) l << QString::fromStdString(s);
        return l;
    }

    // The order of these three members matters. The path comes from temp_ and the window takes the
    // path, and as destruction runs backwards the window is gone before the temporary directory.
    test::DossierTemporaire temp_{"sm-app-"};
    const fs::path dossier_ = temp_.Chemin();
    test::FenetreEssai w_{dossier_.string(), 20240611};
};

// Compares colours only, leaving the alpha of the QImage out. The sizes are compared first, so
// that no pixel is read outside the smaller picture.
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

TEST_F(Fenetre, ControlsAtStartUp) {
    // The window is not shown here, so these are the stored sizes, before the layout rules apply.
    // The page control is 425 by 249 now and becomes 418 by 253 at the first show.
    EXPECT_EQ(w_.f->windowTitle(), "Form1");
    EXPECT_EQ(w_.f->frameGeometry(), QRect(190, 107, 558, 333));
    EXPECT_EQ(w_.f->font().pointSize(), 8);

    // An image's parent is not the scroll box itself but its viewport, to which Qt gives the name
    // "qt_scrollarea_viewport" and into which setWidget moves the widget.
    const struct {
        QWidget* w;
        const char* parent;
        QRect r;
    } cas[] = {
        {w_.f->PageControl1, "client", {0, 0, 425, 249}},  {w_.f->ScrollBox1, "TabSheet1", {0, 0, 415, 220}},
        {w_.f->ScrollBox2, "TabSheet2", {0, 0, 417, 217}}, {w_.f->ScrollBox3, "TabSheet3", {0, 0, 417, 217}},
        {w_.f->ScrollBox4, "TabSheet4", {0, 0, 417, 217}}, {w_.f->Image1, "qt_scrollarea_viewport", {0, 0, 381, 185}},
        {w_.f->Image2, "qt_scrollarea_viewport", {0, 0, 409, 201}},
        {w_.f->Image3, "qt_scrollarea_viewport", {0, 0, 409, 201}},
        {w_.f->Image4, "qt_scrollarea_viewport", {0, 0, 409, 201}}, {w_.f->Memo1, "client", {427, 0, 121, 249}},
        {w_.f->LabelX, "client", {8, 260, 19, 13}},        {w_.f->LabelXnum, "client", {32, 260, 6, 13}},
        {w_.f->LabelY, "client", {200, 260, 19, 13}},      {w_.f->LabelYnum, "client", {232, 260, 6, 13}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.w->objectName().toStdString());
        EXPECT_EQ(c.w->parentWidget()->objectName(), c.parent);
        EXPECT_EQ(c.w->geometry(), c.r);
    }
    // The client area is the window below its menu bar.
    EXPECT_EQ(w_.f->centralWidget()->objectName(), "client");
    EXPECT_EQ(w_.f->ScrollBox1->widget(), w_.f->Image1);
    EXPECT_EQ(w_.f->ScrollBox4->widget(), w_.f->Image4);
    // A resizable scroll area would stretch its image to fit the viewport and so undo the size set
    // by a zoom.
    for (QScrollArea* b : {w_.f->ScrollBox1, w_.f->ScrollBox2, w_.f->ScrollBox3, w_.f->ScrollBox4})
        EXPECT_FALSE(b->widgetResizable());

    EXPECT_EQ(w_.f->PageControl1->count(), 4);
    const char* onglets[] = {"Mosaique", "Contours", "Contours lissés", "Zones seuillées"};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(w_.f->PageControl1->tabText(k), QString::fromUtf8(onglets[k]));
    EXPECT_EQ(w_.f->PageControl1->widget(0), w_.f->TabSheet1);
    EXPECT_EQ(w_.f->PageControl1->widget(3), w_.f->TabSheet4);
    // The last page is in front from the start, and the later tests check that no command brings
    // another one forward.
    EXPECT_EQ(w_.f->PageControl1->currentWidget(), w_.f->TabSheet4);

    EXPECT_TRUE(w_.f->Image1->AutoSize());
    for (TImage* i : {w_.f->Image1, w_.f->Image2, w_.f->Image3, w_.f->Image4}) {
        EXPECT_FALSE(i->Stretch());
        EXPECT_TRUE(i->Picture().isNull());
        // Without mouse tracking Qt sends moves only while a button is held, and the position
        // labels would not follow a free pointer.
        EXPECT_TRUE(i->hasMouseTracking());
    }
    for (TImage* i : {w_.f->Image2, w_.f->Image3, w_.f->Image4}) EXPECT_FALSE(i->AutoSize());

    EXPECT_TRUE(w_.f->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(w_.f->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(w_.f->Memo1->isReadOnly());
    EXPECT_EQ(w_.f->LabelX->Caption(), "X = ");
    EXPECT_EQ(w_.f->LabelY->Caption(), "Y = ");
    EXPECT_EQ(w_.f->LabelXnum->Caption(), "0");
    EXPECT_EQ(w_.f->LabelYnum->Caption(), "0");
    for (TLabel* l : {w_.f->LabelX, w_.f->LabelY, w_.f->LabelXnum, w_.f->LabelYnum})
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    // With no modifier recorded, a click made before any key event enlarges.
    EXPECT_EQ(w_.f->Etat().EtatShift, 0);
}

TEST_F(Fenetre, MenuAtStartUp) {
    // Collects the texts in menu order, so the comparisons below check the order and the number of
    // entries as well as the wording.
    auto textes = [](const QList<QAction*>& actions) {
        QStringList l;
        for (const QAction* a : actions) l << a->text();
        return l;
    };
    EXPECT_EQ(textes(w_.f->MainMenu1->actions()), QStringList({"Fichier", "Dessine...."}));
    EXPECT_EQ(textes(w_.f->MenuFichier->actions()),
              QStringList({"Nouveau...", "Nouveau !", "Ouvrir...", "Enregistrer", "Enregistrer sous ...", "Quitter"}));
    EXPECT_EQ(textes(w_.f->MenuDessine->actions()),
              QStringList({"... mosaique", "... contours", QString::fromUtf8("... contours lissés"),
                           QString::fromUtf8("... zones seuillées")}));
    for (QMenu* m : {w_.f->MenuFichier, w_.f->MenuDessine})
        for (const QAction* a : m->actions()) EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
    EXPECT_TRUE(w_.f->Fichier->Enabled());
    EXPECT_TRUE(w_.f->Dessine->Enabled());
    EXPECT_FALSE(w_.f->MainMenu1->isNativeMenuBar());
    // One pair of letters for each drawing item, in the order mosaic, contours, smoothed contours,
    // zones. At the start none can be run and none is checked.
    EXPECT_EQ(Menu(), "ec ec ec ec");
}

// ---- layout ------------------------------------------------------------------------

// The user sets the outer size, as a window manager does when the frame is dragged.
void TailleExterieure(TForm1& f, int W, int H) {
    // QWidget::resize sets the size without the frame, so the frame's share, the difference
    // between the two sizes, is taken off first.
    f.resize(QSize(W, H) - (f.frameGeometry().size() - f.size()));
}

// Expects the window at outer size W by H with its controls laid out to match. The memo keeps its
// width of 121 and only moves, the labels keep their x, and everything else follows W and H. The
// outer size is asserted first, because the other numbers mean nothing if the window did not take
// it.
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

TEST_F(Fenetre, LayoutAtFirstShowAndOnResize) {
    Affiche();
    AttendDisposition(*w_.f, 558, 333);
    // The numbers the window shows at its stored size.
    EXPECT_EQ(w_.f->PageControl1->size(), QSize(418, 253));
    EXPECT_EQ(w_.f->ScrollBox2->size(), QSize(408, 223));
    EXPECT_EQ(w_.f->Memo1->x(), 428);
    EXPECT_EQ(w_.f->LabelX->y(), 253);

    // This is also the smallest size the window accepts, so the layout is checked right at the
    // limit before the window grows again.
    TailleExterieure(*w_.f, 480, 300);
    AttendDisposition(*w_.f, 480, 300);
    EXPECT_EQ(w_.f->PageControl1->size(), QSize(340, 220));
    EXPECT_EQ(w_.f->ScrollBox3->size(), QSize(330, 190));
    EXPECT_EQ(w_.f->Memo1->x(), 350);

    TailleExterieure(*w_.f, 900, 700);
    AttendDisposition(*w_.f, 900, 700);
}

TEST_F(Fenetre, TooSmallTheWindowGoesBackToItsMinimum) {
    Affiche();
    // Width and height are held separately: 300 by 500 becomes 480 by 500, and 600 by 250 becomes
    // 600 by 300. One pixel short in both, 479 by 299, is already corrected.
    const struct {
        QSize demande, obtenu;
    } cas[] = {
        {{400, 200}, {480, 300}},
        {{300, 500}, {480, 500}},
        {{600, 250}, {600, 300}},
        {{479, 299}, {480, 300}},
    };
    for (const auto& c : cas) {
        TailleExterieure(*w_.f, c.demande.width(), c.demande.height());
        AttendDisposition(*w_.f, c.obtenu.width(), c.obtenu.height());
    }
}

// ---- the menu across the commands -------------------------------------------------

TEST_F(Fenetre, MenuStepByStepAndThePicturesShown) {
    Affiche();
    // Each drawing command switches itself off, sets its check mark and makes the next one
    // available, so the E moves one place to the right at each step.
    Choisit(*w_.f->Nouveau);
    EXPECT_EQ(Menu(), "Ec ec ec ec");
    // A link count read from the tables. It is 0 before any load, which is how another test shows
    // that nothing was loaded.
    EXPECT_EQ(w_.f->Etat().Liens(0, 1), 16.0);

    Choisit(*w_.f->mosaique_);
    EXPECT_EQ(Menu(), "eC Ec ec ec");
    ASSERT_FALSE(w_.f->Image1->Picture().isNull());
    EXPECT_TRUE(MemeImage(w_.f->Image1->Picture(), *w_.f->Etat().BitmapMosaique));
    // Image1 has AutoSize on, so it leaves its stored 381 by 185 for the size of the mosaic
    // picture.
    EXPECT_EQ(w_.f->Image1->Width(), 50);
    EXPECT_EQ(w_.f->Image1->Height(), 50);
    EXPECT_TRUE(w_.f->Image1->AutoSize());
    EXPECT_FALSE(w_.f->Image1->Stretch());

    Choisit(*w_.f->contours);
    EXPECT_EQ(Menu(), "eC eC Ec ec");
    Choisit(*w_.f->lisse);
    EXPECT_EQ(Menu(), "eC eC eC Ec");
    // Copied now because the zones command writes over the same bitmap, and Image3 has to be
    // compared with what it held before that.
    const Bitmap lisse = *w_.f->Etat().BitmapLisse;
    Choisit(*w_.f->seuil_);
    EXPECT_EQ(Menu(), "eC eC eC eC");
    EXPECT_TRUE(w_.erreurs.empty());

    // Each field picture: its bitmap at one eighth, stretched, AutoSize off.
    const struct {
        TImage* image;
        const Bitmap& bitmap;
    } champs[] = {{w_.f->Image2, *w_.f->Etat().BitmapContours}, {w_.f->Image3, lisse}, {w_.f->Image4, *w_.f->Etat().BitmapLisse}};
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
    EXPECT_FALSE(MemeImage(w_.f->Image3->Picture(), *w_.f->Etat().BitmapLisse));

    // Loading again makes only the mosaic available; check marks stay.
    Choisit(*w_.f->Nouveau);
    EXPECT_EQ(Menu(), "EC eC eC eC");
    Choisit(*w_.f->mosaique_);
    EXPECT_EQ(Menu(), "eC EC eC eC");
    EXPECT_EQ(w_.f->PageControl1->currentWidget(), w_.f->TabSheet4);
}

TEST_F(Fenetre, NouveauAllFromStartUpThenNouveau) {
    Affiche();
    Choisit(*w_.f->Nouveau1);
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(w_.erreurs.empty()) << w_.erreurs.front();
    EXPECT_EQ(Menu(), "eC eC eC eC");
    for (TImage* i : {w_.f->Image1, w_.f->Image2, w_.f->Image3, w_.f->Image4}) {
        EXPECT_FALSE(i->Picture().isNull()) << i->objectName().toStdString();
        EXPECT_EQ(i->Width(), 50);
    }
    EXPECT_TRUE(MemeImage(w_.f->Image4->Picture(), *w_.f->Etat().BitmapLisse));
    EXPECT_EQ(w_.f->PageControl1->currentWidget(), w_.f->TabSheet4);

    // A plain load after a full run makes the mosaic available again but keeps the four check
    // marks.
    Choisit(*w_.f->Nouveau);
    EXPECT_EQ(Menu(), "EC eC eC eC");
    EXPECT_EQ(w_.f->PageControl1->currentWidget(), w_.f->TabSheet4);
}

TEST_F(Fenetre, TheFourItemsWithoutActionChangeNothing) {
    Affiche();
    for (TMenuItem* m : {w_.f->Ouvrir.get(), w_.f->Enregistrer.get(), w_.f->EnregistrerSous.get(), w_.f->Quitter.get()}) {
        Choisit(*m);
        EXPECT_EQ(Menu(), "ec ec ec ec") << m->Caption().toStdString();
    }
    EXPECT_TRUE(w_.f->isVisible());  // "Quitter" does not end the program
    // Still 0, where a load of the small site gives 16: none of the four items touched the data.
    EXPECT_EQ(w_.f->Etat().Liens(0, 1), 0.0);
    EXPECT_TRUE(w_.erreurs.empty());
}

TEST_F(Fenetre, AFailedLoadLeavesTheMenuAndShowsTheError) {
    // The window already exists at this point. The file is missed only when the command opens the
    // tables.
    fs::remove(dossier_ / "tablelien.DB");
    Choisit(*w_.f->Nouveau);
    ASSERT_EQ(w_.erreurs.size(), 1u);
    EXPECT_FALSE(w_.erreurs[0].empty());
    // The failure comes before any menu change, so not even the mosaic becomes available.
    EXPECT_EQ(Menu(), "ec ec ec ec");

    // The same through "Nouveau !": nothing after the load runs.
    Choisit(*w_.f->Nouveau1);
    // The recorder adds to its list and is not cleared between commands, so the second failure
    // brings the count to 2.
    EXPECT_EQ(w_.erreurs.size(), 2u);
    EXPECT_EQ(Menu(), "ec ec ec ec");
    EXPECT_TRUE(w_.f->Image1->Picture().isNull());
}

TEST_F(Fenetre, NouveauReadsTheTablesAgainAfterAFailure) {
    // A node table without the URL field: the load stops on it with that
    // table still open.
    test::EcritNoeuds(dossier_, {{std::int32_t(1), std::string("http://site.example/page1")}},
                      {{"Index_URL", 'I'}, {"Adresse", 'A', 80}});
    Choisit(*w_.f->Nouveau);
    ASSERT_EQ(w_.erreurs.size(), 1u);
    EXPECT_NE(w_.erreurs[0].find("URL"), std::string::npos) << w_.erreurs[0];

    // The table corrected on disk is read afresh by the next load.
    test::EcritNoeudsNumerotes(dossier_, 20);
    Choisit(*w_.f->Nouveau);
    // Still the one error from before. The second load must not go on with the table left open by
    // the first, or it would meet the old fields again.
    EXPECT_EQ(w_.erreurs.size(), 1u) << w_.erreurs.back();
    // The last of the 20 nodes just written, so the corrected table was read to its end.
    EXPECT_EQ(w_.f->Etat().URLs[20], "http://site.example/page20");
    EXPECT_EQ(Menu(), "Ec ec ec ec");
}

TEST_F(Fenetre, TheErrorBoxShowsTheMessageAsPlainText) {
    // The load's message names the table; a name with markup in it shows as is.
    w_.f->DataModule1->TableLiens.TableName = "<b>absente</b>.DB";
    // These starting values all differ from the expected ones, so the checks at the end fail if
    // the box never appears.
    std::string texte = "(no box)";
    Qt::TextFormat format = Qt::RichText;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QObject contexte;  // the timer dies with the test if no box ever shows
    // Has to be queued before the command is triggered. The modal box runs its own event loop and
    // trigger() does not return until it closes, so only a timer firing inside that loop can read
    // the box and accept it.
    QTimer::singleShot(0, &contexte, [&] {
        auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(boite, nullptr);
        texte = boite->text().toStdString();
        format = boite->textFormat();
        icone = boite->icon();
        boite->accept();
    });
    // Puts the real error box in place of the fixture's recorder, for this test only.
    w_.f->MontreErreur = w_.boiteStandard;
    w_.f->Nouveau->Action()->trigger();  // returns once the box is closed
    EXPECT_NE(texte.find("<b>absente</b>.DB"), std::string::npos) << texte;
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(icone, QMessageBox::Critical);
    EXPECT_EQ(Menu(), "ec ec ec ec");
}

TEST_F(Fenetre, NouveauStopsAtTheFirstFailingStage) {
    // Without links every border is 0: the contour picture divides 0 by 0.
    test::EcritLiens(dossier_, {});
    Affiche();
    Choisit(*w_.f->Nouveau1);
    EXPECT_EQ(w_.erreurs, std::vector<std::string>({"Invalid floating point operation"}));
    // The mosaic stage had finished, so its check mark and its picture stay. The contours are
    // available but unchecked, and the stages after them never ran.
    EXPECT_EQ(Menu(), "eC Ec ec ec");
    EXPECT_FALSE(w_.f->Image1->Picture().isNull());
    for (TImage* i : {w_.f->Image2, w_.f->Image3, w_.f->Image4}) EXPECT_TRUE(i->Picture().isNull());
    // A failed stage leaves its image at the stored size, since the picture and its new size come
    // only with success.
    EXPECT_EQ(w_.f->Image2->size(), QSize(409, 201));

    // The failed command stays available and fails the same way.
    Choisit(*w_.f->contours);
    EXPECT_EQ(w_.erreurs.size(), 2u);
    EXPECT_EQ(Menu(), "eC Ec ec ec");
    EXPECT_EQ(w_.f->PageControl1->currentWidget(), w_.f->TabSheet4);
}

// ---- keys and zoom ------------------------------------------------------------------

TEST_F(Fenetre, KeyPreviewWithTheFocusInTheMemo) {
    Affiche();
    // The focus is given only within an active window, so the activation has to be waited for
    // before setFocus can be checked.
    w_.f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.f.get()));
    w_.f->Memo1->setFocus();
    ASSERT_TRUE(w_.f->Memo1->hasFocus());

    // Through the window system, to whichever control has the focus.
    QTest::keyPress(w_.f->windowHandle(), Qt::Key_X, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(w_.f->Etat().EtatShift, ssShift | ssCtrl);
    QTest::keyClick(w_.f->windowHandle(), Qt::Key_Q);
    EXPECT_EQ(w_.f->Etat().EtatShift, 0);
    // The key still reached the memo.
    EXPECT_EQ(w_.f->Memo1->toPlainText(), "q");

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
        Touche(w_.f->Memo1, c.type, c.key, c.avant);
        EXPECT_EQ(w_.f->Etat().EtatShift, c.attendu) << c.key;
    }
    // Another control of the window is seen too; a window of its own is not.
    Touche(w_.f->PageControl1, QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(w_.f->Etat().EtatShift, ssCtrl);
    // It has no parent and is therefore a window of its own. Its Alt must not replace the ssCtrl
    // left by the previous event.
    QLineEdit ailleurs;
    Touche(&ailleurs, QEvent::KeyPress, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(w_.f->Etat().EtatShift, ssCtrl);
}

TEST_F(Fenetre, TabInTheMemoMovesTheFocus) {
    Affiche();
    w_.f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.f.get()));
    w_.f->Memo1->setPlainText("ligne");
    w_.f->Memo1->setFocus();
    ASSERT_TRUE(w_.f->Memo1->hasFocus());
    // QPlainTextEdit inserts a tab character by default, so the memo must be set to pass the key
    // on as a change of focus.
    QTest::keyClick(w_.f->windowHandle(), Qt::Key_Tab);
    EXPECT_FALSE(w_.f->Memo1->hasFocus());
    EXPECT_EQ(w_.f->Memo1->toPlainText(), "ligne") << "no tab typed";

    // Back along the tab order, the page control comes before the memo.
    w_.f->Memo1->setFocus();
    QTest::keyClick(w_.f->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The focus may land on a child of the page control, such as its tab bar, so descendants are
    // accepted too.
    EXPECT_TRUE(focus == w_.f->PageControl1 || w_.f->PageControl1->isAncestorOf(focus))
        << focus->metaObject()->className();
    EXPECT_EQ(w_.f->Memo1->toPlainText(), "ligne");
}

TEST_F(Fenetre, ADoubleClickEnlargesOnlyOnce) {
    Affiche();
    // The full run puts a 50 by 50 picture in Image4, whose page is in front, so the window can
    // deliver real mouse events to it.
    Choisit(*w_.f->Nouveau1);
    ASSERT_EQ(w_.f->Image4->Width(), 50);
    // Through the window system's path, where Qt makes the second press a
    // press and a double click.
    const QPoint p = w_.f->Image4->mapTo(w_.f.get(), QPoint(10, 10));
    // One doubling only, 50 to 100. Counting both presses of the double click would give 200.
    QTest::mouseDClick(w_.f->windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(w_.f->Image4->Width(), 100);
    EXPECT_EQ(w_.f->Image4->Height(), 100);
    // A later click, long enough after, is a click of its own.
    QTest::mouseClick(w_.f->windowHandle(), Qt::LeftButton, Qt::NoModifier, p, 1000);
    EXPECT_EQ(w_.f->Image4->Width(), 200);
}

TEST_F(Fenetre, AClickWithoutKeysEnlargesEvenWithoutAPicture) {
    // Calls the handler directly, with no mouse event. No key was pressed, so it enlarges: 2 x 409
    // = 818 and 2 x 201 = 402.
    w_.f->Image2->OnClick();
    EXPECT_EQ(w_.f->Image2->Width(), 818);
    EXPECT_EQ(w_.f->Image2->Height(), 402);
    EXPECT_EQ(w_.f->Image2->size(), QSize(818, 402));
    // The click switches Stretch on and leaves AutoSize off, so that the picture follows the
    // control's size and not the reverse.
    EXPECT_TRUE(w_.f->Image2->Stretch());
    EXPECT_FALSE(w_.f->Image2->AutoSize());
    // The other three are untouched.
    EXPECT_EQ(w_.f->Image1->size(), QSize(381, 185));
    EXPECT_FALSE(w_.f->Image1->Stretch());
    for (TImage* i : {w_.f->Image3, w_.f->Image4}) {
        EXPECT_EQ(i->Width(), 409);
        EXPECT_FALSE(i->Stretch());
    }
}

TEST_F(Fenetre, AClickAfterAltShrinksRoundingHalfToEven) {
    ToucheAuMemo(Qt::AltModifier);
    const struct {
        int avant, apres;
    } cas[] = {{201, 100}, {203, 102}, {1, 0}};
    for (const auto& c : cas) {
        // The size is set again for each case, so no result feeds the next one. 201 / 2 = 100.5
        // goes to 100, 203 / 2 = 101.5 to 102 and 1 / 2 = 0.5 to 0.
        w_.f->Image3->SetWidth(c.avant);
        w_.f->Image3->SetHeight(c.avant);
        w_.f->Image3->OnClick();
        EXPECT_EQ(w_.f->Image3->Width(), c.apres) << c.avant;
        EXPECT_EQ(w_.f->Image3->Height(), c.apres) << c.avant;
    }
    // A dimension that reached 0 stays 0 when zooming in again.
    ToucheAuMemo(Qt::NoModifier);
    // Only the height is given back, to show that each dimension is doubled on its own: 7 becomes
    // 14 while the width stays at 0.
    w_.f->Image3->SetHeight(7);
    w_.f->Image3->OnClick();
    EXPECT_EQ(w_.f->Image3->Width(), 0);
    EXPECT_EQ(w_.f->Image3->Height(), 14);
    EXPECT_TRUE(w_.erreurs.empty());
}

TEST_F(Fenetre, AClickWithOtherModifiersDoesNothing) {
    for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
                                    Qt::AltModifier | Qt::ShiftModifier, Qt::AltModifier | Qt::ControlModifier}) {
        ToucheAuMemo(m);
        w_.f->Image4->OnClick();
        // Stretch is still off as well, so the click changed nothing on the control, not just its
        // size.
        EXPECT_EQ(w_.f->Image4->Width(), 409) << int(m);
        EXPECT_FALSE(w_.f->Image4->Stretch());
    }
    // Once the modifiers are cleared the same click enlarges, 409 to 818, so it was the recorded
    // state that held it back.
    ToucheAuMemo(Qt::NoModifier);
    w_.f->Image4->OnClick();
    EXPECT_EQ(w_.f->Image4->Width(), 818);
}

TEST_F(Fenetre, TheTwentySixthEnlargementOverflows) {
    Choisit(*w_.f->Nouveau);
    Choisit(*w_.f->mosaique_);
    ASSERT_EQ(w_.f->Image1->Width(), 50);
    // 50 doubled 25 times is 1677721600. Once more would be 3355443200, above the 32-bit limit of
    // 2147483647.
    for (int k = 0; k < 25; ++k) w_.f->Image1->OnClick();
    EXPECT_TRUE(w_.erreurs.empty());
    EXPECT_EQ(w_.f->Image1->Width(), 1677721600);
    EXPECT_EQ(w_.f->Image1->Height(), 1677721600);
    // The widget itself is held to Qt's largest size.
    EXPECT_EQ(w_.f->Image1->size(), QSize(16777215, 16777215));

    w_.f->Image1->OnClick();
    EXPECT_EQ(w_.erreurs, std::vector<std::string>({"Integer overflow"}));
    // The failing click leaves both dimensions as they were, so the image is never zoomed in one
    // direction only.
    EXPECT_EQ(w_.f->Image1->Width(), 1677721600);
    EXPECT_EQ(w_.f->Image1->Height(), 1677721600);

    // Drawing the mosaic again undoes the zoom through AutoSize.
    Choisit(*w_.f->Nouveau);
    Choisit(*w_.f->mosaique_);
    EXPECT_EQ(w_.f->Image1->Width(), 50);
    // Stretch stays on after the redraw, but at 50 by 50 it shows the mosaic at its natural size.
    EXPECT_TRUE(w_.f->Image1->Stretch());
}

// ---- mouse moves ----------------------------------------------------------------------

TEST_F(Fenetre, PicturesAnswerOnlyOnceTheirStageIsDrawn) {
    Affiche();
    // A marker text: as long as it stays, no move has written to the memo.
    w_.f->Memo1->setPlainText("avant");
    for (TImage* i : {w_.f->Image1, w_.f->Image2, w_.f->Image3, w_.f->Image4}) Bouge(i, 12, 30);
    EXPECT_EQ(w_.f->LabelXnum->Caption(), "0");
    EXPECT_EQ(w_.f->LabelYnum->Caption(), "0");
    EXPECT_EQ(w_.f->Memo1->toPlainText(), "avant");

    Choisit(*w_.f->Nouveau);
    Choisit(*w_.f->mosaique_);
    // Only the mosaic is drawn at this point, so the other three images must still ignore the
    // pointer.
    for (TImage* i : {w_.f->Image2, w_.f->Image3, w_.f->Image4}) Bouge(i, 12, 30);
    EXPECT_EQ(w_.f->LabelXnum->Caption(), "0");
    EXPECT_EQ(w_.f->Memo1->toPlainText(), "avant");

    Bouge(w_.f->Image1, 12, 30);
    // The pointer's position, then the image's current width; the Y label does the same with the
    // height.
    EXPECT_EQ(w_.f->LabelXnum->Caption(), "12/50");
    EXPECT_EQ(w_.f->LabelYnum->Caption(), "30/50");
    // At the first size the cell is (X + 1, Y + 1); no island line yet.
    EXPECT_EQ(Memo(), EnLignes(sm::pickitup(w_.f->Etat(), 13, 31, false)));
    ASSERT_FALSE(Memo().isEmpty());
    // The island line begins with three spaces, so its absence shows that no zone information is
    // given before the zones are drawn.
    EXPECT_FALSE(Memo().front().startsWith("   "));
    EXPECT_TRUE(w_.erreurs.empty());
}

TEST_F(Fenetre, AfterTheZonesEveryPictureShowsTheIslandLine) {
    Choisit(*w_.f->Nouveau1);
    ASSERT_EQ(Menu(), "eC eC eC eC");
    // Both images are 50 wide, so the same pointer position has to name the same cell, (40 + 1, 7
    // + 1) = (41, 8), whichever picture is under it.
    for (TImage* i : {w_.f->Image4, w_.f->Image1}) {
        SCOPED_TRACE(i->objectName().toStdString());
        Bouge(i, 40, 7);
        EXPECT_EQ(w_.f->LabelXnum->Caption(), "40/50");
        EXPECT_EQ(w_.f->LabelYnum->Caption(), "7/50");
        const QStringList memo = Memo();
        EXPECT_EQ(memo, EnLignes(sm::pickitup(w_.f->Etat(), 41, 8, true)));
        ASSERT_GE(memo.size(), 2);
        EXPECT_TRUE(memo[0] == "   Hors Ilots" || memo[0].startsWith(QString::fromUtf8("   Ilot n°")));
        // Exactly one line of the memo carries the "> " mark.
        EXPECT_EQ(memo.filter(QRegularExpression("^> ")).size(), 1);
    }
    // The published method does the same for any cell.
    w_.f->pickitup(50, 50);
    EXPECT_EQ(Memo(), EnLignes(sm::pickitup(w_.f->Etat(), 50, 50, true)));
    EXPECT_EQ(Memo().front(), "   Hors Ilots");
}

TEST_F(Fenetre, APointerOverNoCellLeavesTheMemoWithoutError) {
    Choisit(*w_.f->Nouveau1);
    Bouge(w_.f->Image4, 10, 10);
    const QString memo = w_.f->Memo1->toPlainText();
    ASSERT_FALSE(memo.isEmpty());

    // Dragged past the picture's edges with the button held.
    Bouge(w_.f->Image4, -5, 70, Qt::LeftButton);
    EXPECT_EQ(w_.f->LabelXnum->Caption(), "-5/50");
    EXPECT_EQ(w_.f->LabelYnum->Caption(), "70/50");
    EXPECT_EQ(w_.f->Memo1->toPlainText(), memo);

    // Zoomed out to 1 by 1 pixel: 50, 25, 12, 6, 3, 2, 1.
    ToucheAuMemo(Qt::AltModifier);
    // Six reductions with ties going to even: 12.5 gives 12 and 1.5 gives 2. That last tie is why
    // a sixth click is needed to reach 1.
    for (int k = 0; k < 6; ++k) w_.f->Image4->OnClick();
    ASSERT_EQ(w_.f->Image4->Width(), 1);
    ASSERT_EQ(w_.f->Image4->Height(), 1);
    // The first point lies on the single pixel and the second beyond it. Neither gives a cell at
    // this zoom, yet the labels follow both.
    for (QPoint p : {QPoint(0, 0), QPoint(3, 0)}) {
        Bouge(w_.f->Image4, p.x(), p.y(), Qt::LeftButton);
        EXPECT_EQ(w_.f->LabelXnum->Caption(), QString("%1/1").arg(p.x()));
        EXPECT_EQ(w_.f->LabelYnum->Caption(), "0/1");
        EXPECT_EQ(w_.f->Memo1->toPlainText(), memo);
    }
    EXPECT_TRUE(w_.erreurs.empty());
}

TEST(FenetreGraine, TheGivenSeedGivesTheRenderersMap) {
    const test::DossierTemporaire temp("sm-app-");
    const fs::path dossier = temp.Chemin();
    test::EcritPetitSite(dossier);
    // Two different seeds are tried, so a window that ignored its argument and used a fixed seed
    // could not pass.
    for (std::uint64_t graine : {std::uint64_t(1), std::uint64_t(987654321)}) {
        TForm1 f(graine);
        EXPECT_EQ(f.Graine(), graine);
        // Gives the window its tables, and has to come before any command that loads them.
        f.CreeDataModule(dossier.string());
        std::vector<std::string> erreurs;
        // Set before the command is triggered, so that a failure is recorded here and reported by
        // the assertion below.
        f.MontreErreur = [&](const std::string& m) { erreurs.push_back(m); };
        f.Nouveau1->Action()->trigger();
        ASSERT_TRUE(erreurs.empty()) << erreurs.front();

        auto etat = std::make_unique<EtatPartage>();
        // The same tables and the same seed, run without a window, give the reference to compare
        // with.
        const Deroulement d = ExecutePipeline(*etat, dossier.string(), graine);
        ASSERT_FALSE(d.etapeEnErreur) << d.message;
        // Grid cells are numbered from 1 to 50 in both directions. All 2500 are compared, and then
        // the final zones picture pixel by pixel.
        for (int i = 1; i <= 50; ++i)
            for (int k = 1; k <= 50; ++k) ASSERT_EQ(f.Etat().Grille(i, k), etat->Grille(i, k)) << graine;
        EXPECT_TRUE(MemeImage(f.Image4->Picture(), *d.Image(Etape::Zones))) << graine;
    }
}

}  // namespace
}  // namespace sm::fenetre

#include "app/Form1.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabWidget>

#include <stdexcept>

#include "data/EtatPartage.h"
#include "contours/Contours.h"
#include "app/Disposition.h"
#include "zones/Inspecteur.h"
#include "contours/Lissage.h"
#include "mosaic/Mosaique.h"
#include "zones/Zones.h"
#include "pipeline/Pipeline.h"

namespace sm::fenetre {

namespace {

QScrollArea* NouvelleBoite(QWidget* page, const char* nom, int l, int h, TImage* image) {
    auto* boite = new QScrollArea(page);
    boite->setObjectName(nom);
    boite->setWidgetResizable(false);  // the image keeps its own size; the box scrolls it
    boite->setGeometry(0, 0, l, h);
    boite->setWidget(image);
    return boite;
}

TImage* NouvelleImage(const char* nom, int l, int h, bool autoSize) {
    auto* image = new TImage;
    image->setObjectName(nom);
    image->SetWidth(l);
    image->SetHeight(h);
    image->SetAutoSize(autoSize);
    image->SetStretch(false);
    return image;
}

TLabel* NouvelleEtiquette(QWidget* parent, const char* nom, const QString& caption, int l, int t, int w, int h) {
    auto* e = new TLabel(caption, parent);
    e->setObjectName(nom);
    e->setGeometry(l, t, w, h);
    return e;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm1(std::nullopt, parent) {}

TForm1::TForm1(std::optional<std::uint64_t> graine, QWidget* parent)
    : QMainWindow(parent), etat_(std::make_unique<EtatPartage>()), graineDemandee_(graine) {
    MontreErreur = [this](const std::string& message) {
        QMessageBox boite(QMessageBox::Critical, QStringLiteral("sitemosaic"), QString::fromStdString(message),
                          QMessageBox::Ok, this);
        boite.setTextFormat(Qt::PlainText);
        boite.exec();
    };
    CreeControles();
    // Key preview: every key event of the window passes here before it reaches
    // the control that has the focus.
    qApp->installEventFilter(this);
    FormCreate(this);
}

TForm1::~TForm1() = default;

void TForm1::CreeDataModule(const std::string& repertoire) {
    DataModule1 = std::make_unique<TDataModule1>(repertoire);
}

void TForm1::CreeControles() {
    setObjectName("Form1");
    setWindowTitle("Form1");
    // The platform's sans serif at 8 points stands in for "MS Sans Serif" -11.
    QFont police = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    police.setStyleHint(QFont::SansSerif);
    police.setPointSize(8);
    setFont(police);

    // The menu stays inside the window (no global menu bar), since the
    // window's outer size includes it.
    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    MainMenu1->setNativeMenuBar(false);
    MenuFichier = new QMenu("Fichier", this);
    MenuDessine = new QMenu("Dessine....", this);
    Fichier = std::make_unique<TMenuItem>(MainMenu1, MenuFichier);
    // The submenu lists its items in this order, which is not their declaration order.
    Nouveau = std::make_unique<TMenuItem>(MenuFichier, "Nouveau...");
    Nouveau1 = std::make_unique<TMenuItem>(MenuFichier, "Nouveau !");
    Ouvrir = std::make_unique<TMenuItem>(MenuFichier, "Ouvrir...");
    Enregistrer = std::make_unique<TMenuItem>(MenuFichier, "Enregistrer");
    EnregistrerSous = std::make_unique<TMenuItem>(MenuFichier, "Enregistrer sous ...");
    Quitter = std::make_unique<TMenuItem>(MenuFichier, "Quitter");
    Dessine = std::make_unique<TMenuItem>(MainMenu1, MenuDessine);
    mosaique_ = std::make_unique<TMenuItem>(MenuDessine, "... mosaique");
    contours = std::make_unique<TMenuItem>(MenuDessine, "... contours");
    lisse = std::make_unique<TMenuItem>(MenuDessine, QString::fromUtf8("... contours lissés"));
    seuil_ = std::make_unique<TMenuItem>(MenuDessine, QString::fromUtf8("... zones seuillées"));
    for (TMenuItem* m : {mosaique_.get(), contours.get(), lisse.get(), seuil_.get()}) m->SetEnabled(false);

    // Children sit in the client area below the menu bar, placed by hand.
    auto* client = new QWidget(this);
    client->setObjectName("client");
    setCentralWidget(client);

    PageControl1 = new QTabWidget(client);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(0, 0, 425, 249);

    Image1 = NouvelleImage("Image1", 381, 185, true);
    Image2 = NouvelleImage("Image2", 409, 201, false);
    Image3 = NouvelleImage("Image3", 409, 201, false);
    Image4 = NouvelleImage("Image4", 409, 201, false);

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    ScrollBox1 = NouvelleBoite(TabSheet1, "ScrollBox1", 415, 220, Image1);
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName("TabSheet2");
    ScrollBox2 = NouvelleBoite(TabSheet2, "ScrollBox2", 417, 217, Image2);
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName("TabSheet3");
    ScrollBox3 = NouvelleBoite(TabSheet3, "ScrollBox3", 417, 217, Image3);
    TabSheet4 = new QWidget;
    TabSheet4->setObjectName("TabSheet4");
    ScrollBox4 = NouvelleBoite(TabSheet4, "ScrollBox4", 417, 217, Image4);
    PageControl1->addTab(TabSheet1, QString::fromUtf8(Definition(Etape::Mosaique).onglet));
    PageControl1->addTab(TabSheet2, QString::fromUtf8(Definition(Etape::Contours).onglet));
    PageControl1->addTab(TabSheet3, QString::fromUtf8(Definition(Etape::Lissage).onglet));
    PageControl1->addTab(TabSheet4, QString::fromUtf8(Definition(Etape::Zones).onglet));
    PageControl1->setCurrentWidget(TabSheet4);

    LabelY = NouvelleEtiquette(client, "LabelY", "Y = ", 200, 260, 19, 13);
    LabelX = NouvelleEtiquette(client, "LabelX", "X = ", 8, 260, 19, 13);
    LabelXnum = NouvelleEtiquette(client, "LabelXnum", "0", 32, 260, 6, 13);
    LabelYnum = NouvelleEtiquette(client, "LabelYnum", "0", 232, 260, 6, 13);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(427, 0, 121, 249);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves the focus on along the tab order; the memo holds no tabs.
    Memo1->setTabChangesFocus(true);
    QWidget::setTabOrder(PageControl1, Memo1);

    // Bindings; each handler runs inside the guard.
    Nouveau->OnClick = [this] { Garde([this] { NouveauClick(this); }); };
    Nouveau1->OnClick = [this] { Garde([this] { Nouveau1Click(this); }); };
    mosaique_->OnClick = [this] { Garde([this] { mosaique_Click(this); }); };
    contours->OnClick = [this] { Garde([this] { contoursClick(this); }); };
    lisse->OnClick = [this] { Garde([this] { lisseClick(this); }); };
    seuil_->OnClick = [this] { Garde([this] { seuil_Click(this); }); };
    Image1->OnClick = [this] { Garde([this] { Image1Click(Image1); }); };
    Image2->OnClick = [this] { Garde([this] { Image2Click(Image2); }); };
    Image3->OnClick = [this] { Garde([this] { Image3Click(Image3); }); };
    Image4->OnClick = [this] { Garde([this] { Image4Click(Image4); }); };
    Image1->OnMouseMove = [this](std::uint8_t s, int x, int y) { Garde([&] { Image1MouseMove(Image1, s, x, y); }); };
    Image2->OnMouseMove = [this](std::uint8_t s, int x, int y) { Garde([&] { Image2MouseMove(Image2, s, x, y); }); };
    Image3->OnMouseMove = [this](std::uint8_t s, int x, int y) { Garde([&] { Image3MouseMove(Image3, s, x, y); }); };
    Image4->OnMouseMove = [this](std::uint8_t s, int x, int y) { Garde([&] { Image4MouseMove(Image4, s, x, y); }); };

    // The stored outer size; the frame, when there is one, is taken off once
    // the window system reports it (see event()).
    move(GaucheInitiale, HautInitial);
    resize(LargeurInitiale, HauteurInitiale);
}

void TForm1::Garde(const std::function<void()>& corps) {
    try {
        corps();
    } catch (const std::exception& e) {
        if (MontreErreur) MontreErreur(e.what());
    } catch (...) {
        if (MontreErreur) MontreErreur("Unknown error");
    }
}

// ---- start-up, size and keys -------------------------------------------------

void TForm1::FormCreate(QObject*) {
    graine_ = graineDemandee_ ? *graineDemandee_ : Generateur::GraineHorloge();
    gen_.Initialise(graine_);
}

int TForm1::LargeurExterieure() const { return frameGeometry().width(); }
int TForm1::HauteurExterieure() const { return frameGeometry().height(); }

void TForm1::FixeLargeurExterieure(int W) {
    resize(W - (frameGeometry().width() - width()), height());
}

void TForm1::FixeHauteurExterieure(int H) {
    resize(width(), H - (frameGeometry().height() - height()));
}

bool TForm1::event(QEvent* e) {
    // A window manager adds its frame only once the window is mapped. The
    // first time a frame shows, the stored outer size is restored by taking
    // it off the client size, unless the size has been changed meanwhile.
    if (!cadreConnu_ && isVisible() &&
        (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)) {
        const QSize cadre = frameGeometry().size() - size();
        if (cadre.width() > 0 || cadre.height() > 0) {
            cadreConnu_ = true;
            if (size() == QSize(LargeurInitiale, HauteurInitiale)) resize(size() - cadre);
        }
    }
    return QMainWindow::event(e);
}

void TForm1::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FormResize(this);
}

void TForm1::FormResize(QObject*) {
    using namespace disposition;
    // Each step reads the size afresh: the first two resize the window, which
    // raises a nested resize that applies the same rules before this one goes on.
    if (HauteurExterieure() < HauteurMin) FixeHauteurExterieure(HauteurMin);
    if (LargeurExterieure() < LargeurMin) FixeLargeurExterieure(LargeurMin);

    // From here on the size no longer changes.
    const Regles r = ReglesPour(LargeurExterieure(), HauteurExterieure());
    PageControl1->resize(PageControl1->width(), r.pageHauteur);
    PageControl1->resize(r.pageLargeur, PageControl1->height());
    for (QScrollArea* boite : {ScrollBox1, ScrollBox2, ScrollBox3, ScrollBox4}) {
        boite->resize(boite->width(), r.boiteHauteur);
        boite->resize(r.boiteLargeur, boite->height());
    }
    Memo1->move(r.memoGauche, Memo1->y());
    Memo1->resize(Memo1->width(), PageControl1->height());
    for (TLabel* e : {LabelX, LabelY, LabelXnum, LabelYnum}) e->move(e->x(), r.etiquettesHaut);
}

bool TForm1::eventFilter(QObject* objet, QEvent* e) {
    // Only keys for this window's own controls: an open submenu or the error
    // box is a window of its own and keeps its keys. An event passed on to a
    // parent control comes by again with the same modifiers.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && objet->isWidgetType() &&
        static_cast<QWidget*>(objet)->window() == this) {
        auto* touche = static_cast<QKeyEvent*>(e);
        int key = touche->key();
        const std::uint8_t shift = Modificateurs(touche->modifiers());
        if (e->type() == QEvent::KeyPress)
            FormKeyDown(this, key, shift);
        else
            FormKeyUp(this, key, shift);
    }
    return false;  // the key goes on to the focused control as usual
}

void TForm1::FormKeyDown(QObject*, int&, std::uint8_t Shift) { etat_->EtatShift = Shift; }
void TForm1::FormKeyUp(QObject*, int&, std::uint8_t Shift) { etat_->EtatShift = Shift; }

// ---- commands ----------------------------------------------------------------

void TForm1::NouveauClick(QObject*) {
    if (!DataModule1) throw std::logic_error("DataModule1 has not been created");
    // A failed load leaves its table open with the copy it read; closing both
    // first makes each load read the files as they are now, so a corrected
    // file is seen without restarting.
    DataModule1->TableLiens.Close();
    DataModule1->TableNoeuds.Close();
    ChargeTables(*etat_, *DataModule1);
    mosaique_->SetEnabled(true);
}

void TForm1::mosaique_Click(QObject*) {
    EtapeMosaique(*etat_, gen_);
    if (!etat_->BitmapMosaique) throw std::logic_error("the mosaic stage made no picture");
    Image1->AssignePicture(*etat_->BitmapMosaique);
    Image1->SetAutoSize(true);
    mosaique_->SetChecked(true);
    mosaique_->SetEnabled(false);
    contours->SetEnabled(true);
}

void TForm1::AfficheChamp(TImage* image, const std::shared_ptr<Bitmap>& bitmap) {
    if (!bitmap) throw std::logic_error("the stage made no picture");
    image->AssignePicture(*bitmap);
    image->SetAutoSize(true);  // takes the picture's 400 x 400
    image->SetAutoSize(false);
    image->SetStretch(true);
    image->SetWidth(disposition::Huitieme(image->Width()));
    image->SetHeight(disposition::Huitieme(image->Height()));
}

void TForm1::contoursClick(QObject*) {
    EtapeContours(*etat_);
    AfficheChamp(Image2, etat_->BitmapContours);
    contours->SetChecked(true);
    contours->SetEnabled(false);
    lisse->SetEnabled(true);
}

void TForm1::lisseClick(QObject*) {
    EtapeLissage(*etat_);
    AfficheChamp(Image3, etat_->BitmapLisse);
    lisse->SetChecked(true);
    lisse->SetEnabled(false);
    seuil_->SetEnabled(true);
}

void TForm1::seuil_Click(QObject*) {
    EtapeZones(*etat_);
    AfficheChamp(Image4, etat_->BitmapLisse);
    seuil_->SetChecked(true);
    seuil_->SetEnabled(false);
}

void TForm1::Nouveau1Click(QObject* Sender) {
    // Whatever the menu says; each stage makes its own menu changes as it ends,
    // and an error stops the later ones.
    NouveauClick(Sender);
    mosaique_Click(Sender);
    contoursClick(Sender);
    lisseClick(Sender);
    seuil_Click(Sender);
}

// ---- zoom ----------------------------------------------------------------------

void TForm1::Zoome(TImage* image) {
    using namespace disposition;
    switch (ZoomPour(etat_->EtatShift)) {
        case Zoom::Agrandit:
            // Stretch first, then the width, then the height: a doubling that
            // overflows leaves what came before it done.
            image->SetStretch(true);
            image->SetWidth(Double(image->Width()));
            image->SetHeight(Double(image->Height()));
            break;
        case Zoom::Reduit:
            image->SetStretch(true);
            image->SetWidth(Moitie(image->Width()));
            image->SetHeight(Moitie(image->Height()));
            break;
        case Zoom::Rien:
            break;
    }
}

void TForm1::Image1Click(QObject*) { Zoome(Image1); }
void TForm1::Image2Click(QObject*) { Zoome(Image2); }
void TForm1::Image3Click(QObject*) { Zoome(Image3); }
void TForm1::Image4Click(QObject*) { Zoome(Image4); }

// ---- inspector -------------------------------------------------------------------

void TForm1::Inspecte(TImage* image, const TMenuItem& item, int X, int Y) {
    if (!item.Checked()) return;
    LabelXnum->SetCaption(QString::fromStdString(LegendePosition(X, image->Width())));
    LabelYnum->SetCaption(QString::fromStdString(LegendePosition(Y, image->Height())));
    // A picture 1 pixel thick, or a pointer dragged past the picture's edge,
    // names no cell: the memo keeps what it shows.
    int colonne, rangee;
    if (CelluleSousPointeur(X, Y, image->Width(), image->Height(), colonne, rangee)) pickitup(colonne, rangee);
}

void TForm1::Image1MouseMove(QObject*, std::uint8_t, int X, int Y) { Inspecte(Image1, *mosaique_, X, Y); }
void TForm1::Image2MouseMove(QObject*, std::uint8_t, int X, int Y) { Inspecte(Image2, *contours, X, Y); }
void TForm1::Image3MouseMove(QObject*, std::uint8_t, int X, int Y) { Inspecte(Image3, *lisse, X, Y); }
void TForm1::Image4MouseMove(QObject*, std::uint8_t, int X, int Y) { Inspecte(Image4, *seuil_, X, Y); }

void TForm1::pickitup(int i, int j) {
    // The lines are made before the memo is touched, so an error leaves it whole.
    const std::vector<std::string> lignes = sm::pickitup(*etat_, i, j, seuil_->Checked());
    // Cleared and refilled in one step: the memo relays out once per move
    // instead of once per line, and shows its first line (the island, then
    // the most frequent page) rather than scrolling to the last.
    QString texte;
    for (std::size_t k = 0; k < lignes.size(); ++k) {
        if (k > 0) texte += QLatin1Char('\n');
        texte += QString::fromStdString(lignes[k]);
    }
    Memo1->setPlainText(texte);
}

}  // namespace sm::fenetre

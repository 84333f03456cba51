// Floods of events on the window: a hundred thousand mouse moves, zoom clicks
// until the size overflows, and "Nouveau !" two hundred times in a row. The
// handlers keep up, memory stays flat, and the window answers afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "data/EtatPartage.h"
#include "tests/support/ContenuFichiers.h"
#include "tests/support/DossierTemporaire.h"
#include "tests/support/FenetreEssai.h"
#include "tests/support/MemoireProcessus.h"
#include "tests/support/TablesDeSite.h"
#include "zones/Inspecteur.h"

namespace sm::test {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// Freed memory waits in AddressSanitizer's quarantine, so the resident size
// says nothing of leaks there; its leak check at exit does that job.
constexpr bool MemoireMesurable = false;
#else
constexpr bool MemoireMesurable = true;
#endif

constexpr long Mo = 1024 * 1024;

// The window on a folder of its own holding the bundled example site, or a
// written one when it is absent.
struct FenetreExemple {
    FenetreExemple() {
        const fs::path exemples = SITEMOSAIC_EXEMPLES;
        if (fs::exists(exemples / "tablelien.DB") && fs::exists(exemples / "tablenoeuds.DB")) {
            for (const char* nom : {"tablelien.DB", "tablenoeuds.DB"}) fs::copy_file(exemples / nom, d / nom);
        } else {
            EcritSiteExemple(d.Chemin());
        }
    }
    DossierTemporaire d;
    FenetreEssai w{d.Chemin().string()};
};

double Secondes(std::chrono::steady_clock::time_point depuis) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - depuis).count();
}

// What a flood took, printed and kept in the test's XML report.
void Rapporte(const char* quoi, double duree, long avant, long apres) {
    std::printf("%s: %.2f s, resident memory %ld KiB -> %ld KiB (%+ld KiB)\n", quoi, duree, avant / 1024, apres / 1024,
                (apres - avant) / 1024);
    ::testing::Test::RecordProperty("seconds", std::to_string(duree));
    ::testing::Test::RecordProperty("rss_before_kib", std::to_string(avant / 1024));
    ::testing::Test::RecordProperty("rss_after_kib", std::to_string(apres / 1024));
}

QString Lignes(const std::vector<std::string>& lignes) {
    QString s;
    for (const std::string& l : lignes) s += (s.isEmpty() ? "" : "\n") + QString::fromStdString(l);
    return s;
}

TEST(Floods, AHundredThousandMouseMovesOverADrawnPicture) {
    // The 40-page example site: its memo lines are short, so the run measures
    // the handlers rather than the memo's text layout, which with the
    // example's long URLs takes most of a move's time.
    DossierTemporaire d;
    EcritSiteExemple(d.Chemin());
    FenetreEssai w(d.Chemin().string());
    Choisit(*w.f->Nouveau1);
    ASSERT_TRUE(w.erreurs.empty()) << w.erreurs.front();
    TImage* image = w.f->Image4;
    ASSERT_EQ(image->Width(), 50);

    // What the event loop does between two events: deliver what was posted
    // and delete what was handed to deleteLater (the memo's text layout does).
    auto tourDeBoucle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto balaie = [&](int n) {
        for (int k = 0; k < n; ++k) {
            Bouge(image, k % 50, (k / 50) % 50);
            if (k % 100 == 99) tourDeBoucle();
        }
    };
    balaie(2500);  // one move over every cell first: fonts and caches settle

    int recus = 0;
    const auto gestionnaire = image->OnMouseMove;
    image->OnMouseMove = [&](std::uint8_t s, int x, int y) {
        ++recus;
        gestionnaire(s, x, y);
    };
    const long avant = MemoireResidente();
    const auto debut = std::chrono::steady_clock::now();
    constexpr int N = 100000;
    balaie(N);
    const double duree = Secondes(debut);
    const long apres = MemoireResidente();
    Rapporte("100000 mouse moves", duree, avant, apres);

    EXPECT_EQ(recus, N);
    EXPECT_TRUE(w.erreurs.empty()) << w.erreurs.front();
    // The last move, (49, 49) of the 40th sweep: cell (50, 50).
    EXPECT_EQ(w.f->LabelXnum->Caption(), "49/50");
    EXPECT_EQ(w.f->LabelYnum->Caption(), "49/50");
    EXPECT_EQ(w.f->Memo1->toPlainText(), Lignes(sm::pickitup(w.f->Etat(), 50, 50, true)));
    // Each move replaces the memo's text; nothing piles up behind it.
    if (MemoireMesurable) EXPECT_LT(apres - avant, 5 * Mo);
}

TEST(Floods, ZoomClicksUntilTheDoublingOverflows) {
    FenetreExemple exemple;
    FenetreEssai& w = exemple.w;
    Choisit(*w.f->Nouveau);
    Choisit(*w.f->mosaique_);
    ASSERT_TRUE(w.erreurs.empty()) << w.erreurs.front();
    TImage* image = w.f->Image1;
    const QImage picture = image->Picture();
    ASSERT_EQ(picture.size(), QSize(50, 50));
    w.f->PageControl1->setCurrentWidget(w.f->TabSheet1);
    w.f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.f.get()));

    // What the scroll box shows: at a size of 50 x 2^k each picture pixel is
    // a block of 2^k screen pixels a side; every block in view shows that
    // pixel's colour from its first row and column to its last in view.
    auto verifieVue = [&](std::int64_t taille) {
        const QImage vue = w.f->ScrollBox1->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(vue.isNull());
        const std::int64_t cote = taille / 50;
        int vus = 0;
        for (int j = 0; j < 50 && j * cote < vue.height(); ++j)
            for (int i = 0; i < 50 && i * cote < vue.width(); ++i) {
                const int x0 = int(i * cote), y0 = int(j * cote);
                const int x1 = int(std::min<std::int64_t>((i + 1) * cote, vue.width()) - 1);
                const int y1 = int(std::min<std::int64_t>((j + 1) * cote, vue.height()) - 1);
                for (QPoint p : {QPoint(x0, y0), QPoint(x1, y0), QPoint(x0, y1), QPoint(x1, y1)})
                    ASSERT_EQ(vue.pixel(p) & 0xFFFFFF, picture.pixel(i, j) & 0xFFFFFF)
                        << "picture pixel (" << i << ", " << j << ") at size " << taille;
                ++vus;
            }
        EXPECT_GE(vus, 1);
    };
    auto clique = [&] { QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0)); };

    verifieVue(50);
    const long avant = MemoireResidente();
    std::int64_t taille = 50;
    for (int k = 1; k <= 25; ++k) {
        SCOPED_TRACE(k);
        clique();
        taille *= 2;
        ASSERT_TRUE(w.erreurs.empty()) << w.erreurs.front();
        ASSERT_EQ(image->Width(), taille);
        ASSERT_EQ(image->Height(), taille);
        verifieVue(taille);
        // The inspector still follows the pointer at this size.
        Bouge(image, 0, 0);
        ASSERT_EQ(w.f->LabelXnum->Caption(), QString("0/%1").arg(taille));
    }
    EXPECT_EQ(taille, 1677721600);

    clique();  // 3 355 443 200 does not fit in 32 bits
    EXPECT_EQ(w.erreurs, std::vector<std::string>{"Integer overflow"});
    EXPECT_EQ(image->Width(), taille);
    EXPECT_EQ(image->Height(), taille);
    verifieVue(taille);
    Bouge(image, 3, 0);
    EXPECT_EQ(w.f->LabelXnum->Caption(), QString("3/%1").arg(taille));
    EXPECT_EQ(w.erreurs.size(), 1u);

    const long apres = MemoireResidente();
    std::printf("zoom to %lld pixels: resident memory %ld KiB -> %ld KiB\n", static_cast<long long>(taille),
                avant / 1024, apres / 1024);
    // Only the part in view is ever drawn, however large the picture grows.
    if (MemoireMesurable) EXPECT_LT(apres - avant, 20 * Mo);
}

TEST(Floods, NouveauTwoHundredTimesInARow) {
    FenetreExemple exemple;
    FenetreEssai& w = exemple.w;
    // Warm-up: allocators, caches and the first bitmaps settle.
    for (int k = 0; k < 5; ++k) {
        Choisit(*w.f->Nouveau1);
        QApplication::processEvents();
    }
    ASSERT_TRUE(w.erreurs.empty()) << w.erreurs.front();

    const long avant = MemoireResidente();
    const auto debut = std::chrono::steady_clock::now();
    for (int k = 0; k < 200; ++k) {
        Choisit(*w.f->Nouveau1);
        QApplication::processEvents();
    }
    const double duree = Secondes(debut);
    const long apres = MemoireResidente();
    Rapporte("200 x Nouveau !", duree, avant, apres);

    EXPECT_TRUE(w.erreurs.empty()) << w.erreurs.front();
    EXPECT_EQ(w.Menu(), "eC eC eC eC");
    if (MemoireMesurable) EXPECT_LT(apres - avant, 5 * Mo);

    // The window answers events that go through its queue.
    QCoreApplication::postEvent(w.f->Image4, new QMouseEvent(QEvent::MouseMove, QPointF(12, 30), QPointF(12, 30),
                                                             Qt::NoButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(w.f->Memo1, new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::AltModifier));
    QApplication::processEvents();
    EXPECT_EQ(w.f->LabelXnum->Caption(), "12/50");
    EXPECT_EQ(w.f->LabelYnum->Caption(), "30/50");
    EXPECT_EQ(w.f->Memo1->toPlainText(), Lignes(sm::pickitup(w.f->Etat(), 13, 31, true)));
    EXPECT_EQ(w.f->Etat().EtatShift, ssAlt);
}

}  // namespace
}  // namespace sm::test

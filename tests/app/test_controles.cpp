// The window's own controls: the image control (click, moves, sizes and
// painting at any zoom), the plain-text label and the menu item's check mark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <vector>

#include "base/Bitmap.h"
#include "app/Controles.h"

namespace sm::fenetre {
namespace {

void Souris(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton bouton) {
    const Qt::MouseButtons tenus =
        type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ? Qt::MouseButtons(bouton) : Qt::NoButton;
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), bouton, tenus, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(Image, AClickIsALeftReleaseOnTheImageAfterAPress) {
    TImage image;
    image.SetWidth(20);
    image.SetHeight(10);
    int clics = 0;
    image.OnClick = [&] { ++clics; };
    const struct {
        QPoint appui, relache;
        Qt::MouseButton bouton;
        int attendu;
    } cas[] = {
        {{5, 5}, {6, 4}, Qt::LeftButton, 1},
        {{5, 5}, {25, 4}, Qt::LeftButton, 0},  // released beyond the right edge
        {{5, 5}, {5, 5}, Qt::RightButton, 0},
    };
    for (const auto& c : cas) {
        clics = 0;
        Souris(&image, QEvent::MouseButtonPress, c.appui, c.bouton);
        Souris(&image, QEvent::MouseButtonRelease, c.relache, c.bouton);
        EXPECT_EQ(clics, c.attendu) << c.relache.x();
    }
    // A release with no press before it on the control is no click.
    clics = 0;
    Souris(&image, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(clics, 0);
}

TEST(Image, ADoubleClickIsOneClick) {
    TImage image;
    image.SetWidth(20);
    image.SetHeight(10);
    int clics = 0;
    image.OnClick = [&] { ++clics; };
    using T = QEvent::Type;
    const struct {
        const char* nom;
        std::vector<T> suite;
    } cas[] = {
        // The window system's order: the second press comes as a press and then as a double click.
        {"press, release, press, double click, release",
         {T::MouseButtonPress, T::MouseButtonRelease, T::MouseButtonPress, T::MouseButtonDblClick,
          T::MouseButtonRelease}},
        {"press, release, double click, release",
         {T::MouseButtonPress, T::MouseButtonRelease, T::MouseButtonDblClick, T::MouseButtonRelease}},
    };
    for (const auto& c : cas) {
        clics = 0;
        for (T t : c.suite) Souris(&image, t, {5, 5}, Qt::LeftButton);
        EXPECT_EQ(clics, 1) << c.nom;
        // The next single click counts again.
        Souris(&image, T::MouseButtonPress, {5, 5}, Qt::LeftButton);
        Souris(&image, T::MouseButtonRelease, {5, 5}, Qt::LeftButton);
        EXPECT_EQ(clics, 2) << c.nom;
    }
}

TEST(Image, MovesGiveThePositionInTheImage) {
    TImage image;
    image.SetWidth(20);
    image.SetHeight(10);
    QPoint vu(-99, -99);
    image.OnMouseMove = [&](std::uint8_t, int x, int y) { vu = QPoint(x, y); };
    QMouseEvent e(QEvent::MouseMove, QPointF(-3.5, 12), QPointF(0, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&image, &e);
    EXPECT_EQ(vu, QPoint(-4, 12));  // positions are whole pixels, rounded down
}

TEST(Image, AutoSizeTakesThePicturesSize) {
    TImage image;
    image.SetWidth(381);
    image.SetHeight(185);
    image.SetAutoSize(true);  // no picture yet: nothing to take
    EXPECT_EQ(image.Width(), 381);
    image.AssignePicture(Bitmap(50, 40));
    EXPECT_EQ(image.Width(), 50);
    EXPECT_EQ(image.Height(), 40);
    image.SetAutoSize(false);
    image.AssignePicture(Bitmap(400, 400));
    EXPECT_EQ(image.Width(), 50);
    image.SetAutoSize(true);
    EXPECT_EQ(image.size(), QSize(400, 400));
}

TEST(Image, KeepsItsOwnCopy) {
    Bitmap b(3, 2);
    b.SetPixel(2, 1, Rgb{10, 20, 30});
    TImage image;
    image.AssignePicture(b);
    b.SetPixel(2, 1, Rgb{0, 0, 0});
    EXPECT_EQ(image.Picture().pixel(2, 1), qRgb(10, 20, 30));
    EXPECT_EQ(image.Picture().pixel(0, 0), qRgb(255, 255, 255));
}

// A 400 by 400 picture whose every pixel tells its own position.
Bitmap Damier() {
    Bitmap b(400, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) b.SetPixel(x, y, Rgb{std::uint8_t(x % 251), std::uint8_t(y % 241), 7});
    return b;
}

// What the scroll box shows: its viewport with the image in it.
QImage Vue(QScrollArea& boite) { return boite.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QRgb Source(const Bitmap& b, int x, int y) {
    const Rgb c = b.Pixel(x, y);
    return qRgb(c.r, c.g, c.b);
}

class Peinture : public ::testing::Test {
protected:
    void SetUp() override {
        boite_.resize(200, 150);
        boite_.setFrameShape(QFrame::NoFrame);
        boite_.setWidgetResizable(false);
        image_ = new TImage;
        boite_.setWidget(image_);
        image_->AssignePicture(source_);
    }
    const Bitmap source_ = Damier();
    QScrollArea boite_;
    TImage* image_;
};

TEST_F(Peinture, WithoutStretchNaturalSizeAtTopLeft) {
    image_->SetWidth(120);
    image_->SetHeight(90);
    const QImage vue = Vue(boite_);
    for (QPoint p : {QPoint(0, 0), QPoint(119, 0), QPoint(37, 89), QPoint(119, 89)})
        EXPECT_EQ(vue.pixel(p), Source(source_, p.x(), p.y())) << p.x() << "," << p.y();
}

TEST_F(Peinture, StretchSamplesTheCentreOfEachPixel) {
    image_->SetStretch(true);
    struct Cas {
        int taille;
        QPoint ecran, source;
    } cas[] = {
        {50, {0, 0}, {4, 4}},      // one eighth: the middle of each 8 by 8 block
        {50, {49, 12}, {396, 100}},
        {400, {137, 61}, {137, 61}},  // natural size: pixel for pixel
        {1600, {199, 149}, {49, 37}}, // four times: four screen pixels a source pixel
    };
    for (const Cas& c : cas) {
        image_->SetWidth(c.taille);
        image_->SetHeight(c.taille);
        EXPECT_EQ(Vue(boite_).pixel(c.ecran), Source(source_, c.source.x(), c.source.y())) << c.taille;
    }
}

TEST_F(Peinture, AHugeZoomPaintsOnlyWhatIsInView) {
    image_->SetStretch(true);
    image_->SetWidth(1677721600);
    image_->SetHeight(1677721600);
    ASSERT_EQ(image_->size(), QSize(16777215, 16777215));
    // The whole view lies inside the first source pixel.
    QImage vue = Vue(boite_);
    EXPECT_EQ(vue.pixel(0, 0), Source(source_, 0, 0));
    EXPECT_EQ(vue.pixel(vue.width() - 1, vue.height() - 1), Source(source_, 0, 0));
    // Scrolled to the far end of the widget: still within the picture's first
    // 4 pixels (16777215 / 1677721600 * 400 < 4).
    boite_.horizontalScrollBar()->setValue(boite_.horizontalScrollBar()->maximum());
    vue = Vue(boite_);
    EXPECT_EQ(vue.pixel(vue.width() - 50, 10), Source(source_, 3, 0));
}

TEST(Etiquette, TheCaptionStaysPlainTextAndGivesItsWidth) {
    QWidget parent;
    TLabel l("0", &parent);
    l.setGeometry(32, 260, 6, 13);
    l.SetCaption("<b>12/50</b>");
    EXPECT_EQ(l.textFormat(), Qt::PlainText);
    EXPECT_EQ(l.Caption(), "<b>12/50</b>");
    EXPECT_EQ(l.width(), l.fontMetrics().horizontalAdvance("<b>12/50</b>"));
    EXPECT_EQ(l.pos(), QPoint(32, 260));
    EXPECT_EQ(l.height(), 13);
}

TEST(ArticleDeMenu, OnlyTheProgramSetsTheCheckMark) {
    QMenu menu;
    TMenuItem item(&menu, "... mosaique");
    int appels = 0;
    item.OnClick = [&] { ++appels; };
    item.Action()->trigger();
    EXPECT_EQ(appels, 1);
    EXPECT_FALSE(item.Checked());
    EXPECT_FALSE(item.Action()->isChecked());
    item.SetChecked(true);
    item.Action()->trigger();
    EXPECT_EQ(appels, 2);
    EXPECT_TRUE(item.Action()->isChecked());
    EXPECT_TRUE(item.Checked());
}

}  // namespace
}  // namespace sm::fenetre

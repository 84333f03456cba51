#include "app/Controles.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/Bitmap.h"
#include "app/Disposition.h"
#include "data/EtatPartage.h"

namespace sm::fenetre {

std::uint8_t Modificateurs(Qt::KeyboardModifiers m) {
    std::uint8_t s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

// ---- TImage -----------------------------------------------------------------

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);  // moves without a button pressed reach the handler
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::AssignePicture(const Bitmap& bitmap) {
    QImage copie(bitmap.Width(), bitmap.Height(), QImage::Format_RGB888);
    // QImage pads its rows to 4 bytes; the bitmap's rows are tight.
    const std::size_t ligne = std::size_t(bitmap.Width()) * 3;
    for (int y = 0; y < bitmap.Height(); ++y)
        std::memcpy(copie.scanLine(y), bitmap.Data() + std::size_t(y) * ligne, ligne);
    picture_ = std::move(copie);
    if (autoSize_) Ajuste();
    update();
}

void TImage::SetAutoSize(bool v) {
    autoSize_ = v;
    if (autoSize_) Ajuste();
}

void TImage::Ajuste() {
    // Without a picture there is nothing to take the size of.
    if (picture_.isNull()) return;
    SetWidth(picture_.width());
    SetHeight(picture_.height());
}

void TImage::SetStretch(bool v) {
    stretch_ = v;
    update();
}

void TImage::SetWidth(std::int32_t v) {
    largeur_ = v;
    AppliqueTaille();
}

void TImage::SetHeight(std::int32_t v) {
    hauteur_ = v;
    AppliqueTaille();
}

void TImage::AppliqueTaille() {
    resize(disposition::TailleWidget(largeur_), disposition::TailleWidget(hauteur_));
    update();
}

QSize TImage::sizeHint() const {
    return QSize(disposition::TailleWidget(largeur_), disposition::TailleWidget(hauteur_));
}

void TImage::paintEvent(QPaintEvent* e) {
    if (picture_.isNull()) return;
    QPainter p(this);
    if (!stretch_) {
        // Natural size at the top-left, cut to the control.
        p.drawImage(e->rect().topLeft(), picture_, e->rect());
        return;
    }
    if (largeur_ <= 0 || hauteur_ <= 0) return;
    const QRect zone = e->rect() & rect();
    if (zone.isEmpty()) return;

    // Each screen pixel takes the source pixel under its centre:
    // source = floor((2x + 1) * sourceWidth / (2 * Width)), in 64 bits since
    // Width can reach 2^31 - 1.
    const std::int64_t sl = picture_.width(), sh = picture_.height();
    std::vector<int> colonnes(std::size_t(zone.width()));
    for (int k = 0; k < zone.width(); ++k) {
        const std::int64_t x = zone.left() + k;
        colonnes[std::size_t(k)] = int((2 * x + 1) * sl / (2 * std::int64_t(largeur_)));
    }
    QImage tuile(zone.size(), QImage::Format_RGB888);
    for (int r = 0; r < zone.height(); ++r) {
        const std::int64_t y = zone.top() + r;
        const int sy = int((2 * y + 1) * sh / (2 * std::int64_t(hauteur_)));
        const uchar* source = picture_.constScanLine(sy);
        uchar* cible = tuile.scanLine(r);
        for (int k = 0; k < zone.width(); ++k) {
            const uchar* px = source + 3 * colonnes[std::size_t(k)];
            cible[3 * k] = px[0];
            cible[3 * k + 1] = px[1];
            cible[3 * k + 2] = px[2];
        }
    }
    p.drawImage(zone.topLeft(), tuile);
}

namespace {
QPoint Position(const QMouseEvent* e) {
    const QPointF p = e->position();
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}
}  // namespace

void TImage::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) appuye_ = true;
    QWidget::mousePressEvent(e);
}

void TImage::mouseReleaseEvent(QMouseEvent* e) {
    const bool clic = e->button() == Qt::LeftButton && appuye_ && rect().contains(Position(e));
    if (e->button() == Qt::LeftButton) appuye_ = false;
    if (clic && OnClick) OnClick();
}

void TImage::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click, whether or not Qt also delivered
    // it as a press, starts no click (Qt's default would take it for one).
    if (e->button() == Qt::LeftButton) appuye_ = false;
    e->accept();
}

void TImage::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) {
        const QPoint p = Position(e);
        OnMouseMove(Modificateurs(e->modifiers()), p.x(), p.y());
    }
}

// ---- TLabel -----------------------------------------------------------------

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(caption);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    resize(fontMetrics().horizontalAdvance(caption), height());
}

// ---- TMenuItem --------------------------------------------------------------

TMenuItem::TMenuItem(QMenuBar* barre, QMenu* sousMenu) : action_(barre->addMenu(sousMenu)) {}

TMenuItem::TMenuItem(QMenu* menu, const QString& caption) : action_(menu->addAction(caption)) {
    QObject::connect(action_, &QAction::triggered, action_, [this] {
        action_->setChecked(coche_);  // undo Qt's own toggle
        if (OnClick) OnClick();
    });
}

QString TMenuItem::Caption() const { return action_->text(); }
bool TMenuItem::Enabled() const { return action_->isEnabled(); }
void TMenuItem::SetEnabled(bool v) { action_->setEnabled(v); }

void TMenuItem::SetChecked(bool v) {
    // Only a checked item is checkable, so an unchecked one shows no empty
    // box beside its caption, as in the menus this window follows.
    coche_ = v;
    if (v) action_->setCheckable(true);
    action_->setChecked(v);
    if (!v) action_->setCheckable(false);
}

}  // namespace sm::fenetre

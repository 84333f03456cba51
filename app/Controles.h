#pragma once
// The few controls of the window that Qt does not offer as such: an image
// control with automatic sizing and stretching, a label that sizes itself to
// its caption, and a menu item whose check mark only the program sets.
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace sm {
class Bitmap;
}

namespace sm::fenetre {

// Modifiers of a Qt event as the program records them: Shift = 1, Alt = 2, Ctrl = 4.
std::uint8_t Modificateurs(Qt::KeyboardModifiers m);

// An image control. Width and Height are the control's own 32-bit numbers,
// which the zoom and the inspector use; the widget itself is held to Qt's
// largest size. With Stretch on, the picture is scaled to Width x Height,
// nearest neighbour, and only the part that is exposed is ever computed, so
// a huge zoom costs no more memory than the visible area.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);

    // Picture.Assign: the control keeps its own copy.
    void AssignePicture(const Bitmap& bitmap);
    const QImage& Picture() const { return picture_; }

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v);
    std::int32_t Width() const { return largeur_; }
    void SetWidth(std::int32_t v);
    std::int32_t Height() const { return hauteur_; }
    void SetHeight(std::int32_t v);

    // A click is a left-button release over the control after a left-button
    // press on it; the second press of a double click does not count, so a
    // double click is one click. Moves are reported with or without a button
    // held; while a button is held, also beyond the control's edges.
    std::function<void()> OnClick;
    std::function<void(std::uint8_t shift, int X, int Y)> OnMouseMove;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Ajuste();  // AutoSize with a picture: the picture's size
    void AppliqueTaille();

    QImage picture_;
    bool autoSize_ = false;
    bool stretch_ = false;
    std::int32_t largeur_ = 0;
    std::int32_t hauteur_ = 0;
    bool appuye_ = false;
};

// A label: its caption is always plain text (never markup), and like the
// window library's labels it takes the width of its caption when it changes.
class TLabel : public QLabel {
public:
    TLabel(const QString& caption, QWidget* parent);
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }
};

// A menu item. Qt flips the check mark of a checkable action before the
// command runs; the program alone sets it here, so a failing command or an
// item without an action leaves it as it was. No shortcut, no access letter.
class TMenuItem {
public:
    // An item that opens a submenu, on the menu bar.
    TMenuItem(QMenuBar* barre, QMenu* sousMenu);
    // A command item of a submenu.
    TMenuItem(QMenu* menu, const QString& caption);

    QAction* Action() const { return action_; }
    QString Caption() const;
    bool Enabled() const;
    void SetEnabled(bool v);
    bool Checked() const { return coche_; }
    void SetChecked(bool v);

    std::function<void()> OnClick;

private:
    QAction* action_;
    bool coche_ = false;
};

}  // namespace sm::fenetre

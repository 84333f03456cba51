#pragma once
// The window's arithmetic, kept apart from Qt so that it can be tested alone:
// the layout rules applied on resize and the sizes of the image controls.
//
// Sizes W and H are the window's outer size (frame, title bar and menu bar
// included); the positions they give are in the client area below the menu bar.
#include <cstdint>

namespace sm::disposition {

// The window never stays smaller than this.
constexpr int LargeurMin = 480;
constexpr int HauteurMin = 300;

// What the resize rules give for an outer size W x H.
struct Regles {
    int pageLargeur, pageHauteur;      // PageControl1
    int boiteLargeur, boiteHauteur;    // ScrollBox1..4
    int memoGauche;                    // Memo1 (its height is the page control's)
    int etiquettesHaut;                // LabelX, LabelY, LabelXnum, LabelYnum
};
Regles ReglesPour(int W, int H);

// The widest or highest a Qt widget can be (QWIDGETSIZE_MAX). An image control
// keeps its own 32-bit width and height; only its widget is held to this.
constexpr std::int32_t TailleWidgetMax = 16777215;
int TailleWidget(std::int32_t taille);

// Zoom on click. Doubling is checked: past 2^31 - 1 it raises "Integer
// overflow". Halving rounds half to even (201 -> 100, 203 -> 102, 1 -> 0).
std::int32_t Double(std::int32_t taille);
std::int32_t Moitie(std::int32_t taille);
// What a picture display does after AutoSize: Round(taille * 0.125).
std::int32_t Huitieme(std::int32_t taille);

// The modifier set that decides a click: empty zooms in, exactly {Alt} zooms
// out, anything else does nothing.
enum class Zoom { Agrandit, Reduit, Rien };
Zoom ZoomPour(std::uint8_t etatShift);

}  // namespace sm::disposition

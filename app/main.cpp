// sitemosaic: the window. Reads its two tables from the working directory.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/Form1.h"

namespace {

bool AUnAffichage() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* s = std::getenv(v);
        if (s != nullptr && *s != '\0') return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a display Qt would abort with a message of its own.
    if (!AUnAffichage()) {
        std::fputs("sitemosaic: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "sitemosaic-render draws the same maps without a window.\n",
                   stderr);
        return 2;
    }
    QApplication application(argc, argv);
    sm::fenetre::TForm1 Form1;  // its creation seeds the generator
    Form1.CreeDataModule(".");  // after the window, with both tables closed
    Form1.show();
    // Closing the window ends the loop and the program; nothing is saved.
    return application.exec();
}

// Watches the X display for a top-level window of a given name and prints two
// wall-clock times in milliseconds (CLOCK_REALTIME, the clock of `date`):
// when the window is first viewable, and when a grab of it first shows more
// than one colour, that is when the program has painted it. Polls every
// millisecond or so; a grab of a window of the first size takes about as long.
//
//   sitemosaic_attend_fenetre NAME TIMEOUT_MS
//
// Prints "visible=T1 painted=T2" and exits 0, or exits 1 at the timeout.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

long long MaintenantMs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void Pause() {
    timespec t{0, 1000000};
    nanosleep(&t, nullptr);
}

// A viewable child of the root with that name; 0 if none.
Window Cherche(Display* d, const char* nom) {
    Window racine, parent, *enfants = nullptr;
    unsigned n = 0;
    Window trouve = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &racine, &parent, &enfants, &n)) return 0;
    for (unsigned i = 0; i < n && !trouve; ++i) {
        char* titre = nullptr;
        if (XFetchName(d, enfants[i], &titre) && titre) {
            XWindowAttributes a{};
            if (std::strcmp(titre, nom) == 0 && XGetWindowAttributes(d, enfants[i], &a) &&
                a.map_state == IsViewable)
                trouve = enfants[i];
            XFree(titre);
        }
    }
    if (enfants) XFree(enfants);
    return trouve;
}

bool Peinte(Display* d, Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a) || a.width <= 0 || a.height <= 0) return false;
    XImage* img = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img) return false;
    const unsigned long premier = XGetPixel(img, 0, 0);
    bool plusieurs = false;
    for (int y = 0; y < a.height && !plusieurs; y += 3)
        for (int x = 0; x < a.width && !plusieurs; x += 3)
            if (XGetPixel(img, x, y) != premier) plusieurs = true;
    XDestroyImage(img);
    return plusieurs;
}

int IgnoreErreur(Display*, XErrorEvent*) { return 0; }  // a window may vanish mid-query

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NAME TIMEOUT_MS\n", argv[0]);
        return 2;
    }
    const long long fin = MaintenantMs() + std::atoll(argv[2]);
    Display* d = nullptr;
    while (!(d = XOpenDisplay(nullptr))) {
        if (MaintenantMs() > fin) return 1;
        Pause();
    }
    XSetErrorHandler(IgnoreErreur);
    Window w = 0;
    long long visible = 0;
    while (MaintenantMs() <= fin) {
        if (!w) {
            w = Cherche(d, argv[1]);
            if (w) visible = MaintenantMs();
        }
        if (w && Peinte(d, w)) {
            std::printf("visible=%lld painted=%lld\n", visible, MaintenantMs());
            XCloseDisplay(d);
            return 0;
        }
        Pause();
    }
    XCloseDisplay(d);
    return 1;
}

// One repaint of a zoomed picture, as the window does it: the image control's
// own paint of the visible part of its stretched picture, rendered into a
// QImage of the visible size. Run with QT_QPA_PLATFORM=offscreen.
//
// The picture is the smoothed-contours picture of input "maximal" (400 by 400
// pixels), shown as the window first shows it (50 by 50) and then zoomed by
// the factor given (64 = six clicks). The visible part is the scroll box at
// the window's first size (408 by 223) or a full-HD screen, taken from the
// middle of the picture.
//
// Memory: the counter rss_growth_kB is how far the process's peak resident
// size rose during the benchmark. The zooms run in increasing order in one
// process, so a paint whose memory grew with the zoom would show a growing
// figure; one that only ever holds the visible part shows 0.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QRegion>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/Controles.h"
#include "bench/EntreeBench.h"

namespace {

std::shared_ptr<sm::Bitmap> g_picture;

long PicResidentKo() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;  // kilobytes on Linux
}

void Repeint(benchmark::State& st) {
    const int zoom = int(st.range(0));
    const int vueL = int(st.range(1)), vueH = int(st.range(2));

    sm::fenetre::TImage image;
    image.AssignePicture(*g_picture);
    // As the field stages show a picture: AutoSize on and off, Stretch on,
    // an eighth of the bitmap's size; then the clicks.
    image.SetAutoSize(true);
    image.SetAutoSize(false);
    image.SetStretch(true);
    image.SetWidth(image.Width() / 8 * zoom);
    image.SetHeight(image.Height() / 8 * zoom);

    const int L = image.Width(), H = image.Height();
    const QRect visible(std::max(0, (L - vueL) / 2), std::max(0, (H - vueH) / 2), std::min(vueL, L),
                        std::min(vueH, H));
    QImage cible(visible.size(), QImage::Format_RGB32);

    const long avant = PicResidentKo();
    for (auto _ : st) {
        image.render(&cible, QPoint(0, 0), QRegion(visible));
        benchmark::ClobberMemory();
    }
    st.counters["rss_growth_kB"] = double(PicResidentKo() - avant);
    st.counters["control_px"] = double(L);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        smbench::RepertoireMaximal maximal;
        auto etat = smbench::EtatPrepare(maximal.Chemin(), sm::Etape::Lissage);
        g_picture = etat->BitmapLisse;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the pipeline failed on input maximal: %s\n", e.what());
        return 1;
    }

    auto* b = benchmark::RegisterBenchmark("Repaint", Repeint);
    // Window's first size: zoom 1, 8, 64 and far past the target (512).
    for (int zoom : {1, 8, 64, 512}) b->Args({zoom, 408, 223});
    // A maximised window on a full-HD screen.
    b->Args({64, 1920, 1080});
    b->ArgNames({"zoom", "view_w", "view_h"})->Unit(benchmark::kMicrosecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

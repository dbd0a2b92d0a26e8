// What a Close click costs while the window draws a preview: the file given
// is added, and while its first page draws, another thread clicks the
// window's Close button through the X server's test extension, as a user's
// pointer would (its own connection to the display; the user-interface
// thread is busy drawing). Prints when the click was made and how long the
// program took from it to its end:
//   click_after_s=S end_after_click_s=S
// A click that is lost prints nothing more: run it under a timeout. Runs
// under an X server (xvfb-run -a), never the offscreen platform.
// Usage: preview_close_bench FILE [CLICK_DELAY_S]
#include "app/DocwrightDlg.h"

#include <QAbstractButton>
#include <QApplication>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The few calls of Xlib and its test extension the click needs, looked up
// where the system keeps them, so that the program links neither.
struct TestExtension {
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    using Flush = int (*)(void*);
    using Motion = int (*)(void*, int, int, int, unsigned long);
    using Button = int (*)(void*, unsigned int, int, unsigned long);
    Open open = nullptr;
    Close close = nullptr;
    Flush flush = nullptr;
    Motion motion = nullptr;
    Button button = nullptr;

    bool Load()
    {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return false;
        open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
        close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
        flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
        motion = reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent"));
        return open && close && flush && motion && button;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: preview_close_bench FILE [CLICK_DELAY_S]\n");
        return 2;
    }
    TestExtension x;
    if (!x.Load()) {
        std::fprintf(stderr, "the X server's test extension cannot be loaded\n");
        return 2;
    }
    const double delay = argc == 3 ? std::atof(argv[2]) : 0.3;
    QApplication app(argc, argv);
    CDocwrightDlg window;
    window.show();
    QApplication::processEvents();
    const QPoint target =
        window.Control(CDocwrightDlg::IDC_CLOSE)->mapToGlobal(window.Control(CDocwrightDlg::IDC_CLOSE)->rect().center());

    std::atomic<double> clickedAt{0.0};
    const Clock::time_point start = Clock::now();
    std::thread clicker([&] {
        void* display = x.open(nullptr);
        if (!display)
            return;
        x.motion(display, -1, target.x(), target.y(), 0);
        x.flush(display);
        std::this_thread::sleep_until(start + std::chrono::duration<double>(delay));
        x.button(display, 1, 1, 0);
        x.button(display, 1, 0, 0);
        x.flush(display);
        clickedAt = std::chrono::duration<double>(Clock::now() - start).count();
        x.close(display);
    });
    window.ImportFiles({QString::fromLocal8Bit(argv[1])});
    app.exec();
    clicker.join();
    const double ended = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("click_after_s=%.3f end_after_click_s=%.3f\n", clickedAt.load(), ended - clickedAt.load());
    return 0;
}

// What adding a file costs the window: the page count the import walks, and
// the preview layout made on the user-interface thread (the page tree's
// sizes read as runs, the strip laid out at a zoom, the view at the middle
// and at the last page drawn), on files whose page trees share their nodes.
// Prints one line per file:
//   file=NAME pages=N import_s=S layout_s=S view_s=S pieces=P peak_mb=M
// Run each file in a process of its own for a peak of its own.
// Usage: preview_layout_bench FILE...
#include "batch/DocumentItem.h"
#include "engine/ConversionEngine.h"
#include "model/Encoding.h"
#include "ui/preview/PreviewLayout.h"

#include <QGuiApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::wstring path = Utf8ToWString(argv[i]);
        auto start = std::chrono::steady_clock::now();
        int sound = -1;
        const int pages = GetPdfPageCount(path, "", "", &sound);
        const double imported = Since(start);
        CDocumentItem item;
        item.inputPath = path;
        item.SetPageCount(pages, sound);
        start = std::chrono::steady_clock::now();
        std::unique_ptr<CPreviewLayout> layout = item.CreatePreviewLayout(path, "", "", nullptr);
        layout->SetZoom(layout->FitWidthZoom(552));
        const double laidOut = Since(start);
        // Cheap pictures: the strip's walk is measured, not the library's render.
        layout->SetRenderFunction([](int, float) {
            QImage page(4, 4, QImage::Format_RGB32);
            page.fill(Qt::white);
            return page;
        });
        start = std::chrono::steady_clock::now();
        float width = 0, height = 0;
        layout->GetContentSize(width, height);
        for (const float at : {0.5f, 1.0f}) {
            layout->scrollY = height * at - 464;
            layout->RenderView(552, 464);
            layout->PageAtViewCenter(464);
        }
        const double viewed = Since(start);
        std::printf("file=%s pages=%d import_s=%.3f layout_s=%.3f view_s=%.3f pieces=%zu peak_mb=%ld\n",
                    std::filesystem::path(argv[i]).filename().c_str(), pages, imported, laidOut, viewed,
                    layout->Sizes().PieceCount(), PeakMegabytes());
    }
    return 0;
}

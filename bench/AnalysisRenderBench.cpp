// Times the analysis render of real pages at 120 dpi against the library's own
// draw device rendering the same display lists at 120 dpi, and prints the
// ratio per file and over all pages. Usage: analysis_render_bench [FILE.pdf...]
// (a few corpus files when none are given).
#include "engine/devices/Fitz.h"
#include "engine/devices/AnalysisDrawDevice.h"
#include "engine/devices/AnalysisState.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Caps each file's share: a 200-page file is timed on its first 15 pages, a 4-page file on all 4.
constexpr int kMaxPages = 15;
constexpr int kRounds = 3;
constexpr float kDpi = 120.0f;

using Clock = std::chrono::steady_clock;

// Wall-clock seconds of one render. Allocating and clearing the pixmap stay outside the clock;
// creating, running, closing and dropping the device fall inside it.
double RenderSeconds(fz_context* ctx, fz_display_list* list, bool analysis)
{
    // PDF units are 1/72 inch, so the scale is 120 / 72 = 1.667 and a 612 x 792 page becomes 1020
    // x 1320 pixels.
    const fz_matrix ctm = fz_scale(kDpi / 72, kDpi / 72);
    const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_display_list(ctx, list), ctm));
    fz_pixmap* pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
    // A new pixmap's samples are uninitialised; 255 makes the page white.
    fz_clear_pixmap_with_value(ctx, pix, 255);
    g_renderMode = RENDER_MODE_ANALYSIS;
    g_analysisDpi = kDpi;
    // Emptied before the clock starts, so no render begins with entries left by the one before.
    g_filledAreas.clear();
    g_clippedGlyphs.clear();
    const auto start = Clock::now();
    // The scale reaches the device through the run call below, so the draw device takes the
    // identity; passing ctm here too would scale twice.
    fz_device* dev = analysis ? NewAnalysisDrawDevice(ctx, pix) : fz_new_draw_device(ctx, fz_identity, pix);
    fz_run_display_list(ctx, list, dev, ctm, fz_rect_from_irect(box), nullptr);
    fz_close_device(ctx, dev);
    if (analysis) {
        // Taken while the device still exists, and inside the timing, so the analysis figure
        // includes collecting its records.
        TakePathRecords(dev);
        TakeImageAreaRecords(dev);
    }
    fz_drop_device(ctx, dev);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fz_drop_pixmap(ctx, pix);
    return seconds;
}

struct Totals {
    double analysis = 0;
    double draw = 0;
    int pages = 0;
};

void BenchFile(fz_context* ctx, const std::string& path, Totals& all)
{
    Totals file;
    fz_document* doc = nullptr;
    // Keeps the pointer's value intact when an error jumps out of the try block, so the drop below
    // gets the opened document.
    fz_var(doc);
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, path.c_str());
        const int pages = std::min(fz_count_pages(ctx, doc), kMaxPages);
        for (int i = 0; i < pages; ++i) {
            fz_display_list* list = fz_new_display_list_from_page_number(ctx, doc, i);
            RenderSeconds(ctx, list, false);  // warm the font and image caches
            RenderSeconds(ctx, list, true);
            for (int round = 0; round < kRounds; ++round) {
                // The two renders alternate within a round, so a slowdown of the machine tends to
                // fall on both.
                file.draw += RenderSeconds(ctx, list, false);
                file.analysis += RenderSeconds(ctx, list, true);
            }
            ++file.pages;
            fz_drop_display_list(ctx, list);
        }
    }
    fz_always(ctx)
        fz_drop_document(ctx, doc);
    fz_catch(ctx)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), fz_caught_message(ctx));
    // Without a finished page the ratio could divide by zero, and the overall totals stay
    // untouched.
    if (file.pages == 0)
        return;
    // The sums cover kRounds renders of each page: 0.9 s over 3 rounds prints as 300.0 ms.
    std::printf("%-60s %3d pages  draw %8.1f ms  analysis %8.1f ms  ratio %.2f\n", path.c_str(), file.pages,
                file.draw * 1000 / kRounds, file.analysis * 1000 / kRounds, file.analysis / file.draw);
    all.analysis += file.analysis;
    all.draw += file.draw;
    all.pages += file.pages;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        files.emplace_back(argv[i]);
    if (files.empty()) {
        const std::string corpus = PW_CORPUS_DIR;
        files = {corpus + "/features/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf",
                 corpus + "/features/011-google-doc-document/google-doc-document.pdf",
                 corpus + "/roundtrip/en/report-en.pdf",
                 corpus + "/icdar2013/dev/eu-001.pdf"};
    }
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return 1;
    // Must precede opening any document, as the context recognises no file format until then.
    fz_register_document_handlers(ctx);
    Totals all;
    for (const std::string& f : files)
        BenchFile(ctx, f, all);
    fz_drop_context(ctx);
    if (all.pages == 0)
        return 1;
    // A ratio of summed times, so slow files weigh more: draws of 1 s and 9 s against analyses of
    // 2 s and 9 s give 11 / 10 = 1.10, not the mean 1.50.
    std::printf("all: %d pages, analysis / draw = %.2f\n", all.pages, all.analysis / all.draw);
    return 0;
}

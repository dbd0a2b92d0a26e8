// Prints the drawing work (DrawWork's units) of every page of the files
// given, as the recording of a conversion counts it and as a page render at
// 300 dpi counts it, and the heaviest page of all against the bound, so
// that the bound can be held far above what real pages take.
// Usage: draw_work_bench FILE.pdf...
#include "engine/devices/DrawWork.h"
#include "engine/devices/Fitz.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/RenderStop.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Heaviest {
    double work = 0.0;
    std::string where;
};

// The work a render of the page at 300 dpi counts, into a device that draws
// nothing; negative when the library fails.
double RenderWork(fz_context* ctx, fz_page* page)
{
    const fz_matrix ctm = fz_scale(300.0f / 72, 300.0f / 72);
    double counted = -1.0;
    fz_device* sink = nullptr;
    fz_device* counting = nullptr;
    fz_var(sink);
    fz_var(counting);
    fz_var(counted);
    fz_try(ctx)
    {
        DrawWork* work = new DrawWork(fz_transform_rect(fz_bound_page(ctx, page), ctm), ctm);
        sink = fz_new_device_of_size(ctx, sizeof(fz_device));
        counting = RenderStop::NewStoppingDevice(ctx, sink, nullptr, fz_infinite_irect, work);
        fz_try(ctx)
        {
            fz_run_page(ctx, page, counting, ctm, nullptr);
            fz_close_device(ctx, counting);
        }
        fz_always(ctx)
        {
            counted = work->Counted();
            delete work;
        }
        fz_catch(ctx) fz_rethrow(ctx);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, counting);
        fz_drop_device(ctx, sink);
    }
    fz_catch(ctx) {}
    return counted;
}

fz_page* LoadPage(fz_context* ctx, fz_document* doc, int index)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) page = fz_load_page(ctx, doc, index);
    fz_catch(ctx) page = nullptr;
    return page;
}

void BenchFile(fz_context* ctx, const char* path, Heaviest& heaviest)
{
    fz_document* doc = nullptr;
    int pages = 0;
    fz_var(doc);
    fz_var(pages);
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, path);
        pages = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        std::printf("-\t-\t-\t-\t%s\t(cannot open)\n", path);
        fz_drop_document(ctx, doc);
        return;
    }
    for (int i = 0; i < pages; ++i) {
        fz_page* page = LoadPage(ctx, doc, i);
        if (!page)
            continue;
        const auto start = Clock::now();
        std::unique_ptr<PageRecording> recording = RecordPage(ctx, page);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double recorded = recording ? recording->DrawWorkCounted() : -1.0;
        const double rendered = RenderWork(ctx, page);
        std::printf("%.0f\t%.0f\t%d\t%.3f\t%s\t%d\n", recorded, rendered, recording && recording->DrawingCut() ? 1 : 0,
                    seconds, path, i + 1);
        for (double work : {recorded, rendered}) {
            if (work > heaviest.work) {
                heaviest.work = work;
                heaviest.where = std::string(path) + " page " + std::to_string(i + 1);
            }
        }
        recording.reset();
        fz_drop_page(ctx, page);
    }
    fz_drop_document(ctx, doc);
}

}  // namespace

int main(int argc, char** argv)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return 1;
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    fz_register_document_handlers(ctx);
    std::printf("recorded\trendered\tcut\tseconds\tfile\tpage\n");
    Heaviest heaviest;
    for (int i = 1; i < argc; ++i)
        BenchFile(ctx, argv[i], heaviest);
    std::printf("heaviest\t%.0f\t%s\tbound\t%.0f\n", heaviest.work, heaviest.where.c_str(), DrawWork::kMostPerPage);
    fz_drop_context(ctx);
    return 0;
}

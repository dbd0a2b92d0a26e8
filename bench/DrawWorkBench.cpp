// Prints the drawing work (DrawWork's units) of every page of the files
// given, as the recording of a conversion counts it and as a page render at
// 300 dpi counts it, and the heaviest page of all against the bound, so
// that the bound can be held far above what real pages take. Beside them,
// the seconds of the thread's CPU the recording took, and those the library
// alone takes to draw the page at 72 and at 120 dpi (the analysis render's)
// and to extract its text into its own structured text, so that the units
// can be held to nanoseconds: `units/ns` is the recorded units over the
// library's draw at 120 dpi. Pages are counted past the bound and the
// clock: `cut` says whether the bound would cut the page. With `--aa LEVEL`
// every page is recorded, counted and drawn at that smoothing of graphics
// (0: none, as a conversion without pictures paints its analysis render),
// rather than the library's default. With `--kinds` each page's line is
// followed by one of its recorded units by kind of work (DrawWork::Kind),
// those above zero, so that a page counting more units than nanoseconds
// shows which price stands above its cost. `--repeat N` draws each page N
// times and keeps the least time of each measure, as the machine is shared;
// `--pages FIRST-LAST` takes only those pages of each file (a sample of a
// long one). With `--cold` every draw begins from an empty store, as the
// page's first draw does: its pictures decoded, its fonts loaded (a Type 3
// font's glyph procedures run) and its colour functions sampled anew, all
// of which the recording counts and a repeated draw finds kept.
// Usage: draw_work_bench [--aa LEVEL] [--cold] [--kinds] [--repeat N] [--pages FIRST-LAST] FILE.pdf...
#include "engine/devices/DrawWork.h"
#include "engine/devices/Fitz.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/RenderStop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

namespace {

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1.0e-9;
}

// The seconds the library alone takes to draw the page at `dpi`; negative
// when it fails.
double LibraryDrawSeconds(fz_context* ctx, fz_page* page, float dpi, bool cold)
{
    const fz_matrix ctm = fz_scale(dpi / 72, dpi / 72);
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    double seconds = -1.0;
    fz_var(pix);
    fz_var(dev);
    fz_var(seconds);
    fz_try(ctx)
    {
        // Every draw rasterises its glyphs anew, as the page's one analysis
        // render does: a repeated draw would otherwise find them cached.
        fz_purge_glyph_cache(ctx);
        if (cold)
            fz_empty_store(ctx);
        const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), ctm));
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        const double start = ThreadSeconds();
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, page, dev, ctm, nullptr);
        fz_close_device(ctx, dev);
        seconds = ThreadSeconds() - start;
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {}
    return seconds;
}

// The seconds the library alone takes to extract the page's text.
double LibraryTextSeconds(fz_context* ctx, fz_page* page)
{
    fz_stext_page* text = nullptr;
    double seconds = -1.0;
    fz_var(text);
    fz_var(seconds);
    fz_try(ctx)
    {
        const double start = ThreadSeconds();
        text = fz_new_stext_page_from_page(ctx, page, nullptr);
        seconds = ThreadSeconds() - start;
    }
    fz_always(ctx) fz_drop_stext_page(ctx, text);
    fz_catch(ctx) {}
    return seconds;
}

struct Options {
    bool kinds = false;
    bool cold = false;
    int repeat = 1;
    int first = 1;
    int last = std::numeric_limits<int>::max();
};

// The least of `repeat` measures, the failures (negative) left out.
template <typename Measure>
double Least(int repeat, Measure measure)
{
    double least = -1.0;
    for (int i = 0; i < repeat; ++i) {
        const double seconds = measure();
        if (seconds >= 0.0 && (least < 0.0 || seconds < least))
            least = seconds;
    }
    return least;
}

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

void BenchFile(fz_context* ctx, const char* path, const Options& options, Heaviest& heaviest)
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
    for (int i = std::max(options.first, 1) - 1; i < pages && i < options.last; ++i) {
        fz_page* page = LoadPage(ctx, doc, i);
        if (!page)
            continue;
        double kinds[DrawWork::kKinds] = {};
        const double start = ThreadSeconds();
        std::unique_ptr<PageRecording> recording;
        {
            const DrawWork::KindsOnThisThread byKind(kinds);
            recording = RecordPage(ctx, page);
        }
        const double seconds = ThreadSeconds() - start;
        const double recorded = recording ? recording->DrawWorkCounted() : -1.0;
        const double rendered = RenderWork(ctx, page);
        const double draw72 = Least(options.repeat, [&] { return LibraryDrawSeconds(ctx, page, 72.0f, options.cold); });
        const double draw120 = Least(options.repeat, [&] { return LibraryDrawSeconds(ctx, page, 120.0f, options.cold); });
        const double text = Least(options.repeat, [&] { return LibraryTextSeconds(ctx, page); });
        std::printf("%.0f\t%.0f\t%d\t%.3f\t%.5f\t%.5f\t%.5f\t%.2f\t%s\t%d\n", recorded, rendered,
                    recorded > DrawWork::kMostPerPage ? 1 : 0, seconds, draw72, draw120, text,
                    draw120 > 0.0 ? recorded / (draw120 * 1.0e9) : 0.0, path, i + 1);
        if (options.kinds) {
            std::printf("kinds");
            for (int k = 0; k < DrawWork::kKinds; ++k) {
                if (kinds[k] > 0.0)
                    std::printf("\t%s=%.0f", DrawWork::NameOf(static_cast<DrawWork::Kind>(k)), kinds[k]);
            }
            std::printf("\n");
        }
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
    std::printf("recorded\trendered\tcut\tseconds\tdraw72_s\tdraw120_s\ttext_s\tunits/ns\tfile\tpage\n");
    // Every page is counted whole: `cut` says whether the bound would cut it.
    const DrawWork::BoundOnThisThread unbounded(std::numeric_limits<double>::infinity());
    const DrawWork::ClockOfEveryPage unclocked(std::numeric_limits<double>::infinity());
    Heaviest heaviest;
    Options options;
    int first = 1;
    while (first < argc && std::string(argv[first]).rfind("--", 0) == 0) {
        const std::string option = argv[first];
        if (option == "--kinds" || option == "--cold") {
            (option == "--kinds" ? options.kinds : options.cold) = true;
            ++first;
            continue;
        }
        if (first + 1 >= argc)
            break;
        const char* value = argv[first + 1];
        if (option == "--aa")
            fz_set_graphics_aa_level(ctx, std::atoi(value));
        else if (option == "--repeat")
            options.repeat = std::max(1, std::atoi(value));
        else if (option == "--pages" && std::sscanf(value, "%d-%d", &options.first, &options.last) < 2)
            options.last = options.first;
        first += 2;
    }
    for (int i = first; i < argc; ++i)
        BenchFile(ctx, argv[i], options, heaviest);
    std::printf("heaviest\t%.0f\t%s\tbound\t%.0f\tshare\t%.3f\n", heaviest.work, heaviest.where.c_str(),
                DrawWork::kMostPerPage, heaviest.work / DrawWork::kMostPerPage);
    fz_drop_context(ctx);
    return 0;
}

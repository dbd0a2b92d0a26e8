// The floor under a conversion: what the PDF library alone needs for the same
// pages, with no analysis and no writer. Each page is loaded, interpreted once
// into a display list, its text extracted into the library's structured text
// and the list rendered at 120 dpi. Prints one line per file and a last line
// `pages=N seconds=S pages_per_s=R peak_rss_mb=M` in the form `convert --bench`
// prints, so that a script can divide the two.
// Usage: convert_floor_bench [--stext-from-page] FILE.pdf...
// --stext-from-page extracts the text with fz_new_stext_page_from_page, which
// interprets the page a second time (a softer floor).
#include "engine/devices/Fitz.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kDpi = 120.0f;
constexpr size_t kStoreLimit = 256u << 20;  // as the engine's own context

struct Options {
    bool stextFromPage = false;
};

// One page; false when the library cannot load or run it (counted apart, as
// the converter gives no page for it either).
bool FloorPage(fz_context* ctx, fz_document* doc, int index, const Options& options)
{
    fz_page* page = nullptr;
    fz_display_list* list = nullptr;
    fz_stext_page* text = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    bool ok = true;
    fz_var(page);
    fz_var(list);
    fz_var(text);
    fz_var(pix);
    fz_var(dev);
    fz_var(ok);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        list = fz_new_display_list_from_page(ctx, page);
        fz_stext_options stext;
        std::memset(&stext, 0, sizeof stext);
        text = options.stextFromPage ? fz_new_stext_page_from_page(ctx, page, &stext)
                                     : fz_new_stext_page_from_display_list(ctx, list, &stext);
        const fz_matrix ctm = fz_scale(kDpi / 72, kDpi / 72);
        const fz_irect box = fz_round_rect(fz_transform_rect(fz_bound_page(ctx, page), ctm));
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_display_list(ctx, list, dev, ctm, fz_rect_from_irect(box), nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_stext_page(ctx, text);
        fz_drop_display_list(ctx, list);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    return ok;
}

struct FileCount {
    int pages = 0;
    int failed = 0;
};

FileCount FloorFile(fz_context* ctx, const char* path, const Options& options)
{
    FileCount count;
    fz_document* doc = nullptr;
    int pageCount = 0;
    fz_var(doc);
    fz_var(pageCount);
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, path);
        pageCount = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        std::fprintf(stderr, "%s: %s\n", path, fz_caught_message(ctx));
        fz_drop_document(ctx, doc);
        return count;
    }
    for (int i = 0; i < pageCount; ++i) {
        if (FloorPage(ctx, doc, i, options))
            ++count.pages;
        else
            ++count.failed;
    }
    fz_drop_document(ctx, doc);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::vector<const char*> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stext-from-page") == 0)
            options.stextFromPage = true;
        else
            inputs.push_back(argv[i]);
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: convert_floor_bench [--stext-from-page] FILE.pdf...\n");
        return 2;
    }
    fz_context* ctx = fz_new_context(nullptr, nullptr, kStoreLimit);
    if (!ctx) {
        std::fprintf(stderr, "cannot initialise the PDF library\n");
        return 1;
    }
    fz_register_document_handlers(ctx);
    // Broken files warn on every page; the timing is what matters here.
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);

    int pages = 0;
    const auto start = Clock::now();
    for (const char* path : inputs) {
        const auto fileStart = Clock::now();
        const FileCount count = FloorFile(ctx, path, options);
        const double seconds = std::chrono::duration<double>(Clock::now() - fileStart).count();
        std::printf("%d\t%d\t%.3f\t%s\n", count.pages, count.failed, seconds, path);
        pages += count.pages;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fz_drop_context(ctx);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("pages=%d seconds=%.3f pages_per_s=%.2f peak_rss_mb=%.1f\n", pages, seconds,
                seconds > 0 ? pages / seconds : 0.0, usage.ru_maxrss / 1024.0);
    return 0;
}

#include "engine/PageLoad.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLinks.h"
#include "engine/devices/AnalysisDrawDevice.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/FitzHandle.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/StextPage.h"
#include "engine/model/TextPage.h"

#include <vector>

namespace {

PageHandle LoadLibraryPage(fz_context* ctx, fz_document* doc, int pageIndex, std::string* error)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) page = fz_load_page(ctx, doc, pageIndex);
    fz_catch(ctx) {
        if (error)
            *error = fz_caught_message(ctx);
        page = nullptr;
    }
    return PageHandle(ctx, page);
}

// The analysis render at g_analysisDpi: what it learns about glyphs cut away
// by clips lands in g_clippedGlyphs for the word extraction. Its path and
// image records are not imported yet. False when the library fails.
bool RunAnalysisRender(fz_context* ctx, const PageRecording& recording, fz_rect bounds, std::string* error)
{
    const float scale = g_analysisDpi / 72.0f;
    const fz_matrix matrix = fz_scale(scale, scale);
    const fz_irect pixels = fz_round_rect(fz_transform_rect(bounds, matrix));
    fz_pixmap* pixmap = nullptr;
    fz_var(pixmap);
    fz_try(ctx) {
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), pixels, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
    }
    fz_catch(ctx) {
        if (error)
            *error = fz_caught_message(ctx);
        return false;
    }
    g_filledAreas.clear();
    g_clippedGlyphs.clear();
    fz_device* device = NewAnalysisDrawDevice(ctx, pixmap);
    int result = device ? ReplayRecording(ctx, recording, device, matrix, fz_rect_from_irect(pixels), nullptr, error)
                        : REPLAY_LIBRARY_ERROR;
    fz_var(result);
    if (device) {
        fz_try(ctx) fz_close_device(ctx, device);
        fz_always(ctx) fz_drop_device(ctx, device);
        fz_catch(ctx) result = REPLAY_LIBRARY_ERROR;
    }
    fz_drop_pixmap(ctx, pixmap);
    return result == REPLAY_OK;
}

}  // namespace

std::unique_ptr<nsPDFData::CTextPage> LoadPageModel(CConversionEngine& engine, int pageNumber, std::string* error)
{
    fz_context* ctx = engine.Context();
    if (!ctx || !engine.Document() || pageNumber < 1) {
        if (error)
            *error = "no such page";
        return nullptr;
    }
    PageHandle libraryPage = LoadLibraryPage(ctx, engine.Document(), pageNumber - 1, error);
    if (!libraryPage)
        return nullptr;
    std::unique_ptr<PageRecording> recording = RecordPage(ctx, libraryPage.get(), error);
    if (!recording)
        return nullptr;

    auto page = std::make_unique<nsPDFData::CTextPage>();
    page->measure = engine.measure;
    page->pageNumber = pageNumber;
    const fz_rect bounds = recording->Bounds();
    std::unique_ptr<StextPage> textPage = BuildTextPage(ctx, *recording, bounds, error);
    if (!textPage)
        return nullptr;
    // The word extraction compares text with the page's right and bottom edges.
    page->x = bounds.x0;
    page->y = bounds.y0;
    page->width = bounds.x1;
    page->height = bounds.y1;

    for (PageArea* area : engine.imageAreas)
        page->userImageAreas.push_back(area);
    g_analysisDpi = 120.0f;
    g_renderMode = RENDER_MODE_ANALYSIS;
    if (!RunAnalysisRender(ctx, *recording, bounds, error))
        return nullptr;
    std::vector<PathGroup*> hidingRectangles;
    engine.BuildWordsFromTextPage(*textPage, hidingRectangles, *page);
    g_clippedGlyphs.clear();
    AttachPageLinks(engine.anchors, engine.anchorCounter, ctx, libraryPage.get(), *page);
    if (static_cast<size_t>(pageNumber) <= engine.anchors.size())
        for (PageLink* link : engine.anchors[static_cast<size_t>(pageNumber - 1)])
            page->incomingAnchors.push_back(link);
    return page;
}

// The page conversion: one page interpreted once into a recording, replayed
// into the text device and the analysis render, and carried through graphics,
// words, tables, links and the format's layout. Defined here rather than in
// engine/ because it calls the layout and table analysis built on the engine.

#include "analysis/layout/LayoutPipeline.h"
#include "analysis/tables/RulingRemoval.h"
#include "analysis/tables/TableDetection.h"
#include "engine/ConversionEngine.h"
#include "engine/GraphicsConsolidation.h"
#include "engine/GraphicsImport.h"
#include "engine/PageImages.h"
#include "engine/PageLinks.h"
#include "engine/devices/AnalysisDrawDevice.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/FitzHandle.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/Rules.h"
#include "engine/devices/StextPage.h"
#include "engine/model/FileHelpers.h"
#include "engine/model/TextPage.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kOcrDpi = 288.0f;

PageHandle LoadLibraryPage(fz_context* ctx, fz_document* doc, int pageNumber)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) page = fz_load_page(ctx, doc, pageNumber - 1);
    fz_catch(ctx) {
        std::fprintf(stderr, "cannot load page %d\n", pageNumber);
        page = nullptr;
    }
    return PageHandle(ctx, page);
}

// The analysis render at g_analysisDpi over the page's box. Its pixmap stays
// with the caller: the picture step crops from it.
struct AnalysisRender {
    fz_context* ctx = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_matrix matrix = fz_identity;
    std::vector<PathRecord> paths;
    std::vector<ImageAreaRecord> images;
    bool ok = false;

    ~AnalysisRender() { fz_drop_pixmap(ctx, pixmap); }
};

void RunAnalysisRender(fz_context* ctx, const PageRecording& recording, fz_rect bounds, AnalysisRender& render)
{
    render.ctx = ctx;
    const float scale = g_analysisDpi / 72.0f;
    render.matrix = fz_scale(scale, scale);
    const fz_irect pixels = fz_round_rect(fz_transform_rect(bounds, render.matrix));
    fz_pixmap* pixmap = nullptr;
    fz_var(pixmap);
    fz_try(ctx) {
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), pixels, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
    }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, pixmap);
        return;
    }
    render.pixmap = pixmap;
    g_filledAreas.clear();
    g_clippedGlyphs.clear();
    fz_device* device = NewAnalysisDrawDevice(ctx, pixmap);
    if (!device)
        return;
    int result = ReplayRecording(ctx, recording, device, render.matrix, fz_rect_from_irect(pixels), nullptr, nullptr);
    fz_var(result);
    fz_try(ctx) fz_close_device(ctx, device);
    fz_catch(ctx) result = REPLAY_LIBRARY_ERROR;
    render.paths = TakePathRecords(device);
    render.images = TakeImageAreaRecords(device);
    fz_drop_device(ctx, device);
    render.ok = result == REPLAY_OK;
}

// The user's image areas are cut from a second, painted render.
void SavePaintedUserAreas(CConversionEngine& engine, const PageRecording& recording, const AnalysisRender& analysis,
                          nsPDFData::CTextPage& page)
{
    fz_context* ctx = analysis.ctx;
    g_renderMode = RENDER_MODE_PAINT;
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), fz_pixmap_bbox(ctx, analysis.pixmap), nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
    }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, pixmap);
        return;
    }
    int result = ReplayRecording(ctx, recording, device, analysis.matrix,
                                 fz_rect_from_irect(fz_pixmap_bbox(ctx, pixmap)), nullptr, nullptr);
    fz_var(result);
    fz_try(ctx) fz_close_device(ctx, device);
    fz_catch(ctx) result = REPLAY_LIBRARY_ERROR;
    fz_drop_device(ctx, device);
    if (result == REPLAY_OK)
        SaveUserImageAreas(page, ctx, pixmap, engine);
    fz_drop_pixmap(ctx, pixmap);
}

bool IsWordFormat(int format)
{
    return format == FORMAT_DOCX || format == FORMAT_RTF || format == FORMAT_DOC;
}

void DeleteFile(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::remove(WidePathToFilesystem(path), ec);
}

}  // namespace

nsPDFData::CTextPage* CConversionEngine::ConvertPage(int pageNumber, bool detectTables, bool byDataStructure,
                                                     bool byIndividualData)
{
    g_analysisDpi = 120.0f;
    g_renderMode = RENDER_MODE_ANALYSIS;

    if (deletePreviousPage)
        delete currentPage;
    else if (currentPage)
        keptPages.push_back(currentPage);
    currentPage = nullptr;
    if (!context || !document || pageNumber < 1)
        return nullptr;
    auto page = std::make_unique<nsPDFData::CTextPage>();
    page->measure = measure;
    page->pageNumber = pageNumber;
    for (PageArea* area : imageAreas)
        page->userImageAreas.push_back(area);

    if (ocr || format == FORMAT_IMAGE) {
        if (!renderer)
            renderer = new CPageRenderer();
        renderer->rotation = ocr ? ocrRotation : 0;
        g_renderMode = RENDER_MODE_PAINT;
        int pixelWidth = 0;
        int pixelHeight = 0;
        const float dpi = ocr ? kOcrDpi : static_cast<float>(imageDpi > 0 ? imageDpi : 150);
        page->imagePath = renderer->RenderPageToJpeg(pageNumber, dpi, context, document, pixelWidth, pixelHeight,
                                                     ocr ? page.get() : nullptr);
        if (page->imagePath.empty())
            return nullptr;  // the page could not be rendered
        if (format == FORMAT_IMAGE && !ocr) {
            pageImageFiles.push_back(page->imagePath);
            currentPage = page.release();
            return currentPage;
        }
        page->width = static_cast<float>(pixelWidth / 4);
        page->height = static_cast<float>(pixelHeight / 4);
        currentPage = page.release();
        RunOcr(*currentPage);  // may replace currentPage by an empty page
        DeleteFile(currentPage->imagePath);
        RunFormatLayout(*currentPage, format, true, wordLayoutMode);
        return currentPage;
    }

    PageHandle libraryPage = LoadLibraryPage(context, document, pageNumber);
    if (!libraryPage)
        return nullptr;
    std::string error;
    std::unique_ptr<PageRecording> recording = RecordPage(context, libraryPage.get(), &error);
    if (!recording) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    const fz_rect bounds = recording->Bounds();
    page->x = bounds.x0;
    page->y = bounds.y0;
    page->width = bounds.x1 - bounds.x0;
    page->height = bounds.y1 - bounds.y0;
    std::unique_ptr<StextPage> textPage = BuildTextPage(context, *recording, bounds, &error);
    if (!textPage) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    // The word extraction compares text with the page's right and bottom edges.
    page->width = bounds.x1;
    page->height = bounds.y1;

    AnalysisRender render;
    RunAnalysisRender(context, *recording, bounds, render);
    if (!render.ok)
        return nullptr;

    ImportPathRecords(std::move(render.paths), *page);
    if (format != FORMAT_EPUB || epubKeepImages)
        ImportImageAreaRecords(std::move(render.images), imageAreas, *page);
    // Both lists borrow path groups of the page.
    std::vector<PathGroup*> rules;
    std::vector<PathGroup*> filledRects;
    CollectRules(*page, rules, filledRects, false);
    BuildWordsFromTextPage(*textPage, filledRects, *page);
    g_clippedGlyphs.clear();

    const bool tableFormats = format == FORMAT_DOCX || format == FORMAT_PPTX || format == FORMAT_XLSX ||
                              format == FORMAT_CSV || format == FORMAT_HTML || format == FORMAT_RTF ||
                              format == FORMAT_DOC || (format == FORMAT_EPUB && epubTablesAsImages);
    if (tableFormats) {
        ApplyRuleDecorations(false, filledRects, *page, rules);
        // Tables from the user's areas come with the area analysis.
        if (detectTables && !useAreaTables)
            DetectTablesByRulings(*page, filledRects, byDataStructure, byIndividualData);
        if (detectTables)
            CutTableRulingsFromPathGroups(page->pathGroups);
    }
    if (format != FORMAT_EPUB) {
        ConsolidatePageGraphics(*page);
    } else if (epubKeepImages) {
        MergeOverlappingImages(*page);
        page->images.sort(CompareImagesByY);
    }

    AttachPageLinks(anchors, anchorCounter, context, libraryPage.get(), *page);
    if (static_cast<size_t>(pageNumber) <= anchors.size())
        for (PageLink* link : anchors[static_cast<size_t>(pageNumber - 1)])
            page->incomingAnchors.push_back(link);

    if (IsWordFormat(format) || format == FORMAT_PPTX || format == FORMAT_XLSX || format == FORMAT_CSV ||
        format == FORMAT_TXT)
        RunFormatLayout(*page, format, false, wordLayoutMode);

    if (format != FORMAT_XLSX && format != FORMAT_CSV && format != FORMAT_TXT) {
        SaveImageRecords(*page, context, render.pixmap, *this);
        if (!page->userImageAreas.empty())
            SavePaintedUserAreas(*this, *recording, render, *page);
    }

    currentPage = page.release();
    return currentPage;
}

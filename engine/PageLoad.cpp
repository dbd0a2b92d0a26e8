#include "engine/PageLoad.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLinks.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/AnalysisDrawDevice.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/RasterBounds.h"
#include "engine/model/TextPage.h"

#include <cmath>

namespace {

PageHandle LoadLibraryPage(fz_context* ctx, fz_document* doc, int pageNumber, std::string* error)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) page = fz_load_page(ctx, doc, pageNumber - 1);
    fz_catch(ctx) {
        if (error)
            *error = "cannot load page " + std::to_string(pageNumber) + ": " + fz_caught_message(ctx);
        page = nullptr;
    }
    return PageHandle(ctx, page);
}

// A white RGB raster over `pixels`; null when the library cannot make it.
// With `capacity`, its samples are a block of the process's raster memory,
// which the pixmap frees itself should nothing give it back (~LoadedPage).
PixmapHandle NewWhiteRaster(fz_context* ctx, fz_irect pixels, std::string* error, std::size_t* capacity = nullptr)
{
    const int width = pixels.x1 - pixels.x0;
    const int height = pixels.y1 - pixels.y0;
    unsigned char* block = nullptr;
    std::size_t blockSize = 0;
    if (capacity && width > 0 && height > 0) {
        block = RasterMemory::Take(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, blockSize);
        if (!block) {
            if (error)
                *error = "cannot allocate the page raster";
            return PixmapHandle(ctx, nullptr);
        }
        *capacity = blockSize;
    }
    fz_pixmap* pixmap = nullptr;
    fz_var(pixmap);
    fz_var(block);
    fz_try(ctx) {
        if (block) {
            pixmap = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), pixels, nullptr, 0, block);
            pixmap->flags |= FZ_PIXMAP_FLAG_FREE_SAMPLES;
            block = nullptr;  // the pixmap's now
        } else {
            pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), pixels, nullptr, 0);
        }
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
    }
    fz_catch(ctx) {
        if (error)
            *error = fz_caught_message(ctx);
        RasterMemory::Give(block, blockSize);
        fz_drop_pixmap(ctx, pixmap);
        pixmap = nullptr;
    }
    return PixmapHandle(ctx, pixmap);
}

// Replays the recording into `device` and closes it; the device is dropped.
bool ReplayAndClose(fz_context* ctx, const PageRecording& recording, fz_device* device, fz_matrix matrix,
                    fz_irect pixels, std::string* error)
{
    int result = ReplayRecording(ctx, recording, device, matrix, fz_rect_from_irect(pixels), nullptr, error);
    fz_var(result);
    fz_try(ctx) fz_close_device(ctx, device);
    fz_catch(ctx) result = REPLAY_LIBRARY_ERROR;
    return result == REPLAY_OK;
}

bool RunAnalysisRender(fz_context* ctx, LoadedPage& loaded, std::string* error)
{
    const float dpi = BoundedResolution(static_cast<double>(loaded.bounds.x1) - loaded.bounds.x0,
                                        static_cast<double>(loaded.bounds.y1) - loaded.bounds.y0, g_analysisDpi,
                                        kMaxAnalysisPixels);
    if (!(dpi > 0.0f)) {
        if (error)
            *error = "the page is too large to analyse";
        return false;
    }
    if (dpi < g_analysisDpi) {
        // The records and pictures of this page are measured at this
        // resolution: the analysis device converts with g_analysisDpi.
        g_analysisDpi = dpi;
        loaded.simplified = true;
    }
    const float scale = g_analysisDpi / 72.0f;
    loaded.matrix = fz_scale(scale, scale);
    const fz_irect pixels = fz_round_rect(fz_transform_rect(loaded.bounds, loaded.matrix));
    const long long width = static_cast<long long>(pixels.x1) - pixels.x0;
    const long long height = static_cast<long long>(pixels.y1) - pixels.y0;
    if (!RasterWithinBound(width, height, kMaxAnalysisPixels)) {
        if (error)
            *error = "the page is too large to analyse";
        return false;
    }
    // The analysis raster and the painted one that pictures of areas, tables
    // and the cover are cut from.
    loaded.reservation = RasterMemory::Reservation(static_cast<std::size_t>(width * height) * 3 * 2);
    loaded.raster = NewWhiteRaster(ctx, pixels, error, &loaded.rasterCapacity);
    if (!loaded.raster)
        return false;
    g_filledAreas.clear();
    g_clippedGlyphs.clear();
    DeviceHandle device(ctx, NewAnalysisDrawDevice(ctx, loaded.raster.get()));
    if (!device)
        return false;
    const bool ok = ReplayAndClose(ctx, *loaded.recording, device.get(), loaded.matrix, pixels, error);
    loaded.paths = TakePathRecords(device.get());
    loaded.images = TakeImageAreaRecords(device.get());
    return ok;
}

}  // namespace

void BeginPageWork(float analysisDpi, bool converting)
{
    // Writers paint white backgrounds first by giving them the sequence
    // number 1; every other item of a page numbers above it, whether its
    // thread converted pages before or not, so a page comes out the same on
    // any thread.
    constexpr int kFirstItemSequence = 2;
    g_analysisDpi = analysisDpi;
    g_renderMode = RENDER_MODE_ANALYSIS;
    if (converting && g_nodeSequenceCounter < kFirstItemSequence)
        g_nodeSequenceCounter = kFirstItemSequence;
}

std::unique_ptr<nsPDFData::CTextPage> NewPageModel(int pageNumber, const PageOptions& options)
{
    auto page = std::make_unique<nsPDFData::CTextPage>();
    page->measure = options.measure;
    page->pageNumber = pageNumber;
    for (PageArea* area : options.imageAreas)
        page->userImageAreas.push_back(area);
    return page;
}

LoadedPage::~LoadedPage()
{
    fz_pixmap* pixmap = raster.get();
    if (!pixmap || rasterCapacity == 0 || pixmap->storable.refs != 1 ||
        !(pixmap->flags & FZ_PIXMAP_FLAG_FREE_SAMPLES))
        return;
    unsigned char* block = pixmap->samples;
    pixmap->flags &= ~FZ_PIXMAP_FLAG_FREE_SAMPLES;
    raster.reset();
    RasterMemory::Give(block, rasterCapacity);
}

std::unique_ptr<LoadedPage> LoadAndAnalysePage(CConversionEngine& engine, int pageNumber, nsPDFData::CTextPage& page,
                                               std::string* error)
{
    fz_context* ctx = engine.Context();
    if (!ctx || !engine.Document() || pageNumber < 1) {
        if (error)
            *error = "no such page";
        return nullptr;
    }
    auto loaded = std::make_unique<LoadedPage>();
    loaded->libraryPage = LoadLibraryPage(ctx, engine.Document(), pageNumber, error);
    if (!loaded->libraryPage)
        return nullptr;
    loaded->recording = RecordPage(ctx, loaded->libraryPage.get(), error);
    if (!loaded->recording)
        return nullptr;
    loaded->bounds = loaded->recording->Bounds();
    loaded->textPage = BuildTextPage(ctx, *loaded->recording, loaded->bounds, error);
    if (!loaded->textPage)
        return nullptr;
    page.x = loaded->bounds.x0;
    page.y = loaded->bounds.y0;
    page.width = loaded->bounds.x1;
    page.height = loaded->bounds.y1;
    if (!RunAnalysisRender(ctx, *loaded, error))
        return nullptr;
    page.simplified = loaded->simplified;
    return loaded;
}

void PrepareAnalysisRaster()
{
    // The widest and the tallest of the two sizes; a page's raster can be a
    // pixel larger than its size in points scaled, where its box does not
    // start on a whole pixel.
    constexpr float kWidthPoints = 612.0f;    // Letter
    constexpr float kHeightPoints = 841.89f;  // A4
    const float scale = g_analysisDpi / 72.0f;
    const auto pixels = [scale](float points) { return static_cast<std::size_t>(std::ceil(points * scale)) + 1; };
    RasterMemory::Prepare(pixels(kWidthPoints) * pixels(kHeightPoints) * 3);
}

PixmapHandle RenderPaintedRaster(fz_context* ctx, const LoadedPage& loaded)
{
    g_renderMode = RENDER_MODE_PAINT;
    const fz_irect pixels = fz_pixmap_bbox(ctx, loaded.raster.get());
    PixmapHandle raster = NewWhiteRaster(ctx, pixels, nullptr);
    if (!raster)
        return raster;
    fz_device* device = nullptr;
    fz_var(device);
    fz_try(ctx) device = fz_new_draw_device(ctx, fz_identity, raster.get());
    fz_catch(ctx) device = nullptr;
    if (!device)
        return PixmapHandle();
    DeviceHandle owned(ctx, device);
    if (!ReplayAndClose(ctx, *loaded.recording, device, loaded.matrix, pixels, nullptr))
        return PixmapHandle();
    return raster;
}

std::wstring RenderPageImage(CConversionEngine& engine, int pageNumber, float dpi, int rotation, int& pixelWidth,
                             int& pixelHeight, nsPDFData::CTextPage* ocrPage)
{
    if (!engine.renderer)
        engine.renderer = new CPageRenderer();
    engine.renderer->rotation = rotation;
    g_renderMode = RENDER_MODE_PAINT;
    return engine.renderer->RenderPageToJpeg(pageNumber, dpi, engine.Context(), engine.Document(), pixelWidth,
                                             pixelHeight, ocrPage);
}

std::unique_ptr<nsPDFData::CTextPage> LoadPageModel(CConversionEngine& engine, int pageNumber,
                                                    const PageOptions& options, std::string* error)
{
    std::unique_ptr<nsPDFData::CTextPage> page = NewPageModel(pageNumber, options);
    BeginPageWork(kConversionAnalysisDpi, false);
    const std::unique_ptr<LoadedPage> loaded = LoadAndAnalysePage(engine, pageNumber, *page, error);
    if (!loaded)
        return nullptr;
    std::vector<PathGroup*> hidingRectangles;
    engine.BuildWordsFromTextPage(*loaded->textPage, hidingRectangles, *page, options);
    AttachPageLinks(engine.Context(), loaded->libraryPage.get(), *page);
    return page;
}

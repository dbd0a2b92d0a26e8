#include "engine/PageLoad.h"

#include "engine/ConversionEngine.h"
#include "engine/NameTree.h"
#include "engine/PageLinks.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/AnalysisDrawDevice.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/LeftOutNotes.h"
#include "engine/devices/LibraryFailure.h"
#include "engine/devices/PatternCycles.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RasterBounds.h"
#include "engine/devices/RenderDemand.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/SavedStates.h"
#include "model/TextPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <optional>

namespace {

// What a page that fails leaves on the error output: its line, when it is
// the first page of its kind that failed in the record `said` keeps.
void SayOnErrorOutput(PageFailure kind, PageFailuresSaid& said, const std::string& line)
{
    if (said.First(kind))
        std::fputs(line.c_str(), stderr);
}

PageHandle LoadLibraryPage(fz_context* ctx, fz_document* doc, int pageNumber, const PageEntryLookup* entries,
                           PageFailuresSaid& said, std::string* error)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) page = LoadConvertedPage(ctx, doc, pageNumber - 1, entries);
    fz_catch(ctx) {
        // The library's own word for it, on the error output; the reason
        // goes to the caller, for the file's message.
        SayOnErrorOutput(PageFailure::Load, said, "cannot load page " + std::to_string(pageNumber) + "\n");
        if (error)
            *error = std::string(kPageNotLoaded) + CaughtReason(ctx);
        page = nullptr;
    }
    return PageHandle(ctx, page);
}

// A white RGB raster over `pixels`; null when the library cannot make it.
// With `capacity`, its samples are a block of the process's raster memory,
// which the pixmap frees itself should nothing give it back (~PageRender).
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
                *error = kNotEnoughMemoryMessage;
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
            *error = CaughtReason(ctx);
        RasterMemory::Give(block, blockSize);
        fz_drop_pixmap(ctx, pixmap);
        pixmap = nullptr;
    }
    return PixmapHandle(ctx, pixmap);
}

// Closes `device` after a replay that ended with `result`: true when both
// went well.
bool CloseDevice(fz_context* ctx, fz_device* device, int result)
{
    fz_var(result);
    fz_try(ctx) fz_close_device(ctx, device);
    fz_catch(ctx) result = REPLAY_LIBRARY_ERROR;
    return result == REPLAY_OK;
}

// Replays the recording into `device` and closes it.
bool ReplayAndClose(fz_context* ctx, const PageRecording& recording, fz_device* device, fz_matrix matrix,
                    fz_irect pixels, fz_cookie* cookie, std::string* error)
{
    return CloseDevice(ctx, device,
                       ReplayRecording(ctx, recording, device, matrix, fz_rect_from_irect(pixels), cookie, error));
}

// Paints without anti-aliasing while it lives, then as before.
class SharpPainting {
public:
    explicit SharpPainting(fz_context* ctx)
        : ctx_(ctx), graphics_(fz_graphics_aa_level(ctx)), text_(fz_text_aa_level(ctx))
    {
        fz_set_graphics_aa_level(ctx_, 0);
        fz_set_text_aa_level(ctx_, 0);
    }
    ~SharpPainting()
    {
        fz_set_graphics_aa_level(ctx_, graphics_);
        fz_set_text_aa_level(ctx_, text_);
    }
    SharpPainting(const SharpPainting&) = delete;
    SharpPainting& operator=(const SharpPainting&) = delete;

private:
    fz_context* ctx_;
    int graphics_;
    int text_;
};

// Gives `error` the message of a page whose wait was given up.
std::nullopt_t Stopped(std::string* error)
{
    if (error)
        *error = RenderStop::kStoppedMessage;
    return std::nullopt;
}

// Sets the analysis resolution for the page of `bounds`, lower than asked
// (the page then simplified) where its rasters and the library's buffers for
// its groups, masks and pictures (`demand`) would not fit the largest share
// of the raster budget at it. False for a page too large at any.
bool FitAnalysisResolution(RawPage& raw, fz_rect bounds, const RenderDemand& demand, std::string* error)
{
    // The analysis raster and the painted one that pictures of areas, tables
    // and the cover are cut from.
    constexpr double kRasterBytesPerPixel = 3.0 * 2.0;
    std::size_t needed = 0;
    float dpi = BoundedResolution(static_cast<double>(raw.right) - raw.left,
                                  static_cast<double>(raw.bottom) - raw.top, g_analysisDpi, kMaxAnalysisPixels);
    dpi = ResolutionWithinBudget(demand, bounds, dpi, kRasterBytesPerPixel, RasterMemory::kLargestShareBytes, needed);
    if (!(dpi > 0.0f)) {
        if (error)
            *error = "the page is too large to analyse";
        return false;
    }
    if (dpi < g_analysisDpi) {
        // The records and pictures of this page are measured at this
        // resolution: the analysis device converts with g_analysisDpi.
        g_analysisDpi = dpi;
        raw.simplified = true;
    }
    return true;
}

// Replays the page's recording into the analysis device over `pixels` of
// the page's raster; what it collects goes into `raw`.
bool CollectAnalysisRecords(fz_context* ctx, RawPage& raw, fz_irect pixels, bool smooth, bool keepRecording,
                            fz_cookie& cookie, std::string* error)
{
    PageRender& render = *raw.render;
    g_filledAreas.clear();
    g_clippedGlyphs.clear();
    std::optional<SharpPainting> sharp;
    if (!smooth)
        sharp.emplace(ctx);
    DeviceHandle device(ctx, NewAnalysisDrawDevice(ctx, render.raster.get(), &render.recording->Fonts()));
    if (!device)
        return false;
    // The analysis is the recording's last replay unless its pictures are
    // to be painted from it again.
    const int replayed =
        keepRecording ? ReplayRecording(ctx, *render.recording, device.get(), render.matrix,
                                        fz_rect_from_irect(pixels), &cookie, error)
                      : ConsumeRecording(ctx, *render.recording, device.get(), render.matrix,
                                         fz_rect_from_irect(pixels), &cookie, error);
    const bool ok = CloseDevice(ctx, device.get(), replayed);
    raw.paths = TakePathRecords(device.get());
    raw.images = TakeImageAreaRecords(device.get());
    // The word extraction reads the table from the raw page; the thread's
    // copy starts empty for the next page.
    raw.clippedGlyphs = std::move(g_clippedGlyphs);
    g_clippedGlyphs.clear();
    return ok;
}

// The analysis render: what it collects goes into `raw`. It waits for its
// share of the raster budget, counted with the library's buffers for the
// page's groups, masks and pictures and the `pictureBytes` of the pictures
// decoded as the page was recorded, grown from `pictures` (the share those
// hold, if any), and stops when `cookie` says so.
bool RunAnalysisRender(fz_context* ctx, RawPage& raw, bool smooth, bool keepRecording, fz_cookie& cookie,
                       const std::function<bool()>* stopped, std::size_t pictureBytes,
                       RasterMemory::Reservation pictures, std::string* error)
{
    PageRender& render = *raw.render;
    const fz_rect bounds{raw.left, raw.top, raw.right, raw.bottom};
    const RenderDemand demand = DemandOfRecording(ctx, *render.recording);
    if (!FitAnalysisResolution(raw, bounds, demand, error))
        return false;
    const float scale = g_analysisDpi / 72.0f;
    render.matrix = fz_scale(scale, scale);
    const fz_irect pixels = fz_round_rect(fz_transform_rect(bounds, render.matrix));
    const long long width = static_cast<long long>(pixels.x1) - pixels.x0;
    const long long height = static_cast<long long>(pixels.y1) - pixels.y0;
    if (!RasterWithinBound(width, height, kMaxAnalysisPixels)) {
        if (error)
            *error = "the page is too large to analyse";
        return false;
    }
    render.reservation = std::move(pictures);
    if (!render.reservation.Grow(
            static_cast<std::size_t>(width * height) * 3 * 2 + demand.PeakBytes(bounds, scale) + pictureBytes,
            stopped)) {
        Stopped(error);
        return false;
    }
    render.raster = NewWhiteRaster(ctx, pixels, error, &render.rasterCapacity);
    if (!render.raster)
        return false;
    return CollectAnalysisRecords(ctx, raw, pixels, smooth, keepRecording, cookie, error);
}

// Readies this thread's working state of the devices for a new page: the
// analysis render at `analysisDpi` and, for a page that goes to a writer
// (`converting`), item sequence numbers above the writers' background.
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

// The page's raw record with the library's page loaded into its render;
// nothing when the page cannot be loaded.
std::optional<RawPage> OpenRawPage(CConversionEngine& engine, int pageNumber, std::string* error)
{
    fz_context* ctx = engine.Context();
    if (!ctx || !engine.Document() || pageNumber < 1) {
        if (error)
            *error = "no such page";
        return std::nullopt;
    }
    RawPage raw;
    raw.fonts = engine.Fonts();
    raw.render = std::make_unique<PageRender>();
    // The library resolves the page's links as it loads it. The tree of
    // named destinations was flattened when the document opened; a repair
    // of the file since may have brought the original back.
    FlattenDestinationNameTree(ctx, engine.Document(), engine.Settings().ocrCancelled);
    raw.render->libraryPage =
        LoadLibraryPage(ctx, engine.Document(), pageNumber, engine.PageEntries(), engine.FailuresSaid(), error);
    if (!raw.render->libraryPage)
        return std::nullopt;
    return raw;
}

// The page's text as last counted while it was recorded: the charge of a
// function's tables, which comes between the counts, adds to it.
struct RecordedCount {
    std::size_t textCalls = 0;
    std::size_t glyphs = 0;
    std::size_t heldBytes = 0;
};

// Records the page into its render. The page's text waits for its room in
// steps as it is recorded (given up when `textWaits` says so), so that a page
// of much text waits before it holds a large recording; while the page holds
// raster memory for its pictures (`pictures`, which may grow as they are
// decoded) it records without, as it waits for its text after them
// everywhere else. The tables of the functions it loads (`tables`) are held
// with its text. Without `keepRecording` the analysis lets the recording go
// as it takes it, and its drawing is priced so. A page cut for its drawing
// has the rest of its text read after the cut; one whose graphics states
// the library cannot hold, or asked for its text alone (`textAlone`), is
// recorded for its text alone.
bool RecordRawPage(fz_context* ctx, RawPage& raw, int pageNumber, PageFailuresSaid& said, fz_cookie& cookie,
                   const std::function<bool()>* textWaits, const MemoryBudget::Share& pictures,
                   const PageFunctionTables& tables, bool keepRecording, bool textAlone, RecordedCount& counted,
                   std::string* error)
{
    PageRecording::TextCounted textCounted = [textWaits, &pictures, &tables, &counted](
                                                 std::size_t textCalls, std::size_t glyphs, std::size_t heldBytes) {
        counted = RecordedCount{textCalls, glyphs, heldBytes};
        return pictures.Bytes() > 0 ||
               TextMemory::ReserveRecordedText(
                   TextMemory::TheBudget(),
                   TextMemory::PageTextBytes(textCalls, glyphs, heldBytes + tables.HeldBytes()), textWaits);
    };
    PageRender& render = *raw.render;
    std::string why;
    TextLimits limits = kConvertedPageText;
    limits.letGoWhenAnalysed = !keepRecording;
    fz_page* page = render.libraryPage.get();
    if (!textAlone) {
        render.recording = RecordPage(ctx, page, &why, &cookie, limits, textCounted);
        // A page cut for its drawing reads the rest of its content for its
        // text alone: every word it shows is kept, after what was drawn.
        if (render.recording && RecordTextAfterCut(ctx, page, *render.recording, &cookie, &why))
            return true;
    }
    // A page whose drawing the library cannot hold keeps its text alone.
    if (!render.recording && (textAlone || why == kTooManySavedStatesMessage)) {
        render.recording = RecordPageText(ctx, page, &why, &cookie, limits, std::move(textCounted));
        if (render.recording)
            return true;
    }
    render.recording.reset();
    // A page whose content the library cannot run is said on the error
    // output with the library's own word for it, as a page that cannot load
    // is; a cancel is no failure of the page.
    if (why != RenderStop::kStoppedMessage)
        SayOnErrorOutput(PageFailure::Run, said, "cannot run page " + std::to_string(pageNumber) + ": " + why + "\n");
    if (error)
        *error = std::move(why);
    return false;
}

// The page's text, counted now, waits for its share of the text budget
// before it grows into the text page, the words and the layout; it comes
// before the raster's share, which is taken after it on every thread: a
// page whose text takes a share lets its pictures' share (`pictures`) go
// before it waits, and counts them again in its render's. Any other page
// holds its pictures' share until it grows into its render's, as it holds
// them. The `tableBytes` of its functions are held with its text. False
// when the wait was given up.
bool TakeTextShare(RawPage& raw, RasterMemory::Reservation& pictures, std::size_t tableBytes,
                   const std::function<bool()>* stopped)
{
    const PageRecording& recording = *raw.render->recording;
    const std::size_t textBytes =
        TextMemory::PageTextBytes(recording.TextCalls(), recording.Glyphs(), recording.HeldBytes() + tableBytes);
    if (textBytes >= TextMemory::kUnsharedBytes)
        pictures = RasterMemory::Reservation();
    raw.textShare = TextMemory::ReservePageText(TextMemory::TheBudget(), textBytes, stopped);
    return !raw.textShare.Refused();
}

// The page's text records, and its box from its recording.
bool ExtractText(fz_context* ctx, RawPage& raw, fz_cookie& cookie, std::string* error)
{
    const fz_rect bounds = raw.render->recording->Bounds();
    raw.text = BuildTextPage(ctx, *raw.render->recording, bounds, error, &cookie, kMostLinesPerPage);
    if (!raw.text)
        return false;
    raw.left = bounds.x0;
    raw.top = bounds.y0;
    raw.right = bounds.x1;
    raw.bottom = bounds.y1;
    return true;
}

}  // namespace

PageRender::~PageRender()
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

namespace {

// The pictures the page keeps or decodes as it is recorded (JPEG 2000 ones,
// those written in its content), counted first, those too large to decode
// whole decoded reduced now, each in a share of its own (`standIns`), and
// those too large at any size left out: the share of the rest is waited for
// into `pictures`, to grow into the analysis render's. False when a wait was
// given up.
bool ReservePagePictures(fz_context* ctx, RawPage& raw, StandInPictures& standIns, double& pictureBytes,
                         RasterMemory::Reservation& pictures, const std::function<bool()>* stopped)
{
    raw.picturesLeftOut = LeaveOutOversizedPictures(ctx, raw.render->libraryPage.get(), &pictureBytes, &standIns);
    if (standIns.Stopped())
        return false;
    pictures = RasterMemory::Reservation(static_cast<std::size_t>(pictureBytes), stopped);
    return !pictures.Refused();
}

// What was left out of the page, cut from it or mended as it was recorded
// and drawn, and its links, into `raw`.
void NotePageOutcome(fz_context* ctx, RawPage& raw, const RefusedPictures& refused, const LeftOutFunctions& functions,
                     const SelfPaintingPatterns& selfPainting, bool textAlone)
{
    const PageRecording& recording = *raw.render->recording;
    NoteLeftOut(raw, refused, recording.Fonts(), selfPainting, functions);
    raw.picturesApproximated = recording.Tints().ApproximatedPictures();
    raw.picturesApproximatedRoughly = recording.Tints().RoughlyApproximatedPictures();
    raw.drawingCut = recording.DrawingCut();
    raw.drawingTimedOut = recording.DrawingTimedOut();
    raw.textKept = recording.TextReadToEnd();
    raw.drawingLeftOut = recording.DrawingLeftOut() && !textAlone;
    raw.drawingGivenUp = textAlone;
    raw.textCut = recording.TextCut();
    raw.textCutAtGlyphs = recording.TextCutAtGlyphs();
    raw.links = LoadSourceLinks(ctx, raw.render->libraryPage.get());
}

}  // namespace

std::optional<RawPage> LoadRawPage(CConversionEngine& engine, int pageNumber, float analysisDpi, bool converting,
                                   std::string* error, bool smoothRaster, bool keepRecording, bool textAlone)
{
    BeginPageWork(analysisDpi, converting);
    const TextMemory::FileRoom room(engine.TextBudgetOfFile());
    // The share of the page's pictures outlives them, the recording that
    // holds them among them.
    RasterMemory::Reservation pictures;
    std::optional<RawPage> raw = OpenRawPage(engine, pageNumber, error);
    if (!raw)
        return std::nullopt;
    fz_context* ctx = engine.Context();
    const std::function<bool()>* stopped = &engine.Settings().ocrCancelled;
    // A cancel stops the page wherever it is: interpreting, replaying,
    // waiting for its raster or painting it.
    fz_cookie cookie = {};
    const RenderStop::CookieWatch watch(cookie, stopped);
    double pictureBytes = 0.0;
    StandInPictures standIns(ctx, stopped);
    // Those the walk did not reach, left out as the page is recorded or
    // drawn.
    const RefusedPictures refused;
    const LeftOutFunctions functions;
    const SelfPaintingPatterns selfPainting;
    // The tables of the functions the page loads are charged with its text
    // as they load, as its recording is.
    RecordedCount counted;
    PageFunctionTables tables(ctx, [&pictures, &counted, stopped](std::size_t heldBytes, std::size_t moreBytes) {
        return pictures.Bytes() > 0 ||
               TextMemory::ReserveRecordedText(
                   TextMemory::TheBudget(),
                   TextMemory::PageTextBytes(counted.textCalls, counted.glyphs,
                                             counted.heldBytes + heldBytes + moreBytes),
                   stopped);
    });
    // A page read for its text alone draws no picture: none is decoded.
    if (!textAlone && !ReservePagePictures(ctx, *raw, standIns, pictureBytes, pictures, stopped))
        return Stopped(error);
    // A picture written in the content past the walk's reach takes its share
    // as it is decoded.
    standIns.ShareInlineIn(&pictures);
    // The recording counts the drawing of its analysis render: it is made
    // at the smoothing that render paints with, which prices the scan
    // conversion of its fills.
    std::optional<SharpPainting> sharp;
    if (!smoothRaster)
        sharp.emplace(ctx);
    const bool recorded =
        RecordRawPage(ctx, *raw, pageNumber, engine.FailuresSaid(), cookie, stopped, pictures, tables,
                      keepRecording, textAlone, counted, error);
    sharp.reset();
    standIns.ShareInlineIn(nullptr);
    if (!recorded)
        return std::nullopt;
    // The pictures the walk did not count, decoded as the page was recorded,
    // are held with it as those it counted are.
    pictureBytes += standIns.UncountedBytes();
    if (!TakeTextShare(*raw, pictures, tables.HeldBytes(), stopped))
        return Stopped(error);
    if (!ExtractText(ctx, *raw, cookie, error) ||
        !RunAnalysisRender(ctx, *raw, smoothRaster, keepRecording, cookie, stopped,
                           static_cast<std::size_t>(pictureBytes), std::move(pictures), error))
        return std::nullopt;
    NotePageOutcome(ctx, *raw, refused, functions, selfPainting, textAlone);
    return raw;
}

void ForgetPageFailuresSaid(CConversionEngine& engine)
{
    engine.ownFailuresSaid.reset();
}

bool IsTooMuchTextReason(const std::string& reason)
{
    return reason == kTooManyTextCallsMessage || reason == kTooMuchTextMessage || reason == kTooManyLinesMessage;
}

bool IsNotEnoughMemoryReason(const std::string& reason)
{
    return reason.ends_with(kNotEnoughMemoryMessage);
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

namespace {

// Paints the recording in paint mode onto `target`, a white raster of the
// analysis raster's box.
bool PaintRecording(fz_context* ctx, const PageRender& render, fz_pixmap* target,
                    const std::function<bool()>* stopped)
{
    g_renderMode = RENDER_MODE_PAINT;
    fz_device* device = nullptr;
    fz_var(device);
    fz_try(ctx) device = fz_new_draw_device(ctx, fz_identity, target);
    fz_catch(ctx) device = nullptr;
    if (!device)
        return false;
    DeviceHandle owned(ctx, device);
    fz_cookie cookie = {};
    const RenderStop::CookieWatch watch(cookie, stopped);
    return ReplayAndClose(ctx, *render.recording, device, render.matrix, fz_pixmap_bbox(ctx, target), &cookie,
                          nullptr);
}

}  // namespace

PixmapHandle RenderPaintedRaster(fz_context* ctx, const PageRender& render, const std::function<bool()>* stopped)
{
    g_renderMode = RENDER_MODE_PAINT;
    PixmapHandle raster = NewWhiteRaster(ctx, fz_pixmap_bbox(ctx, render.raster.get()), nullptr);
    if (!raster || !PaintRecording(ctx, render, raster.get(), stopped))
        return PixmapHandle();
    return raster;
}

bool PaintOverAnalysisRaster(fz_context* ctx, PageRender& render, const std::function<bool()>* stopped)
{
    g_renderMode = RENDER_MODE_PAINT;
    if (!ctx || !render.raster || !render.recording)
        return false;
    bool cleared = false;
    fz_try(ctx) {
        fz_clear_pixmap_with_value(ctx, render.raster.get(), 255);
        cleared = true;
    }
    fz_catch(ctx) cleared = false;
    return cleared && PaintRecording(ctx, render, render.raster.get(), stopped);
}

std::wstring RenderPageImage(CConversionEngine& engine, int pageNumber, float dpi, int rotation, int& pixelWidth,
                             int& pixelHeight, nsPDFData::CTextPage* ocrPage)
{
    BeginPageWork(kConversionAnalysisDpi, true);
    CPageRenderer& renderer = engine.Renderer();
    renderer.rotation = rotation;
    renderer.stopped = &engine.Settings().ocrCancelled;
    renderer.maxPixels = ocrPage ? kMaxOcrPixels : kMaxRenderPixels;
    g_renderMode = RENDER_MODE_PAINT;
    return renderer.RenderPageToJpeg(pageNumber, dpi, engine.Context(), engine.Document(), pixelWidth,
                                             pixelHeight, ocrPage);
}

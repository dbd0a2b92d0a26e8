#include "engine/devices/PageRenderer.h"

#include "engine/devices/FontSideTable.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/PatternCycles.h"
#include "engine/devices/JpegEncoder.h"
#include "engine/devices/JpegWriter.h"
#include "engine/devices/LeftOutNotes.h"
#include "engine/devices/LibraryFailure.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "platform/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <unordered_set>

#include "engine/devices/RasterMemory.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/FitzHandle.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RasterBounds.h"
#include "engine/devices/RenderDemand.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/SavedStates.h"
#include "engine/devices/TintColours.h"

namespace {

// The library's side of a render: the page loaded and its bound, or null
// when it cannot be loaded, the reason then in `failure`. The caller drops
// the page.
fz_page* LoadAndBoundPage(fz_context* ctx, fz_document* doc, int pageIndex, const PageEntryLookup* entries,
                          fz_rect* bound, std::string& failure)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx)
    {
        page = LoadConvertedPage(ctx, doc, pageIndex, entries);
        *bound = fz_bound_page(ctx, page);
    }
    fz_catch(ctx)
    {
        fz_drop_page(ctx, page);
        page = nullptr;
        failure = std::string(kPageNotLoaded) + CaughtReason(ctx);
    }
    return page;
}

// Draws over `box` (device pixels) what `draw` hands the device it is given,
// onto `onto` where given (over what it shows), else onto a new white
// pixmap, counting the drawing into `work` and, where asked, the calls that
// show text it took whole into `shownTexts`. `draw` runs inside the
// library's try block, where only plain locals live, and raises the
// library's error when it fails. Returns the pixmap (a reference the caller
// drops), or null when the drawing fails, with the library's reason in
// `failure`.
template <typename Draw>
fz_pixmap* DrawInto(fz_context* ctx, fz_pixmap* onto, fz_irect box, fz_cookie* cookie, DrawWork& work,
                    std::size_t* shownTexts, std::string& failure, Draw draw)
{
    fz_device* dev = nullptr;
    fz_device* stopping = nullptr;
    fz_pixmap* pix = nullptr;
    int cut = 0;
    fz_var(dev);
    fz_var(stopping);
    fz_var(pix);
    fz_var(cut);
    fz_try(ctx)
    {
        if (onto) {
            pix = fz_keep_pixmap(ctx, onto);
        } else {
            pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
            fz_clear_pixmap_with_value(ctx, pix, 255);
        }
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        stopping = RenderStop::NewStoppingDevice(ctx, dev, cookie, box, &work, shownTexts);
        if (!stopping)
            fz_throw(ctx, FZ_ERROR_MEMORY, "cannot make the render device");
        draw(stopping);
        fz_close_device(ctx, stopping);
    }
    fz_catch(ctx)
    {
        cut = work.Passed() ? 1 : 0;
        if (!cut) {
            fz_drop_pixmap(ctx, pix);
            pix = nullptr;
            // Said as every format says it: a block the library could not
            // get is the machine's memory, not the file's damage.
            failure = CaughtReason(ctx);
            fz_warn(ctx, "cannot render page: %s", fz_caught_message(ctx));
        }
    }
    // A page cut at its drawing bound stands as drawn: what was open on the
    // draw device is closed, where the cut did not close it already.
    if (cut) {
        fz_try(ctx)
        {
            CloseOpenContainers(ctx, dev, work);
            fz_close_device(ctx, dev);
        }
        fz_catch(ctx)
        {
            fz_drop_pixmap(ctx, pix);
            pix = nullptr;
            failure = CaughtReason(ctx);
        }
    }
    fz_drop_device(ctx, stopping);
    fz_drop_device(ctx, dev);
    // A stopped render is a part of the page: never given out as the page.
    if (RenderStop::CookieAborted(cookie)) {
        fz_drop_pixmap(ctx, pix);
        pix = nullptr;
        failure = RenderStop::kStoppedMessage;
    }
    return pix;
}

// Draws the page over `box` (device pixels) through `ctm`, counting its
// drawing into `work` and the calls that show text drawn whole into
// `shownTexts`. Null when the page cannot be drawn, with the library's
// reason in `failure`: kTooManySavedStatesMessage for a page that saves its
// graphics state past what any page may, ended there rather than let the
// library's stack of states take the memory.
fz_pixmap* DrawPage(fz_context* ctx, fz_page* page, fz_matrix ctm, fz_irect box, fz_cookie* cookie, DrawWork& work,
                    std::size_t& shownTexts, std::string& failure)
{
    const SavedStatesWatch states(SavedStatesWatch::Past::End);
    fz_pixmap* pix = DrawInto(ctx, nullptr, box, cookie, work, &shownTexts, failure,
                              [&](fz_device* dev) { fz_run_page(ctx, page, dev, ctm, cookie); });
    if (states.Passed() && !RenderStop::CookieAborted(cookie)) {
        fz_drop_pixmap(ctx, pix);
        pix = nullptr;
        failure = kTooManySavedStatesMessage;
    }
    return pix;
}

// The page's text alone, read from its content into `text`, drawn as
// DrawPage draws the page: for a page whose drawing the library cannot hold,
// all of it on white (RecordPageText); for one cut for its drawing, what
// comes after its first `shown` calls that show text (RecordTextAfterShown),
// over `onto`, the page as drawn up to its cut. Null as DrawPage is.
fz_pixmap* DrawPageText(fz_context* ctx, fz_page* page, fz_matrix ctm, fz_irect box, fz_cookie* cookie,
                        DrawWork& work, std::string& failure, std::unique_ptr<PageRecording>& text,
                        fz_pixmap* onto, std::size_t shown)
{
    text = onto ? RecordTextAfterShown(ctx, page, shown, &failure, cookie, kConvertedPageText)
                : RecordPageText(ctx, page, &failure, cookie, kConvertedPageText);
    if (!text)
        return nullptr;
    const PageRecording& recorded = *text;
    return DrawInto(ctx, onto, box, cookie, work, nullptr, failure, [&](fz_device* dev) {
        if (ReplayRecording(ctx, recorded, dev, ctm, fz_infinite_rect, cookie) == REPLAY_LIBRARY_ERROR)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot draw the page's text");
    });
}

// The render and its copy, held while the copy is encoded.
constexpr double kRasterBytesPerPixel = 3.0 * 2.0;

// `dpi`, or lower for a page of more than `maxPixels` at it, or one whose
// render, with the library's buffers, would not fit the raster budget.
float FittedResolution(const RenderDemand& demand, fz_rect bound, float dpi, double maxPixels)
{
    const double widthPoints = static_cast<double>(bound.x1) - bound.x0;
    const double heightPoints = static_cast<double>(bound.y1) - bound.y0;
    dpi = BoundedResolution(widthPoints, heightPoints, dpi, maxPixels);
    dpi = BoundedSideResolution(widthPoints, heightPoints, dpi, kMaxJpegSide);
    std::size_t needed = 0;
    return ResolutionWithinBudget(demand, bound, dpi, kRasterBytesPerPixel, RasterMemory::kLargestShareBytes, needed);
}

// The raster convention of the page model: pixel size in both the pixel and
// box fields, three bytes a pixel, rows from the top.
std::unique_ptr<ImageRecord> RasterFromPixmap(fz_context* ctx, fz_pixmap* pix)
{
    const int w = fz_pixmap_width(ctx, pix);
    const int h = fz_pixmap_height(ctx, pix);
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    if (w <= 0 || h <= 0 || rowBytes * h > static_cast<size_t>(INT32_MAX))
        return nullptr;
    auto raster = std::make_unique<ImageRecord>();
    raster->data = new (std::nothrow) unsigned char[rowBytes * h];
    if (!raster->data)
        return nullptr;
    const unsigned char* samples = fz_pixmap_samples(ctx, pix);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
    for (int row = 0; row < h; ++row)
        std::memcpy(raster->data + row * rowBytes, samples + row * stride, rowBytes);
    raster->dataSize = static_cast<int>(rowBytes * h);
    raster->pixelWidth = raster->width = static_cast<float>(w);
    raster->pixelHeight = raster->height = static_cast<float>(h);
    return raster;
}

// Cuts every user image area out of the raster as a picture of the page.
void SaveUserAreaPictures(nsPDFData::CTextPage& page, const ImageRecord& raster, int rotation, float dpi,
                          float pageWidth, float pageHeight)
{
    int sequence = 0;
    for (const PageArea* area : page.userImageAreas) {
        if (!area)
            continue;
        auto mapped =
            CPageRenderer::MapRectForRotation(area->x, area->y, area->width, area->height, rotation, pageWidth, pageHeight);
        if (!mapped)
            continue;
        auto record = std::make_unique<ImageRecord>();
        record->pixelWidth = std::trunc(mapped->right - mapped->left);
        record->pixelHeight = std::trunc(mapped->bottom - mapped->top);
        record->x = std::trunc(mapped->left);
        record->y = std::trunc(mapped->top);
        record->width = record->pixelWidth;
        record->height = record->pixelHeight;
        record->sequence = sequence++;
        const float x = record->x, y = record->y, w = record->width, h = record->height;
        // A failed cut leaves a record without picture, as for any picture
        // region that lies outside the render.
        CropImageToJpeg(*record, std::wstring(), &raster, dpi);
        record->x = x;
        record->y = y;
        record->width = w;
        record->height = h;
        page.images.push_back(record.release());
    }
}

void BlackenUserAreas(const nsPDFData::CTextPage& page, ImageRecord& raster, int rotation, float dpi,
                      float pageWidth, float pageHeight)
{
    const int rasterWidth = static_cast<int>(raster.pixelWidth);
    const int rasterHeight = static_cast<int>(raster.pixelHeight);
    const double scale = dpi / 72.0;
    for (const PageArea* area : page.userImageAreas) {
        if (!area)
            continue;
        auto mapped =
            CPageRenderer::MapRectForRotation(area->x, area->y, area->width, area->height, rotation, pageWidth, pageHeight);
        if (!mapped)
            continue;
        // Clamped on every side: an area reaching off the page must not
        // write outside the raster.
        auto toPixel = [](double v, int hi) { return static_cast<int>(std::clamp(std::trunc(v), 0.0, double(hi))); };
        const int left = toPixel(mapped->left * scale, rasterWidth);
        const int right = toPixel(mapped->right * scale, rasterWidth);
        const int top = toPixel(mapped->top * scale, rasterHeight);
        const int bottom = toPixel(mapped->bottom * scale, rasterHeight);
        for (int row = top; row < bottom; ++row) {
            unsigned char* p = raster.data + (static_cast<size_t>(row) * rasterWidth + left) * 3;
            if (right > left)
                std::memset(p, 0, static_cast<size_t>(right - left) * 3);
        }
    }
}

// A writeFailure, with the system's reason when there is one.
std::string WriteFailureText(int error)
{
    std::string text = kPageImageNotWritten;
    if (error != 0)
        text += ": " + std::generic_category().message(error);
    return text;
}

// What a render is planned with: the page loaded, its bound and turn, the
// cookie that stops it and the bound on its pixels.
struct RenderSetting {
    fz_context* ctx;
    fz_page* page;
    fz_rect bound;
    int rotation;
    fz_cookie* cookie;
    const RenderStop::CookieWatch* watch;
    const std::function<bool()>* stopped;
    double maxPixels;
};

// How a page is drawn: at `dpi`, through `ctm`, onto `box` (device pixels):
// the page's `area` in the device's space, rounded out.
struct RenderFrame {
    float dpi = 0.0f;
    fz_matrix ctm = fz_identity;
    fz_rect area = fz_empty_rect;
    fz_irect box = fz_empty_irect;
};

// The resolution the page can be drawn at within its bounds and its share
// of the raster budget, with that share held in `reservation` (grown from
// the share of the pictures the page decodes as it runs, and by the page's
// function `tables` as they load). `renderedDpi` receives the resolution
// fitted. Nothing when the page cannot be drawn within them or the render is
// stopped.
std::optional<RenderFrame> PlanRender(const RenderSetting& setting, float dpi, double pictureBytes,
                                      StandInPictures& standIns, const PageFunctionTables& tables,
                                      RasterMemory::Reservation& reservation, float& renderedDpi)
{
    RenderDemand demand;
    reservation = RasterMemory::Reservation(static_cast<std::size_t>(pictureBytes), setting.stopped);
    if (reservation.Refused())
        return std::nullopt;
    // A picture written in the content past the walk's reach takes its share
    // as it is decoded.
    standIns.ShareInlineIn(&reservation);
    if (!MeasurePageDemand(setting.ctx, setting.page, setting.cookie, demand)) {
        if (setting.watch->Stopped())
            return std::nullopt;
        demand = RenderDemand();  // the render meets the same failure, or paints what it can
    }
    RenderFrame frame;
    frame.dpi = FittedResolution(demand, setting.bound, dpi, setting.maxPixels);
    renderedDpi = frame.dpi;
    if (!(frame.dpi > 0.0f))
        return std::nullopt;  // a page box beyond any number
    const float zoom = frame.dpi / 72.0f;
    frame.ctm = fz_concat(fz_scale(zoom, zoom), fz_rotate(static_cast<float>(setting.rotation)));
    frame.area = fz_transform_rect(setting.bound, frame.ctm);
    frame.box = fz_round_rect(frame.area);
    const long long boxWidth = static_cast<long long>(frame.box.x1) - frame.box.x0;
    const long long boxHeight = static_cast<long long>(frame.box.y1) - frame.box.y0;
    if (!RasterWithinBound(boxWidth, boxHeight, setting.maxPixels))
        return std::nullopt;
    // The pictures the walk did not count, decoded as the page was measured,
    // are held as those it counted are.
    if (!reservation.Grow(static_cast<std::size_t>(static_cast<double>(boxWidth * boxHeight) * kRasterBytesPerPixel) +
                              demand.PeakBytes(setting.bound, zoom) +
                              static_cast<std::size_t>(pictureBytes + standIns.UncountedBytes()) +
                              tables.HeldBytes(),
                          setting.stopped))
        return std::nullopt;
    return frame;
}

// What drawing a page into its raster gave: the raster, null when the page
// cannot be drawn (the library's reason then in the caller's `failure`) or
// was stopped; whether its drawing was cut, at its clock; and, for a page
// whose drawing was left out or cut, its text read alone and drawn by
// itself, with whether that was drawn whole.
struct DrawnRaster {
    std::unique_ptr<ImageRecord> raster;
    bool cut = false;
    bool timedOut = false;
    std::unique_ptr<PageRecording> text;
    bool textDrawnWhole = false;
};

// The page drawn as planned, as a raster of the page model, on a counter of
// its own. A page whose drawing the library cannot hold is drawn as its text
// alone; one cut for its drawing has its text after the cut drawn over what
// was drawn: read and drawn on a counter and a clock of their own, as a
// converted page's text is read after its cut.
DrawnRaster DrawRaster(fz_context* ctx, fz_page* page, const RenderFrame& frame, fz_cookie* cookie,
                       std::string& failure)
{
    DrawnRaster drawn;
    std::size_t shown = 0;
    fz_pixmap* pix = nullptr;
    {
        DrawWork work(frame.area, frame.ctm);
        pix = DrawPage(ctx, page, frame.ctm, frame.box, cookie, work, shown, failure);
        drawn.cut = work.DrawnShort();
        drawn.timedOut = work.TimedOut();
    }
    const bool leftOut = !pix && failure == kTooManySavedStatesMessage;
    if (leftOut || (pix && drawn.cut)) {
        failure.clear();
        DrawWork work(frame.area, frame.ctm);
        fz_pixmap* withText =
            DrawPageText(ctx, page, frame.ctm, frame.box, cookie, work, failure, drawn.text, pix, shown);
        drawn.textDrawnWhole = withText && !work.Passed();
        if (!drawn.cut) {
            drawn.cut = work.Passed();
            drawn.timedOut = work.TimedOut();
        }
        if (withText) {
            fz_drop_pixmap(ctx, pix);
            pix = withText;
        } else if (pix && !RenderStop::CookieAborted(cookie)) {
            failure.clear();  // the cut page stands as drawn, without the text after its cut
        } else {
            fz_drop_pixmap(ctx, pix);
            pix = nullptr;
        }
    }
    if (!pix)
        return drawn;
    drawn.raster = RasterFromPixmap(ctx, pix);
    fz_drop_pixmap(ctx, pix);
    return drawn;
}

// Cuts each user image area out of the raster as a picture of the page, then
// paints it black, so that recognition does not read the text inside it.
void CutOutUserAreas(nsPDFData::CTextPage& page, ImageRecord& raster, int rotation, float dpi, fz_rect bound)
{
    float pageWidth = bound.x1 - bound.x0;
    float pageHeight = bound.y1 - bound.y0;
    if (rotation == 90 || rotation == 270)
        std::swap(pageWidth, pageHeight);
    SaveUserAreaPictures(page, raster, rotation, dpi, pageWidth, pageHeight);
    BlackenUserAreas(page, raster, rotation, dpi, pageWidth, pageHeight);
}

// The raster as a new JPEG file in the private temporary folder: its path,
// or empty, with `writeFailure` saying why when the file could not be made
// or written.
std::wstring WriteRasterToTemporaryJpeg(const ImageRecord& raster, std::string& writeFailure)
{
    // Created exclusively in the private folder: no other process can have
    // put a file or a link there first.
    errno = 0;
    std::wstring path = CreateUniqueTempFileW(L"pgw", L".tmp.jpg");
    if (path.empty()) {
        writeFailure = WriteFailureText(errno);
        return {};
    }
    const std::string narrowPath = WideToPathBytes(path);
    const JpegEncodeResult jpeg =
        EncodeRgbToJpeg(raster.data, static_cast<size_t>(raster.dataSize), static_cast<int>(raster.pixelWidth),
                        static_cast<int>(raster.pixelHeight), narrowPath);
    if (!jpeg.ok || !jpeg.fileWritten) {
        if (jpeg.fileError != 0)
            writeFailure = WriteFailureText(jpeg.fileError);
        std::remove(narrowPath.c_str());
        return {};
    }
    return path;
}

}  // namespace

std::optional<MappedRect> CPageRenderer::MapRectForRotation(float x, float y, float width, float height, int rotation,
                                                            float pageWidth, float pageHeight)
{
    auto ordered = [](float a, float b, float c, float d) {
        return MappedRect{std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d)};
    };
    switch (rotation) {
    case 0:
        return ordered(x, x + width, y, y + height);
    case 90:
        return ordered(pageWidth - y, pageWidth - (y + height), x, x + width);
    case 180:
        return ordered(pageWidth - x, pageWidth - (x + width), pageHeight - y, pageHeight - (y + height));
    case 270:
        return ordered(y, y + height, pageHeight - x, pageHeight - (x + width));
    default:
        return std::nullopt;
    }
}

namespace {

// Clears what the last render said of its page, before the next one.
void ForgetLastRender(CPageRenderer& renderer)
{
    static_cast<PageLeftOut&>(renderer) = PageLeftOut{};
    renderer.writeFailure.clear();
    renderer.loadFailure.clear();
    renderer.drawFailure.clear();
}

// The page drawn into its raster as `frame` plans (DrawRaster); each colour
// through a tint transform is evaluated once for the page, and `outcome`
// receives how many pictures were drawn from a grid of their transform's
// values, and how many of those roughly. No raster when it fails,
// `drawFailure` saying why.
DrawnRaster DrawWithPageTints(fz_context* ctx, fz_page* page, const RenderFrame& frame, fz_cookie* cookie,
                              std::string& drawFailure, PageLeftOut& outcome)
{
    TintColours tints(ctx);
    const TintColours::Use through(&tints);
    DrawnRaster drawn = DrawRaster(ctx, page, frame, cookie, drawFailure);
    outcome.picturesApproximated = tints.ApproximatedPictures();
    outcome.picturesApproximatedRoughly = tints.RoughlyApproximatedPictures();
    return drawn;
}

// Notes what the render left out of its page, whether its drawing was cut,
// and whether its text read alone was kept whole, from what watched it as it
// drew; for a page drawn as its text alone, its fonts and text are those its
// text was read with.
void NoteWhatWasLeftOut(CPageRenderer& renderer, const RefusedPictures& refused, const FontSideTable& fonts,
                        const SelfPaintingPatterns& selfPainting, const LeftOutFunctions& functions,
                        const DrawnRaster& drawn)
{
    const PageRecording* text = drawn.text.get();
    const bool leftOut = text && text->DrawingLeftOut();
    NoteLeftOut(renderer, refused, leftOut ? text->Fonts() : fonts, selfPainting, functions);
    renderer.drawingCut = drawn.cut;
    renderer.drawingTimedOut = drawn.timedOut;
    if (text) {
        renderer.drawingLeftOut = leftOut;
        renderer.textKept = drawn.textDrawnWhole && text->TextReadToEnd();
        renderer.textCut = text->TextCut();
        renderer.textCutAtGlyphs = text->TextCutAtGlyphs();
    }
}

}  // namespace

std::wstring CPageRenderer::RenderPageToJpeg(int pageNumber, float dpi, fz_context* ctx, fz_document* doc,
                                             int& pixelWidth, int& pixelHeight, nsPDFData::CTextPage* page)
{
    ForgetLastRender(*this);
    if (!ctx || !doc || pageNumber < 1 || !(dpi > 0.0f))
        return {};
    fz_rect bound = fz_empty_rect;
    const PageHandle loaded(ctx, LoadAndBoundPage(ctx, doc, pageNumber - 1, pageEntries, &bound, loadFailure));
    if (!loaded)
        return {};
    // The page's fonts are looked at as the library loads them, as for the
    // page's text, so that the render draws a damaged font's glyphs where
    // the text is placed, and the page can say what became of them.
    FontSideTable fonts(ctx);
    const FontCollection collection = CollectPageFonts(ctx, pdf_page_from_fz_page(ctx, loaded.get()), fonts);
    fz_cookie cookie = {};
    const RenderStop::CookieWatch watch(cookie, stopped);
    // The pictures the page decodes as it runs (JPEG 2000 ones, those
    // written in its content) are counted first: their share of the budget
    // is waited for first, then grown into the render's, and outlives the
    // decodes the page holds. Those too large to decode whole are decoded
    // reduced now.
    RasterMemory::Reservation reservation;
    double pictureBytes = 0.0;
    StandInPictures standIns(ctx, stopped);
    picturesLeftOut = LeaveOutOversizedPictures(ctx, loaded.get(), &pictureBytes, &standIns);
    if (standIns.Stopped())
        return {};
    const RefusedPictures refused;
    const LeftOutFunctions functions;
    const SelfPaintingPatterns selfPainting;
    // The tables of the functions the page loads grow its share of the
    // raster budget as they load.
    PageFunctionTables tables(ctx, [&reservation, this](std::size_t, std::size_t moreBytes) {
        return reservation.Grow(reservation.Bytes() + moreBytes, stopped);
    });
    const RenderSetting setting{ctx, loaded.get(), bound, rotation, &cookie, &watch, stopped, maxPixels};
    const std::optional<RenderFrame> frame =
        PlanRender(setting, dpi, pictureBytes, standIns, tables, reservation, renderedDpi);
    if (!frame)
        return {};
    DrawnRaster drawn = DrawWithPageTints(ctx, loaded.get(), *frame, &cookie, drawFailure, *this);
    NoteWhatWasLeftOut(*this, refused, fonts, selfPainting, functions, drawn);
    drawn.text.reset();
    const std::unique_ptr<ImageRecord> raster = std::move(drawn.raster);
    if (!raster)
        return {};
    pixelWidth = static_cast<int>(raster->pixelWidth);
    pixelHeight = static_cast<int>(raster->pixelHeight);
    if (page && !page->userImageAreas.empty())
        CutOutUserAreas(*page, *raster, rotation, frame->dpi, bound);
    return WriteRasterToTemporaryJpeg(*raster, writeFailure);
}

bool IsPageImageWriteFailure(const std::string& reason)
{
    return reason.starts_with(kPageImageNotWritten);
}

namespace {

// The library looks a page's inherited items up through at most this many
// parents, and fails the page past them.
constexpr int kLibraryParentDepth = 100;

// The value of `key` the page inherits: its own, or its nearest parent's,
// however far up; a loop of parents ends the search. Null when none has it.
pdf_obj* InheritedItem(fz_context* ctx, pdf_obj* page, pdf_obj* key)
{
    std::unordered_set<int> seen;
    for (pdf_obj* node = page; pdf_is_dict(ctx, node); node = pdf_dict_get(ctx, node, PDF_NAME(Parent))) {
        if (pdf_obj* value = pdf_dict_get(ctx, node, key))
            return value;
        const int number = pdf_to_num(ctx, node);
        if (number > 0 && !seen.insert(number).second)
            return nullptr;
    }
    return nullptr;
}

}  // namespace

void SettleInheritedPageItems(fz_context* ctx, pdf_obj* page)
{
    int parents = 0;
    for (pdf_obj* up = pdf_dict_get(ctx, page, PDF_NAME(Parent)); up && parents <= kLibraryParentDepth;
         up = pdf_dict_get(ctx, up, PDF_NAME(Parent)))
        ++parents;
    if (parents <= kLibraryParentDepth)
        return;
    // The page takes what it inherits as its own, and what nothing gives it
    // as the library would take it, so that the library never looks up.
    pdf_obj* media = InheritedItem(ctx, page, PDF_NAME(MediaBox));
    if (media)
        pdf_dict_put(ctx, page, PDF_NAME(MediaBox), media);
    else
        pdf_dict_put_rect(ctx, page, PDF_NAME(MediaBox), fz_make_rect(0, 0, 612, 792));
    pdf_obj* crop = InheritedItem(ctx, page, PDF_NAME(CropBox));
    pdf_dict_put(ctx, page, PDF_NAME(CropBox), crop ? crop : pdf_dict_get(ctx, page, PDF_NAME(MediaBox)));
    pdf_obj* rotate = InheritedItem(ctx, page, PDF_NAME(Rotate));
    if (rotate)
        pdf_dict_put(ctx, page, PDF_NAME(Rotate), rotate);
    else
        pdf_dict_put_int(ctx, page, PDF_NAME(Rotate), 0);
    pdf_obj* resources = InheritedItem(ctx, page, PDF_NAME(Resources));
    if (resources)
        pdf_dict_put(ctx, page, PDF_NAME(Resources), resources);
    else
        pdf_dict_put_dict(ctx, page, PDF_NAME(Resources), 0);
}

namespace {

// The library's lookup of a page through a page map takes a reference to
// the page's object that nothing lets go: its page load keeps one of its
// own. While a page loads through a map, the reference the lookup takes of
// the mapped object is noted here, and let go once the load has returned or
// failed.
struct MappedLookup {
    pdf_document* doc = nullptr;
    int object = 0;
    pdf_obj* taken = nullptr;
};
thread_local MappedLookup* t_mappedLookup = nullptr;

// Loads page `index` of `pdf` through its page map, letting go of the
// reference its lookup takes.
fz_page* LoadMappedPage(fz_context* ctx, pdf_document* pdf, int index)
{
    MappedLookup lookup{pdf, pdf->fwd_page_map[index]};
    fz_page* page = nullptr;
    fz_var(page);
    t_mappedLookup = &lookup;
    fz_try(ctx) page = pdf->super.load_page(ctx, &pdf->super, 0, index);
    fz_always(ctx)
    {
        t_mappedLookup = nullptr;
        pdf_drop_obj(ctx, lookup.taken);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return page;
}

// Loads the page of `entry`, the page numbered `index` by the engine, from
// its object: the library's page load is handed a page map of that one
// object for the call, so that it takes the page it is given rather than
// looking it up by number. The page stays out of the library's list of
// open pages, whose entries it finds by number.
fz_page* LoadPageOfEntry(fz_context* ctx, pdf_document* pdf, int index, pdf_obj* entry)
{
    if (!pdf_is_dict(ctx, entry))
        fz_throw(ctx, FZ_ERROR_SYNTAX, "%s", kNotAPageMessage);
    if (pdf->fwd_page_map) {
        // A page map of the library's own (the engine asks for none) numbers
        // the pages as its lookup does: the page there is this one, or none.
        if (index >= pdf->map_page_count)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find page %d in page tree", index + 1);
        fz_page* page = LoadMappedPage(ctx, pdf, index);
        if (pdf_page_from_fz_page(ctx, page)->obj != entry) {
            fz_drop_page(ctx, page);
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find page %d in page tree", index + 1);
        }
        return page;
    }
    if (!pdf_is_indirect(ctx, entry)) {
        // A page written inside its parent's kids has no number to map: it
        // is the page the library finds at this number, or none.
        if (pdf_lookup_page_obj(ctx, pdf, index) != entry)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot find page %d in page tree", index + 1);
        return fz_load_chapter_page(ctx, &pdf->super, 0, index);
    }
    SettleInheritedPageItems(ctx, entry);
    int object = pdf_to_num(ctx, entry);
    fz_page* page = nullptr;
    fz_var(page);
    pdf->fwd_page_map = &object;
    pdf->map_page_count = 1;
    fz_try(ctx) page = LoadMappedPage(ctx, pdf, 0);
    fz_always(ctx)
    {
        pdf->fwd_page_map = nullptr;
        pdf->map_page_count = 0;
    }
    fz_catch(ctx) fz_rethrow(ctx);
    page->chapter = 0;
    page->number = index;
    return page;
}

}  // namespace

extern "C" pdf_obj* __real_pdf_load_object(fz_context* ctx, pdf_document* doc, int num);

extern "C" pdf_obj* __wrap_pdf_load_object(fz_context* ctx, pdf_document* doc, int num)
{
    pdf_obj* object = __real_pdf_load_object(ctx, doc, num);
    MappedLookup* lookup = t_mappedLookup;
    if (lookup && !lookup->taken && lookup->doc == doc && lookup->object == num)
        lookup->taken = object;
    return object;
}

fz_page* LoadConvertedPage(fz_context* ctx, fz_document* doc, int index, const PageEntryLookup* entries)
{
    // The library's own page load refuses every page past the root's
    // /Count as it reads it, a count that may be a fraction or wrapped past
    // what an int holds; the engine counted the pages in the tree itself,
    // and a PDF is one chapter.
    pdf_document* pdf = pdf_specifics(ctx, doc);
    fz_page* page = nullptr;
    if (pdf && entries)
        page = LoadPageOfEntry(ctx, pdf, index, entries->Entry(ctx, index));
    else
        page = pdf ? fz_load_chapter_page(ctx, doc, 0, index) : fz_load_page(ctx, doc, index);
    const pdf_page* loaded = pdf_page_from_fz_page(ctx, page);
    if (loaded && !IsPageDictionary(ctx, loaded->obj)) {
        fz_drop_page(ctx, page);
        fz_throw(ctx, FZ_ERROR_SYNTAX, "%s", kNotAPageMessage);
    }
    return page;
}

bool IsPageDictionary(fz_context* ctx, pdf_obj* entry)
{
    if (!pdf_is_dict(ctx, entry))
        return false;
    pdf_obj* type = pdf_dict_get(ctx, entry, PDF_NAME(Type));
    return !type || pdf_name_eq(ctx, type, PDF_NAME(Page));
}

void FreePageRenderer(CPageRenderer* renderer)
{
    delete renderer;
}

#include "engine/PageImages.h"

#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/PageOptions.h"
#include "engine/devices/Fitz.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/FitzHandle.h"
#include "engine/devices/JpegEncoder.h"
#include "engine/devices/JpegWriter.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RasterBounds.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/SavedStates.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/Numbers.h"
#include "model/OutputFormat.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "platform/TempFolder.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// The cover is the page's own temporary JPEG, deleted with the page: the
// book's writer copies it into the book when the page reaches it.
// Encodes the raster straight from its samples: a page's cover is as large as
// the page, and a copy of it would sit beside the page's model.
bool WriteCoverFile(nsPDFData::CTextPage& page, const ImageRecord& raster)
{
    const std::wstring path = CreateUniqueTempFileW(L"pgw", L".cover.jpg");
    if (path.empty())
        return false;
    const size_t available = raster.dataSize > 0 ? static_cast<size_t>(raster.dataSize) : 0;
    const JpegEncodeResult jpeg =
        EncodeRgbToJpeg(raster.data, available, static_cast<int>(raster.pixelWidth),
                        static_cast<int>(raster.pixelHeight), WideToPathBytes(path));
    std::error_code ec;
    if (!jpeg.ok || std::filesystem::file_size(WidePathToFilesystem(path), ec) == 0 || ec) {
        std::filesystem::remove(WidePathToFilesystem(path), ec);
        return false;
    }
    if (!page.imagePath.empty())
        std::filesystem::remove(WidePathToFilesystem(page.imagePath), ec);
    page.imagePath = path;
    return true;
}

// A new record for `box`, cropped from the raster and appended to the page;
// an EPUB picture takes the next number of the page's pictures.
void AppendCroppedRecord(nsPDFData::CTextPage& page, const RectF& box, const ImageRecord& raster, bool epubPicture)
{
    auto record = std::make_unique<ImageRecord>();
    record->x = box.x;
    record->y = box.y;
    record->width = box.width;
    record->height = box.height;
    record->pixelWidth = box.width;
    record->pixelHeight = box.height;
    record->sequence = g_nodeSequenceCounter++;
    if (epubPicture)
        record->imageNumber = static_cast<int>(page.images.size()) + 1;
    CropImageToJpeg(*record, std::wstring(), &raster, g_analysisDpi);
    page.images.push_back(record.release());
}

// Rounds outward to whole pixels; the small allowance keeps a bound that is a
// whole number up to float noise from gaining a row or column.
fz_irect RoundOutward(fz_rect r)
{
    fz_irect out;
    out.x0 = static_cast<int>(std::floor(r.x0 + 0.001f));
    out.y0 = static_cast<int>(std::floor(r.y0 + 0.001f));
    out.x1 = static_cast<int>(std::ceil(r.x1 - 0.001f));
    out.y1 = static_cast<int>(std::ceil(r.y1 - 0.001f));
    return out;
}

fz_page* LoadPage(fz_context* ctx, fz_document* doc, int pageIndex, const PageEntryLookup* entries)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx)
    {
        page = LoadConvertedPage(ctx, doc, pageIndex, entries);
    }
    fz_catch(ctx)
    {
        page = nullptr;
    }
    return page;
}

fz_pixmap* NewPreviewPixmap(fz_context* ctx, fz_irect box, fz_device** dev)
{
    fz_pixmap* pix = nullptr;
    fz_var(pix);
    *dev = nullptr;
    fz_try(ctx)
    {
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_bgr(ctx), box, nullptr, 1);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        *dev = fz_new_draw_device(ctx, fz_identity, pix);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, pix);
        pix = nullptr;
    }
    return pix;
}

bool CloseDevice(fz_context* ctx, fz_device* dev)
{
    bool ok = true;
    fz_try(ctx)
    {
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx)
    {
        ok = false;
    }
    return ok;
}

// The pixmap's rows bottom row first, as a bottom-up 32-bit bitmap.
std::unique_ptr<ImageRecord> BottomUpBitmap(fz_context* ctx, fz_pixmap* pix)
{
    const int w = fz_pixmap_width(ctx, pix);
    const int h = fz_pixmap_height(ctx, pix);
    const int n = fz_pixmap_components(ctx, pix);  // alpha included
    if (w <= 0 || h <= 0 || n != 4 || static_cast<long long>(w) * h * 4 > INT_MAX)
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    auto record = std::make_unique<ImageRecord>();
    record->data = new (std::nothrow) unsigned char[rowBytes * h];
    if (!record->data)
        return nullptr;
    const unsigned char* samples = fz_pixmap_samples(ctx, pix);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
    for (int row = 0; row < h; ++row)
        std::memcpy(record->data + static_cast<size_t>(h - 1 - row) * rowBytes, samples + row * stride, rowBytes);
    record->dataSize = static_cast<int>(rowBytes * h);
    record->pixelWidth = record->width = static_cast<float>(w);
    record->pixelHeight = record->height = static_cast<float>(h);
    return record;
}

// Calls `save` with the render as an RGB raster. The page renders already
// hold their samples as one (three bytes a pixel, rows back to back), so they
// are lent as they stand; any other render is copied.
template <typename Save>
void WithRgbRaster(fz_context* ctx, fz_pixmap* render, Save save)
{
    if (!ctx || !render)
        return;
    const int w = fz_pixmap_width(ctx, render);
    const int h = fz_pixmap_height(ctx, render);
    if (w > 0 && h > 0 && fz_pixmap_components(ctx, render) == 3 && !fz_pixmap_alpha(ctx, render) &&
        fz_pixmap_stride(ctx, render) == static_cast<ptrdiff_t>(w) * 3 &&
        static_cast<long long>(w) * h * 3 <= INT_MAX) {
        ImageRecord lent;
        lent.data = fz_pixmap_samples(ctx, render);
        lent.dataSize = w * h * 3;
        lent.pixelWidth = lent.width = static_cast<float>(w);
        lent.pixelHeight = lent.height = static_cast<float>(h);
        // The samples stay the pixmap's: the record must not free them.
        struct Unlend {
            ImageRecord& record;
            ~Unlend() { record.data = nullptr; }
        } unlend{lent};
        save(static_cast<const ImageRecord&>(lent));
        return;
    }
    if (std::unique_ptr<ImageRecord> copy = MakeRgbCopy(ctx, render))
        save(static_cast<const ImageRecord&>(*copy));
}

}  // namespace

std::unique_ptr<ImageRecord> MakeRgbCopy(fz_context* ctx, fz_pixmap* render)
{
    if (!ctx || !render)
        return nullptr;
    const int w = fz_pixmap_width(ctx, render);
    const int h = fz_pixmap_height(ctx, render);
    const int n = fz_pixmap_components(ctx, render);
    const int colorants = n - (fz_pixmap_alpha(ctx, render) ? 1 : 0);
    if (w <= 0 || h <= 0 || colorants <= 0 || static_cast<long long>(w) * h * 3 > INT_MAX)
        return nullptr;
    auto record = std::make_unique<ImageRecord>();
    const size_t size = static_cast<size_t>(w) * h * 3;
    record->data = new (std::nothrow) unsigned char[size];
    if (!record->data)
        return nullptr;
    const unsigned char* samples = fz_pixmap_samples(ctx, render);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, render);
    unsigned char* out = record->data;
    // The page renders are RGB without alpha: their rows copy as they are.
    const bool plainRgb = n == 3 && colorants == 3;
    for (int row = 0; row < h && plainRgb; ++row, out += static_cast<size_t>(w) * 3)
        std::memcpy(out, samples + row * stride, static_cast<size_t>(w) * 3);
    for (int row = 0; row < h && !plainRgb; ++row) {
        const unsigned char* p = samples + row * stride;
        for (int col = 0; col < w; ++col, p += n, out += 3) {
            // A grey render gives its one value to all three channels.
            out[0] = p[0];
            out[1] = colorants >= 3 ? p[1] : p[0];
            out[2] = colorants >= 3 ? p[2] : p[0];
        }
    }
    record->dataSize = static_cast<int>(size);
    record->pixelWidth = record->width = static_cast<float>(w);
    record->pixelHeight = record->height = static_cast<float>(h);
    return record;
}

void SaveImageRecords(nsPDFData::CTextPage& page, const ImageRecord& raster, bool epub)
{
    int place = 0;
    for (ImageRecord* record : page.images) {
        ++place;
        if (epub)
            record->imageNumber = place;
        CropImageToJpeg(*record, std::wstring(), &raster, g_analysisDpi);
    }
}

void SaveUserImageAreas(nsPDFData::CTextPage& page, const ImageRecord& raster, bool epub)
{
    for (const PageArea* area : page.userImageAreas)
        if (area)
            AppendCroppedRecord(page, RectF{area->x, area->y, area->width, area->height}, raster, epub);
}

void SaveTablesAsImages(nsPDFData::CTextPage& page, const ImageRecord& raster)
{
    for (const PageArea* area : page.tables)
        if (area)
            AppendCroppedRecord(page, RectF{area->x, area->y, area->width, area->height}, raster, true);
}

bool SaveCoverImage(nsPDFData::CTextPage& page, const ImageRecord& raster)
{
    if (!raster.data || raster.dataSize <= 0)
        return false;
    return WriteCoverFile(page, raster);
}

// The pixmap overloads look at the render only when there is something to
// cut from it: most pages have no pictures.
void SaveImageRecords(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render, bool epub)
{
    if (!page.images.empty())
        WithRgbRaster(ctx, render, [&](const ImageRecord& raster) { SaveImageRecords(page, raster, epub); });
}

void SaveUserImageAreas(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render, bool epub)
{
    if (!page.userImageAreas.empty())
        WithRgbRaster(ctx, render, [&](const ImageRecord& raster) { SaveUserImageAreas(page, raster, epub); });
}

void SaveTablesAsImages(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render)
{
    if (!page.tables.empty())
        WithRgbRaster(ctx, render, [&](const ImageRecord& raster) { SaveTablesAsImages(page, raster); });
}

bool SaveCoverImage(nsPDFData::CTextPage& page, fz_context* ctx, fz_pixmap* render)
{
    bool written = false;
    WithRgbRaster(ctx, render, [&](const ImageRecord& raster) { written = SaveCoverImage(page, raster); });
    return written;
}

bool MayPaintPagePictures(const PageOptions& options, const nsPDFData::CTextPage& page)
{
    const bool epub = FormatTraitsOf(options.format).pictures == FormatPictures::Book;
    return !page.userImageAreas.empty() || (epub && (options.epubTablesAsImages || page.pageNumber == 1));
}

void CutPagePictures(CConversionEngine& engine, const PageOptions& options, PageRender& render,
                     nsPDFData::CTextPage& page)
{
    const bool epub = FormatTraitsOf(options.format).pictures == FormatPictures::Book;
    SaveImageRecords(page, engine.Context(), render.raster.get(), epub);
    const bool tablesAsImages = epub && options.epubTablesAsImages && !page.tables.empty();
    const bool cover = epub && page.pageNumber == 1;
    if (page.userImageAreas.empty() && !tablesAsImages && !cover)
        return;
    // The page's own pictures are cut: the analysis render is free to paint over.
    if (!PaintOverAnalysisRaster(engine.Context(), render, &engine.Settings().ocrCancelled))
        return;
    fz_pixmap* painted = render.raster.get();
    if (!page.userImageAreas.empty())
        SaveUserImageAreas(page, engine.Context(), painted, epub);
    if (tablesAsImages)
        SaveTablesAsImages(page, engine.Context(), painted);
    if (cover)
        SaveCoverImage(page, engine.Context(), painted);
}

std::unique_ptr<ImageRecord> CConversionEngine::RenderPagePreview(CConversionEngine& engine, int pageNumber, float zoom)
{
    g_renderMode = RENDER_MODE_PAINT;
    fz_context* ctx = engine.Context();
    fz_document* doc = engine.Document();
    if (!ctx || !doc || pageNumber < 1 || !(zoom > 0.0f) || !std::isfinite(zoom))
        return nullptr;
    PageHandle page(ctx, LoadPage(ctx, doc, pageNumber - 1, engine.PageEntries()));
    if (!page)
        return nullptr;
    // The window waits for its preview: the page is drawn within the
    // preview's bound and clock, far tighter than a converted page's.
    const DrawWork::BoundOnThisThread bound(DrawWork::kMostPerPreview);
    const DrawWork::ClockOnThisThread clock(DrawWork::kMostSecondsPerPreview);
    fz_cookie cookie = {};
    const RenderStop::CookieWatch watch(cookie, &engine.Settings().ocrCancelled);
    // A picture too large to decode whole is previewed as it converts,
    // decoded at a lower resolution.
    StandInPictures standIns(ctx, &engine.Settings().ocrCancelled);
    LeaveOutOversizedPictures(ctx, page.get(), nullptr, &standIns);
    if (standIns.Stopped())
        return nullptr;
    // A preview keeps no text limits, but its drawing holds no more than a
    // converted page's may: past that, or past its bound, it shows what came
    // before and the text after the cut, read as a converted page's is. A
    // page whose drawing the library cannot hold shows its text alone, as
    // it converts.
    constexpr TextLimits kPreviewLimits{0, 0, kMostRecordedBytesPerPage};
    std::string why;
    std::unique_ptr<PageRecording> recording = RecordPage(ctx, page.get(), &why, &cookie, kPreviewLimits);
    if (!recording && why == kTooManySavedStatesMessage)
        recording = RecordPageText(ctx, page.get(), nullptr, &cookie, kPreviewLimits);
    if (!recording || !RecordTextAfterCut(ctx, page.get(), *recording, &cookie))
        return nullptr;

    const float scale = zoom / 72.0f;
    const fz_matrix matrix = fz_scale(scale, scale);
    const fz_rect pixels = fz_transform_rect(recording->Bounds(), matrix);
    if (!std::isfinite(pixels.x0) || !std::isfinite(pixels.y0) || !std::isfinite(pixels.x1) ||
        !std::isfinite(pixels.y1) || std::fabs(pixels.x1 - pixels.x0) > 1e6f || std::fabs(pixels.y1 - pixels.y0) > 1e6f)
        return nullptr;
    const fz_irect box = RoundOutward(pixels);
    if (box.x1 <= box.x0 || box.y1 <= box.y0 ||
        !RasterWithinBound(static_cast<long long>(box.x1) - box.x0, static_cast<long long>(box.y1) - box.y0,
                           kMaxPreviewPixels))
        return nullptr;

    fz_device* dev = nullptr;
    fz_pixmap* pix = NewPreviewPixmap(ctx, box, &dev);
    if (!pix)
        return nullptr;
    const int replay = ReplayRecording(ctx, *recording, dev, matrix, fz_rect_from_irect(box), &cookie);
    const bool closed = CloseDevice(ctx, dev);
    std::unique_ptr<ImageRecord> bitmap;
    if (replay == REPLAY_OK && closed)
        bitmap = BottomUpBitmap(ctx, pix);
    fz_drop_pixmap(ctx, pix);
    return bitmap;
}

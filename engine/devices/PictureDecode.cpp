#include "engine/devices/PictureDecode.h"

#include "engine/devices/FitzHandle.h"
#include "engine/devices/InlinePictures.h"
#include "engine/devices/Jbig2Pictures.h"
#include "engine/devices/JpxBands.h"
#include "engine/devices/JpxLenient.h"
#include "engine/devices/JpxReduce.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/RenderStop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// A JPEG 2000 decoder keeps each component's samples as 32-bit integers.
constexpr double kJpxDecoderBytesPerSample = 4.0;

// The pictures the library's decode left out on this thread, innermost
// count first.
thread_local RefusedPictures* t_refused = nullptr;

// The pictures of the page that runs on this thread, innermost first.
thread_local StandInPictures* t_page = nullptr;

// Bounds the walk over a page's resources, whatever the file nests.
struct ResourceWalk {
    static constexpr int kMaxObjects = 4096;
    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxStandIns = 64;
    int seen[kMaxObjects];
    int count = 0;
    int leftOut = 0;
    double keptBytes = 0.0;  // what decoding the pictures that stay takes
    std::vector<std::uint64_t> counted;  // their data's fingerprints
    // Pictures to decode reduced, when the caller takes stand-ins.
    bool reduce = false;
    // Whether the pictures written in the content streams it visits are
    // counted, what decoding the largest takes (the library lets each go
    // before it reads on), and how much more content it reads for them; a
    // content stream without resources of its own names those of the page.
    bool countInline = false;
    double inlineBytes = 0.0;
    std::size_t inlineBudget = kMostInlineScannedBytes;
    pdf_obj* pageResources = nullptr;
    pdf_obj* oversized[kMaxStandIns];
    int oversizedCount = 0;
};

// True the first time an object is met, while the walk has room.
bool FirstVisit(fz_context* ctx, ResourceWalk& walk, pdf_obj* obj)
{
    if (!obj || walk.count >= ResourceWalk::kMaxObjects)
        return false;
    const int num = pdf_is_indirect(ctx, obj) ? pdf_to_num(ctx, obj) : 0;
    for (int i = 0; num > 0 && i < walk.count; ++i)
        if (walk.seen[i] == num)
            return false;
    walk.seen[walk.count++] = num;
    return true;
}

// True when the last of the picture's filters is `name`: its own coding.
bool CodedAs(fz_context* ctx, pdf_obj* image, pdf_obj* name)
{
    pdf_obj* filter = pdf_dict_get(ctx, image, PDF_NAME(Filter));
    if (pdf_is_array(ctx, filter))
        filter = pdf_array_get(ctx, filter, pdf_array_len(ctx, filter) - 1);
    return pdf_name_eq(ctx, filter, name);
}

bool IsJpx(fz_context* ctx, pdf_obj* image)
{
    return CodedAs(ctx, image, PDF_NAME(JPXDecode));
}

// True for a JBIG2 picture whose bitmap, of the size its dictionary gives
// or the larger page its data declares, would take more than the bound: the
// decoder holds it whole, and it has no lower resolution to stand in for it.
bool OversizedJbig2(fz_context* ctx, pdf_obj* image)
{
    if (!pdf_is_stream(ctx, image) || !CodedAs(ctx, image, PDF_NAME(JBIG2Decode)))
        return false;
    const double width = pdf_to_int(ctx, pdf_dict_geta(ctx, image, PDF_NAME(Width), PDF_NAME(W)));
    const double height = pdf_to_int(ctx, pdf_dict_geta(ctx, image, PDF_NAME(Height), PDF_NAME(H)));
    const double pixels = std::max(width > 0 && height > 0 ? width * height : 0.0, Jbig2DataPixels(ctx, image));
    return pixels / 8.0 > kMaxWholeDecodeBytes;
}

// True for a picture wider or taller than the library loads: it refuses the
// picture as the content names it, before any device sees it, and with it
// the rest of the page's run.
bool BeyondLoadableSize(fz_context* ctx, pdf_obj* image)
{
    constexpr int kMostLoadableSide = 1 << 16;
    if (!pdf_is_dict(ctx, image))
        return false;
    const int width = pdf_to_int(ctx, pdf_dict_geta(ctx, image, PDF_NAME(Width), PDF_NAME(W)));
    const int height = pdf_to_int(ctx, pdf_dict_geta(ctx, image, PDF_NAME(Height), PDF_NAME(H)));
    return width > kMostLoadableSide || height > kMostLoadableSide;
}

// FNV-1a of a picture's data, by which the library's decode knows it.
std::uint64_t Fingerprint(const unsigned char* data, std::size_t size)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

// What the library takes to decode `image` when it is a JPEG 2000 picture;
// 0 for any other, or one whose header cannot be read. Its data's
// fingerprint in `fingerprint`.
double JpxBytesOf(fz_context* ctx, pdf_obj* image, std::uint64_t& fingerprint)
{
    if (!pdf_is_stream(ctx, image) || !IsJpx(ctx, image))
        return 0.0;
    double bytes = 0.0;
    fz_buffer* data = nullptr;
    fz_var(data);
    fz_var(bytes);
    fz_try(ctx)
    {
        // The filters before the picture's own are undone; its own is not:
        // the data the library decodes.
        data = pdf_load_stream(ctx, image);
        unsigned char* start = nullptr;
        const std::size_t size = fz_buffer_storage(ctx, data, &start);
        const std::optional<JpxLevels> levels = ReadJpxLevels(start, size);
        bytes = levels ? JpxReducedDecodeBytes(*levels, 0) : 0.0;
        fingerprint = Fingerprint(start, size);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, data);
    fz_catch(ctx)
        bytes = 0.0;  // the library meets the same damage and fails the picture
    return bytes;
}

void WalkResources(fz_context* ctx, ResourceWalk& walk, pdf_obj* resources, int depth);

// The pictures written in `content`, into the walk's count.
void CountInlinePictures(fz_context* ctx, ResourceWalk& walk, pdf_obj* content, pdf_obj* resources)
{
    if (walk.countInline)
        walk.inlineBytes = std::max(
            walk.inlineBytes,
            InlinePictureBytes(ctx, content, resources ? resources : walk.pageResources, walk.inlineBudget));
}

// A form, pattern or appearance stream: what its resources hold, and what
// its content writes.
void WalkContentStream(fz_context* ctx, ResourceWalk& walk, pdf_obj* stream, int depth)
{
    if (!pdf_is_dict(ctx, stream) || !FirstVisit(ctx, walk, stream))
        return;
    pdf_obj* resources = pdf_dict_get(ctx, stream, PDF_NAME(Resources));
    WalkResources(ctx, walk, resources, depth + 1);
    if (pdf_is_stream(ctx, stream))
        CountInlinePictures(ctx, walk, stream, resources);
}

// True when a stand-in for `image` waits in the document's store.
bool StandsIn(fz_context* ctx, pdf_obj* image)
{
    fz_image* found = static_cast<fz_image*>(pdf_find_item(ctx, fz_drop_image_imp, image));
    fz_drop_image(ctx, found);
    return found != nullptr;
}

// The key that marks a picture left out, for later runs of its pages.
constexpr const char* kLeftOutKey = "LeftOutOfRenders";

void LeaveOut(fz_context* ctx, ResourceWalk& walk, pdf_obj* image)
{
    // The library ignores a PostScript XObject with a warning.
    pdf_dict_put(ctx, image, PDF_NAME(Subtype), PDF_NAME(PS));
    pdf_dict_puts(ctx, image, kLeftOutKey, PDF_TRUE);
    fz_warn(ctx, "a picture too large to decode is left out");
    ++walk.leftOut;
}

void WalkXObject(fz_context* ctx, ResourceWalk& walk, pdf_obj* xobject, int depth)
{
    pdf_obj* subtype = pdf_dict_get(ctx, xobject, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) {
        WalkContentStream(ctx, walk, xobject, depth);
        return;
    }
    // One that an earlier run of a page left out.
    if (pdf_name_eq(ctx, subtype, PDF_NAME(PS)) && pdf_to_bool(ctx, pdf_dict_gets(ctx, xobject, kLeftOutKey))) {
        if (FirstVisit(ctx, walk, xobject))
            ++walk.leftOut;
        return;
    }
    if (!pdf_name_eq(ctx, subtype, PDF_NAME(Image)) || !FirstVisit(ctx, walk, xobject))
        return;
    pdf_obj* const masks[] = {pdf_dict_get(ctx, xobject, PDF_NAME(SMask)), pdf_dict_get(ctx, xobject, PDF_NAME(Mask))};
    if (BeyondLoadableSize(ctx, xobject) || BeyondLoadableSize(ctx, masks[0]) || BeyondLoadableSize(ctx, masks[1]) ||
        OversizedJbig2(ctx, xobject) || OversizedJbig2(ctx, masks[0]) || OversizedJbig2(ctx, masks[1])) {
        LeaveOut(ctx, walk, xobject);
        return;
    }
    std::uint64_t fingerprints[3] = {};
    const double bytes[] = {JpxBytesOf(ctx, xobject, fingerprints[0]),
                            JpxBytesOf(ctx, pdf_dict_get(ctx, xobject, PDF_NAME(SMask)), fingerprints[1]),
                            JpxBytesOf(ctx, pdf_dict_get(ctx, xobject, PDF_NAME(Mask)), fingerprints[2])};
    const bool masksFit = bytes[1] <= kMaxWholeDecodeBytes && bytes[2] <= kMaxWholeDecodeBytes;
    // What is counted here the library may decode whole as the page runs.
    for (int i = 1; masksFit && i < 3; ++i)
        if (bytes[i] > 0.0)
            walk.counted.push_back(fingerprints[i]);
    if (bytes[0] <= kMaxWholeDecodeBytes && masksFit) {
        if (bytes[0] > 0.0)
            walk.counted.push_back(fingerprints[0]);
        walk.keptBytes += bytes[0] + bytes[1] + bytes[2];
    } else if (masksFit && StandsIn(ctx, xobject)) {
        walk.keptBytes += bytes[1] + bytes[2];  // the stand-in is its holder's
    } else if (masksFit && walk.reduce && !pdf_is_stream(ctx, pdf_dict_get(ctx, xobject, PDF_NAME(Mask))) &&
               walk.oversizedCount < ResourceWalk::kMaxStandIns) {
        walk.keptBytes += bytes[1] + bytes[2];
        walk.oversized[walk.oversizedCount++] = xobject;
    } else {
        LeaveOut(ctx, walk, xobject);
    }
}

void WalkResources(fz_context* ctx, ResourceWalk& walk, pdf_obj* resources, int depth)
{
    if (depth > ResourceWalk::kMaxDepth || !pdf_is_dict(ctx, resources) || !FirstVisit(ctx, walk, resources))
        return;
    pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
    for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; ++i)
        WalkXObject(ctx, walk, pdf_dict_get_val(ctx, xobjects, i), depth);
    pdf_obj* patterns = pdf_dict_get(ctx, resources, PDF_NAME(Pattern));
    for (int i = 0, n = pdf_dict_len(ctx, patterns); i < n; ++i)
        WalkContentStream(ctx, walk, pdf_dict_get_val(ctx, patterns, i), depth);
    pdf_obj* states = pdf_dict_get(ctx, resources, PDF_NAME(ExtGState));
    for (int i = 0, n = pdf_dict_len(ctx, states); i < n; ++i) {
        pdf_obj* mask = pdf_dict_get(ctx, pdf_dict_get_val(ctx, states, i), PDF_NAME(SMask));
        WalkContentStream(ctx, walk, pdf_dict_get(ctx, mask, PDF_NAME(G)), depth);
    }
    pdf_obj* fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
    for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; ++i)
        WalkContentStream(ctx, walk, pdf_dict_get_val(ctx, fonts, i), depth);
}

// An appearance entry is a stream, or a dictionary of streams by state.
void WalkAppearance(fz_context* ctx, ResourceWalk& walk, pdf_obj* appearance)
{
    if (pdf_is_stream(ctx, appearance)) {
        WalkContentStream(ctx, walk, appearance, 0);
        return;
    }
    for (int i = 0, n = pdf_dict_len(ctx, appearance); i < n; ++i)
        WalkContentStream(ctx, walk, pdf_dict_get_val(ctx, appearance, i), 0);
}

// A picture decoded reduced, or null for one that cannot be, and the bytes
// it holds.
struct StandIn {
    fz_image* image = nullptr;
    double bytes = 0.0;
};

// The picture's own data, the filters before its own undone.
BufferHandle PictureData(fz_context* ctx, pdf_obj* image)
{
    fz_buffer* data = nullptr;
    fz_var(data);
    fz_try(ctx) data = pdf_load_stream(ctx, image);
    fz_catch(ctx) data = nullptr;
    return BufferHandle(ctx, data);
}

// The colour space the file gives the picture; null when it gives none, or
// one the library cannot load (the decoder's own is taken then).
ColorspaceHandle DeclaredColours(fz_context* ctx, pdf_obj* image)
{
    fz_colorspace* colours = nullptr;
    fz_var(colours);
    fz_try(ctx)
    {
        pdf_obj* declared = pdf_dict_get(ctx, image, PDF_NAME(ColorSpace));
        if (declared)
            colours = pdf_load_colorspace(ctx, declared);
    }
    fz_catch(ctx) colours = nullptr;
    return ColorspaceHandle(ctx, colours);
}

// Applies the picture's decode array to `pixmap`, as the library does to a
// JPEG 2000 picture it decodes whole: one pair a component of the pixmap,
// its alpha plane counted, a pair the array lacks taken as zeros. False
// when the library fails.
bool ApplyDecode(fz_context* ctx, pdf_obj* image, fz_pixmap* pixmap)
{
    pdf_obj* decode = pdf_dict_geta(ctx, image, PDF_NAME(Decode), PDF_NAME(D));
    if (!decode)
        return true;
    float ranges[FZ_MAX_COLORS * 2];
    const int count = std::min(pixmap->n * 2, FZ_MAX_COLORS * 2);
    bool applied = false;
    fz_var(applied);
    fz_try(ctx)
    {
        for (int i = 0; i < count; ++i)
            ranges[i] = pdf_array_get_real(ctx, decode, i);
        fz_decode_tile(ctx, pixmap, ranges);
        applied = true;
    }
    fz_catch(ctx) applied = false;
    return applied;
}

// The picture made of `pixmap` (taken over), with the picture's soft mask as
// the library loads it; null when the library fails.
ImageHandle ImageOf(fz_context* ctx, pdf_obj* image, PixmapHandle pixmap)
{
    fz_image* mask = nullptr;
    fz_image* made = nullptr;
    fz_pixmap* pixels = pixmap.get();
    fz_var(mask);
    fz_var(made);
    fz_try(ctx)
    {
        pdf_obj* softMask = pdf_dict_get(ctx, image, PDF_NAME(SMask));
        if (pdf_is_stream(ctx, softMask))
            mask = pdf_load_image(ctx, pdf_get_bound_document(ctx, image), softMask);
        made = fz_new_image_from_pixmap(ctx, pixels, mask);
    }
    fz_always(ctx) fz_drop_image(ctx, mask);
    fz_catch(ctx) made = nullptr;
    return ImageHandle(ctx, made);
}

// Decodes `image` at the fewest halvings that fit in a decode's share, no
// finer than `minWidth` by `minHeight`, after its share of the raster budget
// came. Nothing when the wait was given up; a null picture when it cannot be
// decoded so.
std::optional<StandIn> MakeStandIn(fz_context* ctx, pdf_obj* image, double minWidth, double minHeight,
                                   const std::function<bool()>* stopped)
{
    const BufferHandle data = PictureData(ctx, image);
    if (!data)
        return StandIn{};
    unsigned char* bytes = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, data.get(), &bytes);
    const std::optional<JpxLevels> levels = ReadJpxLevels(bytes, size);
    const std::optional<int> reduction =
        levels ? JpxReductionWithin(*levels, kMaxWholeDecodeBytes, minWidth, minHeight) : std::nullopt;
    if (!reduction)
        return StandIn{};
    const RasterMemory::Reservation decoding(
        static_cast<std::size_t>(JpxReducedDecodeBytes(*levels, *reduction)) + size, stopped);
    if (decoding.Refused())
        return std::nullopt;
    const ColorspaceHandle declared = DeclaredColours(ctx, image);
    const std::string fewerLayers = JpxDecodedData(bytes, size, *levels);
    PixmapHandle pixmap(ctx, fewerLayers.empty()
                                 ? DecodeJpxReduced(ctx, bytes, size, *reduction, declared.get())
                                 : DecodeJpxReduced(ctx, reinterpret_cast<const unsigned char*>(fewerLayers.data()),
                                                    fewerLayers.size(), *reduction, declared.get()));
    if (!pixmap || !ApplyDecode(ctx, image, pixmap.get()))
        return StandIn{};
    const double held = static_cast<double>(pixmap.get()->stride) * pixmap.get()->h;
    ImageHandle made = ImageOf(ctx, image, std::move(pixmap));
    if (!made)
        return StandIn{};
    return StandIn{made.release(), held};
}

// Puts `standIn` in the store for `image`; false, dropping it, when the
// library fails.
bool Store(fz_context* ctx, pdf_obj* image, fz_image* standIn)
{
    bool stored = false;
    fz_var(stored);
    fz_try(ctx)
    {
        pdf_store_item(ctx, image, standIn, fz_image_size(ctx, standIn));
        stored = true;
    }
    fz_catch(ctx) stored = false;
    if (!stored)
        fz_drop_image(ctx, standIn);
    return stored;
}

// Walks the page's resources and annotations into `walk`; the page's box.
fz_rect WalkPage(fz_context* ctx, fz_page* page, pdf_page* pdfPage, ResourceWalk& walk)
{
    fz_rect bounds = fz_empty_rect;
    fz_var(bounds);
    fz_try(ctx)
    {
        bounds = fz_bound_page(ctx, page);
        walk.pageResources = pdf_page_resources(ctx, pdfPage);
        WalkResources(ctx, walk, walk.pageResources, 0);
        CountInlinePictures(ctx, walk, pdf_page_contents(ctx, pdfPage), walk.pageResources);
        pdf_obj* annotations = pdf_dict_get(ctx, pdfPage->obj, PDF_NAME(Annots));
        for (int i = 0, n = pdf_array_len(ctx, annotations); i < n; ++i) {
            pdf_obj* appearances = pdf_dict_get(ctx, pdf_array_get(ctx, annotations, i), PDF_NAME(AP));
            WalkAppearance(ctx, walk, pdf_dict_get(ctx, appearances, PDF_NAME(N)));
            WalkAppearance(ctx, walk, pdf_dict_get(ctx, appearances, PDF_NAME(D)));
        }
    }
    fz_catch(ctx)
        fz_warn(ctx, "cannot look through the page's pictures: %s", fz_caught_message(ctx));
    return bounds;
}

// Leaves `image` out, outside the walk.
void LeaveOutNow(fz_context* ctx, ResourceWalk& walk, pdf_obj* image)
{
    fz_try(ctx) LeaveOut(ctx, walk, image);
    fz_catch(ctx) fz_warn(ctx, "cannot leave out a picture: %s", fz_caught_message(ctx));
}

// Takes the stand-in for `image` out of the store.
void Unstore(fz_context* ctx, pdf_obj* image)
{
    fz_try(ctx) pdf_remove_item(ctx, fz_drop_image_imp, image);
    fz_catch(ctx) fz_warn(ctx, "cannot take a reduced picture out of the store");
}

}  // namespace

double JpxDecodeBytes(fz_context* ctx, fz_stream* stream)
{
    // The whole of the picture's data: a tile-part anywhere in it may set
    // the coding again.
    fz_buffer* data = fz_read_all(ctx, stream, 0);
    unsigned char* bytes = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, data, &bytes);
    const std::optional<JpxLevels> levels = ReadJpxLevels(bytes, size);
    fz_drop_buffer(ctx, data);
    return levels ? JpxReducedDecodeBytes(*levels, 0) : 0.0;
}

int LeaveOutOversizedPictures(fz_context* ctx, fz_page* page, double* keptBytes, StandInPictures* standIns)
{
    if (keptBytes)
        *keptBytes = 0.0;
    pdf_page* pdfPage = ctx && page ? pdf_page_from_fz_page(ctx, page) : nullptr;
    if (!pdfPage)
        return 0;
    ResourceWalk walk;
    walk.reduce = standIns != nullptr;
    walk.countInline = keptBytes || standIns;
    const fz_rect bounds = WalkPage(ctx, page, pdfPage, walk);
    // Nothing draws a picture finer than the page at the OCR resolution.
    constexpr double kFinestPixelsPerPoint = 288.0 / 72.0;
    const double minWidth = std::max(0.0, static_cast<double>(bounds.x1 - bounds.x0)) * kFinestPixelsPerPoint;
    const double minHeight = std::max(0.0, static_cast<double>(bounds.y1 - bounds.y0)) * kFinestPixelsPerPoint;
    for (int i = 0; i < walk.oversizedCount; ++i) {
        pdf_obj* image = walk.oversized[i];
        if (standIns->gaveUp_)
            break;  // the page does not run: the picture is neither decoded nor left out
        const std::optional<StandIn> made = MakeStandIn(ctx, image, minWidth, minHeight, standIns->stopped_);
        if (!made) {
            standIns->gaveUp_ = true;
            continue;
        }
        if (!made->image || !Store(ctx, image, made->image)) {
            LeaveOutNow(ctx, walk, image);
            continue;
        }
        standIns->held_.emplace_back(pdf_keep_obj(ctx, image), made->image);
        standIns->bytes_ += made->bytes;
        walk.keptBytes += made->bytes;
    }
    if (keptBytes)
        *keptBytes = walk.keptBytes + walk.inlineBytes;
    if (standIns) {
        standIns->counted_.insert(standIns->counted_.end(), walk.counted.begin(), walk.counted.end());
        standIns->inlineCounted_ += walk.inlineBytes;
    }
    return walk.leftOut;
}

StandInPictures::StandInPictures(fz_context* ctx, const std::function<bool()>* stopped)
    : ctx_(ctx), stopped_(stopped), outer_(t_page)
{
    t_page = this;
}

StandInPictures::~StandInPictures()
{
    t_page = outer_;
    for (const auto& [pixmap, bytes] : inline_)
        fz_drop_pixmap(ctx_, pixmap);
    for (const auto& [object, image] : held_) {
        Unstore(ctx_, object);
        fz_drop_image(ctx_, image);
        pdf_drop_obj(ctx_, object);
    }
}

double StandInPictures::UncountedRoom(std::uint64_t fingerprint) const
{
    for (const auto& [decoded, bytes] : uncounted_)
        if (decoded == fingerprint)
            return bytes;
    return std::max(0.0, std::max(kUncountedDecodeBytes, shared_) - uncountedBytes_ - inlineUncounted_);
}

void StandInPictures::NoteUncounted(std::uint64_t fingerprint, double bytes)
{
    for (const auto& entry : uncounted_)
        if (entry.first == fingerprint)
            return;
    uncounted_.emplace_back(fingerprint, bytes);
    uncountedBytes_ += bytes;
}

StandInPictures* PageOnThisThread()
{
    return t_page;
}

RefusedPictures* RefusedOnThisThread()
{
    return t_refused;
}

double WholeDecodeBytes(fz_context* ctx, fz_image* image)
{
    if (!ctx || !image || image->w <= 0 || image->h <= 0)
        return 0.0;
    fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
    if (!buffer)
        return 0.0;
    const double pixels = static_cast<double>(image->w) * static_cast<double>(image->h);
    const double components = image->n > 0 ? image->n : 1;
    switch (buffer->params.type) {
    case FZ_IMAGE_JPX:
        return pixels * (components * kJpxDecoderBytesPerSample + components + 1.0);
    case FZ_IMAGE_JBIG2: {
        // The decoder's bitmap of one bit a pixel, as large as the page its
        // data declares.
        unsigned char* data = nullptr;
        const std::size_t size = buffer->buffer ? fz_buffer_storage(ctx, buffer->buffer, &data) : 0;
        return std::max(pixels, Jbig2PagePixels(ctx, data, size)) / 8.0;
    }
    default:
        return 0.0;
    }
}

bool PictureDecodable(fz_context* ctx, fz_image* image)
{
    const double bytes = WholeDecodeBytes(ctx, image);
    if (bytes <= kMaxWholeDecodeBytes)
        return true;
    // One that the page's walk did not reach, to be said left out.
    fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
    if (t_refused && buffer && buffer->buffer) {
        unsigned char* data = nullptr;
        const std::size_t size = fz_buffer_storage(ctx, buffer->buffer, &data);
        t_refused->Note(data, size);
    }
    fz_warn(ctx, "picture of %d x %d pixels left out: decoding it would take %.0f MB", image->w, image->h,
            bytes / (1024.0 * 1024.0));
    return false;
}

RefusedPictures::RefusedPictures() : outer_(t_refused)
{
    t_refused = this;
}

RefusedPictures::~RefusedPictures()
{
    t_refused = outer_;
}

namespace {

// Adds the fingerprint of `data` to `seen`: a picture drawn twice counts once.
void NoteOnce(std::vector<std::uint64_t>& seen, const unsigned char* data, std::size_t size)
{
    const std::uint64_t hash = Fingerprint(data, size);
    if (std::find(seen.begin(), seen.end(), hash) == seen.end())
        seen.push_back(hash);
}

}  // namespace

void RefusedPictures::Note(const unsigned char* data, std::size_t size)
{
    NoteOnce(seen_, data, size);
}

void RefusedPictures::NoteUndecodable(const unsigned char* data, std::size_t size)
{
    NoteOnce(undecodable_, data, size);
}

void RefusedPictures::NoteWithoutRoom(const unsigned char* data, std::size_t size)
{
    NoteOnce(withoutRoom_, data, size);
}

extern "C" fz_pixmap* __real_fz_load_jpx(fz_context* ctx, const unsigned char* data, size_t size,
                                         fz_colorspace* colours);

fz_pixmap* LoadJpxWhole(fz_context* ctx, const unsigned char* data, std::size_t size, fz_colorspace* colours,
                        const JpxBandPlan* plan)
{
    const JpxBandedDecode banded = DecodeJpxInBands(ctx, data, size, colours, plan ? *plan : JpxBandPlan{});
    if (banded.stopped)
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    if (banded.pixmap)
        return banded.pixmap;
    return __real_fz_load_jpx(ctx, data, size, colours);
}

namespace {

// What `load` made of the picture, or null when it failed for any reason
// but a stop, which goes on to the caller.
fz_pixmap* PixmapOrNull(fz_context* ctx, fz_pixmap* (*load)(fz_context*, const unsigned char*, std::size_t,
                                                             fz_colorspace*),
                        const unsigned char* data, std::size_t size, fz_colorspace* colours)
{
    fz_pixmap* pixmap = nullptr;
    fz_var(pixmap);
    fz_try(ctx) pixmap = load(ctx, data, size, colours);
    fz_catch(ctx)
    {
        fz_rethrow_if(ctx, FZ_ERROR_ABORT);
        pixmap = nullptr;
    }
    return pixmap;
}

// The picture decoded whole, or else as far as its data goes; one that
// cannot be decoded even so is left out, the library going on past the
// operator that drew it with the rest of the page (a picture that fails
// otherwise ends the page's run there).
fz_pixmap* LoadJpxOrLeaveOut(fz_context* ctx, const unsigned char* data, std::size_t size, fz_colorspace* colours)
{
    const auto whole = [](fz_context* c, const unsigned char* d, std::size_t n, fz_colorspace* cs) {
        return LoadJpxWhole(c, d, n, cs);
    };
    if (fz_pixmap* pixmap = PixmapOrNull(ctx, whole, data, size, colours))
        return pixmap;
    if (fz_pixmap* pixmap = PixmapOrNull(ctx, LoadJpxLeniently, data, size, colours))
        return pixmap;
    if (t_refused)
        t_refused->NoteUndecodable(data, size);
    fz_throw(ctx, FZ_ERROR_SYNTAX, "a JPEG 2000 picture that cannot be decoded is left out");
}

}  // namespace

extern "C" fz_pixmap* __wrap_fz_load_jpx(fz_context* ctx, const unsigned char* data, size_t size,
                                         fz_colorspace* colours)
{
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    const std::optional<JpxLevels> levels = ReadJpxLevels(data, size);
    const double bytes = levels ? JpxReducedDecodeBytes(*levels, 0) : 0.0;
    // A page's walk counts in its share what the library decodes whole; the
    // pictures it did not count (those it did not reach) share a small bound,
    // and what they take is counted in the page's share after it runs.
    double bound = kMaxWholeDecodeBytes;
    const std::uint64_t fingerprint = t_page ? Fingerprint(data, size) : 0;
    StandInPictures* uncounted = t_page && levels && !t_page->Counted(fingerprint) ? t_page : nullptr;
    if (uncounted)
        bound = uncounted->UncountedRoom(fingerprint);
    // Of a picture of more layers than the decode takes, the decoder reads
    // the first ones alone.
    const std::string fewerLayers = levels ? JpxDecodedData(data, size, *levels) : std::string();
    const unsigned char* decoded = fewerLayers.empty() ? data : reinterpret_cast<const unsigned char*>(fewerLayers.data());
    const std::size_t decodedSize = fewerLayers.empty() ? size : fewerLayers.size();
    if (levels && bytes <= bound) {
        fz_pixmap* whole = LoadJpxOrLeaveOut(ctx, decoded, decodedSize, colours);
        if (uncounted)
            uncounted->NoteUncounted(fingerprint, bytes);
        return whole;
    }
    // Too large to decode whole: decoded at the fewest halvings that fit, or
    // left out.
    const std::optional<int> reduction =
        levels ? JpxReductionWithin(*levels, bound, levels->width, levels->height) : std::nullopt;
    if (reduction) {
        fz_pixmap* reduced = DecodeJpxReduced(ctx, decoded, decodedSize, *reduction, colours);
        if (RenderStop::ThisThreadStopped()) {
            fz_drop_pixmap(ctx, reduced);
            fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
        }
        if (reduced && uncounted)
            uncounted->NoteUncounted(fingerprint, JpxReducedDecodeBytes(*levels, *reduction));
        if (reduced)
            return reduced;
    }
    if (t_refused)
        t_refused->Note(data, size);
    // The library goes on past an operator that fails so, with the rest of
    // the page.
    if (!levels)
        fz_throw(ctx, FZ_ERROR_SYNTAX, "a JPEG 2000 picture whose header cannot be read is left out");
    fz_throw(ctx, FZ_ERROR_SYNTAX, "a JPEG 2000 picture too large to decode is left out");
}

void ClipToNothing(fz_context* ctx, fz_device* dev, fz_rect scissor)
{
    fz_path* path = fz_new_path(ctx);
    fz_try(ctx)
    {
        fz_moveto(ctx, path, 0.0f, 0.0f);
        fz_closepath(ctx, path);
        fz_clip_path(ctx, dev, path, 0, fz_identity, scissor);
    }
    fz_always(ctx)
        fz_drop_path(ctx, path);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

#include "engine/devices/InlinePictures.h"

#include "engine/devices/CountedStream.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RenderStop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The most a side of a picture may have: the library refuses a larger one
// before it decodes anything.
constexpr int kLargestSide = 1 << 16;

// A picture's shape as the library decodes it.
struct InlineShape {
    double pixels = 0.0;
    int components = 1;  // of its samples, as its data holds them
    int bitsPerComponent = 8;
    int colours = 0;  // of its colour space; 0 for none
    bool alpha = false;
    int expanded = 0;  // the base's components of an indexed space

    double DecodeBytes() const { return InlineDecodeBytes(pixels, colours, alpha, expanded); }
    // The bytes of data the library reads for it, unfiltered.
    double DataBytes(double height) const
    {
        const double width = height > 0.0 ? pixels / height : 0.0;
        return height * std::ceil(width * components * bitsPerComponent / 8.0);
    }
};

// The shape of the picture of `dict` as the library reads it from a page's
// content (its colour space named in `resources`, or by one of the
// abbreviations). Throws as the library does for a picture it refuses; a
// JPEG 2000 one, decoded by its own path, has no pixels here.
InlineShape ShapeOf(fz_context* ctx, pdf_obj* dict, pdf_obj* resources)
{
    InlineShape shape;
    if (pdf_is_jpx_image(ctx, dict))
        return shape;
    const int width = pdf_to_int(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(Width), PDF_NAME(W)));
    const int height = pdf_to_int(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(Height), PDF_NAME(H)));
    const int bits = pdf_to_int(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(BitsPerComponent), PDF_NAME(BPC)));
    const bool mask = pdf_to_bool(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(ImageMask), PDF_NAME(IM)));
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide || bits < 0 || bits > 16)
        return shape;
    shape.pixels = static_cast<double>(width) * height;
    shape.bitsPerComponent = mask ? 1 : bits == 0 ? 8 : bits;
    pdf_obj* named = pdf_dict_geta(ctx, dict, PDF_NAME(ColorSpace), PDF_NAME(CS));
    if (named && !mask) {
        if (pdf_is_name(ctx, named)) {
            pdf_obj* resource = pdf_dict_get(ctx, pdf_dict_get(ctx, resources, PDF_NAME(ColorSpace)), named);
            if (resource)
                named = resource;
        }
        fz_colorspace* colours = pdf_load_colorspace(ctx, named);
        shape.colours = shape.components = fz_colorspace_n(ctx, colours);
        if (fz_colorspace_is_indexed(ctx, colours) && colours->u.indexed.base)
            shape.expanded = colours->u.indexed.base->n;
        fz_drop_colorspace(ctx, colours);
    }
    // A picture of no colours is a mask, and a colour key masks too.
    shape.alpha = shape.colours == 0 || pdf_is_array(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(SMask), PDF_NAME(Mask)));
    return shape;
}

// True for a byte that ends a token of content: white space, a delimiter,
// or the end.
bool EndsToken(int c)
{
    switch (c) {
    case EOF: case 0: case '\t': case '\n': case '\f': case '\r': case ' ':
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

// What decoding the picture whose dictionary follows BI in `stm` takes, 0
// for one over the bound (the decode leaves it out), and the stream past its
// data where the data's length is known, the data read counted in `budget`.
// Throws where the dictionary cannot be read.
double PictureAt(fz_context* ctx, fz_stream* stm, pdf_document* doc, pdf_obj* resources, std::size_t& budget,
                 pdf_lexbuf& buffer)
{
    pdf_obj* dict = pdf_parse_dict(ctx, doc, stm, &buffer);
    double bytes = 0.0;
    fz_var(bytes);
    fz_try(ctx)
    {
        // One byte of white space after ID, as the library reads it.
        if (fz_read_byte(ctx, stm) == '\r' && fz_peek_byte(ctx, stm) == '\n')
            fz_read_byte(ctx, stm);
        const InlineShape shape = ShapeOf(ctx, dict, resources);
        bytes = shape.DecodeBytes();
        if (bytes > kMaxWholeDecodeBytes)
            bytes = 0.0;
        // Unfiltered data has the length its shape gives; filtered data ends
        // where its filter says, which only decoding it tells.
        if (!pdf_dict_geta(ctx, dict, PDF_NAME(Filter), PDF_NAME(F)) && shape.pixels > 0.0) {
            const double height = pdf_to_int(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(Height), PDF_NAME(H)));
            const double data = std::min(shape.DataBytes(height), static_cast<double>(budget));
            budget -= fz_skip(ctx, stm, static_cast<std::size_t>(data));
        }
    }
    fz_always(ctx) pdf_drop_obj(ctx, dict);
    fz_catch(ctx) fz_rethrow(ctx);
    return bytes;
}

// Reads `stm` for BI operators, at most `budget` bytes of it: what decoding
// the largest picture they write takes.
double ScanForPictures(fz_context* ctx, fz_stream* stm, pdf_document* doc, pdf_obj* resources, std::size_t& budget,
                       pdf_lexbuf& buffer)
{
    double bytes = 0.0;
    int before = ' ';  // the byte before the next one read
    fz_var(bytes);
    fz_var(before);
    for (;;) {
        const std::size_t available = std::min(fz_available(ctx, stm, 64 * 1024), budget);
        if (available == 0 || RenderStop::ThisThreadStopped())
            break;
        const unsigned char* start = stm->rp;
        const auto* b = static_cast<const unsigned char*>(std::memchr(start, 'B', available));
        if (!b) {
            before = start[available - 1];
            stm->rp += available;
            budget -= available;
            continue;
        }
        const int previous = b == start ? before : b[-1];
        stm->rp = const_cast<unsigned char*>(b) + 1;
        budget -= static_cast<std::size_t>(b + 1 - start);
        before = 'B';
        if (!EndsToken(previous) || fz_peek_byte(ctx, stm) != 'I')
            continue;
        fz_read_byte(ctx, stm);
        before = 'I';
        if (!EndsToken(fz_peek_byte(ctx, stm)))
            continue;
        fz_try(ctx) bytes = std::max(bytes, PictureAt(ctx, stm, doc, resources, budget, buffer));
        fz_catch(ctx) {}  // not a picture the library would read either
        before = ' ';
    }
    return bytes;
}

}  // namespace

double InlineDecodeBytes(double pixels, int colours, bool alpha, int expanded)
{
    const double planes = colours + (alpha ? 1.0 : 0.0);
    // An indexed picture is decoded to its indices, then expanded beside them.
    return pixels * planes + (expanded > 0 ? pixels * (expanded + (alpha ? 1.0 : 0.0)) : 0.0);
}

double InlinePictureBytes(fz_context* ctx, pdf_obj* content, pdf_obj* resources, std::size_t& budget)
{
    pdf_document* doc = content ? pdf_get_bound_document(ctx, content) : nullptr;
    if (!doc || budget == 0)
        return 0.0;
    double bytes = 0.0;
    fz_stream* stm = nullptr;
    pdf_lexbuf buffer;
    pdf_lexbuf_init(ctx, &buffer, PDF_LEXBUF_SMALL);
    fz_var(bytes);
    fz_var(stm);
    fz_try(ctx)
    {
        stm = pdf_open_contents_stream(ctx, doc, content);
        bytes = ScanForPictures(ctx, stm, doc, resources, budget, buffer);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stm);
        pdf_lexbuf_fin(ctx, &buffer);
    }
    fz_catch(ctx) {}  // what was counted stands; the library meets the same damage
    return bytes;
}

namespace {

// The bytes of data the library reads from `stm` for a picture of `image`'s
// shape, whatever its data holds.
std::size_t DataBytesOf(const fz_image& image)
{
    const double row = std::ceil(static_cast<double>(image.w) * image.n * image.bpc / 8.0);
    return static_cast<std::size_t>(std::min(row * image.h, 1e15));
}

// Reads `bytes` of `stm` and lets them go, as the library's decode would
// read them; ends when the thread's render is told to stop.
void ReadPast(fz_context* ctx, fz_stream* stm, std::size_t bytes)
{
    constexpr std::size_t kStep = 16u << 20;
    while (bytes > 0) {
        if (RenderStop::ThisThreadStopped())
            fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
        const std::size_t read = fz_skip(ctx, stm, std::min(bytes, kStep));
        if (read == 0)
            break;
        bytes -= read;
    }
}

}  // namespace

StandInPictures::InlineRoom StandInPictures::InlineFits(double bytes)
{
    ReleaseInline();
    // What the pictures the walk did not count take with this one.
    const double uncounted = uncountedBytes_ + std::max(0.0, inlineHeld_ + bytes - inlineCounted_);
    if (uncounted <= std::max(kUncountedDecodeBytes, shared_))
        return InlineRoom::Fits;
    if (!share_)
        return InlineRoom::NoRoom;
    // The page's share holds what was taken into it before; the rest of what
    // the uncounted pictures take is taken now, the small room they had
    // without a share among it. The render the page runs for waits for no
    // other share meanwhile, so no page waits on itself.
    const double grown = static_cast<double>(share_->Bytes()) + uncounted - shared_;
    if (grown > static_cast<double>(RasterMemory::kLargestShareBytes))
        return InlineRoom::NoRoom;
    if (!share_->Grow(static_cast<std::size_t>(grown), stopped_))
        return InlineRoom::Stopped;
    shared_ = uncounted;
    return InlineRoom::Fits;
}

void StandInPictures::HoldInline(fz_pixmap* pixmap, double bytes)
{
    inlineHeld_ += bytes;
    inlineUncounted_ = std::max(inlineUncounted_, inlineHeld_ - inlineCounted_);
    // Called by the library: nothing may be thrown through it. One that
    // cannot be followed stays counted as held.
    try {
        inline_.emplace_back(pixmap, bytes);
    } catch (...) {
        return;
    }
    fz_keep_pixmap(ctx_, pixmap);
}

void StandInPictures::ReleaseInline()
{
    // A picture's decode that only this holds, the library has let go of.
    const auto released = [this](const std::pair<fz_pixmap*, double>& held) {
        if (held.first->storable.refs != 1)
            return false;
        fz_drop_pixmap(ctx_, held.first);
        inlineHeld_ -= held.second;
        return true;
    };
    inline_.erase(std::remove_if(inline_.begin(), inline_.end(), released), inline_.end());
}

namespace {

// Whether the page running on the thread, if any, has room to decode a
// picture written in its content that takes `bytes`.
StandInPictures::InlineRoom RoomFor(double bytes)
{
    StandInPictures* page = PageOnThisThread();
    if (!page)
        return StandInPictures::InlineRoom::Fits;
    // Called within the library: nothing may be thrown through it.
    try {
        return page->InlineFits(bytes);
    } catch (...) {
        return StandInPictures::InlineRoom::NoRoom;
    }
}

}  // namespace

extern "C" fz_pixmap* __real_fz_decomp_image_from_stream(fz_context* ctx, fz_stream* stm, fz_compressed_image* image,
                                                         fz_irect* subarea, int indexed, int l2factor, int* l2extra);

namespace {

// The picture decoded from `stm`, its data counted into the thread's drawing
// work as it is decompressed: the interpreter decodes a picture written in
// the content each time it runs the content, a form's as often as the form
// is drawn, in one call that looks at no cookie.
fz_pixmap* DecodeCounted(fz_context* ctx, fz_stream* stm, fz_compressed_image* image, fz_irect* subarea,
                         int indexed, int l2factor, int* l2extra)
{
    fz_stream* counted = OpenCountedStream(ctx, fz_keep_stream(ctx, stm), &DrawWork::Decoded);
    fz_pixmap* pixmap = nullptr;
    fz_var(pixmap);
    fz_try(ctx)
    {
        pixmap = __real_fz_decomp_image_from_stream(ctx, counted, image, subarea, indexed, l2factor, l2extra);
        RaiseAbortRead(ctx);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, counted);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        fz_rethrow(ctx);
    }
    return pixmap;
}

}  // namespace

// The library's image code calls this within itself, where no wrap reaches;
// from outside it only its reading of a page's content does, to decode a
// picture written there whole, at the size it declares.
extern "C" fz_pixmap* __wrap_fz_decomp_image_from_stream(fz_context* ctx, fz_stream* stm, fz_compressed_image* image,
                                                         fz_irect* subarea, int indexed, int l2factor, int* l2extra)
{
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    // A compressed image begins with the image it is.
    const fz_image& picture = *reinterpret_cast<const fz_image*>(image);
    fz_colorspace* colours = picture.colorspace;
    const int expanded = indexed && colours && colours->u.indexed.base ? colours->u.indexed.base->n : 0;
    const double bytes =
        InlineDecodeBytes(static_cast<double>(picture.w) * picture.h, colours ? colours->n : 0,
                          !colours || picture.use_colorkey, expanded);
    const bool tooLarge = bytes > kMaxWholeDecodeBytes;
    const StandInPictures::InlineRoom room = tooLarge ? StandInPictures::InlineRoom::NoRoom : RoomFor(bytes);
    if (room == StandInPictures::InlineRoom::Stopped)
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    if (room == StandInPictures::InlineRoom::Fits) {
        fz_pixmap* pixmap = DecodeCounted(ctx, stm, image, subarea, indexed, l2factor, l2extra);
        if (StandInPictures* page = PageOnThisThread())
            page->HoldInline(pixmap, bytes);
        return pixmap;
    }
    // Its data is read past as the library would read it, so that the page's
    // content goes on after it; the library goes on past the operator that
    // fails so.
    ReadPast(ctx, stm, DataBytesOf(picture));
    const std::int64_t shape[] = {picture.w, picture.h, picture.n, picture.bpc};
    const auto* fingerprinted = reinterpret_cast<const unsigned char*>(shape);
    RefusedPictures* refused = RefusedOnThisThread();
    const double megabytes = bytes / (1024.0 * 1024.0);
    if (tooLarge) {
        if (refused)
            refused->Note(fingerprinted, sizeof shape);
        fz_warn(ctx, "picture of %d x %d pixels left out: decoding it would take %.0f MB", picture.w, picture.h,
                megabytes);
        fz_throw(ctx, FZ_ERROR_SYNTAX, "a picture too large to decode is left out");
    }
    if (refused)
        refused->NoteWithoutRoom(fingerprinted, sizeof shape);
    fz_warn(ctx, "picture of %d x %d pixels left out: its decode of %.0f MB does not fit beside what its page holds",
            picture.w, picture.h, megabytes);
    fz_throw(ctx, FZ_ERROR_SYNTAX, "a picture that does not fit in memory beside its page is left out");
}

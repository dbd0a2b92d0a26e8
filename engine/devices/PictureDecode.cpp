#include "engine/devices/PictureDecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A JPEG 2000 decoder keeps each component's samples as 32-bit integers;
// the picture it gives is one byte a sample, with an alpha plane at most.
constexpr double kJpxDecoderBytesPerSample = 4.0;

// The codestream's size marker after its start marker: the picture's size
// and each component's sampling.
double JpxSizeBytes(fz_context* ctx, fz_stream* stream)
{
    fz_read_uint16(ctx, stream);  // the marker segment's length
    fz_read_uint16(ctx, stream);  // capabilities
    const double right = fz_read_uint32(ctx, stream);
    const double bottom = fz_read_uint32(ctx, stream);
    const double left = fz_read_uint32(ctx, stream);
    const double top = fz_read_uint32(ctx, stream);
    fz_skip(ctx, stream, 16);  // the tiles' size and offset
    const int components = fz_read_uint16(ctx, stream);
    if (!(right > left) || !(bottom > top) || components <= 0)
        return 0.0;
    const double width = right - left;
    const double height = bottom - top;
    double samples = 0.0;
    for (int i = 0; i < components; ++i) {
        fz_read_byte(ctx, stream);  // depth
        const int dx = fz_read_byte(ctx, stream);
        const int dy = fz_read_byte(ctx, stream);
        if (dx <= 0 || dy <= 0)
            return 0.0;  // refused by the decoder itself
        samples += std::ceil(width / dx) * std::ceil(height / dy);
    }
    return samples * kJpxDecoderBytesPerSample + width * height * (std::min(components, 4) + 1.0);
}

// Bounds the walk over a page's resources, whatever the file nests.
struct ResourceWalk {
    static constexpr int kMaxObjects = 4096;
    static constexpr int kMaxDepth = 32;
    int seen[kMaxObjects];
    int count = 0;
    int leftOut = 0;
    double keptBytes = 0.0;  // what decoding the pictures that stay takes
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

bool IsJpx(fz_context* ctx, pdf_obj* image)
{
    pdf_obj* filter = pdf_dict_get(ctx, image, PDF_NAME(Filter));
    if (pdf_is_array(ctx, filter))
        filter = pdf_array_get(ctx, filter, pdf_array_len(ctx, filter) - 1);
    return pdf_name_eq(ctx, filter, PDF_NAME(JPXDecode));
}

// What the library takes to decode `image` when it is a JPEG 2000 picture;
// 0 for any other, or one whose header cannot be read.
double JpxBytesOf(fz_context* ctx, pdf_obj* image)
{
    if (!pdf_is_stream(ctx, image) || !IsJpx(ctx, image))
        return 0.0;
    double bytes = 0.0;
    fz_stream* stream = nullptr;
    fz_var(stream);
    fz_var(bytes);
    fz_try(ctx)
    {
        // The filters before the picture's own are undone; its own is not.
        stream = pdf_open_stream(ctx, image);
        bytes = JpxDecodeBytes(ctx, stream);
    }
    fz_always(ctx)
        fz_drop_stream(ctx, stream);
    fz_catch(ctx)
        bytes = 0.0;  // the library meets the same damage and fails the picture
    return bytes;
}

void WalkResources(fz_context* ctx, ResourceWalk& walk, pdf_obj* resources, int depth);

// A form, pattern or appearance stream: what its resources hold.
void WalkContentStream(fz_context* ctx, ResourceWalk& walk, pdf_obj* stream, int depth)
{
    if (pdf_is_dict(ctx, stream) && FirstVisit(ctx, walk, stream))
        WalkResources(ctx, walk, pdf_dict_get(ctx, stream, PDF_NAME(Resources)), depth + 1);
}

void WalkXObject(fz_context* ctx, ResourceWalk& walk, pdf_obj* xobject, int depth)
{
    pdf_obj* subtype = pdf_dict_get(ctx, xobject, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) {
        WalkContentStream(ctx, walk, xobject, depth);
        return;
    }
    if (!pdf_name_eq(ctx, subtype, PDF_NAME(Image)) || !FirstVisit(ctx, walk, xobject))
        return;
    const double bytes[] = {JpxBytesOf(ctx, xobject), JpxBytesOf(ctx, pdf_dict_get(ctx, xobject, PDF_NAME(SMask))),
                            JpxBytesOf(ctx, pdf_dict_get(ctx, xobject, PDF_NAME(Mask)))};
    if (bytes[0] <= kMaxWholeDecodeBytes && bytes[1] <= kMaxWholeDecodeBytes && bytes[2] <= kMaxWholeDecodeBytes) {
        walk.keptBytes += bytes[0] + bytes[1] + bytes[2];
    } else {
        // The library ignores a PostScript XObject with a warning.
        pdf_dict_put(ctx, xobject, PDF_NAME(Subtype), PDF_NAME(PS));
        fz_warn(ctx, "a JPEG 2000 picture too large to decode is left out");
        ++walk.leftOut;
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

}  // namespace

double JpxDecodeBytes(fz_context* ctx, fz_stream* stream)
{
    constexpr uint32_t kCodestream = 0xff4fff51;  // start of codestream, then its size marker
    constexpr uint32_t kCodestreamBox = 0x6a703263;  // "jp2c"
    // A bare codestream, or the JP2 file's boxes, one of which holds it.
    uint32_t first = fz_read_uint32(ctx, stream);
    for (int box = 0; box < 256; ++box) {
        if (first == kCodestream)
            return JpxSizeBytes(ctx, stream);
        const uint32_t type = fz_read_uint32(ctx, stream);
        uint64_t length = first;
        uint64_t header = 8;
        if (length == 1) {
            length = static_cast<uint64_t>(fz_read_uint32(ctx, stream)) << 32;
            length |= fz_read_uint32(ctx, stream);
            header = 16;
        }
        if (type == kCodestreamBox) {
            first = fz_read_uint32(ctx, stream);
            return first == kCodestream ? JpxSizeBytes(ctx, stream) : 0.0;
        }
        if (length == 0 || length < header || fz_is_eof(ctx, stream))
            return 0.0;  // the last box, or no box at all
        fz_skip(ctx, stream, static_cast<size_t>(length - header));
        first = fz_read_uint32(ctx, stream);
    }
    return 0.0;
}

int LeaveOutOversizedPictures(fz_context* ctx, fz_page* page, double* keptBytes)
{
    if (keptBytes)
        *keptBytes = 0.0;
    pdf_page* pdfPage = ctx && page ? pdf_page_from_fz_page(ctx, page) : nullptr;
    if (!pdfPage)
        return 0;
    ResourceWalk walk;  // trivially destructible: lives through the library's errors
    fz_try(ctx)
    {
        WalkResources(ctx, walk, pdf_page_resources(ctx, pdfPage), 0);
        pdf_obj* annotations = pdf_dict_get(ctx, pdfPage->obj, PDF_NAME(Annots));
        for (int i = 0, n = pdf_array_len(ctx, annotations); i < n; ++i) {
            pdf_obj* appearances = pdf_dict_get(ctx, pdf_array_get(ctx, annotations, i), PDF_NAME(AP));
            WalkAppearance(ctx, walk, pdf_dict_get(ctx, appearances, PDF_NAME(N)));
            WalkAppearance(ctx, walk, pdf_dict_get(ctx, appearances, PDF_NAME(D)));
        }
    }
    fz_catch(ctx)
        fz_warn(ctx, "cannot look through the page's pictures: %s", fz_caught_message(ctx));
    if (keptBytes)
        *keptBytes = walk.keptBytes;
    return walk.leftOut;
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
    case FZ_IMAGE_JBIG2:
        // The decoder's bitmap of one bit a pixel.
        return pixels / 8.0;
    default:
        return 0.0;
    }
}

bool PictureDecodable(fz_context* ctx, fz_image* image)
{
    const double bytes = WholeDecodeBytes(ctx, image);
    if (bytes <= kMaxWholeDecodeBytes)
        return true;
    fz_warn(ctx, "picture of %d x %d pixels left out: decoding it would take %.0f MB", image->w, image->h,
            bytes / (1024.0 * 1024.0));
    return false;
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

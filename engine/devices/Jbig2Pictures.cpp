#include "engine/devices/Jbig2Pictures.h"

#include "engine/devices/PictureDecode.h"

#include <cstdint>

namespace {

// The pixels of the page a JBIG2 stream, as a PDF embeds it, declares in
// its page's information segment, which the decoder allocates as it reads
// it; 0 when the segment is not among the first few or cannot be read, or
// the page's height is left open.
double Jbig2PagePixels(fz_context* ctx, fz_stream* stream)
{
    constexpr int kPageInformation = 48;
    constexpr int kMaxSegments = 16;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        const uint32_t number = fz_read_uint32(ctx, stream);
        const int flags = fz_read_byte(ctx, stream);
        const int first = fz_read_byte(ctx, stream);
        uint32_t referred = static_cast<uint32_t>(first) >> 5;
        size_t retention = 0;
        if (referred == 7) {
            const uint32_t rest = (static_cast<uint32_t>(fz_read_byte(ctx, stream)) << 16) |
                                  (static_cast<uint32_t>(fz_read_byte(ctx, stream)) << 8) | fz_read_byte(ctx, stream);
            referred = ((static_cast<uint32_t>(first) << 24) | rest) & 0x1fffffff;
            retention = (referred + 1 + 7) / 8;
        }
        const size_t referredSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        const size_t pageSize = (flags & 0x40) ? 4 : 1;
        fz_skip(ctx, stream, retention + referred * referredSize + pageSize);
        const uint32_t length = fz_read_uint32(ctx, stream);
        if ((flags & 63) == kPageInformation) {
            const double width = fz_read_uint32(ctx, stream);
            const uint32_t height = fz_read_uint32(ctx, stream);
            return height == 0xffffffff ? 0.0 : width * height;
        }
        if (length == 0xffffffff || fz_is_eof(ctx, stream))
            return 0.0;  // a region of unknown length: nothing after it is read here
        fz_skip(ctx, stream, length);
    }
    return 0.0;
}

}  // namespace

// The pixels of the page the JBIG2 data in `data` declares; 0 when it
// declares none there.
double Jbig2PagePixels(fz_context* ctx, const unsigned char* data, std::size_t size)
{
    double pixels = 0.0;
    fz_stream* stream = nullptr;
    fz_var(stream);
    fz_var(pixels);
    fz_try(ctx)
    {
        stream = fz_open_memory(ctx, data, size);
        pixels = Jbig2PagePixels(ctx, stream);
    }
    fz_always(ctx)
        fz_drop_stream(ctx, stream);
    fz_catch(ctx)
        pixels = 0.0;
    return pixels;
}

// The pixels of the page a JBIG2 picture's own data declares, the filters
// before its own undone; 0 when its own filter is not the last.
double Jbig2DataPixels(fz_context* ctx, pdf_obj* image)
{
    double pixels = 0.0;
    fz_stream* raw = nullptr;
    fz_stream* stream = nullptr;
    fz_var(raw);
    fz_var(stream);
    fz_var(pixels);
    fz_try(ctx)
    {
        raw = pdf_open_raw_stream(ctx, image);
        fz_compression_params params = {};
        stream = pdf_open_inline_stream(ctx, pdf_get_bound_document(ctx, image), image, 0, raw, &params);
        if (params.type == FZ_IMAGE_JBIG2)
            pixels = Jbig2PagePixels(ctx, stream);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stream);
        fz_drop_stream(ctx, raw);
    }
    fz_catch(ctx)
        pixels = 0.0;
    return pixels;
}

extern "C" fz_stream* __real_fz_open_jbig2d(fz_context* ctx, fz_stream* chain, fz_jbig2_globals* globals,
                                            int embedded);

extern "C" fz_stream* __wrap_fz_open_jbig2d(fz_context* ctx, fz_stream* chain, fz_jbig2_globals* globals,
                                            int embedded)
{
    if (!embedded)
        return __real_fz_open_jbig2d(ctx, chain, globals, embedded);
    // The decoder reads the whole of its data before it decodes: its page's
    // information, read here first from the data's start, comes before it,
    // then the rest as it was.
    constexpr std::size_t kHeadBytes = 64 * 1024;
    fz_buffer* head = fz_new_buffer(ctx, kHeadBytes);
    fz_stream* joined = nullptr;
    fz_stream* decoded = nullptr;
    fz_var(joined);
    fz_var(decoded);
    fz_try(ctx)
    {
        head->len = fz_read(ctx, chain, head->data, kHeadBytes);
        if (Jbig2PagePixels(ctx, head->data, head->len) / 8.0 > kMaxWholeDecodeBytes) {
            // A picture that the page's walk did not reach: one written in
            // the page's content, or decoded before another filter.
            if (RefusedPictures* refused = RefusedOnThisThread())
                refused->Note(head->data, head->len);
            // The library goes on past an operator that fails so, with the
            // rest of the page.
            fz_throw(ctx, FZ_ERROR_SYNTAX, "a JBIG2 picture too large to decode is left out");
        }
        joined = fz_open_concat(ctx, 2, 0);
        fz_concat_push_drop(ctx, joined, fz_open_buffer(ctx, head));
        fz_concat_push_drop(ctx, joined, fz_keep_stream(ctx, chain));
        decoded = __real_fz_open_jbig2d(ctx, joined, globals, embedded);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, joined);
        fz_drop_buffer(ctx, head);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
    return decoded;
}

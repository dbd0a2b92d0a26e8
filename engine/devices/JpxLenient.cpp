#include "engine/devices/JpxLenient.h"

#include <openjpeg.h>

namespace {

// Set while the library decodes leniently on this thread.
thread_local bool t_lenient = false;

}  // namespace

extern "C" fz_pixmap* __real_fz_load_jpx(fz_context* ctx, const unsigned char* data, size_t size,
                                         fz_colorspace* colours);

extern "C" OPJ_BOOL __real_opj_read_header(opj_stream_t* stream, opj_codec_t* codec, opj_image_t** image);

// The library makes its decoder, then reads the header before it decodes
// anything: the decoder's reading is set here, between the two.
extern "C" OPJ_BOOL __wrap_opj_read_header(opj_stream_t* stream, opj_codec_t* codec, opj_image_t** image)
{
    if (t_lenient)
        opj_decoder_set_strict_mode(codec, OPJ_FALSE);
    return __real_opj_read_header(stream, codec, image);
}

fz_pixmap* LoadJpxLeniently(fz_context* ctx, const unsigned char* data, std::size_t size, fz_colorspace* colours)
{
    fz_pixmap* pixmap = nullptr;
    fz_var(pixmap);
    t_lenient = true;
    fz_try(ctx) pixmap = __real_fz_load_jpx(ctx, data, size, colours);
    fz_always(ctx) t_lenient = false;
    fz_catch(ctx) fz_rethrow(ctx);
    return pixmap;
}

#include "engine/devices/JpxDecoder.h"

#include "engine/devices/RenderStop.h"

#include <cstdint>

namespace jpx {

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    const std::size_t left = source->size - source->at;
    // The decoder reads a tile's data before it decodes the tile: a render
    // told to stop ends the decode there, as at the end of its data.
    if (left == 0 || RenderStop::ThisThreadStopped())
        return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t n = std::min<std::size_t>(left, bytes);
    std::memcpy(buffer, source->data + source->at, n);
    source->at += n;
    return n;
}

OPJ_OFF_T SkipSource(OPJ_OFF_T bytes, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    if (bytes < 0)
        bytes = std::max<OPJ_OFF_T>(bytes, -static_cast<OPJ_OFF_T>(source->at));
    else
        bytes = std::min<OPJ_OFF_T>(bytes, static_cast<OPJ_OFF_T>(source->size - source->at));
    source->at = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(source->at) + bytes);
    return bytes;
}

OPJ_BOOL SeekSource(OPJ_OFF_T to, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    if (to < 0 || static_cast<std::uint64_t>(to) > source->size)
        return OPJ_FALSE;
    source->at = static_cast<std::size_t>(to);
    return OPJ_TRUE;
}

// The decoder's messages go nowhere: a picture that fails is reported by
// its caller, as the library's own failures are.
void Quiet(const char*, void*) {}

// A pixmap of the library's, or null when it has no memory for it.
fz_pixmap* NewPixmap(fz_context* ctx, fz_colorspace* colours, int width, int height, int alpha)
{
    fz_pixmap* pixmap = nullptr;
    fz_var(pixmap);
    fz_try(ctx) pixmap = fz_new_pixmap(ctx, colours, width, height, nullptr, alpha);
    fz_catch(ctx) pixmap = nullptr;
    return pixmap;
}

}  // namespace jpx

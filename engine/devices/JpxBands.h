// A JPEG 2000 picture that fits decoded at full resolution a band of rows at
// a time, so that a cancel ends it between two bands. A function of the
// picture's bytes; any thread, with that thread's context for the library's
// pixmap.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <functional>

// How a picture decoded whole is cut into bands of rows.
struct JpxBandPlan {
    // The rows of each band; 0: the first band as many as the most coding
    // passes the picture allows would decode in a second, the rest in one
    // when it would take half a second at most, else each next band sized by
    // what the bands before it cost, to take half a second to a second, bands
    // meeting half-way down a row of code-blocks.
    int rows = 0;
    // Told of each band decoded, by its first row and the row after it.
    std::function<void(int, int)> decoded;
};

// What a decode in bands gave: the library's own pixmap of the picture, or
// null; `stopped` when the render of the thread was told to stop.
struct JpxBandedDecode {
    fz_pixmap* pixmap = nullptr;
    bool stopped = false;
};

// The picture in `data` decoded at full resolution a band of rows at a time,
// the decoder decoding the area of each band alone (one decoder all the bands
// of a picture of one tile, a fresh one each band of any other), which takes
// the decoder's samples of that band beside the picture's pixmap; the thread's
// render (RenderStop::ThisThreadStopped) is asked between the bands, and as
// the decoder reads, and ends the decode when told to stop. The pixmap is
// the one the library's whole decode gives the picture with `declared`
// (colour space, size and samples, byte for byte), whatever the bands: made
// only for a picture whose samples the library copies as they are (no alpha
// component, every component of the picture's size and of at most 16 bits,
// not YCC, an ICC profile only where a file's space of as many components
// overrides it, `declared` not indexed); null for any other, when the
// decoder fails, or when stopped.
JpxBandedDecode DecodeJpxInBands(fz_context* ctx, const unsigned char* data, std::size_t size,
                                 fz_colorspace* declared, const JpxBandPlan& plan = {});

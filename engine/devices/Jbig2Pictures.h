// JBIG2 pictures. The decoder holds the whole bitmap of the page a picture's
// data declares, which may be far larger than the picture its dictionary
// gives, and has no lower resolution to decode it at: a picture whose page
// would take more than the bound (PictureDecode.h) is left out, by the
// page's walk or, wherever it is written (inline in a page's content, or
// after other filters), as the library opens its decoder. Functions of the
// picture's data; any thread, with that thread's context.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>

// The pixels of the page the JBIG2 data in `data` declares; 0 when it
// declares none there.
double Jbig2PagePixels(fz_context* ctx, const unsigned char* data, std::size_t size);

// The pixels of the page a JBIG2 picture's own data declares, the filters
// before its own undone; 0 when its own filter is not the last.
double Jbig2DataPixels(fz_context* ctx, pdf_obj* image);

// A JPEG 2000 picture whose codestream was cut short: its end marker lost,
// or its last tile-part holding less than it says. The decoder the library
// links reads such data strictly unless told otherwise, and the library
// never tells it, so the picture fails whole although most of it is there.
// Told to be lenient, the decoder decodes what the data holds, and the
// code-blocks it lacks come out as a wavelet of zeros: the picture drawn as
// far as it was written. Any thread, with that thread's context.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>

// The library's own decode of `data` (as fz_load_jpx gives it, with
// `colours`), its decoder lenient with data cut short. Throws as the
// library's decode does when even so the picture cannot be decoded. The
// decoder is lenient only within this call: every other decode reads as the
// library has it read.
fz_pixmap* LoadJpxLeniently(fz_context* ctx, const unsigned char* data, std::size_t size, fz_colorspace* colours);

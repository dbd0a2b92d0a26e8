// A JPEG 2000 picture decoded at a lower resolution, or with fewer quality
// layers. The PDF library decodes such a picture only whole, at the size its
// header declares; a codestream holds its picture at several resolutions,
// each half the one above, and the decoder can stop at any of them, taking
// memory for that resolution alone. A picture whose whole decode would not
// fit is so decoded at the largest resolution that does, and stands in for
// the picture. Functions of the picture's bytes; any thread (the decoder
// keeps no state between calls), with that thread's context for the
// library's pixmap.
#pragma once

#include "engine/devices/Fitz.h"
#include "engine/devices/JpxMarkers.h"

#include <cstddef>
#include <optional>

// The layers a decode of the picture takes: all of them, when walking their
// packets takes no more than about half a second and their table 64 MB;
// else, for a picture whose packets come layer by layer, those that can hold
// data (which draw it as all of them do) or, when these do not fit either,
// the most that fit (a picture of lower quality); 0 when none do.
int JpxDecodedLayers(const JpxLevels& levels);

// Bytes decoding the picture halved `reduction` times takes: the decoder's
// samples (32 bits each) and the picture it gives (a byte a sample, an alpha
// plane at most), and what it builds whatever resolution it stops at, the
// table of the packets of the layers it takes among them; infinite when it
// can take none.
double JpxReducedDecodeBytes(const JpxLevels& levels, int reduction);

// The fewest halvings (at least one) after which decoding the picture takes
// at most `maxBytes`, taken further while the picture stays at least
// `minWidth` by `minHeight` pixels, since nothing draws it finer than that;
// nothing when even the smallest resolution does not fit.
std::optional<int> JpxReductionWithin(const JpxLevels& levels, double maxBytes, double minWidth, double minHeight);

// The picture in `data` decoded at `reduction` halvings, in `declared` (the
// colour space the file gives it, or null, or one of another number of
// components, to take the codestream's), with an alpha plane when it has one
// more component than its colours; null when the decoder fails or the
// colours are of a kind not converted here (an indexed space, a YCC picture).
fz_pixmap* DecodeJpxReduced(fz_context* ctx, const unsigned char* data, std::size_t size, int reduction,
                            fz_colorspace* declared);

// A JPEG 2000 picture decoded at a lower resolution. The PDF library decodes
// such a picture only whole, at the size its header declares; a codestream
// holds its picture at several resolutions, each half the one above, and the
// decoder can stop at any of them, taking memory for that resolution alone.
// A picture whose whole decode would not fit is so decoded at the largest
// resolution that does, and stands in for the picture. One that fits is
// decoded at full resolution a band of rows at a time, so that a cancel ends
// it between two bands. Functions of the
// picture's bytes; any thread (the decoder keeps no state between calls),
// with that thread's context for the library's pixmap.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// What a codestream's markers say of the picture: its size, its components,
// how many times it can be halved (the fewest resolutions of any tile's
// component, less one), and what the decoder builds for it whatever
// resolution it stops at: its account of every tile and component, the
// precincts and code-blocks of every resolution of the largest tile (it
// decodes one tile at a time), and the coded data it copies.
struct JpxLevels {
    int width = 0;
    int height = 0;
    int components = 0;
    int reductions = 0;
    double structureBytes = 0.0;
    // The samples of the largest tile, all components, when there are
    // several: the decoder holds one tile's besides the picture's.
    double tileSamples = 0.0;
    // The samples of all components at full resolution, each component
    // sampled as it declares.
    double samples = 0.0;
    // The most bit-planes any quantisation marker gives a sample of a
    // sub-band (its guard bits and largest exponent, less one, with the
    // largest region shift): the decoder may make three coding passes over
    // every sample for each, which is what its time goes with.
    int bitPlanes = 0;
    // The quality layers, the most any marker declares, and whether every
    // packet comes layer by layer (no other progression anywhere), so that
    // the first layers are a picture of their own, of lower quality.
    int layers = 1;
    bool layerByLayer = false;
    // The packets the decoder walks in each layer, of every tile, each
    // whether it holds data or not; the entries of the table of them it
    // keeps for a tile, for each layer and one more; and the most layers
    // that can hold any of the coded data (a packet takes a byte at least,
    // and those past the data's end are empty).
    double packets = 0.0;
    double packetTable = 0.0;
    double layersWithData = 0.0;

    bool operator==(const JpxLevels&) const = default;
};

// The markers of the JP2 file or bare codestream in `data`: the main
// header and every tile-part's, where a tile's coding may be set again;
// nothing when it is neither or its main header cannot be read. Reads the
// bytes alone: nothing is allocated for what they declare.
std::optional<JpxLevels> ReadJpxLevels(const unsigned char* data, std::size_t size);

// The layers a decode of the picture takes: all of them, when walking their
// packets takes no more than about half a second and their table 64 MB;
// else, for a picture whose packets come layer by layer, those that can hold
// data (which draw it as all of them do) or, when these do not fit either,
// the most that fit (a picture of lower quality); 0 when none do.
int JpxDecodedLayers(const JpxLevels& levels);

// The bytes the decoder is to read of the picture in `data` (of `levels`):
// a copy whose coding markers declare no more than the layers the decode
// takes, when it takes fewer than the picture declares; else empty, and the
// picture's own bytes are read.
std::string JpxDecodedData(const unsigned char* data, std::size_t size, const JpxLevels& levels);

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

// The picture in `data` decoded at `reduction` halvings, in `declared`
// (the colour space the file gives it, or null, or one of another number of
// components, to take the codestream's),
// with an alpha plane when it has one more component than its colours;
// null when the decoder fails or the colours are of a kind not converted
// here (an indexed space, a YCC picture).
fz_pixmap* DecodeJpxReduced(fz_context* ctx, const unsigned char* data, std::size_t size, int reduction,
                            fz_colorspace* declared);

// How a picture decoded whole is cut into bands of rows.
struct JpxBandPlan {
    // The rows of each band; 0: the first band as many as the most coding
    // passes the picture allows would decode in a second, the rest in one
    // when it would take half a second at most, else each next
    // band sized by what the bands before it cost, to take half a second to
    // a second, bands meeting half-way down a row of code-blocks.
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

// JPEG 2000 pictures coded by the encoder of the codec the PDF library
// decodes with, of samples made here: real coding (wavelets, quantisation,
// code-blocks full of passes) to hold a decoder's output against another's.
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace pwtest {

// How the file declares the picture's colours (a JP2 file only).
enum class JpxColours { Unspecified, Srgb, Grey, Sycc, Cmyk };

struct JpxEncoding {
    std::uint32_t width = 64;
    std::uint32_t height = 64;
    int components = 1;
    int precision = 8;
    bool isSigned = false;
    // The reversible 5/3 wavelet, lossless; else the 9/7 one, compressed by
    // `ratio`.
    bool reversible = true;
    float ratio = 20.0f;
    int resolutions = 4;
    std::uint32_t tileWidth = 0;  // 0: one tile, the whole picture
    std::uint32_t tileHeight = 0;
    // The picture's origin on the codestream's grid, in its first tile,
    // whose grid starts at a multiple of the tiles' size.
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    // A JP2 file, else a bare codestream.
    bool jp2 = false;
    JpxColours colours = JpxColours::Unspecified;
    // The last component is an alpha one (a JP2 file says so).
    bool alpha = false;
    // The file's header gives the colours in the reverse order of the
    // components, by a channel definition (a JP2 file only).
    bool reversedChannels = false;
    // Each component after the first sampled every `step` pixels.
    std::uint32_t step = 1;
    // Samples like a scanned page (paper, lines of dark strokes, a little
    // noise); else gradients with noise, every value range touched.
    bool scan = false;
};

// The picture coded so; throws std::runtime_error when the encoder fails.
std::string EncodeJpx(const JpxEncoding& encoding);

}  // namespace pwtest

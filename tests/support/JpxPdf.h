// JPEG 2000 pictures made byte by byte, whose headers declare any size while
// the data stays a few bytes, and PDF files that draw them. Plain values and
// a file written with the standard library; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pwtest {

// A codestream of one empty tile, `width` by `height`, each component
// sampled every `step` pixels, halvable `levels` times: its header says how
// large it decodes, and it decodes all black.
std::string JpxCodestream(std::uint32_t width, std::uint32_t height, int components, int step = 1, int levels = 5);

// A codestream shaped to make the decoder build much: tiles of `tileWidth`
// by `tileHeight` over the picture, code-blocks of 2^`blockExponent` a side, precincts of 2^`precinct`
// a side at every resolution when `precinct` is above 0, and the first
// tile's coding set again in its tile-part header with code-blocks of
// 2^`tileBlockExponent` when that is above 0. Only the first tile has data.
struct JpxShape {
    std::uint32_t width = 64;
    std::uint32_t height = 64;
    int components = 1;
    std::uint32_t tileWidth = 0;  // 0: one tile, the whole picture
    std::uint32_t tileHeight = 0;
    int levels = 5;
    int blockExponent = 6;
    int precinct = 0;
    int tileBlockExponent = 0;
    int layers = 1;
    int progression = 0;  // 0: layer by layer; 1: resolution by resolution
    int precision = 8;    // bits a sample
    bool isSigned = false;
};
std::string JpxCodestream(const JpxShape& shape);

// A JP2 box of `type` holding `body`.
std::string Jp2Box(const char* type, const std::string& body);

// The same codestream in a JP2 file: signature, file type and header boxes
// (the header saying `components` and the enumerated colour space
// `colours`: 16 sRGB, 17 grey, 18 sYCC, then `moreHeader`), then the
// codestream's box, running to the end.
std::string Jp2File(const std::string& codestream, int components = 1, std::uint32_t colours = 17,
                    const std::string& moreHeader = "");

// Header boxes of a JP2 file that map every sample of its one component
// through a palette to `level`: a picture of empty tiles, mid grey as it
// decodes, is then of that level throughout.
std::string Jp2PaletteOf(std::uint8_t level);

// A JBIG2 stream as a PDF embeds it, of one page `width` by `height` with
// nothing drawn on it: the page's information, then its end. It decodes to
// a page of 0 bits, which the PDF library gives as white.
std::string Jbig2EmptyPage(std::uint32_t width, std::uint32_t height);

// A picture, coded by `filter`, that fills a page of 200 points a side.
struct PagePicture {
    std::string filter = "JPXDecode";
    std::string data;
    int width = 64;  // as its dictionary gives them
    int height = 64;
    std::string colourSpace = "DeviceGray";  // empty: none given
    int bitsPerComponent = 8;
    std::vector<double> decode;  // empty: none given
    bool imageMask = false;
    std::vector<int> colourKey;  // empty: none given
};

// One page showing `picture`, written through the PDF library's API.
void SavePdfWithPagePicture(const std::filesystem::path& path, const PagePicture& picture);

// A PDF file of `objects`, numbered from 1 (the first the catalog).
void SavePdfObjects(const std::filesystem::path& path, const std::vector<std::string>& objects);
// The same file's bytes.
std::vector<std::uint8_t> PdfOfObjects(const std::vector<std::string>& objects);

// One letter page: a line of text, and the pictures (JPEG 2000 data, each
// declared 64 pixels a side and gray) each drawn 200 points wide.
void SavePdfWithJpxPictures(const std::filesystem::path& path, const std::vector<std::string>& pictures);

}  // namespace pwtest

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

// A JP2 box of `type` holding `body`.
std::string Jp2Box(const char* type, const std::string& body);

// The same codestream in a JP2 file: signature, file type and header boxes,
// then the codestream's box, running to the end.
std::string Jp2File(const std::string& codestream);

// One letter page: a line of text, and the pictures (JPEG 2000 data, each
// declared 64 pixels a side and gray) each drawn 200 points wide.
void SavePdfWithJpxPictures(const std::filesystem::path& path, const std::vector<std::string>& pictures);

}  // namespace pwtest

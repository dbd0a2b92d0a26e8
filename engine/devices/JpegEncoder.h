// RGB rasters to JPEG bytes through libjpeg, for page images, OCR input and
// embedded pictures. Pure function over caller-owned memory: safe from any
// thread. A libjpeg error, a short write or a raster smaller than its stated
// size gives ok = false and no file (a partly written one is removed); the
// library prints its message, and its warnings, to the standard error.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct JpegEncodeResult {
    bool ok = false;
    bool fileWritten = false;          // the JPEG is also complete in the file
    int fileError = 0;                 // errno of the file's open or write that failed, else 0
    std::vector<unsigned char> bytes;  // the whole JPEG when ok
};

// Encodes `height` rows of `width` pixels, three bytes (R, G, B) a pixel, top
// row first, at quality 100 with baseline tables and the library's default
// JFIF header (no resolution stated). When `path` (UTF-8) is not empty the
// JPEG is written there as well; a file that cannot be opened only leaves
// fileWritten false.
JpegEncodeResult EncodeRgbToJpeg(const unsigned char* rgb, size_t rgbSize, int width, int height,
                                 const std::string& path);

// Image-only copies of PDF files, as a scanner makes them, for tests of OCR:
// each page of a source file is rendered by the PDF library and placed as one
// picture filling a page of the same size; the copy holds no text at all.
// Runs on the calling thread; failures throw PdfError as PdfFixtures.h does.
#pragma once

#include "tests/support/PdfFixtures.h"

#include <filesystem>

namespace pwtest {

// The page with 0-based index `pageIndex` of the file, rendered at `dpi` on
// white.
RgbImage RenderPdfPage(const std::filesystem::path& path, int pageIndex, double dpi);

// Writes `target` with every page of `source` as a picture rendered at `dpi`.
void SaveScannedCopy(const std::filesystem::path& source, const std::filesystem::path& target, double dpi);

// `clean` as a gray scanner gives it, the same on every run for one `seed`:
// blurred by a pixel, a little darker, with the grain of the paper (the
// three channels equal).
RgbImage ScannedLook(const RgbImage& clean, unsigned seed);

// `image` turned by `degrees` (counter-clockwise as seen) about its centre,
// as a sheet laid a little crooked on a scanner: same size, each pixel
// sampled between its four neighbours, what comes in from outside white.
RgbImage Turned(const RgbImage& image, double degrees);

}  // namespace pwtest

// The share of the raster budget that a page's recognition holds. The OCR
// library reads the page image into its own copies (the picture as read,
// its grey and binary forms, the straightened and ruling-free pages, the
// library's thresholded copies and the scaled ones of its layout analysis):
// many times the bytes of the image file, for as long as the page is
// recognised. Counted in the budget, eight page threads recognising huge
// pages wait their turn instead of holding all those copies at once.
// Runs on the engine's thread.
#pragma once

#include "engine/devices/RasterBounds.h"
#include "engine/devices/RasterMemory.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

// Bytes the OCR library holds, at most, for each pixel of the page image.
constexpr double kOcrBytesPerPixel = 24.0;
// A page rendered for OCR is bounded so that its share fits in the budget.
static_assert(kMaxOcrPixels * kOcrBytesPerPixel <= RasterMemory::kBudgetBytes);

// The width and height of the JPEG file at `path`, from its frame header;
// nothing when the file cannot be read as a JPEG.
std::optional<std::pair<int, int>> JpegPixelSize(const std::string& path);

// Waits for the share of recognising the page image at `path` (nothing for
// a file that is no JPEG: its reader fails at once); `stopped` (borrowed,
// may be null) gives up the wait, and the share is then Refused.
RasterMemory::Reservation ReserveOcrShare(const std::string& path, const std::function<bool()>* stopped);

// JPEG pictures held in page-model records: a whole raster, or a region cut out
// of a page raster. Works on caller-owned records; safe from any thread as long
// as no other thread touches those records. Failures return false: the record
// then holds no JPEG (a crop holds no pixels at all) and no file is left.
#pragma once

#include <string>

struct ImageRecord;

// Encodes the RGB raster in `record` (pixelWidth x pixelHeight, three bytes a
// pixel, top row first) and replaces its data with the JPEG bytes. When `path`
// is not empty the JPEG is written there too; a path that cannot be opened is
// no failure (the bytes are still made).
bool WriteJpeg(const std::wstring& path, ImageRecord& record);

// Cuts the record's box (points) out of `raster`, a whole-page RGB raster
// rendered at `dpi`, snapping it outward to whole pixels, and encodes the cut
// with WriteJpeg. The record's box becomes the pixel-exact region in points
// and its pixel size that of the cut. False when the raster has no pixels or
// the box lies outside it.
bool CropImageToJpeg(ImageRecord& record, const std::wstring& path, const ImageRecord* raster,
                     float dpi);

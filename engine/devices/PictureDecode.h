// What decoding a picture takes, and which pictures are never decoded. The
// library decodes most pictures as a stream, brought down by halves to near
// the size they are drawn at, so their memory follows the render's
// resolution. Two kinds are decoded whole at the size their own data
// declares, whatever they are drawn at: a JPEG 2000 picture (its decoder
// keeps four bytes a sample besides the picture itself) and a JBIG2 one (its
// decoder holds the whole bitmap). A few bytes of file can declare gigabytes
// of either; such a picture over the bound is left out of every render, with
// a warning that says why, instead of taking the process's memory.
// Functions of the picture's fields; any thread, with that thread's context.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>

// The most one picture may take to decode whole: with the page's raster
// beside it, within the largest share of the raster budget.
constexpr double kMaxWholeDecodeBytes = 384.0 * 1024 * 1024;

// Bytes the library needs to decode `image` whole, at the size it declares;
// 0 for a picture decoded as a stream or already in memory.
double WholeDecodeBytes(fz_context* ctx, fz_image* image);

// True when `image` may be handed to the library to decode; false, after a
// warning through the context that gives the picture's size, when its whole
// decode would take more than kMaxWholeDecodeBytes.
bool PictureDecodable(fz_context* ctx, fz_image* image);

// A JPEG 2000 picture is decoded by the library as soon as the page's
// content names it, before any device sees it: each such picture that the
// page, its forms, patterns, soft masks, Type 3 fonts or annotations use is
// read up to its header first, and one whose decode would take more than
// kMaxWholeDecodeBytes (itself or as the mask of another picture) is turned
// into an XObject the library ignores, in this document's memory only.
// Returns how many were left out, and in `keptBytes` (when given) what
// decoding those that stay takes, which a run of the page needs besides its
// rasters. Never throws; a part of the page that cannot be read is not
// looked into.
int LeaveOutOversizedPictures(fz_context* ctx, fz_page* page, double* keptBytes = nullptr);

// The bytes the library takes to decode a JPEG 2000 picture whose data
// `stream` gives, from its header alone; 0 when no header is found.
double JpxDecodeBytes(fz_context* ctx, fz_stream* stream);

// Opens a clip that lets nothing through, in place of a clip by a mask
// picture that is not decoded, so that the clip it closes stays paired.
void ClipToNothing(fz_context* ctx, fz_device* dev, fz_rect scissor);

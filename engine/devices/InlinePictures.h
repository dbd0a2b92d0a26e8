// Pictures written in a page's content, between its BI and EI operators.
// The library decodes each one whole as it reads it, at the size its
// dictionary declares however few bytes of data follow (it pads the rest),
// to read past its data, and lets the decode go before it reads on: a
// hundred bytes can so take hundreds of megabytes, on every page thread at
// once. Before a page runs, its walk reads the content streams it visits for
// such pictures and counts what decoding the largest takes, within the share
// of the raster budget the page's other pictures are counted in
// (PictureDecode.h). Each decode the library makes then goes through the
// engine, which knows the picture's size there: it holds the decodes the
// library still holds within what the walk counted and the small room of the
// pictures the walk did not count, and grows the page's share by what goes
// past both, waiting its turn. It leaves out a picture over the bound of any
// one decode as too large to decode, and one that would take the page's
// share past what one page may hold as not fitting beside the rest of its
// page. Functions of the document's objects; any thread, with that thread's
// context.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>

// The most bytes of content streams one walk of a page reads for pictures:
// the pictures past it are counted where they are decoded.
constexpr std::size_t kMostInlineScannedBytes = 32u << 20;

// What the library holds to decode a picture of `pixels` whose samples are
// `colours` components (0: no colour space, an image mask), with an alpha
// plane when `alpha`, expanded to `expanded` components (its palette's base;
// 0: none) from the one index of each pixel.
double InlineDecodeBytes(double pixels, int colours, bool alpha, int expanded);

// What decoding the largest of the pictures written in `content` (a content
// stream, or a page's array of them) takes, of those within
// kMaxWholeDecodeBytes; the colour spaces they name are looked up in
// `resources`. Reads at most `budget` bytes of the content, and takes what
// it read from it; stops where the thread's render is told to stop. A part
// that cannot be read counts nothing.
double InlinePictureBytes(fz_context* ctx, pdf_obj* content, pdf_obj* resources, std::size_t& budget);

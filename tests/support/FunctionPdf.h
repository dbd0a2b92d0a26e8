// One-page PDFs (612 x 792 points) whose drawing needs a function the test
// shapes: the word "Shaded" over the page filled by a shading, or the word
// "Inked" beside a picture in a DeviceN colour space. Written byte by byte; a
// function's samples are zeros compressed twice, so that a file declaring
// gigabytes of them stays a few kilobytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pwtest {

// A stream object: `entries` of its dictionary and its data, whose length
// is added.
std::string StreamObject(const std::string& entries, const std::string& data);

// `count` zero bytes compressed twice, to be undone by
// "/Filter [/FlateDecode /FlateDecode]".
std::string TwiceDeflatedZeros(std::size_t count);

// A sampled function (Type 0) of as many inputs as `sizes` gives, with
// `sizes` samples along each, and `outputs` outputs: samples of 8 bits, all
// zero.
std::string SampledFunction(const std::vector<long long>& sizes, int outputs);

// A calculator function (Type 4) of two inputs and three outputs, as a tint
// transform of two inks over DeviceRGB: `padding` bytes of pairs that push a
// value and pop it again, then the inks' mean as grey. Compressed once.
std::string CalculatorTint(std::size_t padding);

// A calculator function (Type 4) of one input and one output whose program,
// `padding` bytes of pairs that push a value and pop it again, is compressed
// twice.
std::string CalculatorFunction(std::size_t padding);

// The word "Shaded" over the page filled by an axial shading in DeviceGray
// whose function is object 7, `function`; `more` are objects 8 on, which it
// may name.
std::string ShadedPagePdfBytes(const std::string& function, const std::vector<std::string>& more = {});

// The word "Inked" beside a picture of `side` x `side` pixels in a DeviceN
// colour space of `inks` inks (at most 4) over `base` (DeviceRGB unless
// said), whose tint transform is object 7, `tint` (of `inks` inputs and the
// base's outputs); the picture's pixels hold `pixel(x, y)`'s ink values, a
// byte each from the lowest, compressed once; `entries` are added to the
// picture's dictionary.
std::string InkedPicturePdfBytes(const std::string& tint, int side, unsigned (*pixel)(int x, int y),
                                 int inks = 2, const std::string& entries = "",
                                 const std::string& base = "DeviceRGB");

// The word "Inked" beside a picture of `side` x `side` pixels of four inks,
// nearly each pixel in a colour of its own, whose tint transform into
// DeviceRGB runs `steps` pairs that push a value and pop it again, then
// turns each output over and over along the inks' sum (sines of it in
// degrees, some forty turns from no ink to full): far faster than the steps
// of any grid its values could be interpolated from.
std::string OscillatingPicturePdfBytes(int side, int steps);

// How a page paints in a colour through a tint transform.
enum class TintedDrawing { Fills, Text, Shadings, Picture, FewColourPictures, ShadedSquares };

// A page that writes "Before the drawing", then paints `count` times the
// way `drawing` says in a DeviceN colour space of two inks over DeviceRGB
// whose tint transform is CalculatorTint(`padding`), and writes "After the
// drawing" last: small squares or words each in a colour of its own
// (`distinct`) or all in one; axial shadings of 2 x 2 points, each of its
// own (`distinct`, each of its own curve) or all one, whose 256 entries of
// its function table are converted; or, for a picture, one picture of 256 x 256
// pixels of as many colours. FewColourPictures draws one picture of 64 x 64
// pixels in 16 colours `count` times; ShadedSquares paints an axial shading
// in a Separation of one ink (its transform CalculatorTint's program for one
// input) over squares of 24 points, on whole pixels at 72 and 120 dpi, where
// the library converts each pixel of each square through the transform.
std::string TintedPagePdfBytes(TintedDrawing drawing, std::size_t padding, int count, bool distinct = true);

// Pages of a line of text "Ink N on page P" beside a rectangle filled in a
// Separation colour space of its own for each of `spacesPerPage` inks, each
// space's tint transform a sampled function of `samples` samples to
// DeviceRGB (12 bytes of table a sample). With `shared`, every page names
// the same colour spaces; else each page has its own.
std::string SeparationsPdfBytes(int pages, int spacesPerPage, std::size_t samples, bool shared = false);

// One page of `count` lines of text "Line N", each followed by an axial
// shading of its own whose function is CalculatorFunction(`padding`).
std::string ShadingsPdfBytes(int count, std::size_t padding);

}  // namespace pwtest

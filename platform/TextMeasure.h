// The program's text measurement callbacks. fontconfig picks the font file of
// a family (a metric-compatible substitute, or its best match, stands in for a
// family that is not installed) and FreeType gives its unhinted advances; the
// results are in points. Safe to call from any thread at the same time: fonts
// are loaded once and shared under a lock, so equal calls give equal results.
#pragma once

#include "model/TextMeasureCallback.h"

#include <filesystem>
#include <string>
#include <vector>

// Sets width to the advance of the widest line of `text` (trailing spaces
// included, no glyphs from other fonts) and height to the font's line height,
// both in points. Text with right-to-left letters is measured as readers show
// it instead: shaped (joined letters are narrower than single ones, marks
// take no room of their own), and a character the font lacks in the font
// that holds it. An empty family, or one for which no font file exists at
// all, gives width 0 and height 10; a size that is not positive gives 0 and 0.
// Always returns true.
bool MeasureTextExtent(const std::wstring& text, const std::wstring& family, float size, bool bold, bool italic,
                       float& width, float& height);

// The callback of OCR conversions and preview layouts: the same results.
bool MeasureTextExtentOcr(const std::wstring& text, const std::wstring& family, float size, bool bold, bool italic,
                          float& width, float& height);

// Loads the font configuration that the first measurement of the process
// would load (some milliseconds), then the fonts of `families` in each style
// until some thread measures, so that a thread can do it ahead of need.
void PrepareTextMeasure(const std::vector<std::wstring>& families);

// The font file that measurement uses for a family and style; empty when none.
std::filesystem::path MeasureFontFile(const std::wstring& family, bool bold, bool italic);

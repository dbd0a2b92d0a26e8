// The page model of one page as JSON, for inspection and for tests that read
// what the engine made of a page. Keys are stable; later stages add their own.
// Strings come out as UTF-8 with quotes, backslashes and control characters
// escaped. Pure; nothing fails.
#pragma once

#include <string>

namespace nsPDFData {
class CTextPage;
}

// A JSON string literal (quotes included) of UTF-8 text.
std::string JsonString(const std::string& utf8);

// A number as JSON: the shortest form that reads back as the same float.
std::string JsonNumber(float value);

// The whole page: "page", "box", "words", "links", "paths", "images",
// "outOfFlow", "tables" and "blocks". "words" holds every word of the page:
// those of the flow in its order, then those of the out-of-flow items, which
// each list their own words again.
std::string PageToJson(const nsPDFData::CTextPage& page);

// The page's path groups in z order of the list: box, "filled", "stroked"
// (any segment stroked), colour, the widest line width, the first dash kind
// found among the segments, "z" (display sequence), "segments" (count) and
// whether the group was taken as a text decoration.
std::string PathsJson(const nsPDFData::CTextPage& page);
// The page's pictures: box, "z", pixel size, and "jpegBytes" (the size of the
// saved JPEG data) where the record holds JPEG data.
std::string ImagesJson(const nsPDFData::CTextPage& page);
// The page's blocks as layout left them: each with its box and columns, each
// column with its box and lines: raw lines (box, text), paragraphs (box,
// spacing, indents, line spacing, their lines), spacer paragraphs
// ("spacer": true) and tables ({"table": true, "box"}). Spacer paragraphs
// between blocks appear in the block list as such.
std::string BlocksJson(const nsPDFData::CTextPage& page);

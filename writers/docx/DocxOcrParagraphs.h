// The vertical layout of OCR text in Word: every line of a block becomes one
// paragraph with an exact or automatic pitch in twentieths of a point, the gap
// above it becomes spacing before or empty spacer paragraphs of exact height,
// and a table line becomes a Word table. Writer thread only; nothing fails.
// The builders move and shrink the boxes of the lines they write (y and
// height) in the page model, which the writer may change that way.
#pragma once

#include "model/TextMeasureCallback.h"
#include "writers/common/PackageRelationship.h"

#include <string>
#include <vector>

struct LogicTableCell;

namespace nsPDFData {
class CTextLine;
}

enum class OcrLineRule { Exact, Auto };

// A line's pitch: exact points, or 12 x the multiple of single spacing for
// the automatic rule; and the y where the next line is expected.
struct OcrLineSpacing {
    OcrLineRule rule = OcrLineRule::Exact;
    float value = 0.0f;
    float expectedBottom = 0.0f;

    bool operator==(const OcrLineSpacing&) const = default;
};

// The next multiple of 0.05 above x: (1 - trunc(-20 x)) / 20; a multiple
// itself goes up by 0.05.
float RoundUpToTwentieth(float x);

// Every line of `block` (its child lines, or the block itself when it has
// none) as paragraphs. `previousBottom` is where the content above ended,
// `lastLimit` the y taken as the next line's top for the last line, and
// `bottom` receives the expected bottom of the last line written (it stays as
// it was when there is no line). A column break paragraph opens the lines when
// `columnBreakFirst` is set; `bookmark` puts the page's bookmark on the first
// line (or after a leading table). `noTableSpacer` drops the spacer paragraph
// after tables and its allowance.
std::wstring BuildOcrBlockParagraphs(TextMeasureCallback measure, nsPDFData::CTextLine& block, float leftOrigin,
                                     float previousBottom, float rightLimit, float lastLimit, float& bottom, float columnBreakIndent,
                                     bool columnBreakFirst, std::vector<PackageRelationship>& relationships,
                                     bool bookmark, int pageNumber, bool inTextBox, bool noTableSpacer);

// The pitch of `line` of measured height `lineHeight` when the next line
// starts at `nextTop`.
OcrLineSpacing ComputeOcrLineSpacing(const nsPDFData::CTextLine& line, float nextTop, float lineHeight,
                                     bool noTableSpacer);

// One line as a paragraph (spacing before only when `spaceBefore` > 0), or a
// table line as a Word table followed, unless `noTableSpacer`, by a spacer of
// 1 % of its height that carries the bookmark when `bookmark` is set.
std::wstring BuildOcrParagraph(TextMeasureCallback measure, nsPDFData::CTextLine& line, float leftOrigin, float rightLimit,
                               std::vector<PackageRelationship>& relationships, int pageNumber,
                               const OcrLineSpacing& spacing, float spaceBefore, bool inTextBox, bool noTableSpacer,
                               bool bookmark);

// A paragraph of exact height holding one column break.
std::wstring BuildOcrColumnBreakParagraph(float indent, float height);

// `count` empty paragraphs of exact height `lineHeight` (none for a count
// below 1), each carrying a column break and the bookmark of page
// `pageMarkNumber` when asked. A negative indent counts as 0.
std::wstring BuildOcrSpacerParagraphs(float lineHeight, int count, float indent, bool columnBreak, bool bookmark,
                                      int pageMarkNumber);

// The paragraphs of one table cell laid out in its content box; an empty
// paragraph for a cell without content. Hyperlinks in the cell append their
// relationships to `relationships`, like any other link of the document.
std::wstring BuildOcrTableCellContent(TextMeasureCallback measure, const LogicTableCell& cell, float left, float top, float right, float bottom,
                                      int position, std::vector<PackageRelationship>& relationships);

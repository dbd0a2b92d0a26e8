// Runs of pages recognised by OCR: the run of one word (in a hyperlink when
// linked), the blanks between two words, the runs of a whole horizontal line
// fitted to its box by one text scale, the paragraph of a vertical line, and
// the two line measures the paragraph spacing uses. Writer thread only.
//
// Text is measured with the writer's measure, handed in by the caller; with
// none every measurement counts as failed. A word whose font
// cannot be measured gets "Times New Roman" (then "Arial Unicode MS") as its
// font name in the page model, so later runs use the substitute. Nothing
// fails: a line that cannot be fitted is written unscaled.
#pragma once

#include "model/TextMeasureCallback.h"
#include "writers/common/PackageRelationship.h"

#include <optional>
#include <string>
#include <vector>

namespace nsPDFData {
class CTextLine;
class CTextWord;
}

// The run of the word at `scale` percent (100 = unscaled). A web or mail link
// wraps it in a hyperlink to relationship 7 + relationships.size() and appends
// {kind, target}; a link to a page of the document wraps it in a hyperlink
// whose anchor the writer's end step turns into the bookmark of that page's
// position (see DocxPageAnchors.h), or leaves it plain when the target names
// no page.
std::wstring BuildOcrWordRun(const nsPDFData::CTextWord& word, int scale,
                             std::vector<PackageRelationship>& relationships);

// A run of `count` blanks (none when count < 1) styled after `left`; strike,
// underline and highlight only when both words have them.
std::wstring BuildOcrSpaceRun(const nsPDFData::CTextWord& left, const nsPDFData::CTextWord& right, int count,
                              int scale);

// A run holding one tab: what stands for a gap of two blanks or more.
std::wstring BuildTabRun();

// The run properties the word and blank runs share: the w:u element of the
// word's underline (single for kinds 1 and 3, double for 2, in the rule's
// colour; "" for a kind no w:u value draws faithfully), and the w:highlight
// element of a background colour (channels 0..255).
std::wstring BuildOcrUnderlineProperty(const nsPDFData::CTextWord& word);
std::wstring BuildOcrHighlightProperty(double red, double green, double blue);

// The bookmark "PageMark<n>" with id n - 1: two elements, each on a new line
// indented by `depth` tabs.
std::wstring BuildOcrPageBookmark(int pageNumber, int depth = 1);

// How many blanks stand for a gap of `gap` points when one blank is
// `spaceWidth` wide: the truncated quotient, but 1 for more than half a blank.
int OcrGapBlankCount(float gap, float spaceWidth);

// The runs of a horizontal line: its bookmark first when `bookmark` is set,
// then each word's run, with blank runs or tab runs between words (a gap of
// two blanks or more becomes a tab; its left-aligned stop, in twips from
// `leftOrigin`, is appended to `tabStops`). All runs share the line's scale
// from FitOcrLineScale. Every linked word is a hyperlink of its own, as on
// born-digital pages (BuildDocxOrderedRuns). "" for a line without words.
std::wstring BuildOcrLineRuns(TextMeasureCallback measure, int pageNumber,
                              std::vector<PackageRelationship>& relationships, float leftOrigin, float rightLimit,
                              bool bookmark, nsPDFData::CTextLine& line, std::vector<int>& tabStops);

// The scale in percent (1 to 100) that makes the line's measured text fill
// its box plus 80 % of the free room up to `rightLimit`; nothing when a word
// or blank cannot be measured or the scale would be below 1.
std::optional<int> FitOcrLineScale(TextMeasureCallback measure, nsPDFData::CTextLine& line, float rightLimit);

// The paragraph of a vertical line (angle 90: read bottom to top, 270: top to
// bottom), indented by the line's y minus `origin`; links grouped as in a
// horizontal line.
std::wstring BuildOcrVerticalParagraph(TextMeasureCallback measure, nsPDFData::CTextLine& line, float origin,
                                       std::vector<PackageRelationship>& relationships, int angle);

// The largest measured text height of the line's words, -1 when none could be
// measured; a table's box height.
float MeasureOcrLineHeight(TextMeasureCallback measure, nsPDFData::CTextLine& line);

// The largest font size of the line's words, -1 when it has none.
float MaxOcrWordFontSize(const nsPDFData::CTextLine& line);

// The words of a line, in order (children that are words).
std::vector<nsPDFData::CTextWord*> OcrLineWords(const nsPDFData::CTextLine& line);

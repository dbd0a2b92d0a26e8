// Line assembly: joins the one-line blocks of the word extraction into visible
// text lines, drops text painted twice and moves drop caps out of the flow;
// plus the small operations every later layout step and the table analysis
// share (box recomputation, cached text measurement, containment, raw-line
// merging, order ranges). Everything works in place on objects the caller's
// page owns, on that page's thread; nothing reports an error.
#pragma once

#include "model/TextPage.h"

#include <vector>

// The smallest and largest word order id of a set of words; (65535, -1) when
// the set is empty.
struct OrderRange {
    int smallest = 65535;
    int largest = -1;

    bool operator==(const OrderRange&) const = default;
};

// A measured text extent in points.
struct TextExtent {
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const TextExtent&) const = default;
};

struct ContainmentResult {
    bool found = false;
    bool secondContainsFirst = false;  // meaningful when found

    bool operator==(const ContainmentResult&) const = default;
};

// Rebuilds the page's block list in place: joins pieces of one line, removes
// repeated text and moves drop caps to the page's out-of-flow items. Blocks it
// absorbs or drops are deleted.
void AssembleLines(nsPDFData::CTextPage& page);
// The same walk; `reflow` selects the variant for reflowed text: single-line
// pieces of one font and size at very different heights are evened out
// before they are compared, and a tall initial before smaller text joins its
// line instead of leaving the flow.
void AssembleLines(nsPDFData::CTextPage& page, bool reflow);

// Sort predicate over blocks: by the order id of the first word (first column,
// first raw line, first word); a block without words sorts last.
bool CompareByFirstWordOrder(const nsPDFData::CTextBase* a, const nsPDFData::CTextBase* b);

// Recomputes and stores the box of any line (block, column, raw line,
// container) from what it holds; a raw line's words are sorted by x on the
// way. A line holding nothing keeps its stored box and returns the empty box
// {0, 0, -1, 0}; a table returns its stored box.
RectF RecomputeLineBox(nsPDFData::CTextLine& line);

// The measured extent of the word's text (or of one space in its font),
// cached in the word; measured again while the cached width is not above 0.
// Without a callback nothing is measured and 0, 0 comes back.
TextExtent MeasureWordExtent(nsPDFData::CTextWord& word, TextMeasureCallback measure);
TextExtent MeasureSpaceExtent(nsPDFData::CTextWord& word, TextMeasureCallback measure);

// Sets the baseline shift of every word of a raw line: smaller text whose
// baseline lies clearly above or below that of the line's largest words, by
// at most three quarters of their size (a superscript, a subscript, a
// footnote mark), keeps its offset; every other word gets 0. Baselines are
// estimated from the boxes, which reach from the font's descender to its
// ascender. A line whose words were spread (`wordsSpread`) keeps the shifts
// marked before its words moved.
void MarkBaselineShifts(nsPDFData::CTextLine& rawLine);
// Before the words of `source` join `target` where only one of the two was
// spread: marks the shifts of both while each line's boxes still tell them,
// and makes the joined line keep them.
void SettleShiftsBeforeJoining(nsPDFData::CTextLine& target, nsPDFData::CTextLine& source);

// A table's box height; otherwise the largest measured height of the line's
// words, or -1 when it has none.
float LineTextHeight(nsPDFData::CTextLine& line, TextMeasureCallback measure);

// Whether the joined text of one block's first raw line occurs in the
// other's, as a repeat painted over it: the line whose text occurs in the
// other's counts only when each of its words lies over one of the other's
// (see MergeRawLines). Nothing is found when either first line is a table.
ContainmentResult TestTextContainment(nsPDFData::CTextBase& first, nsPDFData::CTextBase& second);

// Merges the words of `other` into `target` when their boxes overlap, dropping
// words repeated at the same place (overlapping by more than a tenth of the
// narrower width and half the lower height; words stacked one above the
// other fail the merge as two different words on one place do). A dropped
// word is only taken out of the line (line copies may still share it); when
// `markValue` is negative its order id becomes that value, and when `dropped`
// is given it is appended there so that an owner can free it. On failure both
// lines stay as they were; on success `other` keeps its box and holds no
// words.
bool MergeRawLines(nsPDFData::CTextLine& target, nsPDFData::CTextLine& other, int markValue,
                   std::vector<nsPDFData::CTextWord*>* dropped = nullptr);

// MergeRawLines on the first raw lines of two blocks; on success each raw
// line's box is copied to its column and block.
bool MergeSingleLineBlocks(nsPDFData::CTextBase& first, nsPDFData::CTextBase& second, int markValue,
                           std::vector<nsPDFData::CTextWord*>* dropped = nullptr);

OrderRange RawLineOrderRange(const nsPDFData::CTextLine& rawLine);
OrderRange ColumnOrderRange(const nsPDFData::CTextLine& column);
OrderRange BlockOrderRange(const nsPDFData::CTextLine& block);

// RectIntersection of a and b with both extents grown by `tolerance`.
RectF RectIntersectionGrown(const RectF& a, const RectF& b, float tolerance);

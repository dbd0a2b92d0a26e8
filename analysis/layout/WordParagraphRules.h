// The per-line rules by which the Word paragraph step groups a column's lines
// into paragraphs: each looks at one line or one pair of lines and changes at
// most those lines. The step walks them down the column; its tests walk them
// in other orders to prove that the order does not change the paragraphs.
// Called on the thread laying out the page; nothing fails.
#pragma once

#include "analysis/layout/WordParagraphs.h"

#include <cstddef>
#include <vector>

namespace wordparagraphs {

// Lines whose box is far lower than their text (a squeezed extraction) get
// the text's height back, without reaching into the line below; the height
// set depends only on the line's words and the y of what follows, so a line
// repaired twice keeps its first repair.
void RepairLineHeight(std::vector<nsPDFData::CTextLine*>& lines, std::size_t i, float nextTop,
                      TextMeasureCallback measure);

// A line's box height over its text's height (1 for a line without text).
float HeightRatio(nsPDFData::CTextLine& line, TextMeasureCallback measure);

// True when line r continues the paragraph starting at s whose last line is p
// (r = p + 1, both repaired). `r0` is the first line's height ratio; `g1`, the
// gap between the paragraph's first two lines, is set as the second joins.
// Reads line boxes, the fonts at the lines' meeting ends and the first letter
// of r, none of which the word-gap analysis changes.
bool Continues(const std::vector<nsPDFData::CTextLine*>& lines, std::size_t s, std::size_t p, std::size_t r,
               float nextTop, float r0, float& g1, TextMeasureCallback measure);

// The lines around line i of the column, whose gaps tell a column gap from
// a wide word gap: the page's when known, else the column's.
NeighbourLines NeighboursOf(const std::vector<nsPDFData::CTextLine*>& lines, std::size_t i,
                            const LineNeighbourMap* pageNeighbours);

// A two-line paragraph whose second line starts right of the first, or whose
// text proper starts at the first line's x (a marker hanging out), is two.
bool SplitsTwoLines(nsPDFData::CTextLine& first, nsPDFData::CTextLine& second);

// The early-end rule walked down a paragraph one pair of lines at a time:
// the pair i, i + 1 ends the paragraph after i when i ends a list item, the
// next starts one, or the next line's first word would have fitted on a line
// so far; after i + 1 when that line holds a tab. Each step analyses the word
// gaps of line i + 1, so the steps go in order from the paragraph's first
// line; a verdict depends only on the lines down to i + 1.
class EarlyEndScan {
public:
    enum class Verdict { kGoesOn, kEndsAtLine, kEndsAfterNext };

    Verdict Step(std::vector<nsPDFData::CTextLine*>& lines, std::size_t i, float rightBound,
                 FittedFontList& fittedFonts, TextMeasureCallback measure, const LineNeighbourMap* pageNeighbours);

private:
    float smallestReach_ = 10000.0f;
    float widestEnd_ = -10000.0f;
};

}  // namespace wordparagraphs

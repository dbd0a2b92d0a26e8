// Reflow layout for EPUB and HTML pages: the page is laid out for text that
// the reader reflows (lines assembled, blocks and columns merged, column
// sections built, everything in reading order), and the lines of every column
// are grouped into paragraphs that the writer emits without line breaks
// inside. In place on the caller's page, on its thread; objects merged away or
// left empty are deleted. Nothing fails.
#pragma once

#include "model/TextPage.h"

// What the paragraph-start test found: whether three lines start a paragraph,
// and whether the first two may still form a two-line paragraph.
struct ReflowStart {
    bool starts = false;
    bool keepPair = true;

    bool operator==(const ReflowStart&) const = default;
};

// Lays the page out in place; a page without blocks is left alone. Tables in
// the page's table list are not wrapped as blocks.
void LayoutReflowPage(nsPDFData::CTextPage& page);

// Groups the raw lines of every column into paragraphs (containers); expects
// the state LayoutReflowPage leaves (lines by y, each with a word).
void BuildReflowParagraphs(nsPDFData::CTextPage& page);

// The variant of line assembly for reflow pages: two single-line blocks in one
// font and size whose extracted heights differ a lot get the same height
// before they are compared, and a tall initial joins its line (taking the
// smaller text's y and height where it would have been a drop cap).
void AssembleReflowLines(nsPDFData::CTextPage& page);
// The variant of overlap resolution for reflow pages: nothing leaves the
// flow; overlapping lines are merged or joined, tables passed over, and runs
// of touching lines spread evenly. Dropped repeats are deleted.
void ResolveReflowOverlappingLines(nsPDFData::CTextPage& page);
// Column merging that also joins columns side by side less than 4 pt apart.
void MergeReflowColumns(nsPDFData::CTextLine& block);
// When both blocks hold one line each in the same font and size, the taller
// takes the y and height of the shorter (its words, lines and columns too).
void EqualizeSameFontLineHeights(nsPDFData::CTextLine& first, nsPDFData::CTextLine& second);

// The paragraph tests over raw lines (b and c may be null where absent).
ReflowStart StartsReflowParagraph(nsPDFData::CTextLine& a, nsPDFData::CTextLine* b, nsPDFData::CTextLine* c);
bool ContinuesReflowParagraph(nsPDFData::CTextLine& a, nsPDFData::CTextLine& b, nsPDFData::CTextLine& c);
bool JoinsTwoLineParagraph(nsPDFData::CTextLine& p, nsPDFData::CTextLine& n, float columnRight);
// A line with a run of equal leader characters (hyphens, full stops, low
// lines, middle dots), as in a table of contents.
bool IsLeaderLine(nsPDFData::CTextLine& rawLine);

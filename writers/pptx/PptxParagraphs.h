// Paragraphs and runs of slide text: a line (or lines side by side) as one
// paragraph with an exact line spacing and an indent that put it where it
// stood, runs of blanks for the gaps between words, spacer paragraphs for
// vertical gaps. Text boxes and table cells both build their bodies from
// these. Pure text building on the worker thread; links add relationships to
// the slide context. Every writer replaces its `out` argument and returns it.
#pragma once

#include <string>
#include <vector>

namespace nsPDFData {
class CTextLine;
class CTextWord;
}  // namespace nsPDFData
struct SlideContext;

// `count` empty paragraphs with an exact line spacing of `lineHeight` points.
std::wstring& WriteSpacerParagraphs(std::wstring& out, float lineHeight, int count);

// One line as a paragraph: offset line x - `left` (a left margin when
// positive, else a first-line indent), exact spacing `height` (a negative
// height counts as 2 pt), the words as runs with blank runs between them.
std::wstring& WriteLineParagraph(SlideContext& context, std::wstring& out, const nsPDFData::CTextLine& line,
                                 float left, float height);
// Lines that stand side by side at one height as one paragraph: ordered by x,
// each line's words in turn, with blank runs for the gaps between the lines
// too; the offset is the leftmost line's.
std::wstring& WriteLineParagraph(SlideContext& context, std::wstring& out,
                                 std::vector<const nsPDFData::CTextLine*> lines, float left, float height);

// A line of text set at an angle as one paragraph: no indent, the spacing of
// the line's extent across the text, gaps measured along the text.
std::wstring& WriteRotatedLineParagraph(SlideContext& context, std::wstring& out, const nsPDFData::CTextLine& line,
                                        int angle);

// Run pieces. The word run carries the word's link, with a relationship of
// its own for every linked word; the blank run carries none.
std::wstring& WriteWordRun(SlideContext& context, std::wstring& out, const nsPDFData::CTextWord& word);
std::wstring& WriteSpaceRun(const nsPDFData::CTextWord& word, std::wstring& out, int count);
std::wstring& WriteRunProperties(std::wstring& out, const nsPDFData::CTextWord& word);
std::wstring& WriteLinkedRunProperties(SlideContext& context, std::wstring& out, const nsPDFData::CTextWord& word);

// The blanks that stand for a gap after `previous`: the gap divided by 0.4 of
// a measured blank (0.2 of the font size when the blank cannot be measured),
// truncated; at most kMaxBlankRun.
int BlankCount(const SlideContext& context, const nsPDFData::CTextWord& previous, float gap);
// The count written between two words of a horizontal line: 2 and 3 give 1,
// 4 and more half of it, 0 and 1 stay.
int ReducedBlankCount(int count);

// A gap of damaged geometry could otherwise ask for millions of blanks.
constexpr int kMaxBlankRun = 1000;

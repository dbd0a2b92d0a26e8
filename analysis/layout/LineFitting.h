// Line fitting for Word output: how many spaces (or a tab) stand for each gap
// between words, and the width scale, character spacing and space spacing
// that make each rebuilt line as long as it was on the page. Results are
// written into the words and lines of the caller's page, on its thread;
// nothing fails. Widths and spacings are written, never validated here: a
// width scale is at most 100 for a line that is too narrow and unbounded for
// one that is too wide (the writers clamp what they emit).
#pragma once

#include "model/TextPage.h"

#include <string>
#include <vector>

// A font whose uniform-font lines needed fitting on this page; later lines in
// the same font and size are fitted with a width scale as well.
struct FittedFont {
    std::wstring fontName;
    float size = 0.0f;

    bool operator==(const FittedFont&) const = default;
};
// Per page: made empty by the paragraph builder and dropped when it returns.
using FittedFontList = std::vector<FittedFont>;

// Appends the word's font and size unless that exact pair is listed.
void RegisterFittedFont(const nsPDFData::CTextWord& word, FittedFontList& fittedFonts);
// True when the word's font is listed with a size within 0.1.
bool IsFittedFont(const FittedFontList& fittedFonts, const nsPDFData::CTextWord& word);

// The lines right above and below a line in its column (null where there
// is none, or where a table stands), whose gaps tell a column gap from a
// wide gap of justified text.
struct NeighbourLines {
    const nsPDFData::CTextLine* above = nullptr;
    const nsPDFData::CTextLine* below = nullptr;
};

// Sets the spaces after every word but the last (4 spaces or more become a
// tab whose position is the next word's x - `left`, and `hasTab` is set,
// where a neighbouring line shares the gap: see GapIsShared), lets words less
// than a third of a space apart meet in the middle, sets the line's
// uniform-font and needs-fitting flags (registering a uniform font that needs
// fitting), and returns the ratio of the line's width on the page to its
// measured width. `hasTab` is only ever set, never cleared.
float AnalyseWordGaps(TextMeasureCallback measure, nsPDFData::CTextLine& line, bool& hasTab, float left,
                      FittedFontList& fittedFonts, const NeighbourLines& neighbours = {});

// The spaces a gap of `gap` points after a word stands for, `shownSpace` being
// the width of one space in the word's font as its line shows that font (the
// measured space times the line's ratio of text on the page to measured
// text): a third of a space already counts as one, the fraction rounds up
// above 0.70. Below 1 the gap is no space. A font without a space width
// counts any positive gap as one space.
int GapSpaceCount(double gap, double shownSpace);

// The same count for every gap between consecutive `words` of one line, with
// the line's ratio worked out from these words (leaders left out), for
// writers that set the words of a line side by side without fitting them.
// Widths cached in the words are used; the words are not changed.
std::vector<int> LineGapSpaces(const std::vector<const nsPDFData::CTextWord*>& words, TextMeasureCallback measure);

// Per gap between consecutive `words` of one line (`spaces` as LineGapSpaces
// counts them): true where a footnote mark stands raised beside a word, which
// an output writing both as plain text in one style must part with a blank.
// A mark is a number of at most three digits, set at most 0.8 of the other
// word's size, whose box ends above the other's by more than 0.15 of its
// height, the other word not being a number itself. It is parted from the
// word before it when that word ends in four letters or more, or in a
// digit or a closing point or quote, and the mark stands apart from what
// follows it (a digit raised after "x", "km" or in "cos2(v)" is an
// exponent); a mark that opens the line is parted from the letter after it
// (the text of its note).
std::vector<bool> PartedRaisedMarks(const std::vector<const nsPDFData::CTextWord*>& words,
                                    const std::vector<int>& spaces);

// True when a gap between two of the neighbour's words overlaps the gap
// [start, end] by `least` points or more: words set in columns leave the same
// white channel on the lines around them, while a wide gap of a justified
// line has words above and below it.
bool GapIsShared(const nsPDFData::CTextLine* neighbour, float start, float end, float least);

// The same test over words in order along a line, or along a row of lines
// standing side by side: true when the white between two consecutive words,
// at least `narrowest` points wide, overlaps the gap [start, end] by `least`
// points or more.
bool WordGapsOverlap(const std::vector<const nsPDFData::CTextWord*>& words, float start, float end, float least,
                     float narrowest = 0.0f);

// Fits one line of a paragraph so that it ends at `rightEdge`; tab positions
// become relative to `left`. The last line of a paragraph gets no trailing
// space and a little more tolerance. Tables are passed over.
void FitLineWords(float rightEdge, nsPDFData::CTextLine& line, bool isLastLine, const FittedFontList& fittedFonts,
                  float left, TextMeasureCallback measure);

// Fits the words between two tabs with the line's width scale.
void FitTabSegment(const std::vector<nsPDFData::CTextWord*>& words, int widthScale, bool isLastSegment,
                   TextMeasureCallback measure);

// Fits a line kept out of the text flow; vertical text (angle 90 or 270) is
// measured along y.
void FitOutOfFlowLine(int angle, nsPDFData::CTextLine& line, TextMeasureCallback measure);

// The length a fitted line takes as readers write it: each word's measured
// (for right-to-left text, shaped) width at its width scale with its
// character spacing, and the spaces after it. A tab counts nothing.
float WrittenLineLength(nsPDFData::CTextLine& line, TextMeasureCallback measure);

// Rounds toward zero to whole twentieths of a point (a twip). Values a hair
// below a twentieth by float noise count as that twentieth.
float TruncToTwip(double value);

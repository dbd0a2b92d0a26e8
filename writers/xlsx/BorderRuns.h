// The rich-text runs of the border-table spreadsheet writer: one run per
// word, carrying its font, size, style and colour, with blanks for the gap
// before it and a line break after a cell's line. Pure string work over the
// page model; measuring goes through the holder's callback. Writer thread.
#pragma once

#include "model/TextMeasureCallback.h"

#include <string>
#include <utility>
#include <vector>

namespace nsPDFData {
class CTextWord;
}

// The job's text measure and the two run switches the writer fixes: the
// first lets a cell's line end in a line break, the second gives a line's
// first word leading blanks too.
struct BorderMeasureHolder {
    TextMeasureCallback callback = nullptr;
    bool breakAfterLines = true;
    bool leadingBlanks = false;
};

// Measures the word's text, or one blank when `blank` is set, in the word's
// font, size, bold and italic. Width and height are 0 unless the callback
// sets them; returns the callback's result (false without a callback).
bool MeasureWordText(const nsPDFData::CTextWord& word, const BorderMeasureHolder& holder, bool blank, float& width,
                     float& height);

// The width of one blank in the word's font, size, bold and italic. A blank
// that measures nothing (a recognised word carries no font name, so no font
// is found for it) counts as a fifth of the word's size, the unit the
// structure writer falls back on: its gaps still become blanks.
float BlankWidth(const nsPDFData::CTextWord& word, const BorderMeasureHolder& holder);

// The blanks that stand for the gap from `previousEnd` to `x` with blanks of
// `blankWidth`: as many whole blanks as fit, one for a gap narrower than a
// blank (words that touch or overlap), none when the blank has no width.
// `gap` receives x - previousEnd.
std::wstring SpacesForGap(float x, float previousEnd, float blankWidth, float& gap);

// Per word of one line: true where the word continues the one before it,
// the gap between them being no space by the rule of the Word output
// (GapSpaceCount); the first word never is. Without a measure nothing is
// joined.
std::vector<bool> JoinedWords(const std::vector<const nsPDFData::CTextWord*>& words,
                              const BorderMeasureHolder& holder);

// The run of one word. `text` is the word's text as it is to be shown (the
// number form of a number cell); it is escaped here. `gap` receives the gap
// that became blanks, and is left alone for a first word without blanks. A
// `joined` word (see JoinedWords) gets no blanks before it.
std::wstring MakeWordRun(const nsPDFData::CTextWord& word, const std::wstring& text, const BorderMeasureHolder& holder,
                         const nsPDFData::CTextWord& previousWord, float previousEnd, bool leadingBreak, float& gap,
                         bool keepFormatting, bool firstWord, bool breakAfter, bool lastWord, bool joined = false);

// A run of `escapedText` with its properties: bold, italic, underline,
// strike-through, size and colour only with keep formatting (else size 10
// and black); the font name always. CR LF ends the text when the line breaks
// after this, its last word.
std::wstring MakeRichRun(const BorderMeasureHolder& holder, const std::wstring& fontName, float size, bool bold,
                         bool italic, bool underline, int underlineKind, bool strike, const std::wstring& escapedText,
                         float red, float green, float blue, bool keepFormatting, bool breakAfter, bool lastWord);

// True when an entry's first string equals the key (case counts).
bool IsPairKeyListed(const std::wstring& key, const std::vector<std::pair<std::wstring, std::wstring>>& list);

// WordprocessingML runs of the page model's words: the word run (possibly in a
// hyperlink), the run of the spaces after a word, the tab run, and the runs of
// a whole line. Pure string builders except that a linked word appends its
// relationship to the vector it is given. Any thread, for a vector of its own.
#pragma once

#include "writers/common/PackageRelationship.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct LineWordOrder;
struct TextStyle;

namespace nsPDFData {
class CTextLine;
class CTextWord;
}

// The run of the word with its own formatting. A web or mail link wraps it in
// a hyperlink to relationship 7 + relationships.size() and appends {kind,
// target}; a link to a page of the document (kind 3) gets a pending anchor
// that the writer's end step turns into the bookmark of that page's position
// (see DocxPageAnchors.h); a target that names no page leaves the run plain.
std::wstring BuildDocxRun(const nsPDFData::CTextWord& word, std::vector<PackageRelationship>& relationships);

// The run of the word's `spacesAfter` blanks. Strike, underline and highlight
// carry over only when `next` (the following word of the line, or null) has
// them too.
std::wstring BuildDocxGapRun(const nsPDFData::CTextWord& word, const nsPDFData::CTextWord* next);
// The same appended to `out`.
void AppendDocxGapRun(std::wstring& out, const nsPDFData::CTextWord& word, const nsPDFData::CTextWord* next);

// What the properties of one run hold. Every run writer (born-digital words
// and their gaps, recognised words and their blanks) describes its run here
// and AppendDocxRunProperties writes the elements in the schema's order.
struct DocxRunProperties {
    const std::wstring* fontName = nullptr;  // the font of every script; required
    bool bold = false;
    bool italic = false;
    bool strike = false;
    const nsPDFData::CTextWord* color = nullptr;  // the word whose text colour it takes; null: none
    float charSpacing = 0.0f;                     // points; 0: none
    int scale = 100;                              // width in percent; 100: none
    float baselineShift = 0.0f;                   // points raised; 0: none
    float size = 0.0f;                            // points
    // The w:highlight and w:u elements, as the run's writer makes them (the
    // page's words with MakeDocxHighlight and MakeDocxUnderline); empty: none.
    std::wstring highlight;
    std::wstring underline;
    bool rightToLeft = false;
};

// Appends the w:rPr children of `properties`: fonts, bold, italic, strike,
// colour, spacing, scale, position, sizes, highlight, underline, direction.
void AppendDocxRunProperties(std::wstring& out, const DocxRunProperties& properties);
// Appends a run of `properties` holding `text` (already escaped).
void AppendDocxRun(std::wstring& out, const DocxRunProperties& properties, const std::wstring& text);

// The w:position of a word raised (positive) or lowered by that many points,
// in whole half-points; nothing when it rounds to 0.
std::wstring MakeDocxPositionElement(float baselineShift);

// The w:u element of an underlined style: double for kind 2, single otherwise.
std::wstring MakeDocxUnderline(const TextStyle& style);

// The w:highlight element of a background colour (channels 0..255).
std::wstring MakeDocxHighlight(double red, double green, double blue);

// A run holding one tab.
std::wstring MakeDocxTabRun();

// `runs` (the run of one word) appended to `out`, inside the hyperlink of
// `word`'s link as BuildDocxRun describes it, plain when the word has none.
void AppendDocxLinkedRuns(std::wstring& out, const nsPDFData::CTextWord& word, const std::wstring& runs,
                          std::vector<PackageRelationship>& relationships);

// The runs of a line's words in `order`: appendWord(out, i) appends the run of
// words[i], appendGap(out, i) what follows words[i] on the page. Every linked
// word gets a hyperlink of its own (and, for a web or mail link, a
// relationship of its own), also beside a word of the same link; what follows
// a word always stays outside its hyperlink.
std::wstring BuildDocxOrderedRuns(const std::vector<const nsPDFData::CTextWord*>& words, const LineWordOrder& order,
                                  std::vector<PackageRelationship>& relationships,
                                  const std::function<void(std::wstring&, std::size_t)>& appendWord,
                                  const std::function<void(std::wstring&, std::size_t)>& appendGap);
// The same appended to `out`.
void AppendDocxOrderedRuns(std::wstring& out, const std::vector<const nsPDFData::CTextWord*>& words,
                           const LineWordOrder& order, std::vector<PackageRelationship>& relationships,
                           const std::function<void(std::wstring&, std::size_t)>& appendWord,
                           const std::function<void(std::wstring&, std::size_t)>& appendGap);

// Every word's run followed by its gap run (spacesAfter > 0) or a tab run
// (spacesAfter == -1, whose position in twips is appended to `tabStops`),
// each linked word in a hyperlink of its own as BuildDocxOrderedRuns writes it. A right-to-left line
// goes out in reading order (see MakeLineWordOrder).
std::wstring BuildDocxLineRuns(std::vector<PackageRelationship>& relationships, const nsPDFData::CTextLine& line,
                               std::vector<int>& tabStops, bool rightToLeft = false);
// The same appended to `out`.
void AppendDocxLineRuns(std::wstring& out, std::vector<PackageRelationship>& relationships,
                        const nsPDFData::CTextLine& line, std::vector<int>& tabStops, bool rightToLeft = false);

/*
 * Builds the rich-text run of a word and works out the blanks that stand for the gap before it.
 * MakeWordRun measures a blank, turns the gap into blanks, escapes the word and passes the result
 * to MakeRichRun, which wraps it in its properties. JoinedWords is run beforehand over a whole
 * line, and its answer for each word comes in as `joined`. The functions keep no state, so the
 * caller has to carry the previous word and its end from one call to the next.
 */
#include "writers/xlsx/BorderRuns.h"

#include "analysis/layout/LineFitting.h"
#include "model/Numbers.h"
#include "model/PdfData.h"
#include "model/XmlEscape.h"
#include "writers/common/ColorHex.h"
#include "writers/xlsx/BorderXmlElements.h"

#include <cmath>

namespace {

// No gap on a page is this many blanks wide; the bound only keeps a damaged
// page's coordinates from asking for more blanks than an int holds.
constexpr float kMostBlanks = 100000.0f;

// The blank of a font that measures nothing, as a share of the size.
constexpr float kUnmeasuredBlank = 0.2f;

}  // namespace

bool MeasureWordText(const nsPDFData::CTextWord& word, const BorderMeasureHolder& holder, bool blank, float& width,
                     float& height)
{
    width = 0.0f;
    height = 0.0f;
    if (!holder.callback)
        return false;
    return holder.callback(blank ? std::wstring(L" ") : word.text, word.style.fontName, word.style.size,
                           word.style.bold, word.style.italic, width, height);
}

float BlankWidth(const nsPDFData::CTextWord& word, const BorderMeasureHolder& holder)
{
    float width = 0.0f;
    float height = 0.0f;
    // A measure can succeed and still report no width, so both are tested. The fallback for size
    // 10 is 2; a negative size counts as 0, so the width never goes below zero.
    if (MeasureWordText(word, holder, true, width, height) && width > 0.0f)
        return width;
    return std::fmax(word.style.size, 0.0f) * kUnmeasuredBlank;
}

std::wstring SpacesForGap(float x, float previousEnd, float blankWidth, float& gap)
{
    gap = x - previousEnd;
    // This test comes first so that touching or overlapping words still get one blank: a gap of -1
    // with a blank of 3 ends here.
    if (blankWidth > gap)
        return L" ";
    // A blank without width would divide by zero: it stands for nothing.
    if (!(blankWidth > 0.0f))
        return std::wstring();
    // The fraction is cut off, not rounded: a gap of 8 with a blank of 3 is 2.67 and gives 2
    // blanks. The bound is applied before the cast, which a huge quotient would not survive.
    const float count = std::fmin(gap / blankWidth, kMostBlanks);
    return std::wstring(static_cast<std::size_t>(count), L' ');
}

std::vector<bool> JoinedWords(const std::vector<const nsPDFData::CTextWord*>& words,
                              const BorderMeasureHolder& holder)
{
    std::vector<bool> joined(words.size(), false);
    if (!holder.callback)
        return joined;
    // Entry i is the gap between words i and i + 1, so there is one entry fewer than words.
    const std::vector<int> spaces = LineGapSpaces(words, holder.callback);
    // A footnote mark touching its word is parted from it: the cell shows
    // both in one style.
    const std::vector<bool> marks = PartedRaisedMarks(words, spaces);
    // Words without character boxes were recognised on a scanned page: the
    // recogniser made them whole, so they are always parted, however their
    // boxes meet.
    for (std::size_t i = 0; i < spaces.size(); ++i)
        joined[i + 1] = spaces[i] < 1 && !marks[i] && !words[i]->charBoxes.empty() &&
                        !words[i + 1]->charBoxes.empty();
    return joined;
}

std::wstring MakeWordRun(const nsPDFData::CTextWord& word, const std::wstring& text, const BorderMeasureHolder& holder,
                         const nsPDFData::CTextWord& previousWord, float previousEnd, bool leadingBreak, float& gap,
                         bool keepFormatting, bool firstWord, bool breakAfter, bool lastWord, bool joined)
{
    // The blank comes from the word the caller passes as the previous one, so a change of font at
    // this word does not alter the gap before it.
    const float blankWidth = BlankWidth(previousWord, holder);

    std::wstring blanks;
    if (!firstWord || holder.leadingBlanks)
        blanks = SpacesForGap(word.x, previousEnd, blankWidth, gap);
    // Cleared after the measuring, not skipped, so that `gap` is still set for a joined word.
    if (joined && !firstWord)
        blanks.clear();
    // MakeRichRun takes its text as ready XML, so the escaping must happen here, and once.
    std::wstring escaped;
    AppendXmlEscaped(text, escaped);
    std::wstring shown = blanks + escaped;
    // A word that is to stand apart but has no blanks of its own gets exactly one.
    if (leadingBreak && blanks.empty())
        shown.insert(0, L" ");
    return MakeRichRun(holder, word.style.fontName, word.style.size, word.style.bold, word.style.italic,
                       word.style.underline, word.style.underlineKind, word.style.strike, shown,
                       static_cast<float>(word.red), static_cast<float>(word.green), static_cast<float>(word.blue),
                       keepFormatting, breakAfter, lastWord);
}

std::wstring MakeRichRun(const BorderMeasureHolder& holder, const std::wstring& fontName, float size, bool bold,
                         bool italic, bool underline, int underlineKind, bool strike, const std::wstring& escapedText,
                         float red, float green, float blue, bool keepFormatting, bool breakAfter, bool lastWord)
{
    // Colour parts come in as shares from 0 to 1, so 1 becomes 255. The FF put before the colour
    // below is its alpha part, fully opaque.
    const std::wstring color = keepFormatting ? RgbToUpperHex(red * 255.0f, green * 255.0f, blue * 255.0f)
                                              : std::wstring(L"000000");
    std::wstring properties;
    if (keepFormatting && bold)
        properties += MakeXmlClosedElement(L"b");
    if (keepFormatting && italic)
        properties += MakeXmlClosedElement(L"i");
    if (keepFormatting && underline)
        properties += underlineKind == 2 ? MakeXmlElementAttr1(true, L"u", L"val", L"double")
                                         : MakeXmlClosedElement(L"u");
    if (keepFormatting && strike)
        properties += MakeXmlClosedElement(L"strike");
    // The size is cut to a whole number, so 10.5 is written as 10.
    properties += MakeXmlElementAttr1(true, L"sz", L"val",
                                      DecimalWString(keepFormatting ? static_cast<int>(size) : 10));
    properties += MakeXmlElementAttr1(true, L"color", L"rgb", L"FF" + color);
    std::wstring font;
    // The font name stands inside an attribute value, where a quote mark in it would otherwise end
    // the value early.
    AppendXmlAttributeEscaped(fontName, font);
    properties += MakeXmlElementAttr1(true, L"rFont", L"val", font);

    // Without this attribute a reader may drop blanks at the ends of the text, and the gap before
    // the word with them.
    std::wstring textElement = MakeXmlElementAttr1(false, L"t", L"xml:space", L"preserve");
    std::wstring text = escapedText;
    // The caller's wish, the job's switch and the last word of the line must all agree, or a line
    // would break between its words.
    if (breakAfter && holder.breakAfterLines && lastWord)
        text += L"\r\n";
    // The element is made without content, so the text is put in front of its closing tag. In the
    // run the properties must come before the text, as the sheet format orders them.
    InsertBeforeFirstMarker(textElement, text, L"</");
    return WrapXmlContent(L"r", WrapXmlContent(L"rPr", properties) + textElement);
}

// Looks through the list from the front and stops at the first match, so repeated keys do no harm
// and an empty list gives false.
bool IsPairKeyListed(const std::wstring& key, const std::vector<std::pair<std::wstring, std::wstring>>& list)
{
    for (const auto& entry : list)
        if (entry.first == key)
            return true;
    return false;
}

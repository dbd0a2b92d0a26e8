// Shared-string items with one rich run per word: the word's font always,
// and with "keep formatting" its bold, italic, underline, size and colour.
#include "analysis/layout/LineFitting.h"
#include "model/Encoding.h"
#include "model/Numbers.h"
#include "model/XmlEscape.h"
#include "writers/xlsx/StructExcelWriter.h"

#include <algorithm>
#include <cmath>

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

// Font sizes a spreadsheet accepts in a run.
constexpr int kMinRunSize = 1;
constexpr int kMaxRunSize = 409;
// However wide a gap, a run never starts with more blanks than this: a tiny
// font size would otherwise make a single word megabytes long.
constexpr int kMaxGapBlanks = 1000;

std::wstring AttributeEscaped(const std::wstring& text)
{
    std::wstring out;
    AppendXmlAttributeEscaped(text, out);
    return out;
}

std::wstring TextEscaped(const std::wstring& text)
{
    std::wstring out;
    AppendXmlEscaped(text, out);
    return out;
}

// Clamping comes first, so components outside 0 to 1 still give a byte. The fraction is cut, not
// rounded: 0.5 becomes 127.5 and then 127.
int ColorByte(double component)
{
    return static_cast<int>(std::clamp(component, 0.0, 1.0) * 255.0);
}

}  // namespace

// Turns the distance before a word into a number of blanks. The unit is 0.8 of the measured width
// of a blank in the word's font, or a fifth of the font size when there is no measure, it fails or
// it reports practically no width. With size 10 and no measure the unit is 2, so a gap of 7 gives
// 3.5 and is cut to 3.
int GapBlankCount(TextMeasureCallback measure, float gap, const CTextWord& word)
{
    // Written as a negated test so that a NaN gap also ends here, along with touching and
    // overlapping words.
    if (!(gap > 0.0f))
        return 0;
    const float size = word.style.size;
    float unit = size * 0.2f;
    float width = 0.0f;
    float height = 0.0f;
    if (measure && measure(L" ", word.style.fontName, size, word.style.bold, word.style.italic, width, height) &&
        std::fabs(width) >= 1e-13f)
        unit = width * 0.8f;
    // A zero or negative font size, or a negative measured width, would otherwise lead to a
    // division by zero or a negative count.
    if (!(unit > 0.0f))
        return 0;
    const float blanks = gap / unit;
    // The limit is tested while the value is still a float, because converting one too large for
    // an int is undefined.
    return blanks >= static_cast<float>(kMaxGapBlanks) ? kMaxGapBlanks : static_cast<int>(blanks);
}

// The blanks go inside the word's own run, ahead of its text, so they take the word's font. A
// non-null text stands in for the word's own.
std::wstring CStructExcelWriter::MakeWordRun(const CTextWord& word, int blanks, bool keepFormatting,
                                             const std::wstring* text)
{
    std::wstring run = L"\n\t\t<r>\n\t\t\t<rPr>";
    const std::wstring font = L"<rFont val=\"" + AttributeEscaped(word.style.fontName) + L"\"/>";
    if (keepFormatting) {
        if (word.style.bold)
            run += L"\n\t\t\t\t<b/>";
        if (word.style.italic)
            run += L"\n\t\t\t\t<i/>";
        if (word.style.underline)
            run += L"\n\t\t\t\t<u/>";
        // A NaN would pass through the clamp unchanged and make the cast to int undefined. Any
        // size that is not finite becomes 0 here and so ends up as the smallest size, infinity
        // included.
        const float size = std::isfinite(word.style.size) ? word.style.size : 0.0f;
        const int points = static_cast<int>(std::clamp(size, static_cast<float>(kMinRunSize),
                                                       static_cast<float>(kMaxRunSize)));
        std::wstring sizeText;
        FormatInteger(sizeText, points, 10);
        std::wstring hex;
        RgbToHex(ColorByte(word.red), ColorByte(word.green), ColorByte(word.blue), hex);
        run += L"\n\t\t\t\t<sz val=\"" + sizeText + L"\"/>";
        // The leading FF is the alpha part, fully opaque; the word's own alpha is not used.
        run += L"\n\t\t\t\t<color rgb=\"FF" + hex + L"\"/>" + font;
    } else {
        run += font;
    }
    // Without the preserve attribute a reader may drop the leading blanks that stand for the gap.
    run += L"\n\t\t\t</rPr>\n\t\t\t<t xml:space=\"preserve\">";
    // A negative count cast to an unsigned size would ask for an enormous string, hence the floor
    // of 0.
    run += TextEscaped(std::wstring(static_cast<std::size_t>(std::max(blanks, 0)), L' ') + (text ? *text : word.text));
    return run + L"</t>\n\t\t</r>";
}

// The run holds nothing but line feeds, in size 10 and black whatever the formatting setting. The
// font is that of the line's first word, or an empty name when the line has no words.
std::wstring CStructExcelWriter::MakeBlankLinesRun(const CTextLine& line, int lineFeeds)
{
    std::wstring font;
    for (const CTextBase* child : line.children) {
        if (const auto* word = dynamic_cast<const CTextWord*>(child)) {
            font = word->style.fontName;
            break;
        }
    }
    return L"\n\t\t<r>\n\t\t\t<rPr>\n\t\t\t\t<sz val=\"10\"/>\n\t\t\t\t<color rgb=\"FF000000\"/><rFont val=\"" +
           AttributeEscaped(font) + L"\"/>\n\t\t\t</rPr>\n\t\t\t<t xml:space=\"preserve\">" +
           std::wstring(static_cast<std::size_t>(std::max(lineFeeds, 0)), L'\n') + L"</t>\n\t\t</r>";
}

namespace {

// Words without character boxes were recognised on a scanned page: the
// recogniser made them whole, so two of them are never pieces of one word,
// however their boxes meet.
bool PiecesOfOneWord(const CTextWord& word, const CTextWord& next)
{
    return !word.charBoxes.empty() && !next.charBoxes.empty();
}

}  // namespace

// GapBlankCount judges each gap by distance. With a measure, LineGapSpaces then has a say between
// words: it can force a gap to 0 or raise it to at least 1. A distance count of 2 becomes 0 when
// the two are pieces of one word, and a count of 0 becomes 1 when they are not. The first word
// keeps its count from leftX.
std::vector<WordGap> WordGaps(TextMeasureCallback measure, const CTextLine& line, float leftX)
{
    std::vector<const CTextWord*> words;
    for (const CTextBase* child : line.children)
        if (const auto* word = dynamic_cast<const CTextWord*>(child))
            words.push_back(word);
    const std::vector<int> spaces = measure ? LineGapSpaces(words, measure) : std::vector<int>();
    // Entry i - 1 of both vectors belongs to the gap before word i. Without a measure spaces is
    // empty and marks is not read.
    const std::vector<bool> marks = PartedRaisedMarks(words, spaces);
    std::vector<WordGap> gaps;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const float start = i > 0 ? words[i - 1]->x + words[i - 1]->width : leftX;
        int blanks = GapBlankCount(measure, words[i]->x - start, *words[i]);
        // A footnote mark touching its word is parted from it: the cell
        // shows both in one style.
        if (i > 0 && !spaces.empty())
            blanks = spaces[i - 1] < 1 && !marks[i - 1] && PiecesOfOneWord(*words[i - 1], *words[i])
                         ? 0
                         : std::max(blanks, 1);
        // The entry points at the line's own word, so the result must not outlive the line.
        gaps.push_back(WordGap{words[i], blanks});
    }
    return gaps;
}

// Counts whole steps of 10 units between the bottom of the previous line, or top for the first
// one, and this line. A previous line at 100 with height 12 and a line at 135 leave 23, which
// gives 2. Less than 10, an overlap or a NaN gives 0.
int LineGapTens(const CTextLine* previous, const CTextLine& line, float top)
{
    const float base = previous ? previous->y + previous->height : top;
    const float tens = (line.y - base) / 10.0f;
    if (!(tens >= 1.0f))
        return 0;
    return tens >= static_cast<float>(kMaxGapBlanks) ? kMaxGapBlanks : static_cast<int>(tens);
}

std::wstring CStructExcelWriter::MakeLineRuns(TextMeasureCallback measure, const CTextLine& line, float leftX,
                                              bool keepFormatting, const std::wstring* numberText)
{
    std::wstring runs;
    for (const WordGap& gap : WordGaps(measure, line, leftX))
        runs += MakeWordRun(*gap.word, gap.blanks, keepFormatting, numberText);
    return runs;
}

// A piece without child lines is measured from its own left edge, while child lines are measured
// from the column's edge so that their indents become blanks. The numberText reaches only a piece
// without child lines.
std::wstring CStructExcelWriter::MakeSharedStringItem(TextMeasureCallback measure, const CTextLine& piece,
                                                      float columnX, float rowY, bool keepFormatting,
                                                      const std::wstring* numberText)
{
    std::wstring item = L"\n\t<si>";
    if (piece.childLines.empty()) {
        item += MakeLineRuns(measure, piece, piece.x, keepFormatting, numberText);
    } else {
        const CTextLine* previous = nullptr;
        for (const CTextBase* child : piece.childLines) {
            const auto* line = dynamic_cast<const CTextLine*>(child);
            if (!line)
                continue;
            const int lineFeeds = LineGapTens(previous, *line, rowY);
            // Between two lines one feed is used up ending the previous line, so a gap of 2 needs
            // 3 feeds to show two empty lines. Above the first line nothing has to be ended, and 2
            // feeds are enough.
            if (lineFeeds > 0)
                item += MakeBlankLinesRun(*line, previous ? lineFeeds + 1 : lineFeeds);
            item += MakeLineRuns(measure, *line, columnX, keepFormatting);
            previous = line;
        }
    }
    return item + L"\n\t</si>";
}

// Returns the zero-based index of the new item as decimal text. Equal strings are not merged: each
// call appends one item and raises the count by one, and the index is right only while these two
// stay in step.
std::wstring CStructExcelWriter::AddSharedString(const nsPDFData::CShowCell& cell, float columnX, float rowY,
                                                 const std::wstring* numberText)
{
    ++sharedStringCount_;
    if (cell.source) {
        sharedStrings_.Append(WStringToUtf8(
            MakeSharedStringItem(textMeasureHook_.measure, *cell.source, columnX, rowY, settings_.keepFormatting == 1,
                                 numberText)));
    } else {
        // A cell without a source still gets an item, otherwise the indexes handed out later would
        // point one item too far.
        sharedStrings_.Append("\n\t<si>\n\t</si>");
    }
    std::wstring index;
    FormatInteger(index, sharedStringCount_ - 1, 10);
    return index;
}

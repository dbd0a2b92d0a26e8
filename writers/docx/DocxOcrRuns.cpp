/*
 * Builds the runs of OCR lines: the words, the blanks or tabs between them, their decoration and
 * links, and the page bookmark. A horizontal line is first fitted to its room, which gives one
 * character scale for its words and blanks; then the words are written in order with a separator
 * between neighbours. Sizes come from the measuring callback. Where a font does not measure, a
 * substitute name can be written into the word, so measuring may change the page model, and runs
 * built afterwards name the substitute. The paragraph builders take line heights and largest font
 * sizes from here to set the pitch.
 */
#include "writers/docx/DocxOcrRuns.h"

#include "model/Numbers.h"
#include "model/PdfData.h"
#include "model/XmlEscape.h"
#include "writers/docx/DocxRuns.h"
#include "writers/common/ReadingOrder.h"

#include <algorithm>
#include <cmath>
#include <functional>

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

const wchar_t kFirstSubstituteFont[] = L"Times New Roman";
const wchar_t kSecondSubstituteFont[] = L"Arial Unicode MS";

std::wstring Twips(float points)
{
    return DecimalWString(PointsToTwips(points));
}

struct Extent {
    bool ok = false;
    float width = 0.0f;
    float height = 0.0f;
};

Extent MeasureOnce(TextMeasureCallback measure, const CTextWord& word, const std::wstring& text)
{
    Extent extent;
    if (measure == nullptr)
        return extent;
    extent.ok = measure(text, word.style.fontName, word.style.size, word.style.bold, word.style.italic, extent.width,
                        extent.height);
    return extent;
}

// Up to `substitutes` retries, each with the next substitute font written into
// the word, so that every later run of the word names a font that measures.
Extent MeasureWithSubstitutes(TextMeasureCallback measure, CTextWord& word, const std::wstring& text, int substitutes)
{
    Extent extent = MeasureOnce(measure, word, text);
    const wchar_t* const fonts[] = {kFirstSubstituteFont, kSecondSubstituteFont};
    // The loop stops at the first font that measures. If none does, the word keeps the last name
    // tried; with `substitutes` at 0 the word is not changed.
    for (int i = 0; i < substitutes && i < 2 && !extent.ok; ++i) {
        word.style.fontName = fonts[i];
        extent = MeasureOnce(measure, word, text);
    }
    return extent;
}

// Kinds other than single, double and dashed have no faithful w:u value; no
// underline is better than a wrong one.
const TextStyle* Underline(const TextStyle& style)
{
    if (!style.underline || style.underlineKind < 1 || style.underlineKind > 3)
        return nullptr;
    return &style;
}

// The blank width after `word`, with the given number of font substitutes;
// nothing when every attempt failed.
std::optional<float> SpaceWidth(TextMeasureCallback measure, CTextWord& word, int substitutes)
{
    const Extent extent = MeasureWithSubstitutes(measure, word, L" ", substitutes);
    if (!extent.ok)
        return std::nullopt;
    return extent.width;
}

}  // namespace

std::wstring BuildOcrPageBookmark(int pageNumber, int depth)
{
    const std::wstring lineStart = L"\n" + std::wstring(static_cast<std::size_t>(depth > 0 ? depth : 0), L'\t');
    const std::wstring id = DecimalWString(pageNumber - 1);
    // Start and end stand side by side, so the bookmark marks a point and encloses no text. Ids
    // count from 0: page 3 gets id 2 and the name PageMark3.
    return lineStart + L"<w:bookmarkStart w:id=\"" + id + L"\" w:name=\"PageMark" + DecimalWString(pageNumber) + L"\"/>" +
           lineStart + L"<w:bookmarkEnd w:id=\"" + id + L"\"/>";
}

namespace {

// The run of the word at `scale` percent, outside any hyperlink.
std::wstring OcrWordRun(const CTextWord& word, int scale)
{
    const TextStyle& style = word.style;
    DocxRunProperties properties;
    // The properties point into the word, which must stay alive and unchanged until AppendDocxRun
    // has returned.
    properties.fontName = &style.fontName;
    properties.bold = style.bold;
    properties.italic = style.italic;
    properties.strike = style.strike;
    properties.color = &word;
    properties.scale = scale;
    properties.size = style.size;
    if (word.highlighted)
        properties.highlight = BuildOcrHighlightProperty(word.highlightRed, word.highlightGreen, word.highlightBlue);
    properties.underline = BuildOcrUnderlineProperty(word);
    std::wstring text;
    AppendRunTextXmlEscaped(word.text, style.fontName, text);
    std::wstring run;
    AppendDocxRun(run, properties, text);
    return run;
}

// The runs of `words` left to right, `separator(out, i)` appending what
// stands between word i and word i + 1; every linked word is a hyperlink of
// its own.
std::wstring OcrOrderedRuns(const std::vector<CTextWord*>& words, int scale,
                            std::vector<PackageRelationship>& relationships,
                            const std::function<void(std::wstring&, std::size_t)>& separator)
{
    const std::vector<const CTextWord*> constWords(words.begin(), words.end());
    const auto appendWord = [&](std::wstring& out, std::size_t i) { out += OcrWordRun(*words[i], scale); };
    const auto appendGap = [&](std::wstring& out, std::size_t i) {
        // The last word has no separator after it; this check is also what lets the separators
        // read words[i + 1] without a bounds check of their own.
        if (i + 1 < words.size())
            separator(out, i);
    };
    return BuildDocxOrderedRuns(constWords, MakeLineWordOrder(constWords, false), relationships, appendWord,
                                appendGap);
}

}  // namespace

std::wstring BuildOcrWordRun(const CTextWord& word, int scale, std::vector<PackageRelationship>& relationships)
{
    std::wstring out;
    AppendDocxLinkedRuns(out, word, OcrWordRun(word, scale), relationships);
    return out;
}

std::wstring BuildOcrSpaceRun(const CTextWord& left, const CTextWord& right, int count, int scale)
{
    const TextStyle& style = left.style;
    DocxRunProperties properties;
    properties.fontName = &style.fontName;
    // Strike and highlight cross the blanks only when both words have them, the highlight in the
    // left word's colour. An underline needs the right word underlined and the left one underlined
    // in a kind that can be written. Decoration thus does not run on past the end of a decorated
    // stretch.
    properties.strike = style.strike && right.style.strike;
    properties.scale = scale;
    properties.size = style.size;
    if (left.highlighted && right.highlighted)
        properties.highlight = BuildOcrHighlightProperty(left.highlightRed, left.highlightGreen, left.highlightBlue);
    if (right.style.underline)
        properties.underline = BuildOcrUnderlineProperty(left);
    std::wstring run;
    AppendDocxRun(run, properties, std::wstring(count > 0 ? static_cast<std::size_t>(count) : 0u, L' '));
    return run;
}

std::wstring BuildTabRun()
{
    return MakeDocxTabRun();
}

std::wstring BuildOcrUnderlineProperty(const CTextWord& word)
{
    const TextStyle* underline = Underline(word.style);
    return underline ? MakeDocxUnderline(*underline) : std::wstring();
}

std::wstring BuildOcrHighlightProperty(double red, double green, double blue)
{
    return MakeDocxHighlight(red, green, blue);
}

int OcrGapBlankCount(float gap, float spaceWidth)
{
    const float quotient = gap / spaceWidth;
    // Callers never pass a blank width of 0; should one slip through, the gap
    // is better closed than filled with a runaway number of blanks.
    if (!std::isfinite(quotient))
        return 0;
    // Clamped so that a huge quotient cannot overflow the conversion.
    int count = static_cast<int>(std::clamp(quotient, -1.0e6f, 1.0e6f));
    // Truncation turns 1.9 blanks into 1, but anything over half a blank still counts as 1, so
    // that close words do not run together: 0.6 gives 1 and 0.4 gives 0. Overlapping words can
    // return a negative count.
    if (count <= 0 && quotient > 0.5f)
        count = 1;
    return count;
}

std::vector<CTextWord*> OcrLineWords(const CTextLine& line)
{
    // The pointers refer to the line's own children, in their order, without those that are not
    // words. They are writable although the line is const, and the measuring functions use that to
    // replace font names.
    std::vector<CTextWord*> words;
    for (nsPDFData::CTextBase* child : line.children)
        if (auto* word = dynamic_cast<CTextWord*>(child))
            words.push_back(word);
    return words;
}

std::optional<int> FitOcrLineScale(TextMeasureCallback measure, CTextLine& line, float rightLimit)
{
    // The text may fill its box and 80 % of the room up to the right limit: x 50, width 400 and
    // limit 500 give 400 + 0.8 * 50 = 440. A natural width of 480 then has the ratio 0.917 and the
    // scale 91.
    const float target = (rightLimit - (line.x + line.width)) * 0.8f + line.width;
    float natural = 0.0f;
    CTextWord* previous = nullptr;
    for (CTextWord* word : OcrLineWords(line)) {
        if (previous != nullptr) {
            // The blank is measured in the previous word's font because its run is written in that
            // font too.
            const std::optional<float> space = SpaceWidth(measure, *previous, 2);
            if (!space || *space <= 0.0f)
                return std::nullopt;
            const float gap = word->x - (previous->x + previous->width);
            natural += *space * static_cast<float>(OcrGapBlankCount(gap, *space));
        }
        const Extent extent = MeasureWithSubstitutes(measure, *word, word->text, 2);
        if (!extent.ok && extent.width <= 0.0f)
            return std::nullopt;
        natural += extent.width;
        previous = word;
    }
    // Words that overlap can make the natural width 0 or negative, and a line
    // far right of its limit a target of 0 or less: neither gives a scale.
    if (!(natural > 0.0f))
        return std::nullopt;
    const float ratio = target / natural;
    if (!std::isfinite(ratio))
        return std::nullopt;
    // Text is only narrowed, never widened, and a line within half a percent of fitting is left
    // alone. Other scales are cut down to a whole percent, so that rounding does not push the text
    // past the target.
    if (ratio > 0.995f)
        return 100;
    const int scale = static_cast<int>(std::min(100.0f * ratio, 100.0f));
    if (scale < 1)
        return std::nullopt;
    return scale;
}

std::wstring BuildOcrLineRuns(TextMeasureCallback measure, int pageNumber, std::vector<PackageRelationship>& relationships,
                              float leftOrigin, float rightLimit, bool bookmark, CTextLine& line,
                              std::vector<int>& tabStops)
{
    // Fitting comes before the runs are written because it may replace font names in the words.
    // Without a result the line is written at 100 percent.
    const std::optional<int> fitted = FitOcrLineScale(measure, line, rightLimit);
    const int scale = fitted && *fitted < 100 ? *fitted : 100;
    const std::vector<CTextWord*> words = OcrLineWords(line);
    if (words.empty())
        return std::wstring();

    std::wstring runs;
    if (bookmark)
        runs += BuildOcrPageBookmark(pageNumber);
    const auto separator = [&](std::wstring& out, std::size_t i) {
        CTextWord& left = *words[i];
        CTextWord& word = *words[i + 1];
        const float gap = word.x - (left.x + left.width);
        // The fallback blank is a fifth of the font size, 2 points for size 10. It also replaces a
        // measured width of practically 0, which could not serve as a divisor.
        float space = 0.2f * left.style.size;
        if (const std::optional<float> measured = SpaceWidth(measure, left, 2); measured && std::fabs(*measured) >= 1e-13f)
            space = *measured;
        const int count = OcrGapBlankCount(gap, space);
        // Two or more blanks become one tab, so that the word after a wide gap starts at its
        // measured place. A word at x 132 with leftOrigin 72 gets a stop at 60 points, or 1200
        // twips.
        if (count >= 2) {
            tabStops.push_back(PointsToTwips(word.x - leftOrigin));
            out += BuildTabRun();
        } else {
            out += BuildOcrSpaceRun(left, word, count, scale);
        }
    };
    return runs + OcrOrderedRuns(words, scale, relationships, separator);
}

std::wstring BuildOcrVerticalParagraph(TextMeasureCallback measure, CTextLine& line, float origin,
                                       std::vector<PackageRelationship>& relationships, int angle)
{
    const std::vector<CTextWord*> words = OcrLineWords(line);
    const auto separator = [&](std::wstring& out, std::size_t i) {
        CTextWord& left = *words[i];
        CTextWord& word = *words[i + 1];
        // At angle 90 the text climbs the page, so the next word lies above and the gap runs from
        // its bottom edge to the left word's top. Otherwise the next word lies below.
        const float gap = angle == 90 ? left.y - (word.y + word.height) : word.y - (left.y + left.height);
        const std::optional<float> measured = SpaceWidth(measure, left, 0);
        const float space = measured && *measured > 0.0f ? *measured : 0.2f * left.style.size;
        out += BuildOcrSpaceRun(left, word, OcrGapBlankCount(gap, space), 100);
    };
    const std::wstring runs = OcrOrderedRuns(words, 100, relationships, separator);
    // Without a measurable word there is no pitch to derive: single spacing.
    const float height = MeasureOcrLineHeight(measure, line);
    // The line stands upright, so its box width is the pitch to reach: width 14 over a measured
    // height of 12 gives 14 points, or 280 twips, 7/6 of single spacing.
    const int pitch = height > 0.0f ? PointsToTwips(12.0f * line.width / height) : 240;
    return L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" + DecimalWString(pitch) +
           L"\" w:lineRule=\"auto\"/>\n\t\t\t<w:ind w:left=\"" + Twips(line.y - origin) +
           L"\" w:right=\"0\"/>\n\t\t</w:pPr>" + runs + L"\n\t</w:p>";
}

float MeasureOcrLineHeight(TextMeasureCallback measure, CTextLine& line)
{
    if (line.kind == nsPDFData::TEXT_KIND_TABLE)
        return line.height;
    // The -1 remains when the line has no words or none of them measures; callers check for a
    // height above 0 before they use it.
    float height = -1.0f;
    for (CTextWord* word : OcrLineWords(line)) {
        const Extent extent = MeasureWithSubstitutes(measure, *word, word->text, 1);
        if (extent.ok && extent.height > height)
            height = extent.height;
    }
    return height;
}

float MaxOcrWordFontSize(const CTextLine& line)
{
    // A line without words gives -1, which rules out the automatic pitch in ComputeOcrLineSpacing
    // for distances of 0 or more.
    float size = -1.0f;
    for (const CTextWord* word : OcrLineWords(line))
        size = std::max(size, word->style.size);
    return size;
}

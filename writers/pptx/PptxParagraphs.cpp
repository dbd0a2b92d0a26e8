/*
 * Turns positioned words into DrawingML paragraphs whose line spacing, margins and blank runs
 * imitate where the words stood on the page. The line writers collect the words of a line, write a
 * run for a word and a run of blanks for the gap beside it, and wrap the joined runs in one
 * paragraph. Gap widths become blank counts through the measure callback in the slide context, and
 * the same context takes the relationships of linked words. Sizes arrive as float points and leave
 * as clamped integers, in hundredths of a point or in EMU.
 */
#include "writers/pptx/PptxParagraphs.h"

#include "model/Numbers.h"
#include "model/TextDirection.h"
#include "model/TextPage.h"
#include "model/XmlEscape.h"
#include "writers/common/ReadingOrder.h"
#include "writers/pptx/PptxSlideContext.h"
#include "writers/pptx/PptxUnits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

// DrawingML's ranges: font sizes 1..4000 pt, spacing 0..1584 pt, indents
// within +-4032 pt.
constexpr int kMinFontSize = 100;
// In hundredths of a point, like the spacing below: 400000 is 4000 pt, 158400 is 1584 pt.
constexpr int kMaxFontSize = 400000;
constexpr int kMaxSpacing = 158400;
// In EMU, 12700 to the point: 4032 * 12700 = 51206400.
constexpr int kMaxIndent = 51206400;

// Truncates before clamping: 10.5 pt gives 1050, and a font size of 0.5 pt gives 50, which
// kMinFontSize lifts to 100.
std::wstring Hundredths(float points, int low, int high)
{
    return IntText(ClampInt(TruncateToInt(static_cast<double>(points) * 100.0), low, high));
}

// The cast yields null for a null child as well as for a child of another type, so both are
// skipped. The pointers stay owned by the line.
std::vector<const CTextWord*> Words(const CTextLine& line)
{
    std::vector<const CTextWord*> words;
    for (const CTextBase* child : line.children) {
        if (const auto* word = dynamic_cast<const CTextWord*>(child))
            words.push_back(word);
    }
    return words;
}

float RotatedGap(const CTextWord& p, const CTextWord& c, int angle)
{
    switch (angle) {
    case 0: return c.x - (p.x + p.width);
    case 90: return p.y - (c.y + c.height);
    case 180: return p.x - (c.x + c.width);
    default: return c.y - (p.y + p.height);
    }
}

}  // namespace

// A count of zero or less leaves `out` empty.
std::wstring& WriteSpacerParagraphs(std::wstring& out, float lineHeight, int count)
{
    out.clear();
    const std::wstring paragraph = Lf(5) + L"<a:p>" + Lf(6) + L"<a:pPr>" + Lf(7) + L"<a:lnSpc>" + Lf(8) +
                                   L"<a:spcPts val=\"" + Hundredths(lineHeight, 0, kMaxSpacing) + L"\"/>" + Lf(7) +
                                   L"</a:lnSpc>" + Lf(6) + L"</a:pPr>" + Lf(5) +
                                   L"<a:endParaRPr lang=\"en-US\" dirty=\"0\" smtClean=\"0\"/>" + Lf(4) + L"</a:p>";
    for (int i = 0; i < count; ++i)
        out += paragraph;
    return out;
}

// With a blank 2.5 pt wide the unit is 1 pt, so a gap of 7.9 pt counts 7. Unmeasured at 10 pt the
// unit is 2 pt, and a gap of 7 pt counts 3. A negative gap can give a negative count, which
// WriteSpaceRun writes as no blanks.
int BlankCount(const SlideContext& context, const CTextWord& previous, float gap)
{
    float width = 0.0f;
    float height = 0.0f;
    const bool measured = context.measure && context.measure(L" ", previous.style.fontName, previous.style.size,
                                                             previous.style.bold, previous.style.italic, width, height);
    // A measured width of practically zero counts as unmeasured, which keeps it out of the
    // division below.
    const float unit = measured && width >= 1e-13f ? 0.4f * width : 0.2f * previous.style.size;
    if (!(unit != 0.0f))
        return 0;
    const float count = gap / unit;
    // A NaN gap or font size passes the zero test above, because NaN is unequal to everything, and
    // has to be stopped before the conversion to int.
    if (std::isnan(count))
        return 0;
    return ClampInt(TruncateToInt(count), -kMaxBlankRun, kMaxBlankRun);
}

int ReducedBlankCount(int count)
{
    if (count == 2 || count == 3)
        return 1;
    if (count >= 4)
        return count / 2;
    return count;
}

namespace {

// Leaves the a:rPr element open so that the caller can add the link and the direction, which the
// schema wants after the fonts, and then close it.
std::wstring RunPropertiesStart(const CTextWord& word)
{
    std::wstring face;
    AppendXmlAttributeEscaped(word.style.fontName, face);
    return Lf(7) + L"<a:rPr lang=\"en-US\" altLang=\"zh-CN\" sz=\"" +
           Hundredths(word.style.size, kMinFontSize, kMaxFontSize) + L"\" dirty=\"0\" smtClean=\"0\">" + Lf(8) +
           L"<a:solidFill>" + Lf(9) + L"<a:srgbClr val=\"" + FractionRgbToHex(word.red, word.green, word.blue) +
           L"\"/>" + Lf(8) + L"</a:solidFill>" + Lf(8) + L"<a:latin typeface=\"" + face + L"\" charset=\"0\"/>" +
           Lf(8) + L"<a:cs typeface=\"" + face + L"\" charset=\"0\"/>";
}

// A line that starts right of its box's edge gets the offset as a left margin,
// not as a first-line indent: a presentation program that sizes an unwrapped
// box by its widest text leaves the indent out of that width and breaks such a
// line back to the box's edge, over the text standing there.
std::wstring IndentAttributes(int indent)
{
    // The left margin cannot be negative in DrawingML, so a line that starts left of the edge has
    // to use the indent: 10 pt to the right gives marL 127000, 5 pt to the left gives indent
    // -63500.
    if (indent > 0)
        return L"marL=\"" + IntText(indent) + L"\" indent=\"0\"";
    return L"indent=\"" + IntText(indent) + L"\"";
}

std::wstring Paragraph(const std::wstring& indentAttributes, float height, const std::wstring& runs)
{
    return Lf(5) + L"<a:p>" + Lf(6) + L"<a:pPr " + indentAttributes + L">" + Lf(7) + L"<a:lnSpc>" + Lf(8) +
           L"<a:spcPts val=\"" + Hundredths(height, 0, kMaxSpacing) + L"\"/>" + Lf(7) + L"</a:lnSpc>" + Lf(6) +
           L"</a:pPr>" + runs + Lf(4) + L"</a:p>";
}

}  // namespace

std::wstring& WriteLineParagraph(SlideContext& context, std::wstring& out, const CTextLine& line, float left,
                                 float height)
{
    return WriteLineParagraph(context, out, std::vector<const CTextLine*>{&line}, left, height);
}

// Takes the list by value because it is sorted here; the entries must not be null.
std::wstring& WriteLineParagraph(SlideContext& context, std::wstring& out, std::vector<const CTextLine*> lines,
                                 float left, float height)
{
    if (height < 0.0f)
        height = 2.0f;
    std::stable_sort(lines.begin(), lines.end(), [](const CTextLine* a, const CTextLine* b) { return a->x < b->x; });
    // The words of all the lines left to right.
    std::vector<const CTextWord*> words;
    for (const CTextLine* line : lines) {
        for (const CTextWord* word : Words(*line))
            words.push_back(word);
    }
    const bool rightToLeft = IsRightToLeftParagraph(lines);
    // Both index lists refer to `words`, which runs left to right: order.words[k] is the word
    // written at place k, order.gaps[k] the gap written after it, where gap g lies between words g
    // and g + 1. Gaps are thus measured between neighbours on the page even when the writing order
    // differs.
    const LineWordOrder order = MakeLineWordOrder(words, rightToLeft);
    std::wstring runs;
    std::wstring piece;
    for (std::size_t k = 0; k < order.words.size(); ++k) {
        const std::size_t i = order.words[k];
        runs += WriteWordRun(context, piece, *words[i]);
        const std::size_t g = order.gaps[k];
        // A gap number at the last word stands for no gap: three words have gaps 0 and 1, so 2
        // writes no blank run.
        if (g + 1 < words.size()) {
            const CTextWord& before = *words[g];
            float gap = words[g + 1]->x - (before.x + before.width);
            if (gap < 0.0f)
                gap = 0.0f;
            runs += WriteSpaceRun(before, piece, ReducedBlankCount(BlankCount(context, before, gap)));
        }
    }
    // After the sort the front line is the leftmost; without lines the offset comes out as zero.
    const float x = lines.empty() ? left : lines.front()->x;
    const int indent = ClampInt(PointsToEmu(x - left), -kMaxIndent, kMaxIndent);
    out = Paragraph(IndentAttributes(indent) + (rightToLeft ? L" rtl=\"1\"" : L""), height, runs);
    return out;
}

// Keeps the words in their stored order and writes the BlankCount result unreduced, so a count of
// 3 gives three blanks here but one in a horizontal line. At an angle other than 0, 90, 180 or 270
// there is no axis to measure along, and one blank separates the words.
std::wstring& WriteRotatedLineParagraph(SlideContext& context, std::wstring& out, const CTextLine& line, int angle)
{
    const bool across = angle == 90 || angle == 270;
    const bool measured = across || angle == 0 || angle == 180;
    std::wstring runs;
    std::wstring piece;
    const CTextWord* previous = nullptr;
    for (const CTextWord* word : Words(line)) {
        if (previous) {
            const int count = measured ? BlankCount(context, *previous, RotatedGap(*previous, *word, angle)) : 1;
            runs += WriteSpaceRun(*previous, piece, count);
        }
        runs += WriteWordRun(context, piece, *word);
        previous = word;
    }
    // For text running up or down the page, the line's width is its extent across the text.
    out = Paragraph(IndentAttributes(0), across ? line.width : line.height, runs);
    return out;
}

std::wstring& WriteRunProperties(std::wstring& out, const CTextWord& word)
{
    out = RunPropertiesStart(word) + Lf(7) + L"</a:rPr>";
    return out;
}

std::wstring& WriteLinkedRunProperties(SlideContext& context, std::wstring& out, const CTextWord& word)
{
    out = RunPropertiesStart(word);
    // Every linked word adds a relationship of its own, also beside a word
    // of the same link.
    if (word.linkKind != LinkKind::None) {
        // Without a number there is no relationship to point to, so the word stays plain text.
        if (const auto number = context.AddLink(word.linkKind, word.linkTarget))
            out += Lf(8) + HyperlinkClickElement(word.linkKind, *number);
    }
    // The run's own direction; a paragraph that reads mainly right to left
    // is marked as a whole.
    if (IsRightToLeftText(word.text))
        out += Lf(8) + L"<a:rtl val=\"1\"/>";
    out += Lf(7) + L"</a:rPr>";
    return out;
}

std::wstring& WriteWordRun(SlideContext& context, std::wstring& out, const CTextWord& word)
{
    std::wstring properties;
    WriteLinkedRunProperties(context, properties, word);
    std::wstring text;
    AppendXmlEscaped(word.text, text);
    out = Lf(6) + L"<a:r>" + properties + Lf(7) + L"<a:t>" + text + L"</a:t>" + Lf(6) + L"</a:r>";
    return out;
}

std::wstring& WriteSpaceRun(const CTextWord& word, std::wstring& out, int count)
{
    std::wstring properties;
    WriteRunProperties(properties, word);
    // Negative counts must be caught before the cast, which would turn them into an enormous
    // length.
    const std::wstring blanks(static_cast<std::size_t>(count > 0 ? count : 0), L' ');
    out = Lf(6) + L"<a:r>" + properties + Lf(7) + L"<a:t>" + blanks + L"</a:t>" + Lf(6) +
          L"</a:r>";
    return out;
}

/*
 * Turns the words of a text line into WordprocessingML, appended to one growing string. The words
 * are put in writing order; for each, its run goes out, inside a hyperlink if the word is linked,
 * then the blanks or the tab that follow it on the page. Word runs and gap runs both fill a
 * DocxRunProperties, and one routine writes its elements. The caller's relationship vector carries
 * state from word to word: its size gives the next hyperlink id, so entries must not be removed or
 * reordered while runs that name them are in use.
 */
#include "writers/docx/DocxRuns.h"

#include "model/Numbers.h"
#include "model/PdfData.h"
#include "model/TextDirection.h"
#include "model/XmlEscape.h"
#include "writers/common/ReadingOrder.h"
#include "writers/common/StyleNames.h"
#include "writers/docx/DocxPageAnchors.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr const wchar_t* kTabRun = L"\n\t\t<w:r>\n\t\t\t<w:tab/>\n\t\t</w:r>";

void AppendSpacingElement(std::wstring& out, float spacing)
{
    if (spacing == 0.0f)
        return;
    out += L"<w:spacing w:val=\"";
    AppendInteger(out, PointsToTwips(spacing), 10);
    out += L"\" />";
}

void AppendColorElement(std::wstring& out, const nsPDFData::CTextWord& word)
{
    // Every run has a colour: the thread's digits are written over, not
    // allocated anew for each.
    thread_local std::wstring hex;
    RgbToHex(static_cast<int>(255.0 * word.red), static_cast<int>(255.0 * word.green),
             static_cast<int>(255.0 * word.blue), hex);
    out += L"\n\t\t\t\t<w:color w:val=\"";
    out += hex;
    out += L"\" />";
}

// The escaped name of the font the thread's last run had: the runs of a page
// nearly all share a few fonts, each written four times a run.
const std::wstring& EscapedFontName(const std::wstring& fontName)
{
    // These live as long as the thread, so the returned reference stays valid after the call, but
    // its text changes once the same thread asks for another font.
    thread_local std::wstring last;
    thread_local std::wstring escaped;
    thread_local bool known = false;
    if (!known || fontName != last) {
        last = fontName;
        AppendXmlAttributeEscaped(fontName, escaped);
        known = true;
    }
    return escaped;
}

void AppendFontsElement(std::wstring& out, const std::wstring& fontName)
{
    // The name is an attribute value: a quotation mark in it must not end it.
    const std::wstring& name = EscapedFontName(fontName);
    out += L"\n\t\t\t\t<w:rFonts w:ascii=\"";
    out += name;
    out += L"\" w:hAnsi=\"";
    out += name;
    out += L"\" w:cs=\"";
    out += name;
    out += L"\" w:eastAsia=\"";
    out += name;
    out += L"\"/>";
}

void AppendSizeElements(std::wstring& out, float size)
{
    // Sizes count in half-points, and the cast cuts rather than rounds: 10.5 points give 21, 10.3
    // give 20. The same number goes to w:szCs, which sizes complex scripts such as Arabic.
    const int halfPoints = static_cast<int>(size * 2.0f);
    out += L"\n\t\t\t\t<w:sz w:val=\"";
    AppendInteger(out, halfPoints, 10);
    out += L"\" />\n\t\t\t\t<w:szCs w:val=\"";
    AppendInteger(out, halfPoints, 10);
    out += L"\" />";
}

void AppendScaleElement(std::wstring& out, int scale)
{
    if (scale == 100)
        return;
    // The format accepts 1 to 600 percent; the fitting formula can leave the range.
    out += L"<w:w w:val=\"";
    AppendInteger(out, std::clamp(scale, 1, 600), 10);
    out += L"\" />";
}

void AppendPositionElement(std::wstring& out, float baselineShift)
{
    // The test is on the converted value, so a shift too small to count leaves no element instead
    // of one that says 0.
    const int halfPoints = PointsToHalfPoints(baselineShift);
    if (halfPoints == 0)
        return;
    out += L"<w:position w:val=\"";
    AppendInteger(out, halfPoints, 10);
    out += L"\" />";
}

}  // namespace

// `fontName` must point to a name that lives through this call. The highlight and underline
// strings go in as they are, so each has to be a whole element or empty. A new property belongs at
// its place in the schema's sequence, not at the end: strict readers can refuse elements out of
// order.
void AppendDocxRunProperties(std::wstring& out, const DocxRunProperties& properties)
{
    AppendFontsElement(out, *properties.fontName);
    if (properties.bold)
        out += L"<w:b />";
    if (properties.italic)
        out += L"<w:i />";
    if (properties.strike)
        out += L"<w:strike />";
    if (properties.color)
        AppendColorElement(out, *properties.color);
    AppendSpacingElement(out, properties.charSpacing);
    AppendScaleElement(out, properties.scale);
    AppendPositionElement(out, properties.baselineShift);
    AppendSizeElements(out, properties.size);
    out += properties.highlight;
    out += properties.underline;
    if (properties.rightToLeft)
        out += L"<w:rtl />";
}

namespace {

// A run of `properties` up to its text, and what follows the text.
void AppendRunHead(std::wstring& out, const DocxRunProperties& properties)
{
    // Leaves w:t open: what is appended next is the run's text and must already be escaped, and
    // kRunTail has to follow it.
    out += L"\n\t\t<w:r>\n\t\t\t<w:rPr>";
    AppendDocxRunProperties(out, properties);
    out += L"\n\t\t\t</w:rPr>\n\t\t\t<w:t>";
}
constexpr const wchar_t* kRunTail = L"</w:t>\n\t\t</w:r>";

}  // namespace

void AppendDocxRun(std::wstring& out, const DocxRunProperties& properties, const std::wstring& text)
{
    AppendRunHead(out, properties);
    out += text;
    out += kRunTail;
}

std::wstring MakeDocxPositionElement(float baselineShift)
{
    std::wstring element;
    AppendPositionElement(element, baselineShift);
    return element;
}

std::wstring MakeDocxUnderline(const TextStyle& style)
{
    // Detection only marks kinds 1 to 3; any other kind is drawn single rather
    // than leaving a broken element.
    std::wstring element = style.underlineKind == 2 ? L"<w:u w:val=\"double\" w:color=\"" : L"<w:u w:val=\"single\" w:color=\"";
    std::wstring hex;
    RgbToHex(static_cast<int>(style.ruleRed), static_cast<int>(style.ruleGreen), static_cast<int>(style.ruleBlue), hex);
    return element + hex + L"\" />";
}

std::wstring MakeDocxHighlight(double red, double green, double blue)
{
    return L"<w:highlight w:val=\"" + GetHighlightColorName(red, green, blue) + L"\" />";
}

std::wstring MakeDocxTabRun()
{
    return kTabRun;
}

namespace {

// The run of `word` with its own formatting appended to `out`.
void AppendWordRun(std::wstring& out, const nsPDFData::CTextWord& word)
{
    const TextStyle& style = word.style;
    DocxRunProperties properties;
    properties.fontName = &style.familyName;
    properties.bold = style.bold;
    properties.italic = style.italic;
    properties.strike = style.strike;
    properties.color = &word;
    properties.charSpacing = word.charSpacing;
    properties.scale = word.widthScale;
    properties.baselineShift = word.baselineShift;
    properties.size = style.size;
    if (word.highlighted)
        properties.highlight = MakeDocxHighlight(word.highlightRed, word.highlightGreen, word.highlightBlue);
    if (style.underline)
        properties.underline = MakeDocxUnderline(style);
    // Set from the word's own characters, not from the direction of its line, so a Latin word in a
    // right-to-left line is not marked.
    properties.rightToLeft = IsRightToLeftText(word.text);
    AppendRunHead(out, properties);
    EscapeRunTextOnto(word.text, style.familyName, out);
    out += kRunTail;
}

}  // namespace

void AppendDocxLinkedRuns(std::wstring& out, const nsPDFData::CTextWord& word, const std::wstring& runs,
                          std::vector<PackageRelationship>& relationships)
{
    if (word.linkKind == LinkKind::None) {
        out += runs;
        return;
    }
    // An anchor link adds nothing to `relationships` and so uses up no id.
    if (word.linkKind == LinkKind::Anchor) {
        // The bookmark is named once every page's position is known.
        const std::optional<int> page = LinkTargetPdfPage(word.linkTarget);
        out += page ? BuildPendingPageHyperlink(*page, runs) : runs;
        return;
    }
    // Read before the push_back, so the size is the index of the entry about to be added: with two
    // entries present the id is kFirstDocumentRelationshipId + 2. With the steps swapped, the link
    // would name the entry after its own.
    const int id = kFirstDocumentRelationshipId + static_cast<int>(relationships.size());
    relationships.push_back(PackageRelationship{RelationshipKindOf(word.linkKind), word.linkTarget});
    // SplitPreparedBody finds ids by this exact text, with r:id one space behind the element name.
    // Another attribute put before it would keep the id from being recognised and renumbered when
    // the page is added to the document.
    out += L"\n\t\t<w:hyperlink r:id=\"rId";
    out += DecimalWString(id);
    out += L"\" w:history=\"1\">";
    out += runs;
    out += L"\n\t\t</w:hyperlink>";
}

std::wstring BuildDocxRun(const nsPDFData::CTextWord& word, std::vector<PackageRelationship>& relationships)
{
    std::wstring run;
    AppendWordRun(run, word);
    std::wstring out;
    AppendDocxLinkedRuns(out, word, run, relationships);
    return out;
}

// Blanks take font, size, bold and italic from the word before them but have a spacing and width
// scale of their own. Colour, baseline shift and direction stay at their defaults and write
// nothing.
void AppendDocxGapRun(std::wstring& out, const nsPDFData::CTextWord& word, const nsPDFData::CTextWord* next)
{
    const TextStyle& style = word.style;
    DocxRunProperties properties;
    properties.fontName = &style.familyName;
    properties.bold = style.bold;
    properties.italic = style.italic;
    properties.strike = next && style.strike && next->style.strike;
    properties.charSpacing = word.gapCharSpacing;
    properties.scale = word.gapWidthScale;
    properties.size = style.size;
    // Asking for both words keeps the marking from running on past the last marked word. The
    // colour is that of `word`, even when `next` is highlighted in another.
    if (next && word.highlighted && next->highlighted)
        properties.highlight = MakeDocxHighlight(word.highlightRed, word.highlightGreen, word.highlightBlue);
    if (next && style.underline && next->style.underline)
        properties.underline = MakeDocxUnderline(style);
    AppendRunHead(out, properties);
    // A count of -1 stands for a tab in AppendDocxLineRuns. Cast to size_t as it is, it would ask
    // for a huge string, so negative counts give no blanks.
    out.append(static_cast<std::size_t>(word.spacesAfter > 0 ? word.spacesAfter : 0), L' ');
    out += kRunTail;
}

std::wstring BuildDocxGapRun(const nsPDFData::CTextWord& word, const nsPDFData::CTextWord* next)
{
    std::wstring run;
    AppendDocxGapRun(run, word, next);
    return run;
}

// `order.words` and `order.gaps` hold indices into `words` and are read side by side, so `gaps`
// needs at least as many entries. Relationships are added in writing order, which can differ from
// page order.
void AppendDocxOrderedRuns(std::wstring& runs, const std::vector<const nsPDFData::CTextWord*>& words,
                           const LineWordOrder& order, std::vector<PackageRelationship>& relationships,
                           const std::function<void(std::wstring&, std::size_t)>& appendWord,
                           const std::function<void(std::wstring&, std::size_t)>& appendGap)
{
    const std::vector<std::size_t>& sequence = order.words;
    std::wstring linked;
    for (std::size_t k = 0; k < sequence.size(); ++k) {
        const nsPDFData::CTextWord& word = *words[sequence[k]];
        if (word.linkKind == LinkKind::None) {
            appendWord(runs, sequence[k]);
        } else {
            // Each linked word is a hyperlink of its own, with its own
            // relationship, even beside a word of the same link.
            linked.clear();
            appendWord(linked, sequence[k]);
            AppendDocxLinkedRuns(runs, word, linked, relationships);
        }
        appendGap(runs, order.gaps[k]);
    }
}

std::wstring BuildDocxOrderedRuns(const std::vector<const nsPDFData::CTextWord*>& words, const LineWordOrder& order,
                                  std::vector<PackageRelationship>& relationships,
                                  const std::function<void(std::wstring&, std::size_t)>& appendWord,
                                  const std::function<void(std::wstring&, std::size_t)>& appendGap)
{
    std::wstring runs;
    AppendDocxOrderedRuns(runs, words, order, relationships, appendWord, appendGap);
    return runs;
}

void AppendDocxLineRuns(std::wstring& out, std::vector<PackageRelationship>& relationships,
                        const nsPDFData::CTextLine& line, std::vector<int>& tabStops, bool rightToLeft)
{
    const std::vector<const nsPDFData::CTextWord*> words = WordsOfLine(line);
    // What follows word i on the page: its gap run or its tab run.
    const auto appendGap = [&](std::wstring& runs, std::size_t i) {
        // `i` counts in page order, so words[i + 1] is the neighbour on the page even when a
        // right-to-left line is written in another order. The last word has no neighbour and
        // passes null.
        const nsPDFData::CTextWord& word = *words[i];
        if (word.spacesAfter > 0) {
            AppendDocxGapRun(runs, word, i + 1 < words.size() ? words[i + 1] : nullptr);
        } else if (word.spacesAfter == -1) {
            // Pushed as the tab is written, so the stops stand in the order of the tabs in the
            // output, behind whatever the caller already had in the vector.
            tabStops.push_back(PointsToTwips(word.tabPosition));
            runs += kTabRun;
        }
    };
    const auto appendWord = [&](std::wstring& runs, std::size_t i) { AppendWordRun(runs, *words[i]); };
    AppendDocxOrderedRuns(out, words, MakeLineWordOrder(words, rightToLeft), relationships, appendWord, appendGap);
}

std::wstring BuildDocxLineRuns(std::vector<PackageRelationship>& relationships, const nsPDFData::CTextLine& line,
                               std::vector<int>& tabStops, bool rightToLeft)
{
    std::wstring runs;
    AppendDocxLineRuns(runs, relationships, line, tabStops, rightToLeft);
    return runs;
}

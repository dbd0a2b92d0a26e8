/*
 * Turns the blocks of an OCR page into WordprocessingML sections, and its out-of-flow items into
 * VML text boxes placed by page coordinates. Both paths leave the text itself to
 * BuildOcrBlockParagraphs or BuildOcrVerticalParagraph and wrap what comes back. For a block, the
 * columns are written from first to last and the section properties follow them, because Word ends
 * a section with its properties. Relationships collect in the caller's vector along the way, and a
 * block's lowest point goes back through bottomSoFar. Page margins are written as zero, so indents
 * and column widths count from the page edge.
 */
#include "writers/docx/DocxOcrSections.h"

#include "model/Numbers.h"
#include "model/PageRecords.h"
#include "model/PdfData.h"
#include "writers/docx/DocxOcrParagraphs.h"
#include "writers/docx/DocxOcrRuns.h"

#include <algorithm>
#include <cmath>

using nsPDFData::CTextLine;

namespace {

// Height of the column-break paragraph that opens every column but the first.
constexpr float kColumnBreakHeight = 0.95f;

// Section sizes are written in twips, twenty to the point, so a page width of 612 points becomes
// 12240. The VML text boxes take points instead and don't go through here.
std::wstring Twips(float points)
{
    return DecimalWString(PointsToTwips(points));
}

// Children that are not lines are skipped. BuildOcrBlock filters the same way, so the column count
// in the section properties agrees with the columns it wrote.
std::vector<const CTextLine*> Columns(const CTextLine& block)
{
    std::vector<const CTextLine*> columns;
    for (const nsPDFData::CTextBase* child : block.childLines)
        if (const auto* column = dynamic_cast<const CTextLine*>(child))
            columns.push_back(column);
    return columns;
}

std::wstring ColumnList(const std::vector<const CTextLine*>& columns, float pageWidth)
{
    // Without a w:cols element Word lays the section out as a single column, so one column or none
    // needs no list.
    if (columns.size() < 2)
        return std::wstring();
    std::wstring text = L"\n\t\t\t\t<w:cols w:num=\"" + DecimalWString(static_cast<int>(columns.size())) +
                        L"\" w:equalWidth=\"0\">";
    for (std::size_t j = 0; j + 1 < columns.size(); ++j) {
        const CTextLine& column = *columns[j];
        const float next = columns[j + 1]->x;
        const float space = std::min(next - (column.x + column.width), 0.0f);
        // The first column is measured from the page edge, not from its text, because
        // BuildOcrBlock also lays it out from 0.
        const float left = j == 0 ? 0.0f : column.x;
        text += L"\n\t\t\t\t\t<w:col w:w=\"" + Twips(next - space - left) + L"\" w:space=\"" + Twips(space) + L"\"/>";
    }
    // The last column has no right neighbour and runs to the page edge: at x 320 on a page 600
    // wide it gets 280 points.
    text += L"<w:col w:w=\"" + Twips(pageWidth - columns.back()->x) + L"\"/>";
    return text + L"\n\t\t\t\t</w:cols>";
}

std::wstring SectionText(bool continuous, bool wrapped, float pageWidth, float pageHeight,
                         const std::wstring& columns)
{
    std::wstring text = L"\n\t\t\t<w:sectPr>";
    // Word starts a section on a new page when no type is given, so only the continuous case is
    // written. The schema fixes the order type, page size, margins, columns.
    if (continuous)
        text += L"\n\t\t\t\t<w:type w:val=\"continuous\"/>";
    text += L"\n\t\t\t\t\t<w:pgSz w:w=\"" + Twips(pageWidth) + L"\" w:h=\"" + Twips(pageHeight) + L"\"/>";
    text += L"\n\t\t\t\t\t<w:pgMar w:header=\"0\" w:footer=\"0\" w:top=\"0\" w:bottom=\"0\" w:left=\"0\" w:right=\"0\"/>";
    text += columns + L"\n\t\t\t</w:sectPr>";
    if (!wrapped)
        return text;
    // A section that is not the last one must sit in the properties of its closing paragraph; the
    // final one stands directly in the body.
    return L"\n\t<w:p>\n\t\t<w:pPr>" + text + L"\n\t\t</w:pPr>\n\t</w:p>";
}

// Content and style go in as they are, so both must already be valid markup. The zero inset makes
// the text start right at the box edge, and the page-relative position makes box.x and box.y count
// from the page corner.
std::wstring TextBoxXml(const RectF& box, const std::wstring& textboxStyle, const std::wstring& content)
{
    // A text box must hold at least one paragraph.
    const std::wstring body = content.empty() ? std::wstring(L"<w:p/>") : content;
    return L"\n\t<w:pict>"
           L"\n\t\t<w10:wrap type=\"none\"/>"
           L"\n\t\t<v:shapetype id=\"_x0000_t202\" o:spt=\"202\" coordsize=\"21600,21600\" "
           L"path=\"m,l,21600r21600,l21600,xe\">"
           L"\n\t\t\t<v:stroke joinstyle=\"miter\"/>"
           L"\n\t\t\t<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/>"
           L"\n\t\t</v:shapetype>"
           L"\n\t\t<v:shape style=\"position:absolute;margin-left:" +
           FloatToWString(box.x) + L"pt;margin-top:" + FloatToWString(box.y) + L"pt;width:" +
           FloatToWString(box.width) + L"pt;height:" + FloatToWString(box.height) +
           L"pt;mso-position-horizontal-relative:page;mso-position-vertical-relative:page;z-index:0\" "
           L"type=\"#_x0000_t202\" filled=\"f\" stroked=\"f\">"
           L"\n\t\t\t<v:textbox inset=\"0,0,0,0\"" +
           (textboxStyle.empty() ? std::wstring() : L" style=\"" + textboxStyle + L"\"") +
           L">\n\t\t\t\t<w:txbxContent>" + body +
           L"\n\t\t\t\t</w:txbxContent>\n\t\t\t</v:textbox>\n\t\t</v:shape>\n\t</w:pict>";
}

}  // namespace

// With columns at x 50, 220 and 400 on a page 600 wide, and the last line of the second at 250,
// index 2 gives 250 - 220 = 30, as the third column has 200 points of room. An offset equal to the
// room or larger gives 0.
float PreviousColumnTailOffset(const std::vector<const CTextLine*>& columns, std::size_t index, float pageWidth)
{
    if (index == 0 || index >= columns.size())
        return 0.0f;
    const CTextLine& previous = *columns[index - 1];
    if (previous.childLines.empty())
        return 0.0f;
    const float left = index == 1 ? 0.0f : previous.x;
    const float right = index + 1 < columns.size() ? columns[index + 1]->x : pageWidth;
    const float offset = previous.childLines.back()->x - left;
    return right - columns[index]->x > offset ? offset : 0.0f;
}

std::wstring BuildOcrSectionProperties(const CTextLine& block, bool continuous, bool wrapped, float pageWidth,
                                       float pageHeight)
{
    return SectionText(continuous, wrapped, pageWidth, pageHeight, ColumnList(Columns(block), pageWidth));
}

std::wstring BuildOcrPageSectionProperties(bool continuous, bool wrapped, float pageWidth, float pageHeight)
{
    return SectionText(continuous, wrapped, pageWidth, pageHeight, std::wstring());
}

std::wstring BuildOcrBlock(TextMeasureCallback measure, bool continuous, bool notFinal, CTextLine& block, float top, float nextTop,
                           float& bottomSoFar, bool firstBlock, int position,
                           std::vector<PackageRelationship>& relationships, float pageWidth, float pageHeight)
{
    // BuildOcrBlockParagraphs takes a line it may change, while PreviousColumnTailOffset wants
    // const pointers. Hence two lists of the same columns in the same order, so one index serves
    // both.
    std::vector<CTextLine*> ownColumns;
    for (nsPDFData::CTextBase* child : block.childLines)
        if (auto* column = dynamic_cast<CTextLine*>(child))
            ownColumns.push_back(column);
    // Leaves before any section properties are written and before bottomSoFar is touched.
    if (ownColumns.empty())
        return std::wstring();
    const std::vector<const CTextLine*> columns(ownColumns.begin(), ownColumns.end());
    const bool several = columns.size() > 1;
    // Room for the column-break paragraph is taken off the limit of all columns once there are
    // several, including the first, which has no break of its own.
    const float lastLimit = several ? nextTop - kColumnBreakHeight : nextTop;
    float bottom = 0.0f;
    std::wstring text;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        CTextLine& column = *ownColumns[i];
        const float rightLimit = i + 1 < columns.size() ? columns[i + 1]->x : pageWidth;
        if (i == 0)
            text += BuildOcrBlockParagraphs(measure, column, 0.0f, top, rightLimit, lastLimit, bottom, 0.0f, false,
                                            relationships, firstBlock, position, false, several);
        else
            text += BuildOcrBlockParagraphs(measure, column, column.x, top, rightLimit, lastLimit, bottom,
                                            PreviousColumnTailOffset(columns, i, pageWidth), true, relationships,
                                            false, position, false, several);
        if (several && i + 1 < columns.size())
            bottom += kColumnBreakHeight;
        // Columns stand side by side, so the lowest one counts; a larger value passed in by the
        // caller is kept.
        bottomSoFar = std::max(bottomSoFar, bottom);
    }
    return text + BuildOcrSectionProperties(block, continuous, notFinal, pageWidth, pageHeight);
}

std::wstring BuildOcrOutOfFlowBox(TextMeasureCallback measure, std::vector<PackageRelationship>& relationships,
                                  int position, OutOfFlowItem& item)
{
    auto* line = dynamic_cast<CTextLine*>(item.item);
    if (line == nullptr)
        return std::wstring();
    // The comparison is strict, so an angle of 92 is already treated as horizontal.
    const bool bottomToTop = std::abs(item.angle - 90) < 2;
    const bool topToBottom = std::abs(item.angle - 270) < 2;
    if (bottomToTop || topToBottom) {
        const RectF box{item.x, item.y, item.width, 1.1f * item.height};
        const std::wstring flow = bottomToTop ? L"layout-flow:vertical;mso-layout-flow-alt:bottom-to-top"
                                              : L"layout-flow:vertical";
        // Passing the line's own y as the origin makes the paragraph's indent zero, since the box
        // is already placed at the item's position.
        return TextBoxXml(box, flow,
                          BuildOcrVerticalParagraph(measure, *line, line->y, relationships, bottomToTop ? 90 : 270));
    }
    const float height = MeasureOcrLineHeight(measure, *line);
    // An unmeasurable line (height -1) keeps its box.
    if (height > 0.0f && height + 2.0f < item.height) {
        // An item at y 100, 30 high, with text measuring 12, moves to y 118 and becomes 13 high,
        // so its bottom ends one point lower than before. A second call changes nothing, because
        // 12 + 2 is not below 13.
        item.y += item.height - height;
        item.height = height + 1.0f;
        // The text box below is built from the line's box, not from the item, so the line must
        // have the new values first.
        line->y = item.y;
        line->height = item.height;
    }
    return BuildOcrTextBox(measure, position, relationships, line->Box(), *line, true);
}

std::wstring BuildOcrTextBox(TextMeasureCallback measure, int position, std::vector<PackageRelationship>& relationships, const RectF& box,
                             CTextLine& line, bool /*outOfFlow*/)
{
    // Only the frame grows; the paragraphs are still fitted to the original box. A box at x 100,
    // 200 wide and 20 high is drawn at x 98, 240 wide and 22 high, while its text keeps the right
    // limit of 300.
    RectF shown{box.x - 2.0f, box.y, box.width * 1.2f, box.height * 1.1f};
    if (line.kind == nsPDFData::TEXT_KIND_TABLE) {
        shown.width = box.width;
        shown.height = box.height / 100.0f * 101.0f;
    }
    float bottom = 0.0f;
    const std::wstring content =
        BuildOcrBlockParagraphs(measure, line, box.x, box.y, box.x + box.width, box.y + box.height, bottom, 0.0f, false,
                                relationships, false, position, true, false);
    return TextBoxXml(shown, std::wstring(), content);
}

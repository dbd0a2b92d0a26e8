/*
 * Turns the lines of an OCR block into Word paragraphs that follow the vertical positions on the
 * page. The block builder walks the lines in order, taking the expected bottom of one as the start
 * of the next. For each line it measures a height, corrects the box, works out the gap, picks the
 * pitch and then writes spacers and paragraph. Rounding is fed back into the boxes, so that small
 * errors do not add up. Tables recurse: the content of each cell goes through the same block
 * builder, with the cell's box as its limits.
 */
#include "writers/docx/DocxOcrParagraphs.h"

#include "model/Numbers.h"
#include "model/PageRecords.h"
#include "model/PdfData.h"
#include "writers/docx/DocxOcrRuns.h"
#include "writers/docx/DocxTables.h"

#include <cmath>

using nsPDFData::CLogicTable;
using nsPDFData::CTextLine;

namespace {

// Gaps up to this height become spacing before the paragraph; taller ones
// spacer paragraphs.
constexpr float kMaxSpaceBefore = 4.0f;
// The height of a column-break paragraph.
constexpr float kColumnBreakHeight = 0.95f;
// Long gaps are made of spacers of this height plus one of 10 to 20 points.
constexpr float kSpacerStep = 10.0f;

std::wstring Twips(float points)
{
    return DecimalWString(PointsToTwips(points));
}

bool IsTable(const CTextLine& line)
{
    return line.kind == nsPDFData::TEXT_KIND_TABLE;
}

void AppendLine(nsPDFData::CTextBase* object, std::vector<CTextLine*>& lines)
{
    auto* line = dynamic_cast<CTextLine*>(object);
    if (line == nullptr)
        return;
    // A paragraph container holds its lines one level down; writing the
    // container itself would lose its words.
    if (line->kind == nsPDFData::TEXT_KIND_CONTAINER && line->children.empty() && !line->childLines.empty()) {
        // The recursion flattens containers nested in containers to any depth, in child order.
        for (nsPDFData::CTextBase* inner : line->childLines)
            AppendLine(inner, lines);
        return;
    }
    lines.push_back(line);
}

std::vector<CTextLine*> BlockLines(CTextLine& block)
{
    std::vector<CTextLine*> lines;
    if (block.childLines.empty() || IsTable(block)) {
        lines.push_back(&block);
        return lines;
    }
    for (nsPDFData::CTextBase* child : block.childLines)
        AppendLine(child, lines);
    return lines;
}

std::wstring LineSpacingElement(float spaceBefore, const OcrLineSpacing& spacing)
{
    // Word reads w:line as twips under the exact rule and as 240ths of a line under the automatic
    // one, so a value of 12 becomes 240, single spacing.
    return L"\n\t\t\t<w:spacing w:before=\"" + (spaceBefore > 0.0f ? Twips(spaceBefore) : std::wstring(L"0")) +
           L"\" w:after=\"0\" w:line=\"" + Twips(spacing.value) + L"\" w:lineRule=\"" +
           (spacing.rule == OcrLineRule::Exact ? L"exact" : L"auto") + L"\"/>";
}

std::wstring IndentElement(float left)
{
    return L"\n\t\t\t<w:ind w:left=\"" + Twips(left) + L"\" w:right=\"0\"/>";
}

std::wstring TableParagraph(TextMeasureCallback measure, const CLogicTable& table,
                            std::vector<PackageRelationship>& relationships, int pageNumber, bool inTextBox,
                            bool noTableSpacer, bool bookmark)
{
    const std::vector<float>& rows = table.rowLines;
    const std::vector<float>& columns = table.columnLines;
    std::wstring text;
    if (rows.size() >= 2 && columns.size() >= 2) {
        DocxTableBuilder builder(static_cast<int>(rows.size()) - 1, static_cast<int>(columns.size()) - 1,
                                 RowsHoldingText(table));
        for (const LogicTableCell* cell : table.cells) {
            // Cells count rows and columns from 1 and include their last one. With row lines at 0,
            // 20, 40 and 60, a cell over rows 2 and 3 reaches from rows[1] = 20 to rows[3] = 60,
            // so lastRow must stay below the number of lines. Cells outside the grid are skipped.
            if (cell == nullptr || cell->firstRow < 1 || cell->firstColumn < 1 || cell->lastRow < cell->firstRow ||
                cell->lastColumn < cell->firstColumn || cell->lastRow >= static_cast<int>(rows.size()) ||
                cell->lastColumn >= static_cast<int>(columns.size()))
                continue;
            const float left = columns[cell->firstColumn - 1] + cell->borders.leftWidth;
            const float top = rows[cell->firstRow - 1] + cell->borders.topWidth;
            const std::wstring content = BuildOcrTableCellContent(measure, *cell, left, top, columns[cell->lastColumn],
                                                                  rows[cell->lastRow], pageNumber, relationships);
            builder.AddCell(*cell, rows, columns, content);
        }
        text = builder.TableXml(columns, inTextBox);
    }
    // This spacer is the 1 % that ComputeOcrLineSpacing adds to a table's expected bottom; the two
    // must change together, or the content below drifts.
    if (!noTableSpacer)
        text += BuildOcrSpacerParagraphs(0.01f * table.height, 1, 0.0f, false, bookmark, pageNumber);
    return text;
}

}  // namespace

float RoundUpToTwentieth(float x)
{
    // The truncation drops the fraction and the added 1 goes up one step: 3.02 gives trunc(-60.4)
    // = -60, then 61 / 20 = 3.05. For x of 0 or more the result is at least one twip.
    return (1.0f - std::trunc(-20.0f * x)) / 20.0f;
}

OcrLineSpacing ComputeOcrLineSpacing(const CTextLine& line, float nextTop, float lineHeight, bool noTableSpacer)
{
    OcrLineSpacing spacing;
    if (IsTable(line)) {
        spacing.value = lineHeight;
        spacing.expectedBottom = line.y + line.height + (noTableSpacer ? 0.0f : 0.01f * line.height);
        return spacing;
    }
    const float distance = nextTop - line.y;
    // The line fits above the next one and keeps its own height; the rest of the distance becomes
    // the next line's gap.
    if (lineHeight <= distance) {
        spacing.value = RoundUpToTwentieth(lineHeight);
    } else if (distance < 1.1f * MaxOcrWordFontSize(line)) {
        // An exact pitch this close to the font size could cut glyphs off, so the pitch becomes a
        // fraction of single spacing. With distance 10, height 14 and font size 10, 12 * 10 / 14 =
        // 8.57 rounds up to 8.6, and the expected bottom lies 14 * 8.6 / 12 = 10.03 below the top.
        spacing.rule = OcrLineRule::Auto;
        spacing.value = RoundUpToTwentieth(12.0f * distance / lineHeight);
        spacing.expectedBottom = line.y + lineHeight * spacing.value / 12.0f;
        return spacing;
    } else {
        spacing.value = RoundUpToTwentieth(distance);
    }
    spacing.expectedBottom = line.y + spacing.value;
    return spacing;
}

std::wstring BuildOcrParagraph(TextMeasureCallback measure, CTextLine& line, float leftOrigin, float rightLimit,
                               std::vector<PackageRelationship>& relationships, int pageNumber,
                               const OcrLineSpacing& spacing, float spaceBefore, bool inTextBox, bool noTableSpacer,
                               bool bookmark)
{
    if (const auto* table = dynamic_cast<const CLogicTable*>(&line))
        return TableParagraph(measure, *table, relationships, pageNumber, inTextBox, noTableSpacer, bookmark);

    // The runs are built first because that fills tabStops, which the paragraph properties in
    // front of them have to list.
    std::vector<int> tabStops;
    const std::wstring runs =
        BuildOcrLineRuns(measure, pageNumber, relationships, leftOrigin, rightLimit, bookmark, line, tabStops);
    std::wstring properties;
    if (!tabStops.empty()) {
        properties += L"\n\t\t\t<w:tabs>";
        for (int stop : tabStops)
            properties += L"\n\t\t\t\t<w:tab w:val=\"left\" w:pos=\"" + DecimalWString(stop) + L"\"/>";
        properties += L"\n\t\t\t</w:tabs>";
    }
    properties += LineSpacingElement(spaceBefore, spacing);
    properties += IndentElement(line.x - leftOrigin);
    return L"\n\t<w:p>\n\t\t<w:pPr>" + properties + L"\n\t\t</w:pPr>" + runs + L"\n\t</w:p>";
}

std::wstring BuildOcrColumnBreakParagraph(float indent, float height)
{
    return L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" + Twips(height) +
           L"\" w:lineRule=\"exact\"/>" + IndentElement(indent) +
           L"\n\t\t</w:pPr>\n\t\t<w:r>\n\t\t\t<w:br w:type=\"column\" /> \n\t\t</w:r>\n\t</w:p>";
}

std::wstring BuildOcrSpacerParagraphs(float lineHeight, int count, float indent, bool columnBreak, bool bookmark,
                                      int pageMarkNumber)
{
    if (count <= 0)
        return std::wstring();
    // A break belongs in a run: outside one, readers drop it.
    const std::wstring breakText =
        columnBreak ? std::wstring(L"\n\t\t<w:r>\n\t\t\t<w:br w:type=\"column\"/>\n\t\t</w:r>") : std::wstring();
    // The bookmark is repeated in every copy; the calls here ask for it only with a count of 1,
    // which keeps its id unique.
    const std::wstring bookmarkText = bookmark ? BuildOcrPageBookmark(pageMarkNumber) : std::wstring();
    const std::wstring paragraph = L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" +
                                   Twips(lineHeight) + L"\" w:lineRule=\"exact\"/>" +
                                   IndentElement(indent < 0.0f ? 0.0f : indent) + L"\n\t\t</w:pPr>" + breakText +
                                   bookmarkText + L"\n\t</w:p>";
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += paragraph;
    return text;
}

namespace {

// The spacer paragraphs for a gap of `gap` points (after rounding), or "".
std::wstring GapSpacers(float gap, float indent)
{
    // A gap of 34.55 gives tens = 3: two spacers of 10 points and one of the remaining 14.55.
    // Below 20 points one spacer takes the whole gap, and a zero or negative gap writes nothing.
    const int tens = gap > 0.01f ? static_cast<int>(gap) / 10 : 0;
    if (tens >= 2)
        return BuildOcrSpacerParagraphs(kSpacerStep, tens - 1, indent, false, false, 0) +
               BuildOcrSpacerParagraphs(gap - kSpacerStep * static_cast<float>(tens - 1), 1, indent, false, false, 0);
    if (gap > 0.0f)
        return BuildOcrSpacerParagraphs(gap, 1, indent, false, false, 0);
    return std::wstring();
}

}  // namespace

std::wstring BuildOcrBlockParagraphs(TextMeasureCallback measure, CTextLine& block, float leftOrigin,
                                     float previousBottom, float rightLimit, float lastLimit, float& bottom,
                                     float columnBreakIndent, bool columnBreakFirst,
                                     std::vector<PackageRelationship>& relationships, bool bookmark, int pageNumber,
                                     bool inTextBox, bool noTableSpacer)
{
    const std::vector<CTextLine*> lines = BlockLines(block);
    std::wstring text;
    float previous = previousBottom;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        CTextLine& line = *lines[i];
        const bool table = IsTable(line);
        float height = MeasureOcrLineHeight(measure, line);
        // A line none of whose words measure keeps its box height rather
        // than turning its box and pitch negative.
        if (height <= 0.0f && !table)
            height = line.height;
        // A box more than 2 points taller than its text is cut at the top and keeps its bottom: y
        // 100 and height 20 with text of height 12 become y 108 and height 12. This has to come
        // before the gap is taken, which grows by the same 8 points.
        if (height + 2.0f < line.height) {
            line.y += line.height - height;
            line.height = height;
        }
        const bool opensWithBreak = i == 0 && columnBreakFirst;
        // The break paragraph takes up height at the top of the new column, so the first gap
        // shrinks by that much.
        if (opensWithBreak)
            previous += kColumnBreakHeight;

        const float gap = line.y - previous;
        float spacerGap = 0.0f;
        float spaceBefore = -1.0f;
        // The line overlaps the content above. A text line's top moves down to the previous bottom
        // while its own bottom stays; a table's box is left alone, and its negative spacer gap
        // writes nothing.
        if (gap < 0.0f) {
            if (table) {
                spacerGap = gap;
            } else {
                line.y -= gap;
                line.height += gap;
            }
        } else if (gap > 0.0f) {
            float rounded = gap;
            if (!table) {
                // The box follows the rounded gap so that it agrees with the twips written: a gap
                // of 3.02 becomes 3.05 and the top moves down by 0.03.
                rounded = RoundUpToTwentieth(gap);
                line.y += rounded - gap;
                line.height -= rounded - gap;
            }
            if (rounded <= kMaxSpaceBefore)
                spaceBefore = rounded;
            else
                spacerGap = rounded;
        }
        if (opensWithBreak)
            text += BuildOcrColumnBreakParagraph(columnBreakIndent, kColumnBreakHeight);

        // The next line's top is read before that line's own corrections, which are made in its
        // turn of the loop.
        const float nextTop = i + 1 < lines.size() ? lines[i + 1]->y : lastLimit;
        const OcrLineSpacing spacing = ComputeOcrLineSpacing(line, nextTop, height, noTableSpacer);
        bottom = spacing.expectedBottom;
        text += GapSpacers(spacerGap, block.x - leftOrigin);
        text += BuildOcrParagraph(measure, line, leftOrigin, rightLimit, relationships, pageNumber, spacing, spaceBefore,
                                  inTextBox, noTableSpacer, bookmark && i == 0);
        previous = bottom;
    }
    return text;
}

std::wstring BuildOcrTableCellContent(TextMeasureCallback measure, const LogicTableCell& cell, float left, float top,
                                      float right, float bottom, int position,
                                      std::vector<PackageRelationship>& relationships)
{
    auto* content = dynamic_cast<CTextLine*>(cell.content);
    if (content == nullptr)
        return L"<w:p><w:pPr/></w:p>";
    float contentBottom = 0.0f;
    // The cell's box plays the part of the page: left is the origin, top the end of the content
    // above, bottom the last limit. The table spacer stays on, so a nested table is followed by a
    // paragraph inside the cell.
    std::wstring text = BuildOcrBlockParagraphs(measure, *content, left, top, right, bottom, contentBottom, 0.0f, false,
                                                relationships, false, position, false, false);
    // A cell must end with a paragraph.
    if (text.empty())
        text = L"<w:p><w:pPr/></w:p>";
    return text;
}

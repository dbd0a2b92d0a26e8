/*
 * Flattens logic tables into values that hold no pointers into the page. DescribePageTables
 * gathers tables from the areas and by descending through blocks and out-of-flow items; each goes
 * through DescribeTable, which gets its cell texts from CellText. Nothing in the page is changed.
 */
#include "analysis/tables/TableSummary.h"

#include "analysis/layout/LayoutTree.h"

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;

namespace {

// Writes the line's own words first, then its child lines depth first. The break is added only
// when text is already there, so words "Net" and "total" with a child line "12" give "Net total",
// a break, then "12".
void AppendLineText(const CTextLine& line, std::wstring& text)
{
    if (!line.children.empty()) {
        if (!text.empty())
            text += L'\n';
        bool first = true;
        for (const CTextBase* child : line.children) {
            const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(child);
            // Children that are not words are skipped before the separator, so they leave no
            // double space.
            if (word == nullptr)
                continue;
            if (!first)
                text += L' ';
            text += word->text;
            first = false;
        }
    }
    for (const CTextBase* child : line.childLines) {
        if (const CTextLine* childLine = pwlayout::AsLine(child))
            AppendLineText(*childLine, text);
    }
}

}  // namespace

std::wstring CellText(const LogicTableCell& cell)
{
    const CTextLine* content = pwlayout::AsLine(cell.content);
    if (content == nullptr)
        return cell.text;
    std::wstring text;
    AppendLineText(*content, text);
    return text;
}

DetectedTable DescribeTable(const nsPDFData::CLogicTable& table)
{
    DetectedTable described;
    described.box = table.Box();
    // Lines enclose the rows, so 4 lines make 3 rows; the empty case avoids a count of -1.
    described.rows = table.rowLines.empty() ? 0 : static_cast<int>(table.rowLines.size()) - 1;
    described.columns = table.columnLines.empty() ? 0 : static_cast<int>(table.columnLines.size()) - 1;
    for (const LogicTableCell* cell : table.cells) {
        // Last indexes are inclusive: rows 2 to 4 give a span of 3.
        described.cells.push_back({cell->firstRow, cell->firstColumn, cell->lastRow - cell->firstRow + 1,
                                   cell->lastColumn - cell->firstColumn + 1, CellText(*cell)});
    }
    return described;
}

namespace {

// Tables that layout has moved into blocks or out of the flow.
void CollectLaidOutTables(const nsPDFData::CTextBase* node, std::vector<DetectedTable>& tables)
{
    // The descent stops at a table, so anything inside its cells is not listed separately.
    if (const auto* table = dynamic_cast<const nsPDFData::CLogicTable*>(node)) {
        tables.push_back(DescribeTable(*table));
        return;
    }
    if (const auto* line = dynamic_cast<const nsPDFData::CTextLine*>(node))
        for (const nsPDFData::CTextBase* child : line->childLines)
            CollectLaidOutTables(child, tables);
}

}  // namespace

std::vector<DetectedTable> DescribePageTables(const nsPDFData::CTextPage& page)
{
    std::vector<DetectedTable> tables;
    for (const PageArea* area : page.tables)
        if (area->table != nullptr)
            tables.push_back(DescribeTable(*area->table));
    for (const nsPDFData::CTextBase* block : page.blocks)
        CollectLaidOutTables(block, tables);
    for (const OutOfFlowItem* item : page.outOfFlow)
        CollectLaidOutTables(item->item, tables);
    return tables;
}

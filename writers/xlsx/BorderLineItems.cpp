/*
 * Flattens the page model's nested lines into plain lists of borrowed pointers, which stay good
 * only as long as the page does. LineGroupItems splits a group into tables and lines, and
 * CellLines runs the same split on a cell's content, going on into nested tables. ClippedGrid
 * stands apart from that walk and fits a table's cells to the grid its ruling lines form.
 */
#include "writers/xlsx/BorderLineItems.h"

#include <algorithm>

namespace {

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

bool HasWords(const CTextLine& line)
{
    return std::any_of(line.children.begin(), line.children.end(),
                       [](const CTextBase* child) { return dynamic_cast<const CTextWord*>(child) != nullptr; });
}

// A table is tested for first and kept whole. A line that has no words but holds other lines is
// replaced by those lines, however deep they lie; one with neither is kept, and so still counts as
// an item.
void AddItems(const CTextBase* object, std::vector<BorderLineItem>& items)
{
    if (const auto* table = dynamic_cast<const CLogicTable*>(object)) {
        items.push_back({table, nullptr});
        return;
    }
    const auto* line = dynamic_cast<const CTextLine*>(object);
    if (!line)
        return;
    if (!HasWords(*line) && !line->childLines.empty()) {
        for (const CTextBase* child : line->childLines)
            AddItems(child, items);
        return;
    }
    items.push_back({nullptr, line});
}

// Declared ahead because cells and tables call each other: a cell's content may hold a table whose
// cells hold content again.
void AddCellLines(const CTextLine& content, std::vector<const CTextLine*>& lines, int depth);

void AddTableLines(const CLogicTable& table, std::vector<const CTextLine*>& lines, int depth)
{
    // The depth grows only here, on stepping into a table's cells, so lines held within lines do
    // not count towards the bound.
    for (const LogicTableCell* cell : table.cells)
        if (cell)
            if (const auto* content = dynamic_cast<const CTextLine*>(cell->content))
                AddCellLines(*content, lines, depth + 1);
}

// Tables nested in cells nest no deeper than a page allows; the bound keeps a
// damaged model from recursing without end.
constexpr int kDeepestNesting = 16;

void AddCellLines(const CTextLine& content, std::vector<const CTextLine*>& lines, int depth)
{
    // The outer cell's content is depth 0, so content at depth 16 is still read and anything below
    // it is dropped.
    if (depth > kDeepestNesting)
        return;
    for (const BorderLineItem& item : LineGroupItems(content)) {
        if (item.table)
            AddTableLines(*item.table, lines, depth);
        else
            lines.push_back(item.line);
    }
}

}  // namespace

std::vector<const CTextLine*> BlockLineGroups(const CTextBase& block)
{
    std::vector<const CTextLine*> groups;
    if (const auto* line = dynamic_cast<const CTextLine*>(&block))
        for (const CTextBase* child : line->childLines)
            if (const auto* group = dynamic_cast<const CTextLine*>(child))
                groups.push_back(group);
    return groups;
}

std::vector<BorderLineItem> LineGroupItems(const CTextLine& group)
{
    std::vector<BorderLineItem> items;
    // Such a group is handed over itself, since going through its child lines would miss its own
    // words or the table.
    if (group.kind == nsPDFData::TEXT_KIND_TABLE || HasWords(group)) {
        AddItems(&group, items);
        return items;
    }
    // A group with neither words nor child lines gives no items here, whereas AddItems on the
    // group itself would have kept it as an empty line.
    for (const CTextBase* child : group.childLines)
        AddItems(child, items);
    return items;
}

std::vector<const CTextLine*> CellLines(const CTextLine& content)
{
    std::vector<const CTextLine*> lines;
    AddCellLines(content, lines, 0);
    return lines;
}

std::vector<const CTextWord*> LineWords(const CTextLine& line)
{
    std::vector<const CTextWord*> words;
    for (const CTextBase* child : line.children)
        if (const auto* word = dynamic_cast<const CTextWord*>(child))
            words.push_back(word);
    return words;
}

BorderGrid ClippedGrid(const CLogicTable& table)
{
    BorderGrid grid;
    if (table.rowLines.size() < 2 || table.columnLines.size() < 2)
        return grid;
    // Lines bound the bands between them: 4 row lines and 3 column lines make a grid of 3 rows and
    // 2 columns.
    grid.rows = static_cast<int>(table.rowLines.size()) - 1;
    grid.columns = static_cast<int>(table.columnLines.size()) - 1;
    for (const LogicTableCell* cell : table.cells) {
        if (!cell)
            continue;
        // In a grid of 3 rows, a cell over rows 0 to 5 is cut to 1 to 3. One over rows 4 to 5
        // becomes 4 to 3, which the test below drops. Callers index by these bounds without
        // checking them again.
        BorderGridCell clipped{cell, std::max(cell->firstRow, 1), std::min(cell->lastRow, grid.rows),
                               std::max(cell->firstColumn, 1), std::min(cell->lastColumn, grid.columns)};
        if (clipped.firstRow > clipped.lastRow || clipped.firstColumn > clipped.lastColumn)
            continue;
        grid.cells.push_back(clipped);
    }
    return grid;
}

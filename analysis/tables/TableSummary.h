// A plain view of the tables detected on a page, for inspection tools and
// tests: box, size and each cell's place, spans and text. Values only; built
// from the page on its own thread.
#pragma once

#include "model/Geometry.h"
#include "model/TextPage.h"

#include <string>
#include <vector>

struct DetectedCell {
    int row = 0;  // 1-based
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    std::wstring text;  // lines joined by "\n", words by one space

    bool operator==(const DetectedCell&) const = default;
};

struct DetectedTable {
    RectF box;
    int rows = 0;
    int columns = 0;
    std::vector<DetectedCell> cells;  // in the table's cell order

    bool operator==(const DetectedTable&) const = default;
};

// The text of a cell: its content's raw lines, or its kept text when it has
// no content.
std::wstring CellText(const LogicTableCell& cell);

DetectedTable DescribeTable(const nsPDFData::CLogicTable& table);

// Every table of the page: those its table areas hold, in area order, then
// those layout has placed in blocks or out of the flow, in page order.
std::vector<DetectedTable> DescribePageTables(const nsPDFData::CTextPage& page);

// Word tables of a DOCX page: a logic table becomes one fixed-layout w:tbl
// with a grid column per table column, merged cells as w:gridSpan and
// w:vMerge, cell borders and shading. Pure string builders over a scratch
// record; the caller builds each cell's paragraphs and hands them in. Writer
// thread only; nothing fails (cells outside the grid are passed over).
#pragma once

#include <string>
#include <vector>

struct LogicTableCell;

// One table's XML collected cell by cell: the row elements (without cells)
// and one cell element per grid slot, row by row. Empty strings where nothing
// was written.
struct DocxTableBuilder {
    // `growingRows` (one entry per row, missing entries false) marks the rows
    // whose height is a minimum: rows that hold text, which the output font
    // may wrap onto one more line. The others keep their exact height.
    DocxTableBuilder(int rows, int columns, std::vector<bool> growingRows = {});

    // AddDocxTableCell with this builder.
    void AddCell(const LogicTableCell& cell, const std::vector<float>& rowLines,
                 const std::vector<float>& columnLines, const std::wstring& content);
    // AssembleDocxTable with this builder.
    std::wstring TableXml(const std::vector<float>& columnLines, bool noIndent) const;

    int rows = 0;
    int columns = 0;
    std::vector<std::wstring> rowXml;   // one per row
    std::vector<std::wstring> cellXml;  // rows x columns, slot (row - 1) * columns + column - 1
    std::vector<bool> growingRows;      // one per row
};

// One side of a cell as the cell body writes it.
struct DocxCellSide {
    float width = 0.0f;  // points
    int dashStyle = 0;
    std::wstring color;  // six upper-case hex digits
    double alpha = 0.0;  // 0: the side has no line

    bool operator==(const DocxCellSide&) const = default;
};

// Everything the body of one cell element is made of.
struct DocxCellBody {
    float width = 0.0f;  // points
    DocxCellSide left, right, top, bottom;
    bool verticalMerge = false;
    int gridSpan = 1;
    bool horizontalMerge = false;
    bool first = true;  // the first row of the cell: it carries the content
    std::wstring content;
    float fillAlpha = 0.0f;
    std::wstring fillColor;

    bool operator==(const DocxCellBody&) const = default;
};

// Writes the cell's elements into its slots (one per row it covers, in the
// slot of its first column) and, for a cell of the first column, the row
// elements of its rows. `content` is the cell's paragraphs; it must end with a
// paragraph (BuildDocxCellParagraphs makes sure of that).
void AddDocxTableCell(const LogicTableCell& cell, DocxTableBuilder& builder, const std::wstring& content,
                      std::vector<float> rowLines, std::vector<float> columnLines);

// The complete w:tbl element. `noIndent` drops the table indent (a table
// inside a text box). Rows that no first-column cell wrote are left out.
std::wstring AssembleDocxTable(const DocxTableBuilder& builder, bool noIndent, std::vector<float> columnLines);

void BuildDocxTableRowXml(DocxTableBuilder& builder, const std::vector<float>& rowLines, int row);
// An exact height, or a minimum when `atLeast`.
std::wstring BuildTableRowPropertiesXml(float rowHeight, bool atLeast = false);
std::wstring BuildTableCellBodyXml(const DocxCellBody& body);
// w:sz is in eighths of a point.
std::wstring BuildCellBorderXml(const std::wstring& side, float width, const std::wstring& color, double alpha,
                                int dashStyle);
std::wstring BuildGridSpanXml(int span);
std::wstring BuildVMergeXml(bool restart);
std::wstring BuildCellShadingXml(const std::wstring& fillColor);
std::wstring BuildDocxTableGridXml(const std::vector<float>& columnLines);
std::wstring BuildTablePropertiesXml(float leftEdge, bool noIndent);
std::wstring BuildTableCellMarginsXml();

// Text bodies and DrawingML tables of a slide. The walker turns a text
// container's children into paragraphs (with spacer paragraphs for vertical
// gaps); the table writer turns a logic table into one `a:tbl` with a fixed
// table style, its grid, every row with one cell per grid column, spans for
// merged cells, the cells' border lines and fills. Pure text building on the
// worker thread; links in cells add relationships to the slide context.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nsPDFData {
class CLogicTable;
class CTextLine;
}  // namespace nsPDFData
struct CellBorders;
struct LogicTableCell;
struct SlideContext;

// The content of a text container: each child line a paragraph, spacer
// paragraphs of 10 pt for gaps of 10 pt and more, `top` the y the first gap
// is measured from, `left` the text box's left edge. A table child goes to
// `tables` (its own graphic frame) when given, otherwise its cells' text is
// written here as paragraphs. Replaces `out` and returns it. `handOn`, when
// set, is handed `out` after a paragraph once it holds kSlideHandOnChars,
// and empties it.
std::wstring& WriteTextBodyContent(SlideContext& context, std::wstring& out, const nsPDFData::CTextLine& container,
                                   float top, float left, std::vector<const nsPDFData::CLogicTable*>* tables,
                                   const std::function<void(std::wstring&)>* handOn = nullptr);

// The paragraphs of a table cell; a cell without content gets
// `emptyParagraph`. A table nested in the cell is written as its cells' text.
std::wstring& WriteCellTextBody(SlideContext& context, std::wstring& out, const LogicTableCell& cell, float left,
                                float top, const std::wstring& emptyParagraph);

// The one paragraph of a cell without text: empty, with its end mark at
// `size` points (kept within DrawingML's 1..4000 pt). A cell paragraph
// without a size would take the presentation program's default and make its
// row taller than the cells beside it.
std::wstring EmptyCellParagraph(float size);

// A table with at least one row and one column, so it can stand as `a:tbl`.
bool IsWritableTable(const nsPDFData::CLogicTable& table);

struct TableBox {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
// The box of a writable table's outer grid lines.
TableBox TableFrameBox(const nsPDFData::CLogicTable& table);

// The working record of one table: a cell text per grid slot, row-major,
// and one row element per row.
class TableXmlBuilder {
public:
    TableXmlBuilder(int rows, int columns);

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    std::wstring& Slot(int row, int column);  // 1-based
    std::wstring& RowElement(int row);        // 1-based

private:
    int rows_;
    int columns_;
    std::vector<std::wstring> slots_;
    std::vector<std::wstring> rowElements_;
};

// Fills the slots the cell covers, clipped to the grid (a cell wholly outside
// it is left out); a slot already filled by an earlier cell keeps its text.
// Slots that show no text (a cell's other slots, an empty cell) get
// `emptyParagraph`.
void AddTableCell(TableXmlBuilder& builder, const LogicTableCell& cell, const std::wstring& cellText,
                  const std::wstring& emptyParagraph);

// The whole `a:tbl` of a writable table; the cells' texts are written here.
std::wstring& WriteTableXml(SlideContext& context, std::wstring& out, const nsPDFData::CLogicTable& table);

// The element pieces, as they stand in the table text.
std::wstring WriteTableProperties();
std::wstring WriteTableGrid(const std::vector<float>& columnLines);
std::wstring WriteTableRowElement(float height);
std::wstring WriteRowSpanAttribute(int span, bool first);
std::wstring WriteGridSpanAttribute(int span, bool first);
std::wstring WriteCellProperties(const LogicTableCell& cell, const std::wstring& cellText, bool origin,
                                 const std::wstring& emptyParagraph);
// `side` 0 left, 1 right, 2 top, 3 bottom.
std::wstring WriteCellBorderLine(const std::wstring& name, const CellBorders& borders, int side);
std::wstring WriteCellFill(const LogicTableCell& cell);

// The text of a grid slot that no cell covers.
std::wstring EmptyTableCell(const std::wstring& emptyParagraph);

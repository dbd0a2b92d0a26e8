// Tables rebuilt from the text of a page: each text line is cut into pieces
// at wide gaps between words, the pieces inside a region are collected, and
// they are aligned into rows (by bottom edges and vertical overlap) and
// columns (by right edges and horizontal extent). The tables of several pages
// can then be merged into one, page below page.
//
// The pieces cut from lines and the tables live in a StructTableStore until
// it is cleared; they point to the page's lines and words, so the pages must
// outlive the store's contents. One thread; nothing fails (no text gives an
// empty table).
#pragma once

#include "analysis/tables/StructCellModel.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"

#include <memory>
#include <unordered_map>
#include <vector>

// Owns what the assembly makes: the new pieces (lines holding the page's words
// without owning them) and the tables.
class StructTableStore {
public:
    StructTableStore() = default;
    ~StructTableStore();
    StructTableStore(const StructTableStore&) = delete;
    StructTableStore& operator=(const StructTableStore&) = delete;

    // A new piece of kind raw line, holding `words` (not owned).
    nsPDFData::CTextLine* NewPiece(std::list<nsPDFData::CTextBase*> words, const RectF& box);
    // A new piece holding the lines of a cell of several lines (not owned).
    nsPDFData::CTextLine* NewPieceOfLines(std::list<nsPDFData::CTextBase*> lines, const RectF& box);
    nsPDFData::CTable* NewTable();
    // Releases every table and piece; the words stay the page's.
    void Clear();

    std::size_t TableCount() const { return tables_.size(); }
    std::size_t PieceCount() const { return pieces_.size(); }

private:
    std::vector<std::unique_ptr<nsPDFData::CTable>> tables_;
    std::vector<std::unique_ptr<nsPDFData::CTextLine>> pieces_;
};

using TableList = std::vector<nsPDFData::CTable*>;
using SortCellList = std::vector<nsPDFData::CSortCell>;

// The tables a spreadsheet rebuilt from the structure of the text makes of a
// page: the table of the whole page (BuildRegionTables over the page's box),
// then a scanned page's ruled tables (BuildFoundTables), owned by `store`.
// They point into the page, which must outlive them. Reads the page only:
// any thread may build a page's tables while others build those of theirs.
struct StructPageTables {
    // A page the rotation turned on its side is read turned back upright
    // (TurnPageUpright): the tables point into this copy, not into the page.
    std::unique_ptr<nsPDFData::CTextPage> upright;
    StructTableStore store;
    TableList tables;
};
std::unique_ptr<StructPageTables> BuildStructPageTables(const nsPDFData::CTextPage& page);

// One table per region, in region order, appended to `tables` (borrowed from
// `store`, which owns them). A region without pieces gives an empty table.
void BuildRegionTables(const std::vector<RegionBox>& regions, const nsPDFData::CTextPage& page, TableList& tables,
                       StructTableStore& store);

// The tables that table detection found on the page (a scanned page's ruled
// grids), each appended to `tables` as a table of its own, in the page's
// order (blocks, then out-of-flow objects). The found table's bands are its
// rows and columns; each cell holding words is a visible cell at its top left
// band, showing the cell's lines. The page's own table leaves these cells
// out, as they hold no line of the page's flow.
void BuildFoundTables(const nsPDFData::CTextPage& page, TableList& tables, StructTableStore& store);

// Cuts every line of the page (the blocks' columns' lines, then the
// out-of-flow objects) at wide gaps and at the page's upright drawn rules, and
// files the pieces into the regions' cell lists. The blocks' lines are cut
// with the rows around them (FindNeighbourRows).
void CollectPageLines(const nsPDFData::CTextPage& page, const std::vector<RegionBox>& regions,
                      std::vector<SortCellList>& cellLists, StructTableStore& store);

// The words, in x order, of the rows of text right above and right below a
// line: every line of the page's blocks standing at the height of the line's
// nearest neighbour (FindLineNeighbours), since a row of a table is often cut
// into several lines. Empty where the line has no such neighbour.
struct NeighbourRows {
    std::vector<const nsPDFData::CTextWord*> above;
    std::vector<const nsPDFData::CTextWord*> below;
};

// The neighbour rows of every line of the page's blocks' columns (not of
// tables, nor of out-of-flow objects). The words stay the page's.
std::unordered_map<const nsPDFData::CTextLine*, NeighbourRows> FindNeighbourRows(const nsPDFData::CTextPage& page);

// Cuts a line where one of the upright `rules` (sorted by x) stands in the gap
// at the word's height, and where a word starts more than 0.8 times its font
// size after the previous word's right edge, unless `rows` holds words and
// neither row leaves half a font size of that gap white too (a justified
// line's wide gap, not a column's). A line without a cut is its own piece.
void SplitLineIntoCellPieces(const nsPDFData::CTextLine& line, const std::vector<RegionBox>& regions,
                             std::vector<SortCellList>& cellLists, StructTableStore& store,
                             const std::vector<RectF>& rules = {}, const NeighbourRows& rows = {});

// More than 60 % of the piece's area lies inside the region.
bool PieceInRegion(const RectF& region, const RectF& piece);

// The boxes overlap horizontally by at least 0.3 times the narrower width.
bool PiecesOverlapHorizontally(const RectF& a, const RectF& b);

// Assigns rows and columns to the cells (reordering them) and fills `table`,
// which must be empty.
void BuildTableGrid(SortCellList& cells, nsPDFData::CTable& table);

// What a merged table advances per grid row: it keeps one position per row,
// not row boundaries.
inline constexpr float kStructMergedRowStep = 8.38f;

// Fills the empty `target` with the sources one below the other, a row of
// covered slots between consecutive sources; short rows are padded on the
// right with covered slots. No visible cell in any source leaves it empty.
void MergeTablesIntoOne(nsPDFData::CTable& target, const TableList& sources);

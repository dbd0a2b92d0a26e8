#include "analysis/tables/StructTableAssembly.h"

#include "analysis/BoxGrid.h"

#include "analysis/layout/LineFitting.h"
#include "analysis/layout/UprightPage.h"
#include "analysis/layout/WordParagraphs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

using nsPDFData::CExcelCell;
using nsPDFData::CShowCell;
using nsPDFData::CSortCell;
using nsPDFData::CTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

float FontSize(const CTextBase* item)
{
    const auto* word = dynamic_cast<const CTextWord*>(item);
    return word ? word->style.size : 0.0f;
}

// A drawn line standing upright between two words of a line is a column
// rule: the words on its two sides belong to two cells however close they
// are (narrow ruled tables leave gaps below the width that cuts a line).
// Rules are stroked straight lines or thin filled bars that are not white.
constexpr float kMaxRuleThickness = 2.0f;

bool IsNearWhite(double red, double green, double blue)
{
    return red > 250.0 && green > 250.0 && blue > 250.0;
}

void AddRule(std::vector<RectF>& rules, float x, float y, float width, float height)
{
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && height > 0.0f)
        rules.push_back(RectF{x, y, width, height});
}

std::vector<RectF> UprightRules(const nsPDFData::CTextPage& page)
{
    std::vector<RectF> rules;
    for (const PathGroup* group : page.pathGroups) {
        if (!group || !group->visible || group->isDecoration)
            continue;
        if (group->filled) {
            if (!IsNearWhite(group->red, group->green, group->blue) && group->width <= kMaxRuleThickness &&
                group->height > group->width)
                AddRule(rules, group->x, group->y, group->width, group->height);
            continue;
        }
        for (const ShapeSegment* segment : group->segments) {
            if (!segment || segment->curved || IsNearWhite(segment->red, segment->green, segment->blue))
                continue;
            const float dx = std::fabs(segment->startX - segment->endX);
            const float dy = std::fabs(segment->startY - segment->endY);
            if (dx <= 1.0f && dy > dx)
                AddRule(rules, std::min(segment->startX, segment->endX), std::min(segment->startY, segment->endY),
                        dx, dy);
        }
    }
    std::sort(rules.begin(), rules.end(), [](const RectF& a, const RectF& b) { return a.x < b.x; });
    return rules;
}

// Whether a rule's middle lies between `left` and `right` and the rule crosses
// the height `middle`; `rules` sorted by x.
bool RuleBetween(const std::vector<RectF>& rules, float left, float right, float middle)
{
    if (!(left < right))
        return false;
    // No rule is wider than kMaxRuleThickness, so none further left can
    // reach the gap.
    auto it = std::lower_bound(rules.begin(), rules.end(), left - kMaxRuleThickness,
                               [](const RectF& rule, float x) { return rule.x < x; });
    for (; it != rules.end() && it->x <= right; ++it) {
        const float centre = it->x + it->width / 2.0f;
        if (centre >= left && centre <= right && it->y <= middle && middle <= it->y + it->height)
            return true;
    }
    return false;
}

// How wide a gap must be to cut a line, in its font size.
constexpr float kCutGapSizes = 0.8f;
// How much of a wide gap a neighbouring row must leave white too, in the
// gap's font size: about the two spaces the paragraph builder asks for before
// a wide gap becomes a tab, or about one space where the row is cut there
// too (right-aligned numbers of different widths stagger their gaps).
constexpr float kSharedWhiteSizes = 0.5f;
constexpr float kSharedCutSizes = 0.25f;

bool RowSharesGap(const std::vector<const CTextWord*>& row, float start, float end, float size)
{
    return WordGapsOverlap(row, start, end, kSharedWhiteSizes * size) ||
           WordGapsOverlap(row, start, end, kSharedCutSizes * size, kCutGapSizes * size);
}

// Justification widens a line's word gaps without lining them up with the
// rows around, so a wide gap is a column gap only where a neighbouring row
// shares it. A line with no neighbour at all is no line of a justified
// paragraph, and out-of-flow objects come without neighbours: their wide gaps
// stay cuts.
bool CutsAtWideGap(const NeighbourRows& rows, float start, float end, float size)
{
    if (rows.above.empty() && rows.below.empty())
        return true;
    return RowSharesGap(rows.above, start, end, size) || RowSharesGap(rows.below, start, end, size);
}

// Each line's middle lies within the other's height: the two stand in one row.
bool ShareHeight(const CTextLine& a, const CTextLine& b)
{
    const float middleA = a.y + a.height / 2.0f;
    const float middleB = b.y + b.height / 2.0f;
    return middleA >= b.y && middleA <= Bottom(b) && middleB >= a.y && middleB <= Bottom(a);
}

// The words of a line's neighbour rows (FindNeighbourRows), found line by
// line as the lines are cut. The words of a neighbour's row are those of the
// neighbour and of every other line standing in its row (ShareHeight), but
// the asking line's own. A row depends on the neighbour's height only, so it
// is gathered once for every neighbour of that height, from the lines filed
// by height: a page of many lines never compares each line with all.
class NeighbourRowFinder {
public:
    explicit NeighbourRowFinder(const nsPDFData::CTextPage& page) : lines_(FindLineNeighbours(page))
    {
        for (const auto& [line, unused] : lines_) {
            filed_.push_back(line);
            heights_.Add(RectF{0.0f, line->y, 0.0f, line->height});
        }
    }

    // Empty rows for a line that is not one of the page's blocks' lines.
    NeighbourRows RowsOf(const CTextLine& line)
    {
        const auto found = lines_.find(&line);
        if (found == lines_.end())
            return {};
        return NeighbourRows{RowWords(line, found->second.above), RowWords(line, found->second.below)};
    }

    std::vector<const CTextLine*> Lines() const { return filed_; }

private:
    struct RowWord {
        const CTextWord* word;
        const CTextLine* line;
    };
    using Row = std::vector<RowWord>;

    std::vector<const CTextWord*> RowWords(const CTextLine& line, const CTextLine* neighbour)
    {
        std::vector<const CTextWord*> words;
        if (neighbour == nullptr)
            return words;
        const Row& row = RowAt(*neighbour);
        words.reserve(row.size());
        for (const RowWord& entry : row)
            if (entry.line != &line)
                words.push_back(entry.word);
        return words;
    }

    const Row& RowAt(const CTextLine& neighbour)
    {
        // A height that is not a sound interval does not stand in its own
        // row: such a neighbour's row is gathered for it alone.
        const bool sound = std::isfinite(neighbour.y) && std::isfinite(neighbour.height) && neighbour.height >= 0.0f;
        if (!sound) {
            odd_ = GatherRow(neighbour);
            return odd_;
        }
        const auto [found, added] = rows_.try_emplace(std::make_pair(neighbour.y, neighbour.height));
        if (added)
            found->second = GatherRow(neighbour);
        return found->second;
    }

    Row GatherRow(const CTextLine& neighbour)
    {
        Row row;
        heights_.ForEachNear(RectF{0.0f, neighbour.y, 0.0f, neighbour.height}, [&](std::size_t id) {
            const CTextLine* other = filed_[id];
            if (other == &neighbour || ShareHeight(*other, neighbour))
                for (const CTextBase* child : other->children)
                    if (const auto* word = dynamic_cast<const CTextWord*>(child))
                        row.push_back(RowWord{word, other});
            return false;
        });
        // The lines come in no order: ties fall to the words' other edges.
        std::sort(row.begin(), row.end(), [](const RowWord& a, const RowWord& b) {
            return std::tie(a.word->x, a.word->y, a.word->width, a.word->height) <
                   std::tie(b.word->x, b.word->y, b.word->width, b.word->height);
        });
        return row;
    }

    const LineNeighbourMap lines_;
    std::vector<const CTextLine*> filed_;
    BoxGrid heights_;
    std::map<std::pair<float, float>, Row> rows_;
    Row odd_;
};

void FilePiece(const CTextLine& piece, const std::vector<RegionBox>& regions, std::vector<SortCellList>& cellLists)
{
    for (std::size_t r = 0; r < regions.size() && r < cellLists.size(); ++r) {
        const RegionBox& region = regions[r];
        if (PieceInRegion(RectF{region.x, region.y, region.width, region.height}, piece.Box()))
            cellLists[r].push_back(CSortCell{&piece, 0, 0, 0, 1});
    }
}

void FileObject(const CTextBase* object, const std::vector<RegionBox>& regions, std::vector<SortCellList>& cellLists,
                StructTableStore& store, const std::vector<RectF>& rules, NeighbourRowFinder* rows)
{
    // Only lines hold text; anything else in a line list has none to show.
    // A found table's words are in its cells, which make a table of their
    // own (BuildFoundTables).
    const auto* line = dynamic_cast<const CTextLine*>(object);
    if (line == nullptr || line->kind == nsPDFData::TEXT_KIND_TABLE)
        return;
    SplitLineIntoCellPieces(*line, regions, cellLists, store, rules, rows ? rows->RowsOf(*line) : NeighbourRows{});
}

}  // namespace

StructTableStore::~StructTableStore()
{
    Clear();
}

CTextLine* StructTableStore::NewPiece(std::list<CTextBase*> words, const RectF& box)
{
    auto piece = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_RAW_LINE);
    piece->children = std::move(words);
    piece->SetBox(box);
    pieces_.push_back(std::move(piece));
    return pieces_.back().get();
}

CTextLine* StructTableStore::NewPieceOfLines(std::list<CTextBase*> lines, const RectF& box)
{
    auto piece = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_RAW_LINE);
    piece->childLines = std::move(lines);
    piece->SetBox(box);
    pieces_.push_back(std::move(piece));
    return pieces_.back().get();
}

CTable* StructTableStore::NewTable()
{
    tables_.push_back(std::make_unique<CTable>());
    return tables_.back().get();
}

void StructTableStore::Clear()
{
    tables_.clear();
    // The words and lines are the page's: forget them before the piece would
    // delete them.
    for (auto& piece : pieces_) {
        piece->children.clear();
        piece->childLines.clear();
    }
    pieces_.clear();
}

void BuildRegionTables(const std::vector<RegionBox>& regions, const nsPDFData::CTextPage& page, TableList& tables,
                       StructTableStore& store)
{
    std::vector<SortCellList> cellLists(regions.size());
    CollectPageLines(page, regions, cellLists, store);
    for (SortCellList& cells : cellLists) {
        CTable* table = store.NewTable();
        BuildTableGrid(cells, *table);
        tables.push_back(table);
    }
}

namespace {

// Found tables nest no deeper than a page allows; the bound keeps a damaged
// model from recursing without end.
constexpr int kDeepestCellNesting = 16;

// The lines of a cell's content that hold words, top to bottom as the cell
// keeps them.
void CollectWordLines(CTextBase* item, std::list<CTextBase*>& lines, int depth)
{
    const auto* line = dynamic_cast<const CTextLine*>(item);
    if (line == nullptr || depth > kDeepestCellNesting)
        return;
    const bool holdsWords = std::any_of(line->children.begin(), line->children.end(), [](const CTextBase* child) {
        return dynamic_cast<const CTextWord*>(child) != nullptr;
    });
    if (holdsWords) {
        lines.push_back(item);
        return;
    }
    for (CTextBase* child : line->childLines)
        CollectWordLines(child, lines, depth + 1);
}

RectF LinesBox(const std::list<CTextBase*>& lines)
{
    RectF box = lines.front()->Box();
    for (const CTextBase* line : lines)
        RectUnion(box, line->Box(), box);
    return box;
}

void AddFoundTable(const nsPDFData::CLogicTable& found, TableList& tables, StructTableStore& store)
{
    if (found.rowLines.size() < 2 || found.columnLines.size() < 2)
        return;
    CTable* table = store.NewTable();
    table->rowPositions = found.rowLines;
    table->columnPositions = found.columnLines;
    const std::size_t rows = found.rowLines.size() - 1;
    const std::size_t columns = found.columnLines.size() - 1;
    table->grid.assign(rows, std::vector<CExcelCell>(columns));
    std::vector<const LogicTableCell*> cells(found.cells.begin(), found.cells.end());
    std::erase(cells, nullptr);
    std::sort(cells.begin(), cells.end(), [](const LogicTableCell* a, const LogicTableCell* b) {
        return std::tie(a->firstRow, a->firstColumn) < std::tie(b->firstRow, b->firstColumn);
    });
    for (const LogicTableCell* cell : cells) {
        if (cell->firstRow < 1 || cell->firstColumn < 1 || static_cast<std::size_t>(cell->firstRow) > rows ||
            static_cast<std::size_t>(cell->firstColumn) > columns)
            continue;
        std::list<CTextBase*> lines;
        CollectWordLines(cell->content, lines, 0);
        if (lines.empty())
            continue;
        // A cell of one line shows the line itself, as a piece cut from the
        // flow would.
        const CTextLine* source = lines.size() == 1 ? static_cast<const CTextLine*>(lines.front())
                                                    : store.NewPieceOfLines(lines, LinesBox(lines));
        CShowCell shown;
        shown.source = source;
        shown.start = nsPDFData::CCellNum{cell->firstRow, cell->firstColumn};
        shown.end = shown.start;
        table->cells.push_back(shown);
        table->grid[static_cast<std::size_t>(cell->firstRow - 1)][static_cast<std::size_t>(cell->firstColumn - 1)]
            .index = static_cast<int>(table->cells.size());
    }
    tables.push_back(table);
}

void AddFoundTablesIn(const CTextBase* object, TableList& tables, StructTableStore& store)
{
    if (const auto* found = dynamic_cast<const nsPDFData::CLogicTable*>(object))
        AddFoundTable(*found, tables, store);
}

// Layout puts a table that leaves the flow into a column of its own.
const CTextLine* OutOfFlowTableColumn(const CTextBase* object)
{
    const auto* column = dynamic_cast<const CTextLine*>(object);
    if (column == nullptr || column->kind == nsPDFData::TEXT_KIND_TABLE || column->childLines.empty())
        return nullptr;
    const auto isTable = [](const CTextBase* child) {
        return dynamic_cast<const nsPDFData::CLogicTable*>(child) != nullptr;
    };
    return std::all_of(column->childLines.begin(), column->childLines.end(), isTable) ? column : nullptr;
}

}  // namespace

void BuildFoundTables(const nsPDFData::CTextPage& page, TableList& tables, StructTableStore& store)
{
    for (const CTextBase* block : page.blocks) {
        const auto* blockLine = dynamic_cast<const CTextLine*>(block);
        if (!blockLine)
            continue;
        for (const CTextBase* column : blockLine->childLines)
            if (const auto* columnLine = dynamic_cast<const CTextLine*>(column))
                for (const CTextBase* object : columnLine->childLines)
                    AddFoundTablesIn(object, tables, store);
    }
    for (const OutOfFlowItem* item : page.outOfFlow) {
        if (!item || !item->item)
            continue;
        if (const CTextLine* column = OutOfFlowTableColumn(item->item))
            for (const CTextBase* object : column->childLines)
                AddFoundTablesIn(object, tables, store);
        else
            AddFoundTablesIn(item->item, tables, store);
    }
}

std::unique_ptr<StructPageTables> BuildStructPageTables(const nsPDFData::CTextPage& page)
{
    auto built = std::make_unique<StructPageTables>();
    built->upright = TurnPageUpright(page);
    // A turned page is read from its upright copy, as one region.
    const nsPDFData::CTextPage& source = built->upright ? *built->upright : page;
    RegionBox region;
    region.x = source.x;
    region.y = source.y;
    region.width = source.width;
    region.height = source.height;
    BuildRegionTables({region}, source, built->tables, built->store);
    if (built->upright)
        return built;
    // A scanned page's ruled tables, found on its image, follow the page's
    // own table: their cells are known, not rebuilt from the text.
    BuildFoundTables(page, built->tables, built->store);
    return built;
}

void CollectPageLines(const nsPDFData::CTextPage& page, const std::vector<RegionBox>& regions,
                      std::vector<SortCellList>& cellLists, StructTableStore& store)
{
    const std::vector<RectF> rules = UprightRules(page);
    // Each line's rows are found as it is cut, and dropped after: a page of
    // many lines would otherwise hold every line's rows at once.
    NeighbourRowFinder rows(page);
    for (const CTextBase* block : page.blocks) {
        const auto* blockLine = dynamic_cast<const CTextLine*>(block);
        if (!blockLine)
            continue;
        for (const CTextBase* column : blockLine->childLines) {
            const auto* columnLine = dynamic_cast<const CTextLine*>(column);
            if (!columnLine)
                continue;
            for (const CTextBase* object : columnLine->childLines)
                FileObject(object, regions, cellLists, store, rules, &rows);
        }
    }
    for (const OutOfFlowItem* item : page.outOfFlow) {
        if (item && item->item && !OutOfFlowTableColumn(item->item))
            FileObject(item->item, regions, cellLists, store, rules, nullptr);
    }
}

std::unordered_map<const CTextLine*, NeighbourRows> FindNeighbourRows(const nsPDFData::CTextPage& page)
{
    // Every line of the page's blocks has an entry, with neighbours or none.
    NeighbourRowFinder finder(page);
    std::unordered_map<const CTextLine*, NeighbourRows> rows;
    for (const CTextLine* line : finder.Lines())
        rows[line] = finder.RowsOf(*line);
    return rows;
}

void SplitLineIntoCellPieces(const CTextLine& line, const std::vector<RegionBox>& regions,
                             std::vector<SortCellList>& cellLists, StructTableStore& store,
                             const std::vector<RectF>& rules, const NeighbourRows& rows)
{
    const std::list<CTextBase*>& words = line.children;
    std::vector<std::list<CTextBase*>::const_iterator> starts;
    if (words.size() >= 2) {
        auto it = words.begin();
        float previousRight = Right(**it);
        for (++it; it != words.end(); ++it) {
            const CTextBase& word = **it;
            const float size = FontSize(&word);
            if (RuleBetween(rules, previousRight, word.x, word.y + word.height / 2.0f) ||
                (word.x - previousRight > kCutGapSizes * size && CutsAtWideGap(rows, previousRight, word.x, size)))
                starts.push_back(it);
            previousRight = Right(**it);
        }
    }
    if (starts.empty()) {
        FilePiece(line, regions, cellLists);
        return;
    }

    starts.insert(starts.begin(), words.begin());
    starts.push_back(words.end());
    for (std::size_t s = 0; s + 1 < starts.size(); ++s) {
        std::list<CTextBase*> run(starts[s], starts[s + 1]);
        const CTextBase& first = *run.front();
        const RectF box{first.x, line.y, Right(*run.back()) - first.x, line.height};
        FilePiece(*store.NewPiece(std::move(run), box), regions, cellLists);
    }
}

bool PieceInRegion(const RectF& region, const RectF& piece)
{
    if (static_cast<int>(region.width) == 0 || static_cast<int>(region.height) == 0)
        return false;
    const float overlapWidth = std::min(piece.x + piece.width, region.x + region.width) - std::max(piece.x, region.x);
    const float overlapHeight =
        std::min(piece.y + piece.height, region.y + region.height) - std::max(piece.y, region.y);
    if (!(overlapWidth > 0.0f) || !(overlapHeight > 0.0f))
        return false;
    return overlapWidth * overlapHeight / (piece.width * piece.height) > 0.6f;
}

bool PiecesOverlapHorizontally(const RectF& a, const RectF& b)
{
    const float overlap = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    return !(0.3f * std::min(a.width, b.width) > overlap);
}

namespace {

void AssignRows(SortCellList& cells, CTable& table, int& rowCount)
{
    // Pieces of equal bottom edges keep their reading order.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const CSortCell& a, const CSortCell& b) { return Bottom(*a.piece) < Bottom(*b.piece); });
    // A row takes, in the pieces' order, the pieces left that start higher
    // than its first piece's bottom (less a tenth of its height). The pieces
    // left wait by their top, so a row looks at those only, however many
    // rows there are; a top that is no number never joins a row.
    std::set<std::pair<float, std::size_t>> waiting;
    for (std::size_t j = 0; j < cells.size(); ++j)
        if (!std::isnan(cells[j].piece->y))
            waiting.emplace(cells[j].piece->y, j);
    std::vector<const CTextLine*> members;
    std::vector<std::size_t> higher;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        waiting.erase({cells[i].piece->y, i});
        if (cells[i].row == 0) {
            ++rowCount;
            const CTextLine& first = *cells[i].piece;
            members.assign(1, &first);
            if (table.rowPositions.empty())
                table.rowPositions.push_back(first.y);
            table.rowPositions.push_back(Bottom(first));
            cells[i].row = rowCount;
            // Every piece before i has its row: those waiting come after it.
            higher.clear();
            for (auto it = waiting.begin(); it != waiting.end() && Bottom(first) - it->first > 0.1f * first.height;
                 ++it)
                higher.push_back(it->second);
            std::sort(higher.begin(), higher.end());
            for (const std::size_t j : higher) {
                const CTextLine& candidate = *cells[j].piece;
                const bool overlaps = std::any_of(members.begin(), members.end(), [&](const CTextLine* member) {
                    return PiecesOverlapHorizontally(member->Box(), candidate.Box());
                });
                if (overlaps)
                    continue;
                cells[j].row = rowCount;
                cells[i].aloneInRow = 0;
                cells[j].aloneInRow = 0;
                members.push_back(&candidate);
                waiting.erase({candidate.y, j});
            }
        }
        cells[i].sortKey = 1;
    }
}

void AssignColumns(SortCellList& cells, CTable& table, int rowCount, int& columnCount)
{
    std::stable_sort(cells.begin(), cells.end(),
                     [](const CSortCell& a, const CSortCell& b) { return Right(*a.piece) < Right(*b.piece); });
    std::vector<bool> rowTaken(static_cast<std::size_t>(rowCount) + 1, false);
    std::vector<int> takenRows;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].column != 0)
            continue;
        ++columnCount;
        for (int row : takenRows)
            rowTaken[static_cast<std::size_t>(row)] = false;
        takenRows.clear();

        const CTextLine& first = *cells[i].piece;
        float extent = Right(first);
        if (table.columnPositions.empty())
            table.columnPositions.push_back(first.x);
        table.columnPositions.push_back(Right(first));
        cells[i].column = columnCount;
        rowTaken[static_cast<std::size_t>(cells[i].row)] = true;
        takenRows.push_back(cells[i].row);

        auto qualifies = [&](const CSortCell& cell) {
            return cell.column == 0 && cell.piece->x < extent && !rowTaken[static_cast<std::size_t>(cell.row)];
        };
        auto join = [&](CSortCell& cell) {
            cell.column = columnCount;
            // A piece alone in its row (a heading) joins the column but never
            // widens it.
            if (Right(*cell.piece) > extent && cell.aloneInRow == 0)
                extent = Right(*cell.piece);
            rowTaken[static_cast<std::size_t>(cell.row)] = true;
            takenRows.push_back(cell.row);
        };
        for (std::size_t j = i + 1; j < cells.size(); ++j) {
            if (!qualifies(cells[j]))
                continue;
            join(cells[j]);
            for (std::size_t k = i + 1; k < cells.size(); ++k) {
                if (qualifies(cells[k]))
                    join(cells[k]);
            }
        }
    }
}

}  // namespace

void BuildTableGrid(SortCellList& cells, CTable& table)
{
    int rowCount = 0;
    int columnCount = 0;
    AssignRows(cells, table, rowCount);
    AssignColumns(cells, table, rowCount, columnCount);

    table.grid.assign(static_cast<std::size_t>(rowCount),
                      std::vector<CExcelCell>(static_cast<std::size_t>(columnCount)));
    table.cells.reserve(cells.size());
    for (std::size_t e = 0; e < cells.size(); ++e) {
        const CSortCell& sorted = cells[e];
        CShowCell cell;
        cell.source = sorted.piece;
        cell.start = nsPDFData::CCellNum{sorted.row, sorted.column};
        cell.end = cell.start;
        table.grid[static_cast<std::size_t>(sorted.row - 1)][static_cast<std::size_t>(sorted.column - 1)].index =
            static_cast<int>(e) + 1;
        table.cells.push_back(std::move(cell));
    }
}

void MergeTablesIntoOne(CTable& target, const TableList& sources)
{
    const bool anyCell = std::any_of(sources.begin(), sources.end(),
                                     [](const CTable* source) { return source && !source->cells.empty(); });
    if (!anyCell)
        return;

    std::size_t positions = 0;
    for (const CTable* source : sources)
        positions = std::max(positions, source->columnPositions.size());
    target.columnPositions.assign(1, 0.0f);
    for (std::size_t n = 1; n < positions; ++n) {
        float widest = 0.0f;
        bool any = false;
        for (const CTable* source : sources) {
            if (source->columnPositions.size() <= n)
                continue;
            const float width = source->columnPositions[n] - source->columnPositions[n - 1];
            widest = any ? std::max(widest, width) : width;
            any = true;
        }
        target.columnPositions.push_back(target.columnPositions.back() + widest);
    }
    const std::size_t columns = positions > 0 ? positions - 1 : 0;

    int rowOffset = 0;
    int cellOffset = 0;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const CTable& source = *sources[s];
        for (const CShowCell& cell : source.cells) {
            CShowCell copy;
            copy.source = cell.source;
            copy.format = cell.format;
            copy.start = nsPDFData::CCellNum{cell.start.row + rowOffset, cell.start.column};
            copy.end = nsPDFData::CCellNum{cell.end.row + rowOffset, cell.end.column};
            target.cells.push_back(std::move(copy));
        }
        for (std::size_t r = 0; r < source.grid.size(); ++r) {
            if (s == 0 && r == 0)
                target.rowPositions.push_back(0.0f);
            else if (!target.rowPositions.empty())
                target.rowPositions.push_back(target.rowPositions.back() + kStructMergedRowStep);
            std::vector<CExcelCell> row(columns, CExcelCell{nsPDFData::STRUCT_SLOT_COVERED});
            for (std::size_t c = 0; c < source.grid[r].size() && c < columns; ++c) {
                const int index = source.grid[r][c].index;
                row[c].index = index < 0 ? index : index + cellOffset;
            }
            target.grid.push_back(std::move(row));
        }
        rowOffset += static_cast<int>(source.grid.size());
        cellOffset += static_cast<int>(source.cells.size());

        if (s + 1 < sources.size()) {
            if (!target.rowPositions.empty())
                target.rowPositions.push_back(target.rowPositions.back() + kStructMergedRowStep);
            target.grid.emplace_back(columns, CExcelCell{nsPDFData::STRUCT_SLOT_COVERED});
            ++rowOffset;
        }
    }
}

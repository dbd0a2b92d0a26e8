/*
 * Manages the lifetime of the page model's records and fits an area taken from one page onto
 * another. Owning raw pointers are freed in the destructors, and the Init functions free what a
 * record held before they reset it, so a record can be used again. CloneToPage builds an area with
 * rulings and a table of its own, while CopyFrom only shares pointers. ClipAreaToPage then cuts
 * rectangle, rulings and table bands in turn, changing the area in place, so it must work on an
 * area that shares nothing.
 */
#include "model/PageRecords.h"

#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

std::unique_ptr<ShapeSegment> ShapeSegment::CopyTo() const
{
    auto copy = std::make_unique<ShapeSegment>(*this);
    // Only the intervals are dropped; the copied region still points to the same joined pieces as
    // the source.
    copy->coveredIntervals.clear();
    return copy;
}

void CopyRegionBox(const ShapeSegment& source, ShapeSegment& target)
{
    target.region = source.region;
    target.absorbed = source.absorbed;
    target.horizontal = source.horizontal;
}

void DeleteShapeSegment(ShapeSegment* segment)
{
    delete segment;
}

PathGroup::~PathGroup()
{
    for (ShapeSegment* segment : segments)
        delete segment;
}

void InitPathGroup(PathGroup& group)
{
    // The group owns its segments through raw pointers, so they must be deleted before the list is
    // cleared, or they would leak.
    for (ShapeSegment* segment : group.segments)
        delete segment;
    group.segments.clear();
    group.red = group.green = group.blue = 0.0;
    group.alpha = 1.0;
    group.filled = true;
    group.closed = false;
    group.hasClip = false;
    group.isDecoration = false;
    group.visible = true;
    group.seeThrough = false;
    group.x = group.y = group.width = group.height = 0.0f;
    group.clipX = group.clipY = group.clipWidth = group.clipHeight = 0.0f;
    group.sequence = 0;
    group.nodeIndex = 0;
    group.linkKind = LinkKind::None;
    group.linkTarget.clear();
}

void FreePathGroup(PathGroup* group)
{
    delete group;
}

ImageRecord::~ImageRecord()
{
    delete[] data;
}

void InitImageRecord(ImageRecord& record)
{
    // This also resets data, dataSize and linkTarget, which is why they are missing from the
    // assignments below.
    FreeImageRecordData(record);
    record.pixelWidth = record.pixelHeight = 0.0f;
    record.x = record.y = record.width = record.height = 0.0f;
    record.sequence = 0;
    record.linkKind = LinkKind::None;
    record.nodeIndex = 0;
    record.areaFlag = 0;
    record.opaque = false;
    record.imageNumber = 0;
}

void FreeImageRecordData(ImageRecord& record)
{
    delete[] record.data;
    // Null again, so that a second call or the destructor does not free the same bytes twice.
    record.data = nullptr;
    record.dataSize = 0;
    record.linkTarget.clear();
}

void DeleteImageRecord(ImageRecord* record)
{
    delete record;
}

OutOfFlowItem::~OutOfFlowItem()
{
    delete item;
}

void InitOutOfFlowItem(OutOfFlowItem& item)
{
    delete item.item;
    item.item = nullptr;
    item.x = item.y = item.width = item.height = 0.0f;
    item.angle = 0;
}

void InitCellBorders(CellBorders& borders)
{
    borders = CellBorders{};
}

void CopyCellBorders(const CellBorders& source, CellBorders& destination)
{
    destination = source;
}

LogicTableCell::~LogicTableCell()
{
    delete content;
}

std::unique_ptr<LogicTableCell> LogicTableCell::CopyTo() const
{
    auto copy = std::make_unique<LogicTableCell>();
    copy->firstRow = firstRow;
    copy->firstColumn = firstColumn;
    copy->lastRow = lastRow;
    copy->lastColumn = lastColumn;
    copy->borders = borders;
    copy->fillRed = fillRed;
    copy->fillGreen = fillGreen;
    copy->fillBlue = fillBlue;
    copy->fillAlpha = fillAlpha;
    copy->colorIndex = colorIndex;
    copy->text = text;
    return copy;
}

namespace nsPDFData {

// The base is built afresh as a table and takes over only the box, so text children of the source
// line are not carried along. Each cell pointer is followed, so the source may hold no null cells;
// the copies belong to this table, whose destructor deletes them.
CLogicTable::CLogicTable(const CLogicTable& source)
    : CTextLine(TEXT_KIND_TABLE), rowLines(source.rowLines), columnLines(source.columnLines)
{
    SetBox(source.Box());
    cells.reserve(source.cells.size());
    for (const LogicTableCell* cell : source.cells)
        cells.push_back(cell->CopyTo().release());
}

CLogicTable::~CLogicTable()
{
    for (LogicTableCell* cell : cells)
        delete cell;
}

}  // namespace nsPDFData

namespace {

// Searches the object's tree depth first and stops at the first word with text. A null object
// fails all three casts and gives false, so callers need not test a cell's content first.
bool HoldsWord(const nsPDFData::CTextBase* object)
{
    if (const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(object))
        return !word->text.empty();
    // Must be tested before the line: a table is also a CTextLine, and the line branch would look
    // at its children instead of its cells.
    if (const auto* table = dynamic_cast<const nsPDFData::CLogicTable*>(object)) {
        for (const LogicTableCell* cell : table->cells)
            if (cell && HoldsWord(cell->content))
                return true;
        return false;
    }
    const auto* line = dynamic_cast<const nsPDFData::CTextLine*>(object);
    if (!line)
        return false;
    for (const nsPDFData::CTextBase* child : line->children)
        if (HoldsWord(child))
            return true;
    for (const nsPDFData::CTextBase* child : line->childLines)
        if (HoldsWord(child))
            return true;
    return false;
}

}  // namespace

std::vector<bool> RowsHoldingText(const nsPDFData::CLogicTable& table)
{
    // Four lines bound three bands. With fewer than two lines there is no band, and the test keeps
    // the unsigned size from wrapping below zero.
    const int rows = table.rowLines.size() > 1 ? static_cast<int>(table.rowLines.size()) - 1 : 0;
    std::vector<bool> holding(static_cast<std::size_t>(rows), false);
    for (const LogicTableCell* cell : table.cells) {
        if (!cell || !HoldsWord(cell->content))
            continue;
        // A merged cell marks each band it spans. Its bands are clamped to the table, so a cell
        // over bands 0 to 5 of a table of three marks only indexes 0 to 2.
        for (int row = std::max(1, cell->firstRow); row <= std::min(rows, cell->lastRow); ++row)
            holding[static_cast<std::size_t>(row - 1)] = true;
    }
    return holding;
}

PageArea::~PageArea()
{
    // The four border pointers are not deleted on their own: they point into these two lists, and
    // deleting them too would free a segment twice.
    for (ShapeSegment* segment : horizontalRulings)
        delete segment;
    for (ShapeSegment* segment : verticalRulings)
        delete segment;
    delete table;
}

void PageArea::CopyFrom(const PageArea& source)
{
    if (&source == this)
        return;
    x = source.x;
    y = source.y;
    width = source.width;
    height = source.height;
    page = source.page;
    areaKind = source.areaKind;
    horizontalRulings = source.horizontalRulings;
    verticalRulings = source.verticalRulings;
    attachedHorizontal = source.attachedHorizontal;
    attachedVertical = source.attachedVertical;
    leftBorder = source.leftBorder;
    topBorder = source.topBorder;
    rightBorder = source.rightBorder;
    bottomBorder = source.bottomBorder;
    table = source.table;
    tag = source.tag;
}

namespace {

// The part of a ruling that an area's clone keeps: what identifies and draws
// the line (its ruling box, colour and width), not the path it came from.
ShapeSegment* CloneAreaRuling(const ShapeSegment& source)
{
    auto* copy = new ShapeSegment;
    copy->stroked = source.stroked;
    // The region's joined pieces come along as pointers and are still the source's; the copy does
    // not own them.
    CopyRegionBox(source, *copy);
    copy->red = source.red;
    copy->green = source.green;
    copy->blue = source.blue;
    copy->alpha = source.alpha;
    copy->lineWidth = source.lineWidth;
    return copy;
}

}  // namespace

std::unique_ptr<PageArea> PageArea::CloneWithoutTable() const
{
    auto clone = std::make_unique<PageArea>();
    clone->x = x;
    clone->y = y;
    clone->width = width;
    clone->height = height;
    clone->page = page;
    clone->areaKind = areaKind;

    // Maps each source ruling to its copy, so that the border pointers can be moved over to the
    // clone's own lines. Both lists must be cloned before the first border is looked up. A null
    // border is not in the map and stays null.
    std::map<const ShapeSegment*, ShapeSegment*> copies;
    const auto cloneList = [&copies](const std::list<ShapeSegment*>& from, std::list<ShapeSegment*>& to) {
        for (const ShapeSegment* segment : from) {
            to.push_back(CloneAreaRuling(*segment));
            copies.emplace(segment, to.back());
        }
    };
    cloneList(horizontalRulings, clone->horizontalRulings);
    cloneList(verticalRulings, clone->verticalRulings);

    // A border that is not in the own lists has no copy; the clone then has
    // no such border rather than a pointer into the source.
    const auto remap = [&copies](const ShapeSegment* border) -> ShapeSegment* {
        const auto found = copies.find(border);
        return found == copies.end() ? nullptr : found->second;
    };
    clone->leftBorder = remap(leftBorder);
    clone->topBorder = remap(topBorder);
    clone->rightBorder = remap(rightBorder);
    clone->bottomBorder = remap(bottomBorder);
    return clone;
}

std::unique_ptr<PageArea> PageArea::CloneToPage(int pageNumber) const
{
    auto clone = CloneWithoutTable();
    clone->page = pageNumber;
    // The table's copy constructor leaves the cells' content out, so the new page starts with the
    // grid and not the text objects.
    if (table)
        clone->table = new nsPDFData::CLogicTable(*table);
    return clone;
}

nsPDFData::CLogicTable* PageArea::DetachTable()
{
    // The pointer is cleared as it is handed over, so the area's destructor does not delete the
    // caller's table.
    return std::exchange(table, nullptr);
}

void DeleteArea(PageArea* area)
{
    delete area;
}

namespace {

// The own rulings of one direction cut to the page: horizontal rulings lie at
// a y and run along x, vertical ones the other way round.
void ClipRulings(PageArea& area, bool horizontal, const RectF& page)
{
    // The accessors below return references into the ruling box, so the same code reads and moves
    // lines of either direction.
    std::list<ShapeSegment*>& rulings = horizontal ? area.horizontalRulings : area.verticalRulings;
    const float low = horizontal ? page.y : page.x;
    const float high = horizontal ? Bottom(page) : Right(page);
    const float alongLow = horizontal ? page.x : page.y;
    const float alongHigh = horizontal ? Right(page) : Bottom(page);
    const auto position = [horizontal](ShapeSegment& ruling) -> float& {
        return horizontal ? ruling.region.y : ruling.region.x;
    };
    const auto start = [horizontal](ShapeSegment& ruling) -> float& {
        return horizontal ? ruling.region.x : ruling.region.y;
    };
    const auto length = [horizontal](ShapeSegment& ruling) -> float& {
        return horizontal ? ruling.region.width : ruling.region.height;
    };

    // The line furthest out past an edge closes the table on that edge, in
    // its own colour and width, unless a line already lies there.
    constexpr float kOnEdge = 1.0f;
    // This pass only measures. It must finish before the next one moves lines, since which line is
    // furthest out, and whether an edge is already closed, depends on the whole list.
    std::optional<float> outerBefore;
    std::optional<float> outerAfter;
    bool closedLow = false;
    bool closedHigh = false;
    for (ShapeSegment* ruling : rulings) {
        const float at = position(*ruling);
        if (at < low) {
            outerBefore = std::min(outerBefore.value_or(at), at);
        } else if (at > high) {
            outerAfter = std::max(outerAfter.value_or(at), at);
        } else {
            closedLow = closedLow || at - low < kOnEdge;
            closedHigh = closedHigh || high - at < kOnEdge;
        }
    }
    for (auto it = rulings.begin(); it != rulings.end();) {
        ShapeSegment& ruling = **it;
        float& at = position(ruling);
        bool keep = true;
        // On a page from 0 to 600 with lines at -30, -10 and 50, the line at -30 moves to 0 and
        // the one at -10 goes. Were there also a line at 0.5, both would go. The comparison comes
        // before the assignment because `at` refers to the ruling itself; lines tied for furthest
        // out are all kept.
        if (at < low) {
            keep = !closedLow && at == *outerBefore;
            at = low;
        } else if (at > high) {
            keep = !closedHigh && at == *outerAfter;
            at = high;
        }
        // Both ends are worked out before either is written, since the far end depends on the old
        // start. A ruling from -20 with length 100 on a page starting at 0 becomes 0 with length
        // 80. One that merely touches the box is kept with length 0.
        const float from = std::max(start(ruling), alongLow);
        const float to = std::min(start(ruling) + length(ruling), alongHigh);
        if (keep && to >= from) {
            start(ruling) = from;
            length(ruling) = to - from;
            ++it;
            continue;
        }
        // A border pointer to this ruling is cleared before the ruling is deleted, or it would
        // dangle. That side of the area then has no border line.
        for (ShapeSegment** border : {&area.leftBorder, &area.topBorder, &area.rightBorder, &area.bottomBorder})
            if (*border == &ruling)
                *border = nullptr;
        DeleteShapeSegment(&ruling);
        it = rulings.erase(it);
    }
}

// The bands of one direction of a table that reach into low..high: the
// first and last (1-based; 0 when none does) and their lines cut to it.
struct KeptBands {
    int first = 0;
    int last = 0;
    std::vector<float> lines;
};

KeptBands BandsWithin(const std::vector<float>& lines, float low, float high)
{
    KeptBands kept;
    for (std::size_t band = 1; band < lines.size(); ++band) {
        // A band that only touches the range at its edge does not count as reaching into it.
        if (lines[band] <= low || lines[band - 1] >= high)
            continue;
        // The first kept band adds its leading line as well; later ones add only their far line,
        // as the near one is already there. So there is always one line more than kept bands.
        if (kept.first == 0) {
            kept.first = static_cast<int>(band);
            kept.lines.push_back(std::max(lines[band - 1], low));
        }
        kept.last = static_cast<int>(band);
        kept.lines.push_back(std::min(lines[band], high));
    }
    return kept;
}

// False when no cell of the table reaches onto the page.
bool ClipTable(nsPDFData::CLogicTable& table, const RectF& page)
{
    const KeptBands rows = BandsWithin(table.rowLines, page.y, Bottom(page));
    const KeptBands columns = BandsWithin(table.columnLines, page.x, Right(page));
    // Nothing has been changed yet at this point; past it both line lists hold at least two
    // entries, which the box below relies on.
    if (rows.first == 0 || columns.first == 0)
        return false;
    // Erasing removes only the pointer, so the cell is freed here. A merged cell goes only when
    // its whole span lies outside the kept bands in one direction.
    std::erase_if(table.cells, [&](LogicTableCell* cell) {
        const bool off = cell->lastRow < rows.first || cell->firstRow > rows.last ||
                         cell->lastColumn < columns.first || cell->firstColumn > columns.last;
        if (off)
            delete cell;
        return off;
    });
    // Spans are cut to the kept bands and renumbered from 1. With rows 2 to 4 kept, a cell over
    // rows 1 to 3 becomes rows 1 to 2. This uses the old numbering, so the cells off the page must
    // be gone by now.
    for (LogicTableCell* cell : table.cells) {
        cell->firstRow = std::max(cell->firstRow, rows.first) - rows.first + 1;
        cell->lastRow = std::min(cell->lastRow, rows.last) - rows.first + 1;
        cell->firstColumn = std::max(cell->firstColumn, columns.first) - columns.first + 1;
        cell->lastColumn = std::min(cell->lastColumn, columns.last) - columns.first + 1;
    }
    table.rowLines = rows.lines;
    table.columnLines = columns.lines;
    // The box is taken from the cut lines, so that it keeps matching the first and last line of
    // each direction.
    table.SetBox(RectF{columns.lines.front(), rows.lines.front(), columns.lines.back() - columns.lines.front(),
                       rows.lines.back() - rows.lines.front()});
    return true;
}

}  // namespace

bool ClipAreaToPage(PageArea& area, const RectF& page)
{
    const RectF box = area.Box();
    // Only the rectangle decides this: when it lies on the page, rulings and table are not looked
    // at.
    if (box.x >= page.x && box.y >= page.y && Right(box) <= Right(page) && Bottom(box) <= Bottom(page))
        return true;
    RectF kept;
    RectIntersection(box, page, kept);
    // Written as a negated test so that a NaN extent is refused too. An area that only touches the
    // page's edge has no extent left and is refused as well.
    if (!(kept.width > 0.0f && kept.height > 0.0f))
        return false;
    area.x = kept.x;
    area.y = kept.y;
    area.width = kept.width;
    area.height = kept.height;
    ClipRulings(area, true, page);
    ClipRulings(area, false, page);
    // Losing the table does not fail the call: the area stays with its cut rectangle and rulings,
    // and the pointer is cleared so that the destructor does not delete the table again.
    if (area.table != nullptr && !ClipTable(*area.table, page)) {
        delete area.table;
        area.table = nullptr;
    }
    return true;
}

#include "model/PageRecords.h"

#include <algorithm>
#include <map>
#include <utility>

std::unique_ptr<ShapeSegment> ShapeSegment::CopyTo() const
{
    auto copy = std::make_unique<ShapeSegment>(*this);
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

bool HoldsWord(const nsPDFData::CTextBase* object)
{
    if (const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(object))
        return !word->text.empty();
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
    const int rows = table.rowLines.size() > 1 ? static_cast<int>(table.rowLines.size()) - 1 : 0;
    std::vector<bool> holding(static_cast<std::size_t>(rows), false);
    for (const LogicTableCell* cell : table.cells) {
        if (!cell || !HoldsWord(cell->content))
            continue;
        for (int row = std::max(1, cell->firstRow); row <= std::min(rows, cell->lastRow); ++row)
            holding[static_cast<std::size_t>(row - 1)] = true;
    }
    return holding;
}

PageArea::~PageArea()
{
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
    if (table)
        clone->table = new nsPDFData::CLogicTable(*table);
    return clone;
}

nsPDFData::CLogicTable* PageArea::DetachTable()
{
    return std::exchange(table, nullptr);
}

void DeleteArea(PageArea* area)
{
    delete area;
}

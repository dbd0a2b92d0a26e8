#include "analysis/tables/TableDetection.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"
#include "analysis/tables/CellFilling.h"
#include "analysis/tables/IndividualDataTable.h"
#include "analysis/tables/LogicTableBuilder.h"
#include "analysis/tables/RulingGrid.h"
#include "analysis/tables/StructureTable.h"
#include "model/Geometry.h"
#include "model/TextPage.h"

#include <cmath>
#include <limits>
#include <memory>

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextLineCopy;
using nsPDFData::CTextPage;

namespace {

// Cells this large (a fraction of the table both ways) mean a frame, not a table.
constexpr float kFrameCellFraction = 0.7f;
// Rulings closer than this to an area, across their direction, meet it.
constexpr float kAttachTolerance = 4.0f;

// Builds the candidate's table with the chosen method; null when none results.
// The text-driven builders rearrange `lines` into rows and items.
std::unique_ptr<CLogicTable> BuildCandidateTable(LineCopyList& lines, PageArea& area, const CTextPage& page,
                                                 bool byDataStructure, bool byIndividualData)
{
    if (byIndividualData)
        return BuildTableByIndividualData(lines, area, page);
    if (byDataStructure)
        return BuildTableByDataStructure(lines, area, page);
    return BuildTableByBorders(area);
}

void TryCandidate(DetectionRun& run, std::unique_ptr<PageArea> candidate, bool byDataStructure,
                  bool byIndividualData)
{
    LineCopyList lines;
    CollectLinesInRect(run.page, candidate->Box(), lines);
    if (lines.empty())
        return;
    std::unique_ptr<CLogicTable> table =
        BuildCandidateTable(lines, *candidate, run.page, byDataStructure, byIndividualData);
    // The text-driven builders leave the copies merged into rows as wide as
    // the table, which would sit mostly inside no cell: the cells are scored
    // against the page's lines as they stand.
    if (byDataStructure || byIndividualData) {
        FreeLineCopyList(lines);
        CollectLinesInRect(run.page, candidate->Box(), lines);
    }
    SortLinesByY(lines);
    const bool accepted = table != nullptr && IsAcceptedTable(*table, lines);
    FreeLineCopyList(lines);
    if (!accepted)
        return;
    candidate->table = table.release();
    AcceptArea(run, std::move(candidate));
}

bool MostlyInside(const CTextBase& item, const RectF& box)
{
    RectF overlap;
    RectIntersection(item.Box(), box, overlap);
    return overlap.width > item.width * 0.5f && overlap.height > item.height * 0.5f;
}

// Whether a vertical ruling runs between the two words of a line.
bool RulingBetween(const std::vector<RectF>& vertical, const CTextBase& left, const CTextBase& right)
{
    const float middle = left.y + left.height * 0.5f;
    for (const RectF& ruling : vertical) {
        if (ruling.y > middle || ruling.y + ruling.height < middle)
            continue;
        const float centre = ruling.x + ruling.width * 0.5f;
        if (centre >= left.x + left.width && centre <= right.x)
            return true;
    }
    return false;
}

// Text on either side of a vertical ruling lies in different cells: the
// recogniser reads a ruled row as one line, which would lie in no cell. The
// pieces become lines of their own, in the line's place; lines crossing no
// ruling stay as they are.
void SplitLinesAtVerticalRulings(const std::vector<RectF>& rulings, CTextPage& page)
{
    std::vector<RectF> vertical;
    for (const RectF& ruling : rulings)
        if (ruling.height > ruling.width)
            vertical.push_back(ruling);
    if (vertical.empty())
        return;
    for (auto it = page.blocks.begin(); it != page.blocks.end(); ++it) {
        CTextLine* block = pwlayout::AsLine(*it);
        CTextLine* line = block && block->childLines.size() == 1 ? pwlayout::AsLine(block->childLines.front()) : nullptr;
        CTextLine* raw = line && line->childLines.size() == 1 ? pwlayout::AsLine(line->childLines.front()) : nullptr;
        if (raw == nullptr || raw->children.size() < 2)
            continue;
        auto cut = std::next(raw->children.begin());
        while (cut != raw->children.end() && !RulingBetween(vertical, **std::prev(cut), **cut))
            ++cut;
        if (cut == raw->children.end())
            continue;
        auto piece = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_RAW_LINE);
        piece->children.splice(piece->children.begin(), raw->children, cut, raw->children.end());
        piece->firstWordOrder = -1;
        if (const auto* first = dynamic_cast<const nsPDFData::CTextWord*>(piece->children.front()))
            piece->firstWordOrder = first->order;
        raw->SetBox(UnionOfChildBoxes(*raw));
        line->SetBox(raw->Box());
        block->SetBox(raw->Box());
        AppendRawLineAsBlock(std::move(piece), page);
        // The piece's block goes right after the line it came from, where
        // the walk splits it again at the next ruling.
        page.blocks.splice(std::next(it), page.blocks, std::prev(page.blocks.end()));
    }
}

}  // namespace

void AcceptArea(DetectionRun& run, std::unique_ptr<PageArea> owned)
{
    PageArea* area = owned.get();
    run.page.tables.push_back(owned.release());
    LineCopyList lines;
    CollectLinesInRect(run.page, area->Box(), lines);
    AttachRulingsToArea(*area, run.horizontal, run.vertical);
    // A fill stopped among the cells still hands the moved words to the
    // cells and takes them out of the page's text below.
    run.halted = FillTableCells(*area->table, lines, *area, run.filledRects, run.colourMap, run.colourTable,
                                run.stopped);
    RemoveTableTextFromPage(lines, run.page.blocks);
    for (ShapeSegment* ruling : area->attachedHorizontal)
        MarkRulingInsideArea(*ruling, *area);
    for (ShapeSegment* ruling : area->attachedVertical)
        MarkRulingInsideArea(*ruling, *area);
    // The attached rulings are the page's own segments, which cutting the
    // table's rulings out of the graphics frees next; the page-owned area
    // must not keep pointers to them.
    area->attachedHorizontal.clear();
    area->attachedVertical.clear();
}

void DetectTablesByRulings(CTextPage& page, std::vector<PathGroup*>& filledRects, bool byDataStructure,
                           bool byIndividualData, LayoutStop stopped)
{
    RulingList horizontal;
    RulingList vertical;
    if (!page.pathGroups.empty())
        CollectRulings(page.pathGroups, horizontal, vertical, page.width, page.height);
    if (horizontal.empty() || vertical.empty())
        return;
    CandidateAreas candidates;
    FindRulingGrids(candidates, horizontal, vertical, page.pathGroups);
    if (candidates.empty())
        return;
    FillColorTable colourTable;
    const std::unique_ptr<FillColorMap> colourMap =
        BuildFillColorMap(colourTable, filledRects, FillMapExtent(page.width), FillMapExtent(page.height));
    DetectionRun run{page, filledRects, horizontal, vertical, colourMap.get(), colourTable, stopped};
    // Candidates left untried are freed with the list.
    for (std::unique_ptr<PageArea>& candidate : candidates) {
        if (run.halted || LayoutStopAsked(stopped))
            return;
        TryCandidate(run, std::move(candidate), byDataStructure, byIndividualData);
    }
}

void DetectTablesByImageRulings(const std::vector<RectF>& rulings, CTextPage& page, bool byDataStructure,
                                bool byIndividualData, LayoutStop stopped)
{
    if (rulings.empty())
        return;
    // Each ruling as a black stroke along its middle, as thick as it is.
    std::vector<std::unique_ptr<PathGroup>> strokes;
    for (const RectF& box : rulings) {
        const bool horizontal = box.width > box.height;
        const float thickness = horizontal ? box.height : box.width;
        auto segment = std::make_unique<ShapeSegment>();
        segment->startX = horizontal ? box.x : box.x + box.width * 0.5f;
        segment->startY = horizontal ? box.y + box.height * 0.5f : box.y;
        segment->endX = horizontal ? box.x + box.width : segment->startX;
        segment->endY = horizontal ? segment->startY : box.y + box.height;
        segment->control1X = segment->control2X = segment->startX;
        segment->control1Y = segment->control2Y = segment->startY;
        segment->alpha = 255.0;
        segment->lineWidth = thickness;
        segment->x = box.x;
        segment->y = box.y;
        segment->width = box.width;
        segment->height = box.height;
        segment->region = RegionBox{box.x, box.y, box.width, box.height, {}, {}};
        auto group = std::make_unique<PathGroup>();
        group->filled = false;
        group->alpha = 0.0;
        group->x = box.x;
        group->y = box.y;
        group->width = box.width;
        group->height = box.height;
        group->segments.push_back(segment.release());
        strokes.push_back(std::move(group));
    }
    SplitLinesAtVerticalRulings(rulings, page);
    std::vector<PathGroup*> pageGroups;
    pageGroups.swap(page.pathGroups);
    for (const std::unique_ptr<PathGroup>& group : strokes)
        page.pathGroups.push_back(group.get());
    std::vector<PathGroup*> noFilledRects;
    DetectTablesByRulings(page, noFilledRects, byDataStructure, byIndividualData, stopped);
    // Accepted areas keep no pointer to the page's rulings (AcceptArea).
    page.pathGroups.swap(pageGroups);
}

void CollectLinesInRect(const CTextPage& page, const RectF& box, LineCopyList& lines)
{
    for (const CTextBase* item : page.blocks) {
        const CTextLine* line = pwlayout::AsLine(item);
        if (line != nullptr && MostlyInside(*line, box))
            lines.push_back(new CTextLineCopy(*line));
    }
}

void AttachRulingsToArea(PageArea& area, const RulingList& horizontal, const RulingList& vertical)
{
    const RectF box = area.Box();
    for (ShapeSegment* ruling : horizontal) {
        if (RectIntersectionGrown(RulingBox(*ruling), box, kAttachTolerance).height > 0.0f)
            area.attachedHorizontal.push_back(ruling);
    }
    for (ShapeSegment* ruling : vertical) {
        if (RectIntersectionGrown(RulingBox(*ruling), box, kAttachTolerance).width > 0.0f)
            area.attachedVertical.push_back(ruling);
    }
}

int CellTextScore(const LogicTableCell& cell, const CLogicTable& table, const LineCopyList& lines)
{
    const RectF box = CellBox(cell, table);
    if (box.width > table.width * kFrameCellFraction && box.height > table.height * kFrameCellFraction)
        return -1;
    for (const CTextLineCopy* line : lines) {
        if (box.y > line->y + line->height)
            continue;
        if (line->y > box.y + box.height)
            break;
        if (MostlyInside(*line, box))
            return 1;
    }
    return 0;
}

bool IsAcceptedTable(const CLogicTable& table, const LineCopyList& lines)
{
    if (table.columnLines.size() < 3 || table.rowLines.size() < 3 || table.cells.empty())
        return false;
    int score = 0;
    for (const LogicTableCell* cell : table.cells) {
        const int cellScore = CellTextScore(*cell, table, lines);
        if (cellScore < 0)
            return false;
        score += cellScore;
        if (score >= 2)
            return true;
    }
    return false;
}

bool FillTableCells(CLogicTable& table, LineCopyList& lines, const PageArea& area,
                    std::vector<PathGroup*>& filledRects, const FillColorMap* colourMap,
                    const FillColorTable& colourTable, LayoutStop stopped)
{
    SortLinesByY(lines);
    LineCopyList scratch;
    RulingPieceIndex pieces;
    for (LogicTableCell* cell : table.cells) {
        if (LayoutStopAsked(stopped))
            return true;
        scratch.clear();
        GatherCellText(*cell, table, lines, scratch);
        if (!scratch.empty()) {
            MergeCellBlocks(scratch);
            BuildCellContent(*cell, scratch);
        }
        SetCellBordersAndFill(area, filledRects, table, *cell, colourMap, colourTable, &pieces);
    }
    return false;
}

namespace {

// Takes the words marked for a table out of a raw line; true when any went.
bool RemoveMarkedWords(CTextLine& raw)
{
    bool removed = false;
    for (auto it = raw.children.begin(); it != raw.children.end();) {
        auto* word = dynamic_cast<nsPDFData::CTextWord*>(*it);
        if (word == nullptr || word->order >= 0) {
            ++it;
            continue;
        }
        // A word moved into a cell is owned by the cell's content now.
        if (word->order == kWordDropped)
            delete word;
        it = raw.children.erase(it);
        removed = true;
    }
    return removed;
}

// Walks the child lines of a container, deleting those `keep` finds empty.
template <typename Keep>
void PruneLines(std::list<CTextBase*>& lines, Keep&& keep)
{
    for (auto it = lines.begin(); it != lines.end();) {
        CTextLine* line = pwlayout::AsLine(*it);
        if (line != nullptr && !keep(*line)) {
            delete line;
            it = lines.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void RemoveTableTextFromPage(LineCopyList& lineCopies, std::list<CTextBase*>& pageBlocks)
{
    FreeLineCopyList(lineCopies);
    PruneLines(pageBlocks, [](CTextLine& block) {
        bool lostWords = false;
        PruneLines(block.childLines, [&lostWords](CTextLine& column) {
            PruneLines(column.childLines, [&lostWords](CTextLine& raw) {
                if (pwlayout::IsTable(&raw))
                    return true;
                if (RemoveMarkedWords(raw))
                    lostWords = true;
                return !raw.children.empty();
            });
            return !column.childLines.empty();
        });
        if (block.childLines.empty())
            return false;
        if (lostWords)
            RecomputeLineBox(block);
        return true;
    });
}

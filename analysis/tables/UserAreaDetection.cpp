/*
 * Builds tables inside given areas and finds tables for the preview. The user and recognised paths
 * work on copies of the areas, turn them onto the page, build a table from each copy's rulings and
 * pass the copy to AcceptArea. The preview path instead searches the page's rulings for grids and
 * stores accepted areas in the page directly. AnalyzeTableArea works in place on one area,
 * replacing its rulings and table. The analyses share the page's ruling lists, which
 * EnsurePageRulings fills unless `rulingsCollected` is set; the recognised path uses that flag to
 * put image rulings there for a while.
 */
#include "analysis/tables/UserAreaDetection.h"

#include "analysis/tables/AreaRulingClosing.h"
#include "analysis/tables/FillColorMap.h"
#include "analysis/tables/IndividualDataTable.h"
#include "analysis/tables/LogicTableBuilder.h"
#include "analysis/tables/RulingGrid.h"
#include "analysis/tables/StructureTable.h"
#include "analysis/tables/TableDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using nsPDFData::CLogicTable;
using nsPDFData::CTextPage;

namespace {

// A page ruling this close to an area edge is stood for by the area's border.
constexpr float kEdgeTolerance = 4.0f;
// Page rulings inside the area grown by this much are copied whole.
constexpr float kInsideMargin = 3.0f;

void AppendRuling(RulingList& list, float x, float y, float w, float h)
{
    // The list holds bare pointers, so releasing the ruling here makes the area responsible for it
    // until DeleteAreaRulings frees it.
    list.push_back(NewRulingFromRect(x, y, w, h).release());
}

// A box seen along one orientation's rulings: where it starts and how long
// it is along them, and where it starts and how thick it is across them.
struct AlongAcross {
    float along, length, across, thickness;
};

// Lets one piece of code cut both directions. The box 10, 20, 100, 1 read as horizontal starts at
// 10 along and 20 across, with length 100 and thickness 1; read as vertical, the pairs change
// places.
AlongAcross InOrientation(float x, float y, float w, float h, bool horizontal)
{
    return horizontal ? AlongAcross{x, w, y, h} : AlongAcross{y, h, x, w};
}

// The page rulings of one orientation that belong to the area: those inside
// it whole, and those that cross one of its ends cut off there (a ruling that
// crosses both keeps to the area's length). Rulings at the area's own borders
// are left to the borders.
void CopyRulings(PageArea& area, const RulingList& rulings, bool horizontal)
{
    const float x = area.x;
    const float y = area.y;
    const float w = area.width;
    const float h = area.height;
    const AlongAcross a = InOrientation(x, y, w, h, horizontal);
    RulingList& list = horizontal ? area.horizontalRulings : area.verticalRulings;
    // Turns along and across back into x and y. Cut rulings get a thickness of 1 whatever they had
    // on the page, while those copied whole keep theirs.
    auto append = [&](float along, float across, float length) {
        if (horizontal)
            AppendRuling(list, along, across, length, 1.0f);
        else
            AppendRuling(list, across, along, 1.0f, length);
    };
    for (const ShapeSegment* ruling : rulings) {
        const RectF r = RulingBox(*ruling);
        const bool inside = r.x >= x - kInsideMargin && r.y >= y - kInsideMargin &&
                            r.x + r.width <= x + w + kInsideMargin && r.y + r.height <= y + h + kInsideMargin;
        // This comes before the inside test, since a ruling near an edge usually passes that too
        // and would then double the border line.
        if (horizontal ? IsAtAreaTopOrBottom(area, r) : IsAtAreaLeftOrRight(area, r))
            continue;
        const AlongAcross b = InOrientation(r.x, r.y, r.width, r.height, horizontal);
        if (inside) {
            AppendRuling(list, r.x, r.y, r.width, r.height);
        } else if (a.across - kEdgeTolerance < b.across &&
                   b.across + b.thickness < a.across + a.thickness + kEdgeTolerance) {
            // For an area from 100 to 300, a ruling from 50 to 200 becomes 100 to 250 at most by
            // its own length, min(150, 200) = 150, while one from 50 to 400 gets min(300, 200) =
            // 200. The other branch cuts the far end: a ruling from 250 to 400 keeps 300 - 250 =
            // 50.
            if (b.along < a.along && a.along < b.along + b.length)
                append(a.along, b.across, std::min(b.along + b.length - a.along, a.length));
            else if (b.along < a.along + a.length && a.along + a.length < b.along + b.length)
                append(horizontal ? ruling->x : ruling->y, horizontal ? ruling->y : ruling->x,
                       a.along + a.length - b.along);
        }
    }
}

void DeleteAreaRulings(PageArea& area)
{
    for (RulingList* list : {&area.horizontalRulings, &area.verticalRulings}) {
        for (ShapeSegment* ruling : *list)
            DeleteShapeSegment(ruling);
        list->clear();
    }
    // The borders point at rulings just deleted, so they must be cleared together with the lists.
    area.leftBorder = area.topBorder = area.rightBorder = area.bottomBorder = nullptr;
}

void RotateRulings(RulingList& list, const RectF& box, int rotation)
{
    for (ShapeSegment* ruling : list) {
        // `box` is the page as it was before the turn, the same one for the area and its rulings,
        // or they would drift apart.
        const IntBox turned = RotateRectForPage(box, rotation, RulingBox(*ruling));
        SetRulingBox(*ruling, RectF{static_cast<float>(turned.x), static_cast<float>(turned.y),
                                    static_cast<float>(turned.width), static_cast<float>(turned.height)});
    }
}

// The borders follow their rulings to the sides these now lie on, so that
// each border still points into the list of its direction.
void RotateBorders(PageArea& area, int rotation)
{
    // All four are read before any is set, because each assignment overwrites a pointer that
    // another side still needs. At 90 degrees the left side becomes the top and the bottom becomes
    // the left, matching RotateRectForPage.
    ShapeSegment* left = area.leftBorder;
    ShapeSegment* top = area.topBorder;
    ShapeSegment* right = area.rightBorder;
    ShapeSegment* bottom = area.bottomBorder;
    if (rotation == 90) {
        area.leftBorder = bottom;
        area.topBorder = left;
        area.rightBorder = top;
        area.bottomBorder = right;
    } else if (rotation == 180) {
        area.leftBorder = right;
        area.topBorder = bottom;
        area.rightBorder = left;
        area.bottomBorder = top;
    } else if (rotation == 270) {
        area.leftBorder = top;
        area.topBorder = right;
        area.rightBorder = bottom;
        area.bottomBorder = left;
    }
}

void BuildUserAreaTable(DetectionRun& run, std::unique_ptr<PageArea> copy)
{
    // The area is taken over in any case: without a table it is destroyed on return and the page
    // is not touched.
    std::unique_ptr<CLogicTable> table = BuildLogicTableFromRulings(*copy);
    // An area without rulings in one direction cannot hold cells; its text
    // stays in the page's flow rather than being lost.
    if (!table)
        return;
    BuildLogicTableCells(*table, *copy);
    // The cells are filled while the table is still held here; the area then owns it, and
    // AcceptArea takes the area with it.
    copy->table = table.release();
    AcceptArea(run, std::move(copy));
}

// Copies of the areas for the page, turned onto it from the page as the user
// saw it.
std::vector<std::unique_ptr<PageArea>> AreasOnPage(const std::vector<PageArea*>& areas, const CTextPage& page,
                                                   int rotation)
{
    std::vector<std::unique_ptr<PageArea>> copies;
    for (const PageArea* area : areas) {
        if (area == nullptr)
            continue;
        std::unique_ptr<PageArea> copy = area->CloneWithoutTable();
        if (rotation != 0) {
            RotateTableArea(*copy, page.Box(), rotation);
            // Turning can reverse the order. On a page 800 high, half a turn moves rulings of
            // height 1 at y 100 and 300 to 699 and 499.
            SortAreaRulings(*copy);
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

void BuildUserAreaTables(std::vector<std::unique_ptr<PageArea>> copies, CTextPage& page,
                         std::vector<PathGroup*>& filledRects)
{
    // These lists are separate from the page's own, so this run neither uses nor changes
    // `rulingsCollected`. A page without paths leaves them empty.
    RulingList horizontal;
    RulingList vertical;
    if (!page.pathGroups.empty())
        CollectRulings(page.pathGroups, horizontal, vertical, page.width, page.height);
    FillColorTable colourTable;
    // The run gets only a bare pointer to the map, so the map must stay alive until the last area
    // is built.
    const std::unique_ptr<FillColorMap> colourMap =
        BuildFillColorMap(colourTable, filledRects, FillMapExtent(page.width), FillMapExtent(page.height));
    DetectionRun run{page, filledRects, horizontal, vertical, colourMap.get(), colourTable};
    for (std::unique_ptr<PageArea>& copy : copies)
        BuildUserAreaTable(run, std::move(copy));
}

// Two rulings per direction are what CopyPageRulingsIntoArea adds for the borders alone, so a
// third in either direction stands for an inner line. Only the counts are checked, not which
// rulings they are.
bool HoldsOnlyItsBorders(const PageArea& area)
{
    return area.horizontalRulings.size() <= 2 && area.verticalRulings.size() <= 2;
}

}  // namespace

// The areas are not analysed here: the tables follow the rulings that the areas bring with them.
void DetectTablesInUserAreas(const std::vector<PageArea*>& areas, CTextPage& page,
                             std::vector<PathGroup*>& filledRects, int rotation)
{
    if (areas.empty())
        return;
    BuildUserAreaTables(AreasOnPage(areas, page, rotation), page, filledRects);
}

// Areas that already have inner lines keep them. The others are analysed against the image's
// rulings, and by the structure of their text if that finds no inner line; then all of them go
// through the same building step as user areas.
void DetectTablesInRecognisedAreas(const std::vector<PageArea*>& areas, CTextPage& page,
                                   const std::vector<RectF>& imageRulings, int rotation)
{
    if (areas.empty())
        return;
    // The image's rulings stand for the page's, for this analysis only.
    std::vector<std::unique_ptr<ShapeSegment>> rulings;
    RulingList horizontal;
    RulingList vertical;
    for (const RectF& box : imageRulings) {
        // This vector owns the rulings and the two lists only point at them. A box is horizontal
        // only when wider than high, so a square one counts as vertical.
        rulings.push_back(NewRulingFromRect(box.x, box.y, box.width, box.height));
        (box.width > box.height ? horizontal : vertical).push_back(rulings.back().get());
    }
    std::vector<std::unique_ptr<PageArea>> copies = AreasOnPage(areas, page, rotation);
    for (std::unique_ptr<PageArea>& copy : copies) {
        if (!HoldsOnlyItsBorders(*copy))
            continue;
        page.horizontalRulings = horizontal;
        page.verticalRulings = vertical;
        // With the flag set, EnsurePageRulings inside AnalyzeTableArea leaves the image's rulings
        // in place instead of collecting those of the paths.
        page.rulingsCollected = true;
        AnalyzeTableArea(*copy, page, false, false);
        // The second pass starts afresh, since AnalyzeTableArea deletes the rulings and table of
        // the first.
        if (HoldsOnlyItsBorders(*copy))
            AnalyzeTableArea(*copy, page, true, false);
        // Only the rulings found are kept. BuildUserAreaTables makes the table again from them, so
        // the one from the analysis must be deleted here before its pointer is overwritten.
        copy->attachedHorizontal.clear();
        copy->attachedVertical.clear();
        delete copy->table;
        copy->table = nullptr;
    }
    // The page's lists point at rulings that die when this function returns, so they have to be
    // emptied. Resetting the flag lets a later EnsurePageRulings collect the rulings from the
    // paths.
    page.horizontalRulings.clear();
    page.verticalRulings.clear();
    page.rulingsCollected = false;
    std::vector<PathGroup*> noFilledRects;
    BuildUserAreaTables(std::move(copies), page, noFilledRects);
}

void EnsurePageRulings(CTextPage& page)
{
    // A page without paths keeps its lists and its flag as they are; otherwise the collection runs
    // once until the flag is reset.
    if (page.pathGroups.empty() || page.rulingsCollected)
        return;
    page.horizontalRulings.clear();
    page.verticalRulings.clear();
    CollectRulings(page.pathGroups, page.horizontalRulings, page.verticalRulings, page.width, page.height);
    page.rulingsCollected = true;
}

void DetectTablesForPreview(CTextPage& page)
{
    EnsurePageRulings(page);
    // A grid needs lines in both directions, so one empty list ends the search.
    if (page.horizontalRulings.empty() || page.verticalRulings.empty())
        return;
    CandidateAreas candidates;
    FindRulingGrids(candidates, page.horizontalRulings, page.verticalRulings, page.pathGroups);
    for (std::unique_ptr<PageArea>& candidate : candidates) {
        LineCopyList lines;
        CollectLinesInRect(page, candidate->Box(), lines);
        if (lines.empty())
            continue;
        SortLinesByY(lines);
        std::unique_ptr<CLogicTable> table = BuildTableByBorders(*candidate);
        // The verdict compares the table with the area's text, so the line copies are freed only
        // after it, and before the `continue` that a rejected candidate takes.
        const bool accepted = table != nullptr && IsAcceptedTable(*table, lines);
        FreeLineCopyList(lines);
        if (!accepted)
            continue;
        candidate->page = page.pageNumber;
        candidate->table = table.release();
        SortAreaRulings(*candidate);
        // The page takes the area over together with its table, leaving an empty pointer in
        // `candidates`. Rejected candidates stay there and go with the list.
        page.tables.push_back(candidate.release());
    }
}

// Rebuilds the area's rulings from the page and then its table in one of three ways;
// `byIndividualData` wins when both flags are set. If no table results, `area.table` stays null
// but the new rulings remain.
void AnalyzeTableArea(PageArea& area, CTextPage& page, bool byDataStructure, bool byIndividualData)
{
    delete area.table;
    area.table = nullptr;
    EnsurePageRulings(page);
    // The copy step below only appends, so old rulings left here would stand beside the new ones
    // and the borders would be doubled.
    DeleteAreaRulings(area);
    CopyPageRulingsIntoArea(area, page.horizontalRulings, page.verticalRulings);
    LineCopyList lines;
    CollectLinesInRect(page, area.Box(), lines);
    std::unique_ptr<CLogicTable> table;
    if (byIndividualData) {
        table = BuildTableByIndividualData(lines, area, page);
    } else if (byDataStructure) {
        table = BuildTableByDataStructure(lines, area, page);
    } else {
        // Of the three ways, this is the one that depends on the drawn lines alone, so they are
        // closed before the table is built from them.
        CloseAreaRulings(area);
        table = BuildLogicTableFromRulings(area);
        if (table)
            BuildLogicTableCells(*table, area);
    }
    if (table) {
        area.table = table.release();
        SortAreaRulings(area);
    }
    // The copies are made for this call and freed here for each of the three ways, also when no
    // table was built.
    FreeLineCopyList(lines);
}

// Expects empty lists. Top and left go in first and bottom and right last, so each list begins and
// ends with a border and has the page's rulings between them.
void CopyPageRulingsIntoArea(PageArea& area, const RulingList& horizontal, const RulingList& vertical)
{
    const float x = area.x;
    const float y = area.y;
    const float w = area.width;
    const float h = area.height;
    ShapeSegment* left = NewRulingFromRect(x, y, 1.0f, h).release();
    // The right and bottom borders start on the far edge: for x 50 and width 200, the right one
    // covers 250 to 251.
    ShapeSegment* right = NewRulingFromRect(x + w, y, 1.0f, h).release();
    ShapeSegment* top = NewRulingFromRect(x, y, w, 1.0f).release();
    ShapeSegment* bottom = NewRulingFromRect(x, y + h, w, 1.0f).release();
    area.horizontalRulings.push_back(top);
    area.verticalRulings.push_back(left);
    area.topBorder = top;
    area.leftBorder = left;
    CopyRulings(area, horizontal, true);
    CopyRulings(area, vertical, false);
    area.horizontalRulings.push_back(bottom);
    area.verticalRulings.push_back(right);
    area.bottomBorder = bottom;
    area.rightBorder = right;
}

bool IsAtAreaTopOrBottom(const PageArea& area, const RectF& box)
{
    // Only the box's y is compared, not its lower edge or its place along the area. For an area at
    // y 100, a box at 96.5 counts as the top, and one exactly 4 away does not.
    return std::fabs(area.y - box.y) < kEdgeTolerance || std::fabs(area.y + area.height - box.y) < kEdgeTolerance;
}

bool IsAtAreaLeftOrRight(const PageArea& area, const RectF& box)
{
    return std::fabs(area.x - box.x) < kEdgeTolerance || std::fabs(area.x + area.width - box.x) < kEdgeTolerance;
}

void RotateTableArea(PageArea& area, const RectF& pageBox, int rotation)
{
    RectF box = pageBox;
    const bool quarter = rotation == 90 || rotation == 270;
    // RotateRectForPage wants the page's size before the turn, so a 600 by 800 page is passed as
    // 800 by 600 for a quarter turn.
    if (quarter)
        std::swap(box.width, box.height);
    const IntBox turned = RotateRectForPage(box, rotation, area.Box());
    area.x = static_cast<float>(turned.x);
    area.y = static_cast<float>(turned.y);
    area.width = static_cast<float>(turned.width);
    area.height = static_cast<float>(turned.height);
    RotateRulings(area.horizontalRulings, box, rotation);
    RotateRulings(area.verticalRulings, box, rotation);
    // A quarter turn makes horizontal rulings vertical. The borders point at the rulings and not
    // at places in a list, so they survive the swap.
    if (quarter)
        area.horizontalRulings.swap(area.verticalRulings);
    RotateBorders(area, rotation);
}

// With a box of 800 by 600 and rotation 90, the rectangle at 100, 50 of 200 by 30 becomes x 600 -
// 80 = 520, y 100, width 30, height 200. An angle other than 90, 180 or 270 leaves the place as it
// is but still drops fractions.
IntBox RotateRectForPage(const RectF& box, int rotation, const RectF& rect)
{
    const float x0 = std::trunc(rect.x);
    const float y0 = std::trunc(rect.y);
    // The far corner is truncated, not the width: x 10.6 with width 20.6 gives 10 and 31, so the
    // width becomes 21.
    const float x1 = std::trunc(rect.x + rect.width);
    const float y1 = std::trunc(rect.y + rect.height);
    const auto turn = [&](float px, float py) -> std::pair<float, float> {
        switch (rotation) {
        case 90:
            return {box.height - py, px};
        case 180:
            return {box.width - px, box.height - py};
        case 270:
            return {py, box.width - px};
        default:
            return {px, py};
        }
    };
    float left = std::numeric_limits<float>::max();
    float topEdge = std::numeric_limits<float>::max();
    float rightEdge = std::numeric_limits<float>::lowest();
    float bottomEdge = std::numeric_limits<float>::lowest();
    // A turn changes which corner is the upper left one, so all four are turned and the smallest
    // and largest values taken.
    for (const auto& [px, py] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
        const auto [tx, ty] = turn(px, py);
        left = std::min(left, tx);
        topEdge = std::min(topEdge, ty);
        rightEdge = std::max(rightEdge, tx);
        bottomEdge = std::max(bottomEdge, ty);
    }
    const auto whole = [](float v) { return static_cast<int>(v); };
    return IntBox{whole(left), whole(topEdge), whole(rightEdge - left), whole(bottomEdge - topEdge)};
}

/*
 * Gives one table cell its four borders and its background. The cell's box selects the attached
 * rulings that lie close to an edge and span its middle; a ruling joined from pieces is narrowed
 * to the piece at that middle, whose dash style, colour and width go into the cell. The fill
 * follows because it reads the colour map inside the border widths just written, and it is set
 * only where one colour covers that whole inside. An optional index keeps the sorted pieces of
 * long rulings between calls and picks the same piece as the plain walk.
 */
#include "analysis/tables/CellFilling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Rulings this close to a cell edge form its border.
constexpr float kBorderTolerance = 3.0f;
// The fill is read this far inside the cell's borders.
constexpr float kFillInset = 4.0f;

// Both ends are excluded: low 10 with length 5 contains 12 but neither 10 nor 15. A zero or
// negative length, or a NaN, contains nothing.
bool ContainsStrictly(float low, float length, float value)
{
    return low < value && value < low + length;
}

bool ContainsAlong(const ShapeSegment& ruling, bool alongX, float position)
{
    const RegionBox& box = ruling.region;
    return alongX ? ContainsStrictly(box.x, box.width, position) : ContainsStrictly(box.y, box.height, position);
}

// Falls back to the ruling itself when nothing contains the position, so the result is never null.
const ShapeSegment* PickPiece(const ShapeSegment& ruling, bool alongX, float position)
{
    if (ruling.region.pieces.empty())
        return &ruling;
    // The joined ruling competes with its own pieces, but only if its own box reaches the
    // position.
    const ShapeSegment* chosen = ContainsAlong(ruling, alongX, position) ? &ruling : nullptr;
    for (const ShapeSegment* piece : ruling.region.pieces) {
        if (!ContainsAlong(*piece, alongX, position))
            continue;
        // Being thicker or having a higher z-order is enough on its own, so the list order
        // matters. From width 2, z 5, a piece of width 1, z 7 takes over, and then one of width
        // 1.5, z 3 does; with those two pieces swapped, the width 1 piece wins.
        if (chosen == nullptr || chosen->lineWidth < piece->lineWidth || chosen->zOrder < piece->zOrder)
            chosen = piece;
    }
    return chosen != nullptr ? chosen : &ruling;
}

// Rulings of fewer pieces are walked whole.
constexpr std::size_t kIndexedPieces = 32;

const ShapeSegment* PickWith(RulingPieceIndex* index, const ShapeSegment& ruling, bool alongX, float position)
{
    return index != nullptr ? index->Pick(ruling, alongX, position) : PickPiece(ruling, alongX, position);
}

// The piece joined into `piece` that lies at the position, or `piece` itself.
const ShapeSegment& PieceAt(const ShapeSegment& piece, bool alongX, float position)
{
    // Takes the first match in list order, with no comparison of width or z-order as in PickPiece.
    for (const ShapeSegment* joined : piece.region.pieces) {
        if (ContainsAlong(*joined, alongX, position))
            return *joined;
    }
    return piece;
}

// References into one side of a cell's borders, so SetBorder writes straight to the cell. The
// setters fill it by position, and the four colour members share a type: a swapped pair would
// still compile.
struct BorderTarget {
    double& red;
    double& green;
    double& blue;
    double& alpha;
    int& style;
    float& width;
};

void SetBorder(const ShapeSegment& piece, bool alongX, float position, BorderTarget border)
{
    const ShapeSegment& used = PieceAt(piece, alongX, position);
    border.style = used.dashStyle;
    // Without a stroke the side keeps the colour it already had; style and width are written
    // either way.
    if (used.stroked) {
        border.red = used.red;
        border.green = used.green;
        border.blue = used.blue;
        border.alpha = used.alpha;
    }
    border.width = used.lineWidth;
}

void FindSideBorders(const PageArea& area, LogicTableCell& cell, const RectF& box, RulingPieceIndex* index)
{
    const float x0 = box.x;
    const float x1 = box.x + box.width;
    const float cy = box.y + box.height * 0.5f;
    const ShapeSegment* left = nullptr;
    const ShapeSegment* right = nullptr;
    for (const ShapeSegment* v : area.attachedVertical) {
        const RegionBox& vb = v->region;
        if (vb.x + vb.width < x0 - kBorderTolerance)
            continue;
        // Ending the walk here relies on attachedVertical being in ascending x order.
        if (vb.x > x1 + kBorderTolerance)
            break;
        // Only the middle of the cell's height is tested: a ruling covering just the upper third
        // of the edge gives no border.
        if (!ContainsStrictly(vb.y, vb.height, cy))
            continue;
        // Until both sides are found, a later match replaces an earlier one: for a left edge at
        // 100, a ruling at 98 gives way to one at 102. In a cell so narrow that both tests pass,
        // the ruling counts as left.
        if (std::fabs(vb.x - x0) <= kBorderTolerance)
            left = PickWith(index, *v, false, cy);
        else if (std::fabs(vb.x - x1) <= kBorderTolerance)
            right = PickWith(index, *v, false, cy);
        if (left != nullptr && right != nullptr)
            break;
    }
    // A side with no ruling keeps its border fields as they were.
    if (left != nullptr)
        SetLeftBorder(*left, cell, cy);
    if (right != nullptr)
        SetRightBorder(*right, cell, cy);
}

// The walk of FindSideBorders turned by a right angle: it needs attachedHorizontal in ascending y
// order and tests the middle of the cell's width.
void FindTopBottomBorders(const PageArea& area, LogicTableCell& cell, const RectF& box, RulingPieceIndex* index)
{
    const float y0 = box.y;
    const float y1 = box.y + box.height;
    const float cx = box.x + box.width * 0.5f;
    const ShapeSegment* top = nullptr;
    const ShapeSegment* bottom = nullptr;
    for (const ShapeSegment* h : area.attachedHorizontal) {
        const RegionBox& hb = h->region;
        if (hb.y + hb.height < y0 - kBorderTolerance)
            continue;
        if (hb.y > y1 + kBorderTolerance)
            break;
        if (!ContainsStrictly(hb.x, hb.width, cx))
            continue;
        if (std::fabs(hb.y - y0) <= kBorderTolerance)
            top = PickWith(index, *h, true, cx);
        else if (std::fabs(hb.y - y1) <= kBorderTolerance)
            bottom = PickWith(index, *h, true, cx);
        if (top != nullptr && bottom != nullptr)
            break;
    }
    if (top != nullptr)
        SetTopBorder(*top, cell, cx);
    if (bottom != nullptr)
        SetBottomBorder(*bottom, cell, cx);
}

// The one colour index that covers the whole inside of the cell, if any.
// Points outside the map count as unfilled.
std::optional<std::uint32_t> UniformFillIndex(const FillColorMap& map, const RectF& box,
                                              const CellBorders& borders)
{
    const float x0 = box.x;
    const float x1 = box.x + box.width;
    const float y0 = box.y;
    const float y1 = box.y + box.height;
    // Box units serve directly as map rows and columns. With y 100, height 30 and borders of 1.5,
    // rows start at 100 + 1 + 4 = 105 and end before 130 - 1 - 4 = 125.
    const float rowEnd = y1 - std::trunc(borders.bottomWidth) - kFillInset;
    const float columnEnd = x1 - std::trunc(borders.rightWidth) - kFillInset;
    const double rowStart = std::trunc(y0 + std::trunc(borders.topWidth) + kFillInset);
    const double columnStart = std::trunc(x0 + std::trunc(borders.leftWidth) + kFillInset);
    // Outside the map nothing is filled; this also keeps the loop bounded.
    if (!(rowStart >= 0.0 && columnStart >= 0.0 && rowStart <= map.height && columnStart <= map.width &&
          rowEnd <= map.height && columnEnd <= map.width))
        return std::nullopt;
    std::optional<std::uint32_t> seen;
    // The range check has to come before these casts, since converting a NaN or a value too large
    // for int is undefined.
    for (int row = static_cast<int>(rowStart); row < rowEnd; ++row) {
        for (int column = static_cast<int>(columnStart); column < columnEnd; ++column) {
            const std::uint32_t value = map.At(column, row);
            // Index 0 means unfilled, so a single unfilled point or a second colour rules out the
            // whole cell.
            if (value == 0 || (seen && *seen != value))
                return std::nullopt;
            seen = value;
        }
    }
    // Still empty when the insets leave no row or column to read.
    return seen;
}

void MarkFillsBehindCell(std::vector<PathGroup*>& filledRects, const RectF& box)
{
    for (PathGroup* rect : filledRects) {
        if (rect->y + rect->height < box.y)
            continue;
        // Relies on filledRects being in ascending y order.
        if (rect->y > box.y + box.height)
            break;
        RectF overlap;
        RectIntersection(RectF{rect->x, rect->y, rect->width, rect->height}, box, overlap);
        // The overlap needs both width and height, so sharing just an edge does not count.
        if (overlap.width > 0.0f && overlap.height > 0.0f)
            rect->isDecoration = true;
    }
}

void SetCellFill(std::vector<PathGroup*>& filledRects, LogicTableCell& cell, const RectF& box,
                 const FillColorMap& map, const FillColorTable& colourTable)
{
    const CellBorders& b = cell.borders;
    // Less than 6 units between the borders means no fill: height 7 with borders of 1 and 1 leaves
    // 5 and is skipped.
    if (box.y + b.topWidth + b.bottomWidth > box.y + box.height - 6.0f ||
        box.x + b.leftWidth + b.rightWidth > box.x + box.width - 6.0f)
        return;
    const std::optional<std::uint32_t> index = UniformFillIndex(map, box, b);
    // Indices count from 1 and UniformFillIndex never returns 0, so subtracting 1 below cannot
    // wrap around.
    if (!index || *index > colourTable.size())
        return;
    const FillColor& colour = colourTable[*index - 1];
    // A near-white fill is the paper, not a cell colour; the rectangle still
    // belongs to the table and leaves the page's graphics.
    if (!(colour.red >= 250.0 && colour.green >= 250.0 && colour.blue >= 250.0)) {
        cell.fillRed = colour.red;
        cell.fillGreen = colour.green;
        cell.fillBlue = colour.blue;
        cell.fillAlpha = colour.alpha;
    }
    MarkFillsBehindCell(filledRects, box);
}

}  // namespace

const ShapeSegment* RulingPieceIndex::Pick(const ShapeSegment& ruling, bool alongX, float position)
{
    const std::vector<ShapeSegment*>& pieces = ruling.region.pieces;
    if (pieces.size() < kIndexedPieces)
        return PickPiece(ruling, alongX, position);
    // Sorted once per ruling and direction, then found again by the ruling's address: the ruling
    // and its pieces must stay in place and unchanged while the index is in use.
    auto [entry, fresh] = sorted_[alongX ? 1 : 0].try_emplace(&ruling);
    Sorted& sorted = entry->second;
    if (fresh) {
        // A piece with no start (NaN) contains no position and is left out.
        for (std::uint32_t i = 0; i < pieces.size(); ++i) {
            const RegionBox& box = pieces[i]->region;
            if (!std::isnan(alongX ? box.x : box.y))
                sorted.order.push_back(i);
        }
        const auto startOf = [&](std::uint32_t i) {
            const RegionBox& box = pieces[i]->region;
            return alongX ? box.x : box.y;
        };
        // Equal starts are ordered by piece number. Leaving out NaN starts also keeps this a valid
        // ordering for std::sort.
        std::sort(sorted.order.begin(), sorted.order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return startOf(a) < startOf(b) || (startOf(a) == startOf(b) && a < b);
        });
        // Running maximum of the ends, so it never falls along the sorted order. Pieces 0-50,
        // 10-20 and 30-40 have a reach of 50, 50 and 50.
        float furthest = -std::numeric_limits<float>::infinity();
        for (const std::uint32_t i : sorted.order) {
            const RegionBox& box = pieces[i]->region;
            const float end = alongX ? box.x + box.width : box.y + box.height;
            if (end > furthest)
                furthest = end;
            sorted.starts.push_back(startOf(i));
            sorted.reach.push_back(furthest);
        }
    }
    // The pieces starting before the position whose end may pass it, taken
    // back in the pieces' own order for the same choice as the full walk.
    hits_.clear();
    // Counts the pieces that start strictly before the position, matching ContainsStrictly.
    std::size_t k = static_cast<std::size_t>(
        std::lower_bound(sorted.starts.begin(), sorted.starts.end(), position) - sorted.starts.begin());
    // Once the reach is not past the position, no earlier piece can contain it. With the pieces
    // above, position 60 stops at once, while 45 checks all three and keeps 0-50.
    while (k > 0 && sorted.reach[k - 1] > position) {
        --k;
        if (ContainsAlong(*pieces[sorted.order[k]], alongX, position))
            hits_.push_back(sorted.order[k]);
    }
    std::sort(hits_.begin(), hits_.end());
    // Must follow the same rule as PickPiece, or long and short rulings would choose differently.
    const ShapeSegment* chosen = ContainsAlong(ruling, alongX, position) ? &ruling : nullptr;
    for (const std::uint32_t i : hits_) {
        const ShapeSegment* piece = pieces[i];
        if (chosen == nullptr || chosen->lineWidth < piece->lineWidth || chosen->zOrder < piece->zOrder)
            chosen = piece;
    }
    return chosen != nullptr ? chosen : &ruling;
}

const ShapeSegment* PickVerticalRulingPiece(const ShapeSegment& ruling, float y)
{
    return PickPiece(ruling, false, y);
}

const ShapeSegment* PickHorizontalRulingPiece(const ShapeSegment& ruling, float x)
{
    return PickPiece(ruling, true, x);
}

void SetLeftBorder(const ShapeSegment& piece, LogicTableCell& cell, float y)
{
    CellBorders& b = cell.borders;
    SetBorder(piece, false, y, {b.leftRed, b.leftGreen, b.leftBlue, b.leftAlpha, b.leftStyle, b.leftWidth});
}

void SetRightBorder(const ShapeSegment& piece, LogicTableCell& cell, float y)
{
    CellBorders& b = cell.borders;
    SetBorder(piece, false, y, {b.rightRed, b.rightGreen, b.rightBlue, b.rightAlpha, b.rightStyle, b.rightWidth});
}

void SetTopBorder(const ShapeSegment& piece, LogicTableCell& cell, float x)
{
    CellBorders& b = cell.borders;
    SetBorder(piece, true, x, {b.topRed, b.topGreen, b.topBlue, b.topAlpha, b.topStyle, b.topWidth});
}

void SetBottomBorder(const ShapeSegment& piece, LogicTableCell& cell, float x)
{
    CellBorders& b = cell.borders;
    SetBorder(piece, true, x,
              {b.bottomRed, b.bottomGreen, b.bottomBlue, b.bottomAlpha, b.bottomStyle, b.bottomWidth});
}

void SetCellBordersAndFill(const PageArea& area, std::vector<PathGroup*>& filledRects,
                           const nsPDFData::CLogicTable& table, LogicTableCell& cell,
                           const FillColorMap* colourMap, const FillColorTable& colourTable,
                           RulingPieceIndex* pieces)
{
    const RectF box = CellBox(cell, table);
    FindSideBorders(area, cell, box, pieces);
    FindTopBottomBorders(area, cell, box, pieces);
    // Without a colour map the cell's fill stays as it was and no rectangle is marked.
    if (colourMap != nullptr)
        SetCellFill(filledRects, cell, box, *colourMap, colourTable);
}

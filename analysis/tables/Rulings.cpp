/*
 * Turns the straight, nearly flat or upright strokes of a page's path groups into two
 * position-sorted lists of rulings, and records on a stroke how a table area covers it.
 * CollectRulings collects, sorts, drops frame lines and then joins pieces; dropping and joining
 * walk the lists by position and need them sorted. The lists only point to the page's segments, so
 * the steps share their results through the segments' region box, pieces and absorbed flag.
 * MarkRulingInsideArea follows those pieces and so reaches strokes that joining took out of the
 * lists.
 */
#include "analysis/tables/Rulings.h"

#include "analysis/Rules.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265359;
// Strokes steeper than this many whole degrees are not rulings.
constexpr int kMaxRulingAngle = 5;

// Geometry a damaged file can leave unusable.
bool HasFiniteGeometry(const ShapeSegment& segment)
{
    // A NaN let through here would reach the region box and leave the position sorts without a
    // consistent order.
    return std::isfinite(segment.startX) && std::isfinite(segment.startY) && std::isfinite(segment.endX) &&
           std::isfinite(segment.endY) && std::isfinite(segment.lineWidth);
}

bool IsNearWhite(const ShapeSegment& segment)
{
    // All three channels must exceed 250, so a pale yellow of 255, 255, 200 still counts as a
    // visible ruling.
    return segment.red > 250.0 && segment.green > 250.0 && segment.blue > 250.0;
}

// The angle of a nearly flat stroke in whole degrees (truncated), 0 when one
// extent is 0.
int WholeDegrees(float across, float along)
{
    if (across <= 0.0f || along <= 0.0f)
        return 0;
    // Truncation lets 5.7 degrees pass as 5: a stroke 30 long and 3 off its axis is kept, one 28
    // long gives 6 and is refused.
    return static_cast<int>(std::atan(static_cast<double>(across) / along) * 180.0 / kPi);
}

void TakeAsRuling(ShapeSegment& segment, bool horizontal, int zOrder, RulingList& list)
{
    segment.horizontal = horizontal;
    // A fresh run starts from the segment alone, so joining never appends the
    // same pieces twice or links two rulings into each other.
    segment.region.pieces.clear();
    segment.absorbed = false;
    ComputeRulingBox(segment);
    segment.zOrder = zOrder;
    list.push_back(&segment);
}

void CollectGroupRulings(const PathGroup& group, RulingList& horizontal, RulingList& vertical)
{
    for (ShapeSegment* segment : group.segments) {
        if (segment->curved || IsNearWhite(*segment) || !HasFiniteGeometry(*segment))
            continue;
        const float dx = std::fabs(segment->startX - segment->endX);
        const float dy = std::fabs(segment->startY - segment->endY);
        if (dy <= 3.0f && dx > dy) {
            if (WholeDegrees(dy, dx) <= kMaxRulingAngle)
                TakeAsRuling(*segment, true, group.sequence, horizontal);
        } else if (dx <= 3.0f) {
            if (WholeDegrees(dx, dy) <= kMaxRulingAngle)
                TakeAsRuling(*segment, false, group.sequence, vertical);
        }
    }
}

float Position(const ShapeSegment& ruling, bool isHorizontal)
{
    return isHorizontal ? ruling.region.y : ruling.region.x;
}

float Length(const ShapeSegment& ruling, bool isHorizontal)
{
    return isHorizontal ? ruling.region.width : ruling.region.height;
}

void SortRulings(RulingList& horizontal, RulingList& vertical)
{
    horizontal.sort(CompareRulingsByY);
    vertical.sort(CompareRulingsByX);
}

// Whether a long horizontal ruling has a vertical ruling at its start and at
// its end (by x alone; `vertical` sorted by x).
struct EndsMet {
    bool start = false;
    bool end = false;
};

EndsMet HorizontalEndsMet(const ShapeSegment& h, const RulingList& vertical)
{
    EndsMet met;
    const RegionBox& hb = h.region;
    for (const ShapeSegment* v : vertical) {
        const RegionBox& vb = v->region;
        if (hb.x > vb.x + 5.0f)
            continue;
        // The list ascends by x, so no later vertical ruling can come back within reach of the
        // right end.
        if (vb.x > hb.x + hb.width + 5.0f)
            break;
        if (std::fabs(vb.x - hb.x) < 5.0f)
            met.start = true;
        else if (std::fabs(vb.x - (hb.x + hb.width)) < 5.0f)
            met.end = true;
        if (met.start && met.end)
            break;
    }
    return met;
}

EndsMet VerticalEndsMet(const ShapeSegment& v, const RulingList& horizontal)
{
    EndsMet met;
    const RegionBox& vb = v.region;
    for (const ShapeSegment* h : horizontal) {
        const RegionBox& hb = h->region;
        if (vb.y > hb.y + hb.height + 5.0f)
            continue;
        if (hb.y > vb.y + vb.height + 5.0f)
            break;
        if (std::fabs(hb.y - vb.y) < 5.0f)
            met.start = true;
        else if (std::fabs(hb.y - (vb.y + vb.height)) < 5.0f)
            met.end = true;
        if (met.start && met.end)
            break;
    }
    return met;
}

}  // namespace

bool CollectRulings(const std::vector<PathGroup*>& pathGroups, RulingList& horizontal,
                    RulingList& vertical, float pageWidth, float pageHeight)
{
    if (pathGroups.empty())
        return false;
    for (const PathGroup* group : pathGroups) {
        if (group->filled || group->isDecoration)
            continue;
        // Both sides must be under 20 for the group to be skipped; a long thin rectangle still
        // gives its edges as rulings.
        if (IsThinRectanglePath(*group) && group->width < 20.0f && group->height < 20.0f)
            continue;
        CollectGroupRulings(*group, horizontal, vertical);
    }
    // Sorting comes first because the end tests stop at the first ruling out of reach and the
    // merge groups neighbours in the list.
    SortRulings(horizontal, vertical);
    DropPageFrameRulings(horizontal, vertical, pageWidth, pageHeight);
    MergeParallelRulings(horizontal, true);
    MergeParallelRulings(vertical, false);
    SortRulings(horizontal, vertical);
    return true;
}

RectF RulingBox(const ShapeSegment& ruling)
{
    return RectF{ruling.region.x, ruling.region.y, ruling.region.width, ruling.region.height};
}

void ComputeRulingBox(ShapeSegment& segment)
{
    segment.region.x = std::min(segment.startX, segment.endX);
    segment.region.y = std::min(segment.startY, segment.endY);
    // A stroke from (110, 50) to (10, 50) with line width 2 gets the box x 10, y 50, width 102,
    // height 2.
    segment.region.width = std::fabs(segment.startX - segment.endX) + segment.lineWidth;
    segment.region.height = std::fabs(segment.startY - segment.endY) + segment.lineWidth;
}

std::unique_ptr<ShapeSegment> NewRulingFromRect(float x, float y, float w, float h)
{
    auto ruling = std::make_unique<ShapeSegment>();
    ruling->alpha = 0.0;
    ruling->lineWidth = 0.0f;
    ruling->stroked = false;
    // Both boxes are filled: sorting and joining read the region box, while MarkRulingInsideArea
    // reads the segment's own.
    ruling->x = x;
    ruling->y = y;
    ruling->width = w;
    ruling->height = h;
    ruling->region.x = x;
    ruling->region.y = y;
    ruling->region.width = w;
    ruling->region.height = h;
    ruling->horizontal = w > 2.0f;
    return ruling;
}

bool CompareRulingsByY(const ShapeSegment* a, const ShapeSegment* b)
{
    return a->region.y < b->region.y;
}

bool CompareRulingsByX(const ShapeSegment* a, const ShapeSegment* b)
{
    return a->region.x < b->region.x;
}

void DropPageFrameRulings(RulingList& horizontal, RulingList& vertical, float pageWidth,
                          float pageHeight)
{
    // The factor is a single-precision value multiplied in double precision.
    const double factor = static_cast<double>(0.8f);
    // On a page 600 wide only rulings longer than about 480 are tested; shorter ones stay whatever
    // they meet.
    for (auto it = horizontal.begin(); it != horizontal.end();) {
        const ShapeSegment& h = **it;
        if (h.region.width < factor * pageWidth) {
            ++it;
            continue;
        }
        const EndsMet met = HorizontalEndsMet(h, vertical);
        // Erasing unlinks the pointer only; the segment stays with its path group.
        it = (met.start || met.end) ? std::next(it) : horizontal.erase(it);
    }
    // This pass must come second: a vertical ruling is held only by horizontal ones that survived
    // the pass above.
    for (auto it = vertical.begin(); it != vertical.end();) {
        const ShapeSegment& v = **it;
        if (v.region.height < factor * pageHeight) {
            ++it;
            continue;
        }
        const EndsMet met = VerticalEndsMet(v, horizontal);
        it = (met.start && met.end) ? std::next(it) : vertical.erase(it);
    }
}

void MergeParallelRulings(RulingList& list, bool isHorizontal)
{
    for (auto it = list.begin(); it != list.end();) {
        const ShapeSegment& first = **it;
        // The limit is fixed by the first ruling and does not move along: with y 100 and line
        // width 1, rulings up to 104 join the group, and one at 105 starts the next even if the
        // last stood at 104.
        const float limit = Position(first, isHorizontal) + first.lineWidth + 3.0f;
        std::vector<ShapeSegment*> group;
        // The empty-group test takes the first ruling whatever its limit, so the outer loop moves
        // on in each round.
        for (; it != list.end() && (group.empty() || Position(**it, isHorizontal) <= limit); ++it)
            group.push_back(*it);
        if (group.size() >= 2)
            JoinCollinearRulings(group, isHorizontal);
    }
    // Removal waits until all groups are joined, so the length test sees the joined length: four
    // dashes of 3 with gaps of 2 count as one ruling of 18 and stay.
    list.remove_if([isHorizontal](const ShapeSegment* ruling) {
        return ruling->absorbed || Length(*ruling, isHorizontal) <= 6.0f;
    });
}

void JoinCollinearRulings(std::vector<ShapeSegment*>& group, bool isHorizontal)
{
    if (group.empty())
        return;
    // The list was ordered across the rulings; joining needs them ordered along their direction,
    // by start.
    std::stable_sort(group.begin(), group.end(), isHorizontal ? CompareRulingsByX : CompareRulingsByY);
    // Only the anchor's ruling box length grows: its position, own box and end
    // points stay.
    ShapeSegment* anchor = group.front();
    for (size_t i = 1; i < group.size(); ++i) {
        ShapeSegment* next = group[i];
        const float anchorStart = isHorizontal ? anchor->region.x : anchor->region.y;
        const float anchorEnd = anchorStart + Length(*anchor, isHorizontal);
        const float nextStart = isHorizontal ? next->region.x : next->region.y;
        const float nextEnd = nextStart + Length(*next, isHorizontal);
        // An anchor from 10 to 50 takes a piece from 53 to 80 and becomes 70 long; a piece
        // starting at 55 leaves a gap over 4 and starts a new run.
        if (anchorEnd >= nextStart - 4.0f) {
            const float length = std::max(nextEnd, anchorEnd) - anchorStart;
            (isHorizontal ? anchor->region.width : anchor->region.height) = length;
            anchor->region.pieces.push_back(next);
            next->absorbed = true;
        } else {
            // Starts ascend, so no later piece can reach the old anchor, which stays in the list
            // as a ruling of its own.
            anchor = next;
        }
    }
}

void AddCoveredInterval(ShapeSegment& segment, float start, float end)
{
    auto& intervals = segment.coveredIntervals;
    // Finds the first interval not clearly left of the new one; those before it end more than 4
    // short of the start and stay untouched.
    auto it = std::find_if(intervals.begin(), intervals.end(),
                           [start](const CoveredInterval& i) { return i.end + 4.0f >= start; });
    if (it == intervals.end()) {
        intervals.push_back({start, end});
        return;
    }
    if (end + 4.0f < it->start) {
        intervals.insert(it, {start, end});
        return;
    }
    it->start = std::min(it->start, start);
    it->end = std::max(it->end, end);
    // The grown interval may now reach its followers: adding 22 to 37 to the intervals 10 to 20
    // and 40 to 50 leaves the single interval 10 to 50. Erasing behind `it` keeps that iterator
    // valid.
    for (auto next = std::next(it); next != intervals.end() && next->start < it->end + 4.0f;) {
        it->end = std::max(it->end, next->end);
        next = intervals.erase(next);
    }
}

void MarkRulingInsideArea(ShapeSegment& segment, const PageArea& area)
{
    // Each joined piece is marked by its own extent; the test against the segment itself prevents
    // endless recursion.
    for (ShapeSegment* piece : segment.region.pieces) {
        if (piece != &segment)
            MarkRulingInsideArea(*piece, area);
    }
    const bool horizontal = segment.horizontal;
    // Uses the segment's own box, not the region box, which joining may have stretched over other
    // pieces. Only the extent along the ruling is compared, so the caller must choose rulings that
    // lie at the area across it.
    const float s = horizontal ? segment.x : segment.y;
    const float e = s + (horizontal ? segment.width : segment.height);
    const float a = horizontal ? area.x : area.y;
    const float b = a + (horizontal ? area.width : area.height);
    if (s > a - 4.0f && e < b + 4.0f) {
        segment.insideTable = true;
        return;
    }
    const bool startsBefore = s <= a - 4.0f;
    const float coveredStart = startsBefore ? a : s;
    // An end less than 4 past the area counts as covered, so no tiny stub is left: for an area
    // from 100 to 300, a ruling from 50 to 302 is covered from 100 to 302, one from 50 to 350 from
    // 100 to 300.
    const float coveredEnd = e >= b + 4.0f ? b : e;
    // A ruling that merely touches the area's edge from outside has nothing covered.
    if ((startsBefore && e <= a) || (!startsBefore && b <= s))
        return;
    AddCoveredInterval(segment, coveredStart, coveredEnd);
}

void FreeLineCopyList(LineCopyList& lines)
{
    for (nsPDFData::CTextLineCopy* line : lines)
        delete line;
    lines.clear();
}

void SortLinesByY(LineCopyList& lines)
{
    lines.sort([](const nsPDFData::CTextLineCopy* a, const nsPDFData::CTextLineCopy* b) { return CompareByY(a, b); });
}

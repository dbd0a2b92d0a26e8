#include "analysis/tables/RulingRemoval.h"

#include "model/Geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Closer than this to a segment's end, a cut leaves no piece there.
constexpr float kNoPiece = 0.1f;

float& Along(ShapeSegment& segment, float& x, float& y)
{
    return segment.horizontal ? x : y;
}

float Low(const ShapeSegment& segment)
{
    return segment.horizontal ? segment.x : segment.y;
}

float High(const ShapeSegment& segment)
{
    return Low(segment) + (segment.horizontal ? segment.width : segment.height);
}

// Whether the start point lies at the low end along the segment's direction.
// Control points of a straight piece sit on its start point and follow it.
bool StartIsLow(const ShapeSegment& segment)
{
    return segment.horizontal ? segment.startX <= segment.endX : segment.startY <= segment.endY;
}

void MoveStart(ShapeSegment& segment, float value)
{
    Along(segment, segment.startX, segment.startY) = value;
    Along(segment, segment.control1X, segment.control1Y) = value;
    Along(segment, segment.control2X, segment.control2Y) = value;
}

void MoveEnd(ShapeSegment& segment, float value)
{
    Along(segment, segment.endX, segment.endY) = value;
}

// The segment keeps its stretch from `cut` to its high end.
void KeepPieceAfter(ShapeSegment& segment, float cut)
{
    const float high = High(segment);
    if (StartIsLow(segment))
        MoveStart(segment, cut);
    else
        MoveEnd(segment, cut);
    Along(segment, segment.x, segment.y) = cut;
    Along(segment, segment.width, segment.height) = high - cut;
}

// The segment keeps its stretch from its low end to `cut`.
void KeepPieceBefore(ShapeSegment& segment, float cut)
{
    const float low = Low(segment);
    if (StartIsLow(segment))
        MoveEnd(segment, cut);
    else
        MoveStart(segment, cut);
    Along(segment, segment.width, segment.height) = cut - low;
}

PathGroup* NewGroupFor(ShapeSegment* piece)
{
    auto* group = new PathGroup;
    group->segments.push_back(piece);
    group->x = piece->x;
    group->y = piece->y;
    group->width = piece->width;
    group->height = piece->height;
    group->filled = false;
    group->sequence = piece->zOrder;
    return group;
}

void DeleteSegmentAt(PathGroup& group, std::size_t position)
{
    DeleteShapeSegment(group.segments[position]);
    group.segments.erase(group.segments.begin() + static_cast<std::ptrdiff_t>(position));
}

// Walks one group's segments; true when any was deleted or cut.
bool CutGroupSegments(PathGroup& group, std::vector<PathGroup*>& newGroups)
{
    bool changed = false;
    std::size_t position = 0;
    while (position < group.segments.size()) {
        ShapeSegment* segment = group.segments[position];
        if (segment->insideTable) {
            DeleteSegmentAt(group, position);
            changed = true;
        } else if (!segment->coveredIntervals.empty()) {
            const std::size_t next = CutRulingOutsideTables(position, group, newGroups);
            // At the end of the vector the segment kept the piece after the
            // cut and stays where it was: go on with its remaining intervals.
            if (next < group.segments.size())
                position = next;
            changed = true;
        } else {
            ++position;
        }
    }
    return changed;
}

}  // namespace

void CutTableRulingsFromPathGroups(std::vector<PathGroup*>& pathGroups)
{
    std::vector<PathGroup*> newGroups;
    for (std::size_t i = 0; i < pathGroups.size();) {
        PathGroup* group = pathGroups[i];
        if (group->isDecoration || group->segments.empty()) {
            FreePathGroup(group);
            pathGroups.erase(pathGroups.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const bool changed = CutGroupSegments(*group, newGroups);
        if (group->segments.empty()) {
            FreePathGroup(group);
            pathGroups.erase(pathGroups.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (changed)
            RecomputePathGroupBox(*group);
        ++i;
    }
    pathGroups.insert(pathGroups.end(), newGroups.begin(), newGroups.end());
    // The joins recorded by ruling collection may name segments freed above;
    // they served detection only.
    for (PathGroup* group : pathGroups) {
        for (ShapeSegment* segment : group->segments)
            segment->region.pieces.clear();
    }
}

std::size_t CutRulingOutsideTables(std::size_t position, PathGroup& group,
                                   std::vector<PathGroup*>& newGroups)
{
    ShapeSegment& segment = *group.segments[position];
    const float low = Low(segment);
    const float high = High(segment);
    const CoveredInterval interval = segment.coveredIntervals.front();
    segment.coveredIntervals.pop_front();
    // Only the stretch that lies on the segment can be cut out of it.
    const float s = std::max(interval.start, low);
    const float e = std::min(interval.end, high);
    if (e < s)
        return position;

    const bool before = std::fabs(s - low) > kNoPiece;
    const bool after = std::fabs(e - high) > kNoPiece;
    if (!before && !after) {
        DeleteSegmentAt(group, position);
        return position;
    }
    if (!after) {
        KeepPieceBefore(segment, s);
        return position;
    }
    if (before) {
        ShapeSegment* copy = segment.CopyTo().release();
        copy->region.pieces.clear();
        KeepPieceBefore(*copy, s);
        Along(*copy, copy->control1X, copy->control1Y) = s;
        Along(*copy, copy->control2X, copy->control2Y) = s;
        newGroups.push_back(NewGroupFor(copy));
    }
    KeepPieceAfter(segment, e);
    return group.segments.size();
}

void RecomputePathGroupBox(PathGroup& group)
{
    if (group.segments.empty())
        return;
    const ShapeSegment* first = group.segments.front();
    RectF box{first->x, first->y, first->width, first->height};
    for (const ShapeSegment* segment : group.segments)
        RectUnion(box, RectF{segment->x, segment->y, segment->width, segment->height}, box);
    group.x = box.x;
    group.y = box.y;
    group.width = box.width;
    group.height = box.height;
}

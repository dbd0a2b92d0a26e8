/*
 * Groups a page's rulings into touching grids and turns suitable grids into table areas. All
 * rulings are split into bands by y, each band into groups by x, and each group once more by y,
 * because rulings linked through another group can fall apart once that group is split off. A
 * resulting candidate borrows the page's rulings; the area built from it gets copies, with new
 * borders on the four sides of the grid's box. Small inner frames are then removed and the density
 * is checked, and the removal needs both lists sorted.
 */
#include "analysis/tables/RulingGrid.h"

#include "analysis/layout/LineAssembly.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Boxes closer than this meet.
constexpr float kMeetTolerance = 4.0f;

bool MeetVertically(const RectF& a, const RectF& b)
{
    return RectIntersectionGrown(a, b, kMeetTolerance).height > 0.0f;
}

bool MeetHorizontally(const RectF& a, const RectF& b)
{
    return RectIntersectionGrown(a, b, kMeetTolerance).width > 0.0f;
}

void Grow(RectF& box, const ShapeSegment& ruling)
{
    RectUnion(box, RulingBox(ruling), box);
}

using Run = std::vector<ShapeSegment*>;

// Splits rulings (sorted along one axis) into runs whose boxes meet.
std::vector<Run> SplitIntoRuns(const Run& sorted, bool (*meet)(const RectF&, const RectF&))
{
    // Each ruling is tested against the union of the last run, not its last member: with spans
    // 0-100, 10-11 and 90-91 the third still joins through the first. Sorted input is required, as
    // earlier runs are not looked at again.
    std::vector<Run> runs;
    RectF box;
    for (ShapeSegment* ruling : sorted) {
        if (!runs.empty() && meet(box, RulingBox(*ruling))) {
            runs.back().push_back(ruling);
            Grow(box, *ruling);
        } else {
            runs.push_back({ruling});
            box = RulingBox(*ruling);
        }
    }
    return runs;
}

void StartCandidate(RulingCluster& candidate, ShapeSegment* ruling)
{
    candidate.rulings.clear();
    candidate.verticalRulings.clear();
    (ruling->horizontal ? candidate.rulings : candidate.verticalRulings).push_back(ruling);
    candidate.box = RulingBox(*ruling);
}

void CloseCandidate(RulingCluster& candidate, CandidateAreas& candidates,
                    const std::vector<PathGroup*>& pathGroups)
{
    if (auto area = BuildAreaFromGrid(candidate, pathGroups))
        candidates.push_back(std::move(area));
    // BuildAreaFromGrid leaves the lists filled when it rejects a grid for its size, so they are
    // emptied here.
    candidate.rulings.clear();
    candidate.verticalRulings.clear();
}

void FindCandidatesInGroup(Run group, CandidateAreas& candidates,
                           const std::vector<PathGroup*>& pathGroups)
{
    // The group arrives in x order and must not be empty. Rulings at y 0-10 and 50-60 that shared
    // a band through a taller ruling in another group become two candidates here.
    std::stable_sort(group.begin(), group.end(), CompareRulingsByY);
    RulingCluster candidate;
    StartCandidate(candidate, group.front());
    for (size_t i = 1; i < group.size(); ++i) {
        ShapeSegment* ruling = group[i];
        if (MeetVertically(candidate.box, RulingBox(*ruling))) {
            (ruling->horizontal ? candidate.rulings : candidate.verticalRulings).push_back(ruling);
            Grow(candidate.box, *ruling);
        } else {
            CloseCandidate(candidate, candidates, pathGroups);
            StartCandidate(candidate, ruling);
        }
    }
    CloseCandidate(candidate, candidates, pathGroups);
}

void AppendOwned(RulingList& list, std::unique_ptr<ShapeSegment> ruling)
{
    list.push_back(ruling.release());
}

// Removes and deletes one ruling of an area's own list.
RulingList::iterator EraseOwned(RulingList& list, RulingList::iterator it)
{
    DeleteShapeSegment(*it);
    return list.erase(it);
}

// The sides of a small frame hanging from ruling `k`: vertical rulings that
// start at its two ends (the area's own borders excluded).
struct FrameSides {
    RulingList::iterator left;
    RulingList::iterator right;
    bool hasLeft = false;
    bool hasRight = false;
};

FrameSides FindFrameSides(PageArea& area, const ShapeSegment& k)
{
    FrameSides sides;
    const RegionBox& kb = k.region;
    for (auto it = area.verticalRulings.begin(); it != area.verticalRulings.end(); ++it) {
        const ShapeSegment* v = *it;
        if (v == area.leftBorder || v == area.rightBorder)
            continue;
        const RegionBox& vb = v->region;
        if (kb.x > vb.x + 5.0f)
            continue;
        if (vb.x + vb.width > kb.x + kb.width + 5.0f)
            break;
        // For a ruling at x 100, y 200 and width 50, a left side starts within 5 of x 100 and a
        // right side ends within 5 of x 150, both with their top within 5 of y 200. The else keeps
        // one ruling from filling both roles, which would delete it twice later.
        if (std::fabs(vb.x - kb.x) < 5.0f && std::fabs(vb.y - kb.y) < 5.0f) {
            sides.left = it;
            sides.hasLeft = true;
        } else if (std::fabs(vb.x + vb.width - (kb.x + kb.width)) < 5.0f && std::fabs(vb.y - kb.y) < 5.0f) {
            sides.right = it;
            sides.hasRight = true;
        }
        if (sides.hasLeft && sides.hasRight)
            break;
    }
    return sides;
}

bool IsHorizontalBorder(const PageArea& area, const ShapeSegment* ruling)
{
    return ruling == area.topBorder || ruling == area.bottomBorder;
}

// Removes small boxes framed inside the grid (a frame drawn inside a cell):
// a row ruling whose two ends carry sides of equal length closed by another
// row ruling at their feet. The area's borders never take part.
void DropFramedBoxes(PageArea& area)
{
    auto& rows = area.horizontalRulings;
    for (auto kIt = rows.begin(); kIt != rows.end();) {
        ShapeSegment* k = *kIt;
        // The area's border pointers refer to these entries, so deleting one would leave a
        // dangling pointer.
        if (IsHorizontalBorder(area, k)) {
            ++kIt;
            continue;
        }
        const FrameSides sides = FindFrameSides(area, *k);
        if (!sides.hasLeft || !sides.hasRight) {
            ++kIt;
            continue;
        }
        const float p = (*sides.left)->region.y + (*sides.left)->region.height;
        const float q = (*sides.right)->region.y + (*sides.right)->region.height;
        if (std::fabs(p - q) > 5.0f) {
            ++kIt;
            continue;
        }
        // Rows are sorted by y, so the foot is sought after k. With both sides ending at 130 it
        // must lie between 125 and 135, and the search gives up past 135.
        auto sIt = std::next(kIt);
        for (; sIt != rows.end(); ++sIt) {
            // The frame's own foot only: the area's bottom border closing it
            // would mean the "frame" is a run of real columns.
            const float sy = (*sIt)->region.y;
            if (!IsHorizontalBorder(area, *sIt) && std::fabs(sy - p) < 5.0f)
                break;
            if (sy - p > 5.0f || sy - q > 5.0f) {
                // The end position marks that no foot was found; leaving the loop at once keeps
                // the iterator from being advanced past it.
                sIt = rows.end();
                break;
            }
        }
        if (sIt == rows.end()) {
            ++kIt;
            continue;
        }
        // Chosen before erasing: when the foot directly follows k, it is deleted as well, so the
        // walk resumes behind it. List iterators to other entries survive the erasures.
        auto next = std::next(kIt);
        if (next == sIt)
            next = std::next(sIt);
        EraseOwned(area.verticalRulings, sides.left);
        EraseOwned(area.verticalRulings, sides.right);
        EraseOwned(rows, sIt);
        EraseOwned(rows, kIt);
        kIt = next;
    }
}

}  // namespace

void FindRulingGrids(CandidateAreas& candidates, const RulingList& horizontal,
                     const RulingList& vertical, const std::vector<PathGroup*>& pathGroups)
{
    Run all(horizontal.begin(), horizontal.end());
    all.insert(all.end(), vertical.begin(), vertical.end());
    if (all.empty())
        return;
    std::stable_sort(all.begin(), all.end(), CompareRulingsByY);
    for (Run& band : SplitIntoRuns(all, MeetVertically)) {
        std::stable_sort(band.begin(), band.end(), CompareRulingsByX);
        for (Run& group : SplitIntoRuns(band, MeetHorizontally))
            FindCandidatesInGroup(std::move(group), candidates, pathGroups);
    }
}

std::unique_ptr<PageArea> BuildAreaFromGrid(RulingCluster& candidate,
                                            const std::vector<PathGroup*>& pathGroups)
{
    const RectF box = candidate.box;
    // Two rulings one way and one the other are enough, as the borders added below complete the
    // frame.
    if (candidate.rulings.empty() || candidate.verticalRulings.empty() ||
        candidate.rulings.size() + candidate.verticalRulings.size() < 3 || box.width < 20.0f ||
        box.height < 20.0f)
        return nullptr;

    auto area = std::make_unique<PageArea>();
    area->x = box.x;
    area->y = box.y;
    area->width = box.width;
    area->height = box.height;
    candidate.rulings.sort(CompareRulingsByY);
    candidate.verticalRulings.sort(CompareRulingsByX);

    // The borders come from the grid's box, so a side without a ruling gets one as well.
    AppendOwned(area->verticalRulings, NewRulingFromRect(box.x, box.y, 1.0f, box.height));
    area->leftBorder = area->verticalRulings.back();
    AppendOwned(area->verticalRulings, NewRulingFromRect(box.x + box.width, box.y, 1.0f, box.height));
    area->rightBorder = area->verticalRulings.back();
    for (const ShapeSegment* v : candidate.verticalRulings) {
        const RegionBox& vb = v->region;
        // The new borders replace rulings near the box edge: with a box from 100 to 300, one
        // starting at 103 or ending at 297 is left out.
        if (std::fabs(vb.x - box.x) < 4.0f || std::fabs(vb.x + vb.width - (box.x + box.width)) < 4.0f)
            continue;
        // Copied, since DropFramedBoxes deletes rulings from the area's lists and the page's must
        // stay.
        AppendOwned(area->verticalRulings, NewRulingFromRect(vb.x, vb.y, vb.width, vb.height));
    }
    candidate.verticalRulings.clear();

    AppendOwned(area->horizontalRulings, NewRulingFromRect(box.x, box.y, box.width, 1.0f));
    area->topBorder = area->horizontalRulings.back();
    AppendOwned(area->horizontalRulings, NewRulingFromRect(box.x, box.y + box.height, box.width, 1.0f));
    area->bottomBorder = area->horizontalRulings.back();
    for (const ShapeSegment* h : candidate.rulings) {
        const RegionBox& hb = h->region;
        if (std::fabs(hb.y - box.y) < 4.0f || std::fabs(hb.y + hb.height - (box.y + box.height)) < 4.0f)
            continue;
        AppendOwned(area->horizontalRulings, NewRulingFromRect(hb.x, hb.y, hb.width, hb.height));
    }
    candidate.rulings.clear();

    if (HasCurvedPathInside(pathGroups, box))
        return nullptr;
    area->horizontalRulings.sort(CompareRulingsByY);
    area->verticalRulings.sort(CompareRulingsByX);
    DropFramedBoxes(*area);

    // The counts include both borders, which are never removed, so neither divisor is below 2. A
    // height of 70 passes with 10 row rulings (7.0) and fails with 11 (about 6.4).
    const auto rows = static_cast<float>(area->horizontalRulings.size());
    const auto columns = static_cast<float>(area->verticalRulings.size());
    if (box.height / rows < 7.0f || box.width / columns < 10.0f)
        return nullptr;
    return area;
}

bool HasCurvedPathInside(const std::vector<PathGroup*>& pathGroups, const RectF& box)
{
    for (const PathGroup* group : pathGroups) {
        const bool hasCurve = std::any_of(group->segments.begin(), group->segments.end(),
                                          [](const ShapeSegment* s) { return s->curved; });
        if (!hasCurve)
            continue;
        // The group's whole box has to fit: for a box from 100 to 300 that means 94 to 306, so a
        // curve reaching further out on one side does not count.
        if (group->x >= box.x - 6.0f && group->y >= box.y - 6.0f &&
            group->x + group->width <= box.x + box.width + 6.0f &&
            group->y + group->height <= box.y + box.height + 6.0f)
            return true;
    }
    return false;
}

// Grids of touching rulings and the candidate table areas made from them.
// Clusters and ruling lists only point to the page's rulings; every candidate
// area owns new rulings of its own (copies of the grid's ruling boxes) and is
// handed to the caller. One thread per page, no shared state, nothing fails.
#pragma once

#include "analysis/tables/Rulings.h"
#include "model/Geometry.h"

#include <memory>
#include <vector>

// A working group of rulings: the horizontal ones in `rulings`, the vertical
// ones in `verticalRulings` (a candidate uses both), and the union of their
// ruling boxes.
struct RulingCluster {
    RulingList rulings;
    RulingList verticalRulings;
    RectF box;
};

using CandidateAreas = std::vector<std::unique_ptr<PageArea>>;

// Appends to `candidates` every table area that a grid of touching rulings
// gives, ordered top to bottom by band, then left to right, then down the
// group. The input lists are left as they are.
void FindRulingGrids(CandidateAreas& candidates, const RulingList& horizontal,
                     const RulingList& vertical, const std::vector<PathGroup*>& pathGroups);

// The table area of one candidate grid, or null when the grid cannot be a
// table (too few rulings, too small, a curve inside, rows or columns too
// narrow). Empties the candidate's lists.
std::unique_ptr<PageArea> BuildAreaFromGrid(RulingCluster& candidate,
                                            const std::vector<PathGroup*>& pathGroups);

// A path group with a curved piece whose box lies inside `box` grown by 6 pt.
bool HasCurvedPathInside(const std::vector<PathGroup*>& pathGroups, const RectF& box);

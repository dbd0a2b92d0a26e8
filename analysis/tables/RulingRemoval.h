// Takes the strokes that detected tables draw themselves (and the groups used
// as underlines, strike-throughs or highlights) out of the page's path groups,
// so that no writer draws them twice. Works in place on the page's vector:
// deleted segments and groups are freed here, new groups for cut-off pieces
// are appended and owned by the page. One thread per page; nothing fails.
#pragma once

#include "model/PageRecords.h"

#include <cstddef>
#include <vector>

void CutTableRulingsFromPathGroups(std::vector<PathGroup*>& pathGroups);

// Cuts the segment at `position` of the group by its first covered interval
// and returns where the walk goes on (the end of the vector when the segment
// was kept as the piece after the interval). A piece left on both sides goes
// into a new group appended to `newGroups`. Segments drawn either way along
// their direction are cut alike.
std::size_t CutRulingOutsideTables(std::size_t position, PathGroup& group,
                                   std::vector<PathGroup*>& newGroups);

// The group's box becomes the union of its segments' own boxes.
void RecomputePathGroupBox(PathGroup& group);

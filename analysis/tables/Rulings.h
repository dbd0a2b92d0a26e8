// Ruling lines: the thin, straight, nearly axis-parallel strokes of a page that
// table detection works on. A ruling is one of the page's own ShapeSegment
// records (owned by its PathGroup); ruling lists only point to them and never
// free them. Rulings made from rectangles (NewRulingFromRect) are owned by the
// caller. Pure functions on the records handed in: one thread per page, no
// shared state, nothing fails.
#pragma once

#include "model/Geometry.h"
#include "model/PageRecords.h"

#include <list>
#include <memory>
#include <vector>

// An ordered list of rulings (not owned), stable sorts, removal while walking.
using RulingList = std::list<ShapeSegment*>;

// Copies of the page's top-level text items that lie in an area; owned by the
// detection run that made them.
using LineCopyList = std::list<nsPDFData::CTextLineCopy*>;

// Stable sort of line copies by their top edge.
void SortLinesByY(LineCopyList& lines);

// Fills `horizontal` and `vertical` (expected empty) with the rulings of the
// page's path groups, sorted by position, frame rulings dropped and collinear
// pieces joined. False (both lists empty) when there are no path groups.
// Running it again on the same groups gives the same result: each collected
// segment starts with no joined pieces.
bool CollectRulings(const std::vector<PathGroup*>& pathGroups, RulingList& horizontal,
                    RulingList& vertical, float pageWidth, float pageHeight);

// The ruling box of a segment (its region rectangle) as a rectangle.
RectF RulingBox(const ShapeSegment& ruling);

// The ruling box (the segment's region rectangle) from the end points,
// widened by the line width on the far sides.
void ComputeRulingBox(ShapeSegment& segment);

// A new ruling owned by the caller whose own box and ruling box are (x, y, w, h);
// horizontal when wider than 2 pt.
std::unique_ptr<ShapeSegment> NewRulingFromRect(float x, float y, float w, float h);

// Ascending by ruling box y (x); for the lists' stable sort.
bool CompareRulingsByY(const ShapeSegment* a, const ShapeSegment* b);
bool CompareRulingsByX(const ShapeSegment* a, const ShapeSegment* b);

// Unlinks rulings that only frame the page: a page-wide horizontal ruling needs
// a vertical one at one of its ends, a page-high vertical one at both ends.
void DropPageFrameRulings(RulingList& horizontal, RulingList& vertical, float pageWidth,
                          float pageHeight);

// Groups a position-sorted list by position, joins collinear pieces and
// unlinks absorbed rulings and rulings of 6 pt or less.
void MergeParallelRulings(RulingList& list, bool isHorizontal);

// Joins the pieces of one group of rulings that lie on one line: the first of
// a run grows, the others are recorded in its region's pieces and marked
// absorbed.
void JoinCollinearRulings(std::vector<ShapeSegment*>& group, bool isHorizontal);

// Records that [start, end] of the segment lies inside a table; the list stays
// sorted by start, and intervals closer than 4 pt are merged.
void AddCoveredInterval(ShapeSegment& segment, float start, float end);

// Marks a ruling (and the pieces joined into it) against an accepted table
// area: inside the area it is flagged, otherwise the covered stretch is
// recorded for cutting.
void MarkRulingInsideArea(ShapeSegment& segment, const PageArea& area);

// Deletes every line copy of the list and empties it.
void FreeLineCopyList(LineCopyList& lines);

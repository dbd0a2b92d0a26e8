// Underlines, strike-throughs and highlight bands drawn as separate vector
// paths become attributes of the words they decorate. The lists hold
// pointers into the page's path groups (never owned); a group that decorated
// a word gets its isDecoration flag. One page on the thread converting it;
// nothing fails.
#pragma once

#include <vector>

struct PathGroup;
struct ShapeSegment;
namespace nsPDFData {
class CTextPage;
}

// Fills `rules` with single stroked lines and, unless `leaveOutRectangles`,
// `rectangles` with filled axis-aligned rectangles.
void CollectRules(nsPDFData::CTextPage& page, std::vector<PathGroup*>& rules, std::vector<PathGroup*>& rectangles,
                  bool leaveOutRectangles);

// True when the segment starts or ends at an upright stroked line of `groups`.
bool IsPartOfVerticalBar(const std::vector<PathGroup*>& groups, const ShapeSegment& segment);

// True for the outline of an axis-aligned rectangle at least 6 points one way.
bool IsThinRectanglePath(const PathGroup& group);

// Sorts the page's blocks (and the rectangles) by y and marks underlines,
// strike-throughs and, unless `leaveOutRectangles`, highlights.
void ApplyRuleDecorations(bool leaveOutRectangles, std::vector<PathGroup*>& rectangles, nsPDFData::CTextPage& page,
                          std::vector<PathGroup*>& rules);

void MarkUnderlinesAndStrikes(const std::vector<PathGroup*>& rules, nsPDFData::CTextPage& page);
void MatchRulesToLines(const std::vector<PathGroup*>& rectangles, nsPDFData::CTextPage& page);

// Rectangles of the page model and the sort predicates the layout code shares.
// Pure functions on values: safe from any thread, nothing fails.
#pragma once

namespace nsPDFData {
class CTextBase;
}

// A box in points from the page's top left, y growing downward.
struct RectF {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const RectF&) const = default;
};

inline float Right(const RectF& box)
{
    return box.x + box.width;
}

inline float Bottom(const RectF& box)
{
    return box.y + box.height;
}

// The smallest box holding both. `out` may be `a` or `b`.
void RectUnion(const RectF& a, const RectF& b, RectF& out);

// The overlap of both boxes. Boxes that do not meet give a width or height of
// 0 or below (the gap, negated): callers test both extents for > 0, or compare
// the overlap with a fraction of a size. `out` may be `a` or `b`.
void RectIntersection(const RectF& a, const RectF& b, RectF& out);

// Ascending sort predicates on the left (top) edge; meant for stable sorts.
bool CompareByX(const nsPDFData::CTextBase* a, const nsPDFData::CTextBase* b);
bool CompareByY(const nsPDFData::CTextBase* a, const nsPDFData::CTextBase* b);
bool CompareFloats(float a, float b);

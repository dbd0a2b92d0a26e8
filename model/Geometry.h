// Rectangles of the page model and the sort predicates the layout code shares.
// Pure functions on values: safe from any thread, nothing fails.
#pragma once

#include <algorithm>

namespace nsPDFData {
class CTextBase;
class CTextLine;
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

// Whether a box given by its edges (any type with x0, y0, x1, y1, such as the
// PDF library's) has no area: zero-area and inverted boxes count as nothing
// when boxes are joined.
template <class EdgeBox>
bool IsVoidBox(const EdgeBox& box)
{
    return box.x0 >= box.x1 || box.y0 >= box.y1;
}

// The smallest edge box holding both, where a void box counts as nothing:
// `b` when `a` is void, `a` when only `b` is.
template <class EdgeBox>
EdgeBox JoinEdgeBoxes(const EdgeBox& a, const EdgeBox& b)
{
    if (IsVoidBox(a))
        return b;
    if (IsVoidBox(b))
        return a;
    EdgeBox joined = a;
    joined.x0 = std::min(a.x0, b.x0);
    joined.y0 = std::min(a.y0, b.y0);
    joined.x1 = std::max(a.x1, b.x1);
    joined.y1 = std::max(a.y1, b.y1);
    return joined;
}

// The overlap of both boxes. Boxes that do not meet give a width or height of
// 0 or below (the gap, negated): callers test both extents for > 0, or compare
// the overlap with a fraction of a size. `out` may be `a` or `b`.
void RectIntersection(const RectF& a, const RectF& b, RectF& out);

// Ascending sort predicates on the left (top) edge; meant for stable sorts.
bool CompareByX(const nsPDFData::CTextBase* a, const nsPDFData::CTextBase* b);
bool CompareByY(const nsPDFData::CTextBase* a, const nsPDFData::CTextBase* b);
bool CompareFloats(float a, float b);

// The box covering every child of `line`, which has at least one.
RectF UnionOfChildBoxes(const nsPDFData::CTextLine& line);

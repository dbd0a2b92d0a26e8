/*
 * Turns boxes given as origin and size into edges, takes minima and maxima of those, and turns the
 * result back into origin and size. The comparison functions order by one coordinate alone.
 */
#include "model/Geometry.h"

#include "model/PdfData.h"

#include <algorithm>

void RectUnion(const RectF& a, const RectF& b, RectF& out)
{
    // All four edges are computed before `out` is written, since `out` may be one of the inputs.
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y + a.height, b.y + b.height);
    out = RectF{left, top, right - left, bottom - top};
}

void RectIntersection(const RectF& a, const RectF& b, RectF& out)
{
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    // With a from 0 to 10 and b from 15 to 20 in x, left is 15 and right is 10, so the width is
    // -5.
    out = RectF{left, top, right - left, bottom - top};
}

bool CompareByX(const nsPDFData::CTextBase* a, const nsPDFData::CTextBase* b)
{
    return a->x < b->x;
}

bool CompareByY(const nsPDFData::CTextBase* a, const nsPDFData::CTextBase* b)
{
    return a->y < b->y;
}

bool CompareFloats(float a, float b)
{
    return a < b;
}

RectF UnionOfChildBoxes(const nsPDFData::CTextLine& line)
{
    // An empty line has no front child, so callers must rule it out. The far edges are kept apart
    // from the box because its x and y may still move; the size is derived once they are final.
    RectF box = line.children.front()->Box();
    float right = box.x + box.width;
    float bottom = box.y + box.height;
    for (const nsPDFData::CTextBase* child : line.children) {
        box.x = std::min(box.x, child->x);
        box.y = std::min(box.y, child->y);
        right = std::max(right, child->x + child->width);
        bottom = std::max(bottom, child->y + child->height);
    }
    box.width = right - box.x;
    box.height = bottom - box.y;
    return box;
}

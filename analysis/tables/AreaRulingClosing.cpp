#include "analysis/tables/AreaRulingClosing.h"

#include "analysis/tables/Rulings.h"

#include <cmath>

namespace {

constexpr float kTolerance = 5.0f;
// A ruling met at one end only must be at least this long to be kept.
constexpr float kMinOpenLength = 12.0f;

enum class EndsMet { None, First, Second, Both };

// Deletes one of the area's own rulings; a border that pointed to it is
// cleared so that nothing keeps a pointer to freed memory.
RulingList::iterator DeleteAreaRuling(PageArea& area, RulingList& list, RulingList::iterator it)
{
    ShapeSegment* ruling = *it;
    for (ShapeSegment** border : {&area.leftBorder, &area.topBorder, &area.rightBorder, &area.bottomBorder}) {
        if (*border == ruling)
            *border = nullptr;
    }
    DeleteShapeSegment(ruling);
    return list.erase(it);
}

// Whether vertical rulings meet the left (First) and right (Second) end of H.
EndsMet HorizontalEnds(const RegionBox& h, const RulingList& vertical)
{
    bool left = false;
    bool right = false;
    for (const ShapeSegment* v : vertical) {
        const RegionBox& vb = v->region;
        const bool alongside = vb.y - kTolerance < h.y && h.y < vb.y + vb.height + kTolerance;
        if (std::fabs(vb.x - h.x) <= kTolerance && alongside)
            left = true;
        else if (std::fabs(vb.x - (h.x + h.width)) <= kTolerance && alongside)
            right = true;
        if (left && right)
            break;
    }
    if (left && right)
        return EndsMet::Both;
    return left ? EndsMet::First : right ? EndsMet::Second : EndsMet::None;
}

// Whether horizontal rulings meet the top (First) and bottom (Second) end of V.
EndsMet VerticalEnds(const RegionBox& v, const RulingList& horizontal)
{
    bool top = false;
    bool bottom = false;
    for (const ShapeSegment* h : horizontal) {
        const RegionBox& hb = h->region;
        const bool across = hb.x - kTolerance < v.x && v.x < hb.x + hb.width + kTolerance;
        if (std::fabs(hb.y - v.y) <= kTolerance && across)
            top = true;
        else if (std::fabs(hb.y - (v.y + v.height)) <= kTolerance && across)
            bottom = true;
        if (top && bottom)
            break;
    }
    if (top && bottom)
        return EndsMet::Both;
    return top ? EndsMet::First : bottom ? EndsMet::Second : EndsMet::None;
}

struct Bracket {
    const ShapeSegment* low = nullptr;   // above (left of) the free end
    const ShapeSegment* high = nullptr;  // below (right of) it
};

// The nearest ruling above H that reaches x = xe (or H itself when none lies
// above) and the next one at or below it that reaches xe.
Bracket FindRowsAcross(const RulingList& horizontal, const ShapeSegment* h, float xe)
{
    Bracket found;
    const float hy = h->region.y;
    for (const ShapeSegment* m : horizontal) {
        const RegionBox& mb = m->region;
        const bool reaches = mb.x - kTolerance < xe && xe < mb.x + mb.width + kTolerance;
        if (found.low && m == h) {
            found.high = h;
            break;
        }
        if (mb.y < hy + kTolerance) {
            if (!reaches)
                continue;
            if (!found.low) {
                found.low = m;
            } else if (mb.y > hy - kTolerance) {
                found.high = m;
                break;
            } else {
                found.low = m;
            }
        } else if (reaches) {
            found.high = m;
            break;
        }
    }
    return found;
}

// The nearest vertical ruling left of V that reaches y = ye and the first one
// right of it; V itself is never one of them.
Bracket FindColumnsAcross(const RulingList& vertical, const ShapeSegment* v, float ye)
{
    Bracket found;
    const float vx = v->region.x;
    for (const ShapeSegment* m : vertical) {
        if (m == v)
            continue;
        const RegionBox& mb = m->region;
        const bool reaches = mb.y - kTolerance < ye && ye < mb.y + mb.height + kTolerance;
        if (!reaches)
            continue;
        if (mb.x < vx + kTolerance) {
            if (!found.low) {
                found.low = m;
            } else if (mb.x > vx - kTolerance) {
                found.high = m;
                break;
            } else {
                found.low = m;
            }
        } else {
            found.high = m;
            break;
        }
    }
    return found;
}

void CloseHorizontalRulings(PageArea& area)
{
    RulingList& horizontal = area.horizontalRulings;
    RulingList& vertical = area.verticalRulings;
    for (auto it = horizontal.begin(); it != horizontal.end();) {
        ShapeSegment* h = *it;
        if (h == area.bottomBorder)
            break;
        const RegionBox hb = h->region;
        const EndsMet ends = vertical.empty() ? EndsMet::None : HorizontalEnds(hb, vertical);
        if (ends == EndsMet::Both) {
            ++it;
            continue;
        }
        if (ends == EndsMet::None || hb.width < kMinOpenLength) {
            it = DeleteAreaRuling(area, horizontal, it);
            continue;
        }
        const float xe = ends == EndsMet::First ? hb.x + hb.width : hb.x;
        const Bracket rows = FindRowsAcross(horizontal, h, xe);
        // Without a ruling on both sides no closing line can be formed; the
        // ruling stays as it is.
        if (rows.low && rows.high) {
            const float top = rows.low->region.y;
            vertical.push_back(NewRulingFromRect(xe, top, 1.0f, rows.high->region.y - top).release());
            vertical.sort(CompareRulingsByX);
        }
        ++it;
    }
}

void CloseVerticalRulings(PageArea& area)
{
    RulingList& horizontal = area.horizontalRulings;
    RulingList& vertical = area.verticalRulings;
    for (auto it = vertical.begin(); it != vertical.end();) {
        ShapeSegment* v = *it;
        if (v == area.rightBorder)
            break;
        const RegionBox vb = v->region;
        const EndsMet ends = horizontal.empty() ? EndsMet::None : VerticalEnds(vb, horizontal);
        if (ends == EndsMet::Both) {
            ++it;
            continue;
        }
        if (ends == EndsMet::None || vb.height < kMinOpenLength) {
            it = DeleteAreaRuling(area, vertical, it);
            continue;
        }
        const float ye = ends == EndsMet::First ? vb.y + vb.height : vb.y;
        const Bracket columns = FindColumnsAcross(vertical, v, ye);
        if (columns.low && columns.high) {
            const float left = columns.low->region.x;
            horizontal.push_back(NewRulingFromRect(left, ye, columns.high->region.x - left, 1.0f).release());
            horizontal.sort(CompareRulingsByY);
        }
        ++it;
    }
}

}  // namespace

void CloseAreaRulings(PageArea& area)
{
    area.horizontalRulings.sort(CompareRulingsByY);
    area.verticalRulings.sort(CompareRulingsByX);
    CloseHorizontalRulings(area);
    CloseVerticalRulings(area);
    area.horizontalRulings.sort(CompareRulingsByY);
    area.verticalRulings.sort(CompareRulingsByX);
}

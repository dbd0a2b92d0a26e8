/*
 * Takes vector paths apart into records of segments in page points and turns picture and shading
 * boxes into area records. Both collectors hand their items to PathWalk, which builds the segments
 * and calls back whenever a subpath is complete; the callback computes the box first, because the
 * overlap, clip and visibility decisions read it. Fills and strokes share the thread's filled-area
 * list: a white fill is looked up in it, and dark unclipped fills and finished strokes add to it,
 * so paths have to arrive in painting order. The current node's sequence number and index must be
 * set before the calls that copy them into records.
 */
#include "engine/devices/AnalysisRecords.h"

#include "engine/devices/AnalysisState.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero of a coordinate brought into the sane range.
int Trunc(float v)
{
    // Clamping comes first because converting a NaN or a float outside int's range to int is
    // undefined.
    return static_cast<int>(SaneCoordinate(v));
}

// RecordedColor gives 254 for full white and 253 for a channel byte of 254, so both pass as white;
// byte 253 becomes 252 and counts as darker.
bool AnyDarkerThanWhite(float r, float g, float b)
{
    return r < 253.0f || g < 253.0f || b < 253.0f;
}

// One side is enough, with six points of tolerance: for a clip ending at 100, a box ending at 106
// is still within it and one ending at 107 is not.
bool ReachesBeyondClip(const PathRecord& r)
{
    return r.x0 < r.clipX0 - 6 || r.y0 < r.clipY0 - 6 || r.x1 > r.clipX1 + 6 || r.y1 > r.clipY1 + 6;
}

void AddBoxToFilledAreas(const PathRecord& r)
{
    AddFilledArea(FilledArea{r.x0, r.y0, r.x1, r.y1});
}

// The walk over a path's items shared by fills and strokes: it makes the
// segments and leaves finishing a record, and what follows it, to the caller.
class PathWalk {
public:
    PathWalk(const PathRecord& head, const Affine& m, float s, const StrokeLook* look)
        : m_(m), s_(s), look_(look)
    {
        // The head goes in at once and the walk never removes it, so Current() has a record to
        // return from the start.
        records_.push_back(head);
    }

    // The reference holds only until another record is appended, since the vector may move its
    // elements when it grows.
    PathRecord& Current() { return records_.back(); }
    std::vector<PathRecord>& Records() { return records_; }

    void Segment(float sx, float sy, const PathItem* curve, float ex, float ey)
    {
        PathSegment seg;
        seg.startX = sx;
        seg.startY = sy;
        seg.endX = ex;
        seg.endY = ey;
        if (curve) {
            seg.control1X = curve->x1;
            seg.control1Y = curve->y1;
            seg.control2X = curve->x2;
            seg.control2Y = curve->y2;
            seg.curve = 1;
        } else {
            // These are set before the transformation, so that the control points of a straight
            // piece still coincide with its start afterwards.
            seg.control1X = seg.control2X = sx;
            seg.control1Y = seg.control2Y = sy;
        }
        TransformSegmentToPoints(m_, s_, seg);
        if (look_) {
            seg.stroked = 1;
            seg.R = look_->R;
            seg.G = look_->G;
            seg.B = look_->B;
            // The look's width is already in points, so it is not scaled along with the
            // coordinates.
            seg.lineWidth = look_->width;
            seg.dashKind = look_->dashKind;
        }
        AppendSegment(seg, Current());
        ++count;
    }

    // Returns false when the walk ends at this item.
    template <typename Finish, typename Follow>
    bool Walk(const std::vector<PathItem>& items, Finish finish, Follow follow, bool closeOpenFill)
    {
        MakeRoomForSubpath(items, 0);
        for (std::size_t at = 0; at < items.size(); ++at) {
            const PathItem& item = items[at];
            switch (item.kind) {
            case PathItem::Move:
                // Moves in a row only shift the start point; a record is finished only once it has
                // segments. When `finish` returns false, the rest of the path is not walked.
                if (!Current().segments.empty()) {
                    if (!finish(records_.size() - 1, true))
                        return false;
                    PathRecord next = follow(Current());
                    records_.push_back(std::move(next));
                    count = 0;
                    MakeRoomForSubpath(items, at + 1);
                }
                curX = startX = item.x1;
                curY = startY = item.y1;
                break;
            case PathItem::Line:
                Segment(curX, curY, nullptr, item.x1, item.y1);
                curX = item.x1;
                curY = item.y1;
                break;
            case PathItem::Curve:
                Segment(curX, curY, &item, item.x3, item.y3);
                curX = item.x3;
                curY = item.y3;
                break;
            case PathItem::Close:
                // The closing segment is added even when the current point is already the start. A
                // rectangle of three lines and a close therefore has four segments, one of four
                // lines and a close has five; NormalizeThinRectPath accepts both counts.
                Segment(curX, curY, nullptr, startX, startY);
                Current().closed = 1;
                // Items that follow a close without a Move go on from the start point and stay in
                // the same record.
                curX = startX;
                curY = startY;
                break;
            }
        }
        // Reached after the last item, so it concerns the last subpath alone. A single segment
        // encloses no area and loses its `filled` mark instead of being closed, which also keeps
        // it out of the filled-area list.
        if (closeOpenFill && !items.empty() && (curX != startX || curY != startY)) {
            if (count <= 1)
                Current().filled = 0;
            else
                Segment(curX, curY, nullptr, startX, startY);
        }
        // After a trailing Move the last record has no segments; it is not finished but stays in
        // the list.
        if (!Current().segments.empty())
            return finish(records_.size() - 1, false);
        return true;
    }

    int count = 0;

private:
    // A long subpath from `from` on gets room for its segments at once, and
    // its closing one: one of a million steps would otherwise hold them
    // more than twice over while they grow.
    void MakeRoomForSubpath(const std::vector<PathItem>& items, std::size_t from)
    {
        constexpr std::size_t kLongSubpath = 64;
        // `from` is at most items.size(), so the unsigned difference cannot wrap, and past this
        // test items[from] exists.
        if (items.size() - from <= kLongSubpath)
            return;
        if (items[from].kind == PathItem::Move)
            ++from;
        // Starts at one to count the closing segment that Walk may add without a Close item.
        std::size_t segments = 1;
        for (std::size_t at = from; at < items.size() && items[at].kind != PathItem::Move; ++at)
            ++segments;
        if (segments > kLongSubpath)
            Current().segments.reserve(segments);
    }

    Affine m_;
    float s_;
    // Borrowed, null for fills; it must outlive the walk.
    const StrokeLook* look_;
    std::vector<PathRecord> records_;
    float curX = 0, curY = 0, startX = 0, startY = 0;
};

// The record that the next subpath of a path starts: under the same clip,
// with the sequence number of the node being replayed.
PathRecord NextRecordOfPath(const PathRecord& done)
{
    // Colour and the `filled` mark stay at their defaults, as stroke records need them; the fill
    // collector sets its own on top.
    PathRecord next;
    next.clipX0 = done.clipX0;
    next.clipY0 = done.clipY0;
    next.clipX1 = done.clipX1;
    next.clipY1 = done.clipY1;
    next.nodeSequence = g_currentNodeSequence;
    return next;
}

}  // namespace

float SaneCoordinate(float v)
{
    // Tested separately because std::clamp hands a NaN back unchanged: its comparisons with the
    // limits are all false.
    if (std::isnan(v))
        return 0.0f;
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

IntRect MakeIntRect(float x0, float y0, float x1, float y1)
{
    return IntRect{Trunc(x0), Trunc(y0), Trunc(x1), Trunc(y1)};
}

void RecordedColor(const float rgb[3], float alpha, float out[3])
{
    // Works in whole bytes, fractions dropped: alpha 0.5 becomes 127, so black gives (127 * 0 +
    // 128 * 255) / 255 = 128.
    const int a = static_cast<unsigned char>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    for (int i = 0; i < 3; ++i) {
        const int byte = static_cast<unsigned char>(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f);
        const int r = std::min((byte * 255) >> 8, 255);
        out[i] = static_cast<float>(a * r + (255 - a) * 255) / 255.0f;
    }
}

void AppendSegment(const PathSegment& segment, PathRecord& record)
{
    PathSegment s = segment;
    s.x0 = std::min(s.startX, s.endX);
    s.y0 = std::min(s.startY, s.endY);
    // Only the far sides grow. Fill segments keep the default width of 1, so one from x 10 to 20
    // gets a box from 10 to 21.
    s.x1 = std::max(s.startX, s.endX) + s.lineWidth;
    s.y1 = std::max(s.startY, s.endY) + s.lineWidth;
    record.segments.push_back(s);
}

void TransformSegmentToPoints(const Affine& m, float s, PathSegment& seg)
{
    // Both results are computed before either coordinate is overwritten, since `ny` still needs
    // the old x. The limit is applied after scaling, so it is in points.
    auto map = [&](float& x, float& y) {
        const float nx = m.a * x + m.c * y + m.e;
        const float ny = m.b * x + m.d * y + m.f;
        x = SaneCoordinate(nx * s);
        y = SaneCoordinate(ny * s);
    };
    map(seg.startX, seg.startY);
    map(seg.endX, seg.endY);
    map(seg.control1X, seg.control1Y);
    map(seg.control2X, seg.control2Y);
}

void ComputePathRecordBox(PathRecord& record)
{
    if (record.segments.empty())
        return;
    // Control points and line width are left out, so a curve may bulge beyond this box.
    float minX = record.segments[0].startX, maxX = minX;
    float minY = record.segments[0].startY, maxY = minY;
    for (const PathSegment& s : record.segments) {
        minX = std::min({minX, s.startX, s.endX});
        maxX = std::max({maxX, s.startX, s.endX});
        minY = std::min({minY, s.startY, s.endY});
        maxY = std::max({maxY, s.startY, s.endY});
    }
    const IntRect box = MakeIntRect(minX, minY, maxX, maxY);
    record.x0 = box.x0;
    record.y0 = box.y0;
    record.x1 = box.x1;
    record.y1 = box.y1;
}

int IsPathRecordVisible(const PathRecord& record)
{
    // A record without a fill, such as a thin rectangle already turned into a line, is visible
    // whatever its colour.
    if (!record.filled || AnyDarkerThanWhite(record.R, record.G, record.B))
        return 1;
    return OverlapsFilledArea(record.x0, record.y0, record.x1, record.y1) ? 1 : 0;
}

int NormalizeThinRectPath(PathRecord& record)
{
    float minX = 65535, minY = 65535, maxX = -65535, maxY = -65535;
    bool curve = false;
    bool slanted = false;
    for (const PathSegment& s : record.segments) {
        minX = std::min({minX, s.startX, s.endX});
        minY = std::min({minY, s.startY, s.endY});
        maxX = std::max({maxX, s.startX, s.endX});
        maxY = std::max({maxY, s.startY, s.endY});
        curve = curve || s.curve;
        if (!slanted) {
            const float dx = std::fabs(s.endX - s.startX);
            const float dy = std::fabs(s.endY - s.startY);
            if (dx != 0 && dy != 0) {
                // The angle to the nearer axis, 0 to 45 degrees, with its fraction dropped: a
                // segment 100 by 10 gives 5 and passes as straight, 100 by 11 gives 6 and is
                // slanted.
                const double angle = std::atan(std::min(dx, dy) / std::max(dx, dy)) * 180.0 / 3.14159265359;
                slanted = static_cast<int>(angle) > 5;
            }
        }
    }
    const size_t k = record.segments.size();
    if ((k == 4 || k == 5) && !curve) {
        const float w = maxX - minX;
        const float h = maxY - minY;
        PathSegment line;
        float thickness = 0;
        bool replace = true;
        // The shorter side becomes the line's width, and a tie goes to the horizontal branch. A
        // rectangle 2 wide and 50 high at x 10 becomes a vertical line at x 11 of width 2.
        if (w < kThinRectanglePoints && w < h) {
            thickness = w;
            line.startX = line.endX = minX + w / 2;
            line.startY = minY;
            line.endY = maxY;
        } else if (h < kThinRectanglePoints) {
            thickness = h;
            line.startX = minX;
            line.endX = maxX;
            line.startY = line.endY = minY + h / 2;
        } else {
            replace = false;
        }
        if (replace) {
            line.control1X = line.control2X = line.startX;
            line.control1Y = line.control2Y = line.startY;
            line.lineWidth = thickness;
            line.stroked = 1;
            const PathSegment& first = record.segments.front();
            // Colours are read while `filled` and the old segments still exist; `first` refers
            // into the vector that is emptied below.
            line.R = record.filled ? record.R : first.R;
            line.G = record.filled ? record.G : first.G;
            line.B = record.filled ? record.B : first.B;
            // The box moves by half the thickness on both axes: x 10 to 12 and y 0 to 50 become 11
            // to 13 and 1 to 51.
            const IntRect box =
                MakeIntRect(minX + thickness / 2, minY + thickness / 2, maxX + thickness / 2, maxY + thickness / 2);
            record.x0 = box.x0;
            record.y0 = box.y0;
            record.x1 = box.x1;
            record.y1 = box.y1;
            // From here on the record counts as a line: IsPathRecordVisible accepts it even in
            // white, and the fill collector does not add it to the filled areas.
            record.filled = 0;
            record.closed = 0;
            // The line alone is kept, in room for itself: a plot of a
            // million small squares holds one segment of each, not four.
            std::vector<PathSegment>().swap(record.segments);
            AppendSegment(line, record);
        }
    } else if (k == 1 && !curve) {
        const float t = record.segments.front().lineWidth;
        if (record.x0 > record.x1)
            std::swap(record.x0, record.x1);
        if (record.y0 > record.y1)
            std::swap(record.y0, record.y1);
        // Gives a flat box the line's width: with width 1, a horizontal line at y 30 gets y1 31.
        if (Extent(record.x0, record.x1) < 1)
            record.x1 = Trunc(record.x0 + t);
        if (Extent(record.y0, record.y1) < 1)
            record.y1 = Trunc(record.y0 + t);
    }
    // Only describes the shape. A thin outline with a slanted side has already been replaced by a
    // line when this returns 1.
    return curve || slanted ? 1 : 0;
}

bool PathRecordsOverlapMostly(const PathRecord& a, const PathRecord& b)
{
    // Negative when the boxes lie apart. A smaller box without width or height never passes,
    // because the comparison is strict.
    const long long ox = static_cast<long long>(std::min(a.x1, b.x1)) - std::max(a.x0, b.x0);
    const long long oy = static_cast<long long>(std::min(a.y1, b.y1)) - std::max(a.y0, b.y0);
    // Measured against the smaller box as a whole: the width of one and the
    // height of the other would make a thin rule and a column rule that meet
    // at its end "overlap", and drop the rest of a path of table rulings.
    const long long aw = static_cast<long long>(a.x1) - a.x0;
    const long long ah = static_cast<long long>(a.y1) - a.y0;
    const long long bw = static_cast<long long>(b.x1) - b.x0;
    const long long bh = static_cast<long long>(b.y1) - b.y0;
    // Compared in double, as the product of two extents may not fit 64 bits.
    const bool aSmaller = static_cast<double>(aw) * ah <= static_cast<double>(bw) * bh;
    return ox > 0.7 * (aSmaller ? aw : bw) && oy > 0.7 * (aSmaller ? ah : bh);
}

int ClassifyDashPattern(const float* dashes, int count, float a, float b, float c, float d)
{
    if (!dashes || count <= 0 || count > 6)
        return 0;
    float sum = 0;
    for (int i = 0; i < count; ++i)
        sum += dashes[i];
    // Scales the pattern's length by the matrix: a sum of 3 under a largest element of 0.1 is 0.3,
    // below half a pixel, and counts as solid. The thresholds further down use the unscaled
    // lengths.
    const float m = std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
    if (sum < 0.01f || sum * m < 0.5f)
        return 0;
    switch (count) {
    case 1:
        if (std::fabs(dashes[0]) < 0.001f)
            return 0;
        if (dashes[0] < 2)
            return 2;
        return dashes[0] >= 8 ? 4 : 3;
    case 2:
        return dashes[0] <= 3 && dashes[1] <= 3 ? 2 : 1;
    case 3:
    case 4:
        // Looks at the two dashes and ignores the gaps: 1 2 1 2 gives 2, while 8 2 1 2 gives 3.
        return dashes[0] <= 3 && dashes[2] <= 3 ? 2 : 3;
    default:
        return 3;
    }
}

std::vector<PathRecord> CollectFillPathRecords(const PathRecord& head, bool clipInForce,
                                               const std::vector<PathItem>& items, const Affine& m, float s)
{
    PathWalk walk(head, m, s, nullptr);
    std::vector<PathRecord>& records = walk.Records();
    // An index, not a pointer, because the records may move as the list grows.
    long first = -1;  // the first finished record

    auto finish = [&](size_t index, bool atMove) {
        PathRecord& r = records[index];
        ComputePathRecordBox(r);
        if (first < 0) {
            first = static_cast<long>(index);
        } else if (PathRecordsOverlapMostly(records[first], r)) {
            // A later subpath inside the first one (a frame's inner edge):
            // keep the outer outline and let a clip box describe the shape.
            records[first].clipped = 1;
            records.resize(first + 1);
            return false;
        }
        // The normalizing call stands first so that it also runs for the last subpath. A curved or
        // slanted subpath with more to follow ends the walk here; as the last one it goes on to
        // the checks below.
        if (NormalizeThinRectPath(r) == 1 && atMove) {
            r.clipped = 1;
            return false;
        }
        r.visible = IsPathRecordVisible(r);
        // A white fill over nothing stays in the list, marked invisible.
        if (!r.visible)
            return true;
        if (clipInForce && ReachesBeyondClip(r))
            r.clipped = 1;
        if (r.clipped == 0 && r.filled == 1 && AnyDarkerThanWhite(r.R, r.G, r.B))
            AddBoxToFilledAreas(r);
        return true;
    };
    auto follow = [](const PathRecord& done) {
        PathRecord next = NextRecordOfPath(done);
        // Set rather than copied, since finishing the previous record may have cleared its mark.
        next.filled = 1;
        next.nodeIndex = done.nodeIndex;
        next.seeThrough = done.seeThrough;
        next.R = done.R;
        next.G = done.G;
        next.B = done.B;
        return next;
    };
    walk.Walk(items, finish, follow, true);
    // The explicit move is needed because `records` is a reference, which a plain return would
    // copy.
    return std::move(records);
}

std::vector<PathRecord> CollectStrokePathRecords(const PathRecord& head, bool clipInForce,
                                                 const std::vector<PathItem>& items, const StrokeLook& look,
                                                 const Affine& m, float s)
{
    PathWalk walk(head, m, s, &look);
    std::vector<PathRecord>& records = walk.Records();
    auto finish = [&](size_t index, bool) {
        PathRecord& r = records[index];
        ComputePathRecordBox(r);
        r.clipped = clipInForce && ReachesBeyondClip(r) ? 1 : 0;
        // Clipped strokes are added too, so a later white fill over them counts as visible.
        AddBoxToFilledAreas(r);
        return true;
    };
    // No closing segment is added, so an open line stays open; the records after the head keep
    // node index 0.
    walk.Walk(items, finish, NextRecordOfPath, false);
    return std::move(records);
}

bool GlyphCutByScissor(const IntRect& glyph, const IntRect& scissor)
{
    const int w = glyph.x1 - glyph.x0;
    const int h = glyph.y1 - glyph.y0;
    const int cw = std::max(0, std::min(glyph.x1, scissor.x1) - std::max(glyph.x0, scissor.x0));
    const int ch = std::max(0, std::min(glyph.y1, scissor.y1) - std::max(glyph.y0, scissor.y0));
    // An empty intersection has no height either, whatever its width says.
    const int keptW = ch > 0 ? cw : 0;
    const int keptH = cw > 0 ? ch : 0;
    // The comparison is strict: a glyph 10 pixels wide may lose 3 but not 4. One wholly outside
    // the scissor counts as cut, unless its own box has neither width nor height.
    return w * 0.3f < w - keptW || h * 0.4f < h - keptH;
}

bool MakeImageAreaRecord(const IntRect& box, bool clipInForce, float s, ImageAreaRecord& out)
{
    float x0 = static_cast<float>(std::min(box.x0, box.x1));
    float y0 = static_cast<float>(std::min(box.y0, box.y1));
    const float x1 = static_cast<float>(std::max(box.x0, box.x1));
    const float y1 = static_cast<float>(std::max(box.y0, box.y1));
    x0 = std::max(x0, 0.0f);
    y0 = std::max(y0, 0.0f);
    const float w = x1 - x0;
    const float h = y1 - y0;
    // Both sides must be small, so a picture 1 pixel high and 50 wide is kept. `out` is untouched
    // on false.
    if (w < 1.1f && h < 1.1f)
        return false;
    out = ImageAreaRecord{};
    out.x0 = Trunc(x0 * s);
    out.y0 = Trunc(y0 * s);
    // Sides are in points while width and height stay in pixels: with `s` 0.5, a far side at 101
    // gives 50.5 + 1, recorded as 51.
    out.x1 = Trunc(x1 * s + 1);
    out.y1 = Trunc(y1 * s + 1);
    out.width = w;
    out.height = h;
    out.nodeSequence = g_currentNodeSequence;
    out.nodeIndex = g_currentNodeIndex;
    out.clipped = clipInForce ? 1 : 0;
    return true;
}

ImageAreaRecord MakeShadeAreaRecord(int x, int y, int w, int h, float s)
{
    ImageAreaRecord r;
    r.width = static_cast<float>(w);
    r.height = static_cast<float>(h);
    r.x0 = Trunc(x * s);
    r.y0 = Trunc(y * s);
    // Summed in double, because x + w may exceed an int.
    r.x1 = Trunc(static_cast<float>((static_cast<double>(x) + w) * s + 1));
    r.y1 = Trunc(static_cast<float>((static_cast<double>(y) + h) * s + 1));
    r.nodeSequence = g_currentNodeSequence;
    r.nodeIndex = g_currentNodeIndex;
    r.clipped = 1;
    return r;
}

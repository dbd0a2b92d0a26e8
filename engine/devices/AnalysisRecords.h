// What the analysis render collects: vector paths taken apart into records of
// segments in page points, and the areas that pictures, shadings and tiles
// cover. Plain values; the functions are pure except where they say they read
// or add to the thread's filled-area list (engine/devices/AnalysisState.h).
// The graphics import takes the records from the device by value.
#pragma once

#include <deque>
#include <vector>

// One straight or curved piece of a subpath, in points on the page.
struct PathSegment {
    float x0 = 0.0f;  // box: near sides the smaller coordinates, far sides widened by the line width
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
    float control1X = 0.0f;  // a straight piece has both control points at its start
    float control1Y = 0.0f;
    float control2X = 0.0f;
    float control2Y = 0.0f;
    float R = 0.0f;  // stroke colour, 0..255
    float G = 0.0f;
    float B = 0.0f;
    float lineWidth = 1.0f;  // points
    int curve = 0;
    int stroked = 0;
    int dashKind = 0;  // ClassifyDashPattern; 0 for solid lines and fills

    bool operator==(const PathSegment&) const = default;
};

// A rectangle of four or five straight segments narrower than this, in
// points, is taken for a line of its width (NormalizeThinRectPath).
constexpr float kThinRectanglePoints = 3.1f;

// One subpath of a filled or stroked path.
struct PathRecord {
    std::vector<PathSegment> segments;
    int clipped = 0;  // reaches well beyond what was painted, or a shape a clip box describes better
    float R = 0.0f;   // fill colour over white, 0..255 (0 in stroke records)
    float G = 0.0f;
    float B = 0.0f;
    int closed = 0;
    int filled = 0;
    int x0 = 0;  // box of the segments' end points, points, truncated
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int clipX0 = 0;  // the painted area, points
    int clipY0 = 0;
    int clipX1 = 0;
    int clipY1 = 0;
    int nodeSequence = -2;  // z order; the fill and the stroke of one path share it
    int nodeIndex = 0;      // fill records only
    int visible = 1;
    // Painted partly (an alpha below 1, a blend mode, a soft mask): it hides
    // none of the text under it. Fill records only.
    int seeThrough = 0;

    bool operator==(const PathRecord&) const = default;
};

// The records of a page in painting order, in blocks that stay where they
// are: a page of a million paths never holds them twice over while their
// array grows, and can let each go as it is taken.
using PathRecords = std::deque<PathRecord>;

// An area covered by an image, an image mask, a shading or a tile.
struct ImageAreaRecord {
    int x0 = 0;  // points; the far sides get one extra point
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    float width = 0.0f;  // device pixels
    float height = 0.0f;
    int nodeSequence = 0;
    int nodeIndex = 0;
    int clipped = 0;  // images: drawn under a clip; always 1 for shadings and tiles
    int opaque = 0;   // images: painted fully over the whole box, hiding what lies under it

    bool operator==(const ImageAreaRecord&) const = default;
};

// x' = a x + c y + e, y' = b x + d y + f: user space to device pixels.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// One item of a path as the library walks it, in user space.
struct PathItem {
    enum Kind : char { Move, Line, Curve, Close };
    Kind kind = Move;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;  // Move/Line use x1, y1
};

// What a stroke contributes to each of its segments.
struct StrokeLook {
    float R = 0, G = 0, B = 0;
    float width = 1.0f;  // points
    int dashKind = 0;
};

// How far from the page's origin a recorded coordinate may lie, in points:
// far beyond any page, yet small enough that sums and differences of a few
// such values stay exact in a float and far inside an int. What a damaged
// file places further out (up to where the library's own numbers saturate)
// means nothing on the page and is recorded at this limit.
constexpr float kCoordinateLimit = 1.0e8f;

// `v` within plus or minus kCoordinateLimit; 0 for a NaN.
float SaneCoordinate(float v);

// b - a computed without overflow, as a float.
inline float Extent(int a, int b)
{
    return static_cast<float>(static_cast<long long>(b) - static_cast<long long>(a));
}

struct IntRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const IntRect&) const = default;
};

// Truncates each value toward zero, within plus or minus kCoordinateLimit.
IntRect MakeIntRect(float x0, float y0, float x1, float y1);

// The colour the library paints with, composited over white, 0..255: full
// white gives 254, black 0, half-transparent black 128.
void RecordedColor(const float rgb[3], float alpha, float out[3]);

// Sets the segment's box from its end points and line width and appends it.
void AppendSegment(const PathSegment& segment, PathRecord& record);
// Maps the four points of the segment through `m` and scales them by `s`
// (points per device pixel).
void TransformSegmentToPoints(const Affine& m, float s, PathSegment& segment);
// The record's box from its segments' end points; kept when it has none.
void ComputePathRecordBox(PathRecord& record);
// A white fill counts only over something painted before it on the page.
int IsPathRecordVisible(const PathRecord& record);
// Replaces a thin four- or five-sided outline by one stroked line through its
// middle; 1 when the subpath holds a curve or a slanted segment.
int NormalizeThinRectPath(PathRecord& record);
// True when both boxes overlap by more than 70 % of the smaller one on each axis.
bool PathRecordsOverlapMostly(const PathRecord& older, const PathRecord& newer);
// 0 solid, 1 long dashes, 2 dots or short dashes, 3 medium, 4 long single
// dashes, from the dash lengths and the largest matrix element.
int ClassifyDashPattern(const float* dashes, int count, float a, float b, float c, float d);

// Takes a filled path apart into `head` and the records that follow it
// (returned in order, head first), adding visible opaque boxes to the
// filled-area list. `s` is points per device pixel.
std::vector<PathRecord> CollectFillPathRecords(const PathRecord& head, bool clipInForce,
                                               const std::vector<PathItem>& items, const Affine& m, float s);
// Takes a stroked path apart; every finished record's box is added to the
// filled-area list whatever its colour.
std::vector<PathRecord> CollectStrokePathRecords(const PathRecord& head, bool clipInForce,
                                                 const std::vector<PathItem>& items, const StrokeLook& look,
                                                 const Affine& m, float s);

// True when the scissor cuts more than 30 % of the glyph's width or more than
// 40 % of its height away (boxes in device pixels).
bool GlyphCutByScissor(const IntRect& glyph, const IntRect& scissor);

// The record of an image drawn over `box` (device pixels, already within the
// scissor), or nothing when it is under 1.1 pixels both ways.
bool MakeImageAreaRecord(const IntRect& box, bool clipInForce, float s, ImageAreaRecord& out);
// The record of a shading or tile area x, y, w, h (device pixels).
ImageAreaRecord MakeShadeAreaRecord(int x, int y, int w, int h, float s);

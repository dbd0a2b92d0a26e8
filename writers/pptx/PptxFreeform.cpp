/*
 * Turns one PathGroup into the XML of a slide's freeform shape: frame, geometry, fill, outline and
 * optional link. WriteFreeformShape first turns away a group that is empty or holds a null
 * segment, because the helpers dereference the segments unchecked. It then decides once whether
 * the path is closed, and that answer governs both the closing path command and the fill. Path
 * points are measured from the group's corner, in the same EMU units as the path's width and
 * height. The slide context is touched only to register a link.
 */
#include "writers/pptx/PptxFreeform.h"

#include "model/Numbers.h"
#include "model/PageRecords.h"
#include "writers/pptx/PptxSlideContext.h"
#include "writers/pptx/PptxUnits.h"

#include <cmath>

namespace {

// Far below the spacing of floats at page coordinates (about 0.000008 near 100), so points there
// match only when they are equal.
constexpr double kSamePoint = 1e-13;
// The widest line DrawingML takes is 20116800 EMU.
constexpr float kMaxLineWidth = 1584.0f;
// Replaces a width above the limit rather than capping it: 2000 points becomes 0.75, not 1584.
constexpr float kFallbackLineWidth = 0.75f;

bool Same(float a, float b)
{
    return std::fabs(static_cast<float>(a - b)) < kSamePoint;
}

// Compares only the first start with the last end. A line out and back also ends where it began,
// but with two segments it counts as open and gets no fill.
bool IsClosed(const PathGroup& group)
{
    if (group.segments.size() < 3)
        return false;
    const ShapeSegment& first = *group.segments.front();
    const ShapeSegment& last = *group.segments.back();
    return Same(last.endX, first.startX) && Same(last.endY, first.startY);
}

// A segment is a line when both control points sit on its start. Control points elsewhere along
// the same line still make it a curve.
bool IsStraight(const ShapeSegment& segment)
{
    return Same(segment.control1X, segment.startX) && Same(segment.control1Y, segment.startY) &&
           Same(segment.control2X, segment.startX) && Same(segment.control2Y, segment.startY);
}

// With the group at x 100, a point at 110 lies 10 points in and is written as 127000 EMU.
std::wstring RelX(const PathGroup& group, float x)
{
    return PointsToEmuString(static_cast<float>(x - group.x));
}

std::wstring RelY(const PathGroup& group, float y)
{
    return PointsToEmuString(static_cast<float>(y - group.y));
}

std::wstring Point(const PathGroup& group, float x, float y)
{
    return Lf(9) + L"<a:pt x=\"" + RelX(group, x) + L"\" y=\"" + RelY(group, y) + L"\" />";
}

// Scales 0..255 to DrawingML's thousandths of a percent, dropping the fraction: 128 gives 50196.
// The clamp keeps an alpha outside that range within 0 to 100000.
std::wstring AlphaValue(double alpha)
{
    return IntText(ClampInt(TruncateToInt(alpha / 255.0 * 100000.0), 0, 100000));
}

// Each guide multiplies the point's offset by the shape's current size and divides by its original
// one, so connection sites follow a resize: a point at a quarter of the width stays at a quarter.
// Pair 0 is the path's start and pair k the end of segment k. ConnectionSites refers to these
// names, so both must number alike.
std::wstring Guides(const PathGroup& group, const std::wstring& width, const std::wstring& height)
{
    std::wstring text;
    auto pair = [&](int k, float x, float y) {
        text += Lf(7) + L"<a:gd name=\"connsiteX" + IntText(k) + L"\" fmla=\"*/ " + RelX(group, x) + L" w " + width +
                L"\"/>";
        text += Lf(7) + L"<a:gd name=\"connsiteY" + IntText(k) + L"\" fmla=\"*/ " + RelY(group, y) + L" h " +
                height + L"\"/>";
    };
    pair(0, group.segments.front()->startX, group.segments.front()->startY);
    int k = 1;
    for (const ShapeSegment* segment : group.segments)
        pair(k++, segment->endX, segment->endY);
    return text;
}

std::wstring ConnectionSites(std::size_t segments)
{
    std::wstring text;
    // The bound is inclusive because n segments have n + 1 points: three segments give sites 0 to
    // 3, matching the pairs from Guides.
    for (std::size_t k = 0; k <= segments; ++k) {
        const std::wstring n = IntText(static_cast<int>(k));
        text += Lf(7) + L"<a:cxn ang=\"0\">" + Lf(8) + L"<a:pos x=\"connsiteX" + n + L"\" y=\"connsiteY" + n +
                L"\" />" + Lf(7) + L"</a:cxn>";
    }
    return text;
}

// Moves once, to the first start, and then draws from each end to the next. The start of a later
// segment is not written, so the segments must be in order and joined; a gap between two would be
// drawn over.
std::wstring PathCommands(const PathGroup& group, bool closed)
{
    const ShapeSegment& first = *group.segments.front();
    std::wstring text = Lf(8) + L"<a:moveTo>" + Point(group, first.startX, first.startY) + Lf(8) + L"</a:moveTo>";
    for (const ShapeSegment* segment : group.segments) {
        if (IsStraight(*segment)) {
            text += Lf(8) + L"<a:lnTo>" + Point(group, segment->endX, segment->endY) + Lf(8) + L"</a:lnTo>";
        } else {
            text += Lf(8) + L"<a:cubicBezTo>" + Point(group, segment->control1X, segment->control1Y) +
                    Point(group, segment->control2X, segment->control2Y) +
                    Point(group, segment->endX, segment->endY) + Lf(8) + L"</a:cubicBezTo>";
        }
    }
    if (closed)
        text += Lf(8) + L"<a:close />";
    return text;
}

// One outline serves the whole shape, so the first segment's width, colour, alpha and dash stand
// for all the others.
std::wstring Outline(const ShapeSegment& first)
{
    // The negated test also sends a NaN width to the fallback.
    const float width = !(first.lineWidth <= kMaxLineWidth) ? kFallbackLineWidth : first.lineWidth;
    std::wstring text = Lf(5) + L"<a:ln w=\"" + PointsToEmuString(width) + L"\">" + Lf(6) + L"<a:solidFill>" + Lf(7) +
                        L"<a:srgbClr val=\"" + ByteRgbToHex(first.red, first.green, first.blue) + L"\">" + Lf(8) +
                        L"<a:alpha val=\"" + AlphaValue(first.alpha) + L"\" />" + Lf(7) + L"</a:srgbClr>" + Lf(6) +
                        L"</a:solidFill>";
    const std::wstring dash = FreeformDashName(first.dashStyle);
    // Without a dash element the line is drawn solid, which is what an unlisted dash kind comes
    // to.
    if (!dash.empty())
        text += Lf(6) + L"<a:prstDash val=\"" + dash + L"\" />";
    return text + Lf(5) + L"</a:ln>";
}

std::wstring StyleReference(const std::wstring& name, const std::wstring& index, const std::wstring& colour)
{
    return Lf(5) + L"<a:" + name + L" idx=\"" + index + L"\">" + Lf(6) + L"<a:schemeClr val=\"" + colour + L"\"/>" +
           Lf(5) + L"</a:" + name + L">";
}

}  // namespace

std::wstring FreeformDashName(int dashKind)
{
    switch (dashKind) {
    case 1: return L"lgDash";
    case 2: return L"dash";
    case 3: return L"lgDashDot";
    case 4: return L"dashDot";
    default: return std::wstring();
    }
}

// The result replaces whatever `out` held, and the returned reference is `out` itself; an empty
// text means that no shape was made.
std::wstring& WriteFreeformShape(SlideContext& context, std::wstring& out, const PathGroup& group, int shapeId)
{
    out.clear();
    if (group.segments.empty())
        return out;
    // Checked before AddLink, so a refused group leaves no link registered for a shape that is
    // never written.
    for (const ShapeSegment* segment : group.segments) {
        if (!segment)
            return out;
    }
    const bool closed = IsClosed(group);
    const std::wstring id = IntText(shapeId);
    const std::wstring width = PointsToEmuString(group.width);
    const std::wstring height = PointsToEmuString(group.height);

    std::wstring link;
    if (group.linkKind != LinkKind::None) {
        // When the context gives no number, the shape is written without its link rather than
        // dropped.
        if (const auto number = context.AddLink(group.linkKind, group.linkTarget))
            link = Lf(5) + HyperlinkClickElement(group.linkKind, *number);
    }

    out = Lf(3) + L"<p:sp>" + Lf(4) + L"<p:nvSpPr>" + Lf(5) + L"<p:cNvPr id=\"" + id + L"\" name=\"Freeform " + id +
          L"\"> " + link + Lf(4) + L"</p:cNvPr>" + Lf(5) + L" <p:cNvSpPr />" + Lf(5) + L"<p:nvPr />" + Lf(4) +
          L"</p:nvSpPr>" + Lf(4) + L"<p:spPr>" + Lf(5) + L"<a:xfrm>" + Lf(6) + L"<a:off x=\"" +
          PointsToEmuString(group.x) + L"\" y=\"" + PointsToEmuString(group.y) + L"\" />" + Lf(6) +
          L"<a:ext cx=\"" + width + L"\" cy=\"" + height + L"\" />" + Lf(5) + L"</a:xfrm>" + Lf(5) +
          L"<a:custGeom>" + Lf(6) + L"<a:avLst />" + Lf(6) + L"<a:gdLst>" + Guides(group, width, height) + Lf(6) +
          L"</a:gdLst>" + Lf(6) + L"<a:ahLst/>" + Lf(6) + L"<a:cxnLst>" + ConnectionSites(group.segments.size()) +
          Lf(6) + L"</a:cxnLst>" + Lf(6) + L"<a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/>" + Lf(7) + L"<a:pathLst>" +
          Lf(7) + L"<a:path w=\"" + width + L"\" h=\"" + height + L"\">" + PathCommands(group, closed) + Lf(7) +
          L"</a:path>" + Lf(6) + L"</a:pathLst>" + Lf(5) + L"</a:custGeom>";
    // An open path gets no fill of its own, and the style's fill index 0 below adds none. The
    // schema fixes the order of these elements: geometry, fill, outline, effects.
    if (closed) {
        out += Lf(5) + L"<a:solidFill>" + Lf(6) + L" <a:srgbClr val=\"" +
               ByteRgbToHex(group.red, group.green, group.blue) + L"\">" + Lf(7) + L"<a:alpha val=\"" +
               AlphaValue(group.alpha) + L"\" />" + Lf(6) + L"</a:srgbClr>" + Lf(5) + L"</a:solidFill>";
    }
    out += Outline(*group.segments.front()) + L"<a:effectLst/>" + Lf(4) + L"</p:spPr>" + Lf(4) + L"<p:style>" +
           StyleReference(L"lnRef", L"2", L"accent1") + StyleReference(L"fillRef", L"0", L"accent1") +
           StyleReference(L"effectRef", L"1", L"accent1") + StyleReference(L"fontRef", L"minor", L"tx1") + Lf(4) +
           L"</p:style>" + Lf(4) + L"<p:txBody>" + Lf(5) + L"<a:bodyPr rtlCol=\"0\" anchor=\"ctr\"/>" + Lf(5) +
           L"<a:lstStyle/>" + Lf(5) + L"<a:p>" + Lf(6) + L"<a:pPr algn=\"ctr\"/>" + Lf(6) +
           L"<a:endParaRPr lang=\"en-US\"/>" + Lf(5) + L"</a:p>" + Lf(4) + L"</p:txBody>" + Lf(3) + L"</p:sp>";
    return out;
}

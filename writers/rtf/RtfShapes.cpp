// Drawing shapes anchored to the page behind the text: freeform outlines for
// vector paths (curves sampled on their cubic curves), rectangles with a text
// frame for pictures and out-of-flow text, and the JPEG pictures themselves.
#include "writers/rtf/RtfShapes.h"

#include "model/Numbers.h"
#include "model/PageRecords.h"
#include "writers/common/Bezier.h"
#include "writers/rtf/RtfText.h"
#include "writers/rtf/RtfWriter.h"

#include <cmath>
#include <utility>

namespace {

using PointList = std::vector<std::pair<float, float>>;

// Shape properties: LF + "{\sp{\sn " + name + "}{\sv " + value + "}}".
std::string MakeRtfShapePropertyText(const char* name, const std::string& value)
{
    return std::string("\n{\\sp{\\sn ") + name + "}{\\sv " + value + "}}";
}

std::string MakeRtfShapeProperty(const char* name, int value)
{
    return MakeRtfShapePropertyText(name, RtfNumber(value));
}

// Packs a colour into one integer with red lowest, then green times 256 and blue times 65536:
// components 255, 128 and 0 give 255 + 32768 = 33023. The largest sum for components up to 255 is
// 16777215, which a float still holds exactly.
int ColourValue(double red, double green, double blue)
{
    const float value = static_cast<float>(red) + std::trunc(256.0f * static_cast<float>(green)) +
                        std::trunc(65536.0f * static_cast<float>(blue));
    return TruncateToInt(value);
}

// Builds the segment array for `count` vertices. Its leading entry count must match what follows:
// one opening entry, two per further vertex, then two closing entries for an open path or three
// for a closed one. Two vertices give 5 entries when open (16384, 45824, 1, 45824, 32768) and 6
// when closed.
std::string MakeSegmentInfo(int count, bool closed)
{
    std::string text = "\n{\\sp{\\sn pSegmentInfo}{\\sv 2;" + RtfNumber(2 * count + (closed ? 2 : 1)) + ";16384;";
    for (int i = 1; i < count; ++i)
        text += "45824;1;";
    return text + (closed ? "45824;24577;32768}}" : "45824;32768}}");
}

// Drops null entries and keeps the path order. The pointers still belong to the group, so the list
// must not outlive it.
std::vector<const ShapeSegment*> Segments(const PathGroup& group)
{
    std::vector<const ShapeSegment*> segments;
    for (const ShapeSegment* segment : group.segments)
        if (segment)
            segments.push_back(segment);
    return segments;
}

// A path counts as closed when its last segment ends exactly where any earlier segment starts, not
// just the first one. Lines (0,0)-(10,0), (10,0)-(10,10), (10,10)-(0,0) pass at i = 0. The
// coordinates are compared without tolerance.
bool IsPathClosed(const std::vector<const ShapeSegment*>& segments)
{
    // This also keeps an empty list away from the back() call below.
    if (segments.size() < 3)
        return false;
    const ShapeSegment& last = *segments.back();
    for (std::size_t i = 0; i + 1 < segments.size(); ++i)
        if (segments[i]->startX == last.endX && segments[i]->startY == last.endY)
            return true;
    return false;
}

// Appends the 19 points inside the segment, relative to the group's box; the
// list's size comes back.
int SampleBezierPoints(const PathGroup& group, const ShapeSegment& s, PointList& points)
{
    // The parameter runs from 0.05 to 0.95. Points are added behind those already in the list, so
    // a caller can chain segments into one outline and must clear the list itself before starting
    // another.
    for (int k = 1; k <= 19; ++k) {
        const float t = static_cast<float>(k) * 0.05f;
        // Both end points are passed before the two control points. All are plain floats, so a
        // swapped order would compile and bend the curve differently.
        points.emplace_back(EvalCubicBezier(t, s.startX, s.endX, s.control1X, s.control2X) - group.x,
                            EvalCubicBezier(t, s.startY, s.endY, s.control1Y, s.control2Y) - group.y);
    }
    return static_cast<int>(points.size());
}

// The helpers that write lengths take the shared write state first: OCR
// documents measure in plain twips, and shape ids come from its sequence.
std::string MakeRtfShapeHeader(const RtfWriteState& state, float left, float top, float right, float bottom, int id,
                               int z)
{
    // The edges are measured from the page, and the shape lies below the text without making it
    // wrap. The spaces at the end close the last control word before the properties follow.
    return "\\shpleft" + RtfNumber(RtfTwips(state, left)) + "\\shptop" + RtfNumber(RtfTwips(state, top)) +
           "\\shpright" + RtfNumber(RtfTwips(state, right)) + "\\shpbottom" + RtfNumber(RtfTwips(state, bottom)) +
           "\n\\shpfhdr0\\shpwr3\\shpwrk0\\shpfblwtxt1\\shplid" + RtfNumber(id) + "\\shpz" + RtfNumber(z) +
           "\n\\shpbxpage\\shpbypage  ";
}

// Shared by closed and open outlines. A `fill` of -1 means no fill, because 0 is a valid colour
// (black); in that case fFilled is 0 and no fillColor is written.
std::string MakeFreeformProperties(const RtfWriteState& state, int fill, int line, float width, float height,
                                   float lineWidth, int dash, bool stroked)
{
    // The geometry's extent uses the same twips as the vertices and the shape's box, so the
    // outline is drawn at its own size, without scaling.
    std::string text = MakeRtfShapeProperty("geoRight", RtfTwips(state, width));
    text += MakeRtfShapeProperty("geoBottom", RtfTwips(state, height));
    // Line widths are in English Metric Units, 12700 to the point, not in twips: 0.5 points become
    // 6350.
    text += MakeRtfShapeProperty("lineWidth", TruncateToInt(lineWidth * 12700.0f));
    text += MakeRtfShapeProperty("lineDashing", dash);
    // The property name is case-sensitive: readers that do not know a
    // lower-case "shapetype" fall back to a rectangle and lose the outline.
    text += MakeRtfShapeProperty("shapeType", 0);
    text += MakeRtfShapeProperty("rotation", 0);
    text += MakeRtfShapeProperty("shapePath", 4);
    text += MakeRtfShapeProperty("fFillOK", 1);
    text += MakeRtfShapeProperty("fFilled", fill != -1 ? 1 : 0);
    if (fill != -1)
        text += MakeRtfShapeProperty("fillColor", fill);
    text += MakeRtfShapeProperty("fLine", stroked ? 1 : 0);
    text += MakeRtfShapeProperty("lineType", 0);
    text += MakeRtfShapeProperty("lineColor", line);
    text += MakeRtfShapeProperty("fArrowheadsOK", 1);
    text += MakeRtfShapeProperty("fBehindDocument", 1);
    return text;
}

// The count written ahead of the pairs must equal the vertex count given to MakeSegmentInfo for
// the same shape, or the two arrays no longer describe the same outline.
std::string MakeVertexList(const RtfWriteState& state, const PointList& points)
{
    std::string text = "8;" + RtfNumber(static_cast<int>(points.size())) + ";";
    for (const auto& [x, y] : points)
        text += "(" + RtfNumber(RtfTwips(state, x)) + "," + RtfNumber(RtfTwips(state, y)) + ");";
    return text;
}

// A straight segment's two end points, relative to the group's box.
std::string MakeLineVertexList(const RtfWriteState& state, const PathGroup& group, const ShapeSegment& s)
{
    return "8;2;(" + RtfNumber(RtfTwips(state, s.startX - group.x)) + "," +
           RtfNumber(RtfTwips(state, s.startY - group.y)) + ");(" + RtfNumber(RtfTwips(state, s.endX - group.x)) +
           "," + RtfNumber(RtfTwips(state, s.endY - group.y)) + ");";
}

// Turns the whole group into a single shape, which is what lets one fill cover it. Straight
// segments are sampled like curves here. The list must not be empty, since the last segment is
// read for the line style.
std::string MakeClosedPathShape(RtfWriteState& state, bool closed, const std::vector<const ShapeSegment*>& segments,
                                const PathGroup& group)
{
    PointList points;
    int count = 0;
    // SampleBezierPoints returns the running total, so `count` is overwritten rather than summed:
    // four segments leave 76.
    for (const ShapeSegment* segment : segments)
        count = SampleBezierPoints(group, *segment, points);
    // One shape has one line style, so the last segment's width, dash, colour and stroke flag
    // stand for the whole outline.
    const ShapeSegment& last = *segments.back();
    const std::string header = MakeRtfShapeHeader(state, group.x, group.y, group.x + group.width,
                                                  group.y + group.height, NextRtfShapeId(state),
                                                  static_cast<int>(segments.size()) - 1);
    const int fill = group.filled ? ColourValue(group.red, group.green, group.blue) : -1;
    const int line = last.stroked ? ColourValue(last.red, last.green, last.blue) : 0;
    std::string properties = MakeFreeformProperties(state, fill, line, group.width, group.height, last.lineWidth,
                                                    last.dashStyle, last.stroked);
    properties += MakeSegmentInfo(count, closed || group.closed);
    properties += MakeRtfShapePropertyText("pVerticies", MakeVertexList(state, points));
    return "\n{\\shp {\\*\\shpinst\n " + header + properties + "}}";
}

// Writes one shape per straight segment and one per unbroken run of curved segments, so separate
// lines keep their own stroke. Curve, curve, line, curve gives three shapes with 38, 2 and 19
// vertices. They all use the group's box, which their vertices are relative to.
std::string MakeOpenPathShapes(RtfWriteState& state, int groupIndex, const std::vector<const ShapeSegment*>& segments,
                               const PathGroup& group)
{
    std::string text;
    PointList points;
    for (std::size_t j = 0; j < segments.size(); ++j) {
        const ShapeSegment& s = *segments[j];
        if (s.curved) {
            SampleBezierPoints(group, s, points);
            // While the next segment is curved too, only points are collected. The shape is
            // written at the last curve of the run, with that curve's stroke, and no shape id is
            // drawn before then.
            if (j + 1 < segments.size() && segments[j + 1]->curved)
                continue;
        }
        const std::string header = MakeRtfShapeHeader(state, group.x, group.y, group.x + group.width,
                                                      group.y + group.height, NextRtfShapeId(state), groupIndex);
        const int fill = group.filled ? ColourValue(group.red, group.green, group.blue) : -1;
        const int line = s.stroked ? ColourValue(s.red, s.green, s.blue) : 0;
        std::string properties =
            MakeFreeformProperties(state, fill, line, group.width, group.height, s.lineWidth, s.dashStyle, s.stroked);
        if (s.curved) {
            properties += MakeSegmentInfo(static_cast<int>(points.size()), group.closed);
            properties += MakeRtfShapePropertyText("pVerticies", MakeVertexList(state, points));
            // Without this, the next run of curves would start with the points of this one.
            points.clear();
        } else {
            properties += MakeRtfShapePropertyText("pVerticies", MakeLineVertexList(state, group, s));
            properties += MakeSegmentInfo(2, group.closed);
        }
        text += "\n{\\shp {\\*\\shpinst\n " + header + properties + "}}";
    }
    return text;
}

// The rectangle's properties and its text frame, ending with the frame's
// closing brace; the frame's first paragraph is at least the box's height.
std::string MakeTextBoxProperties(RtfWriteState& state, float height, bool vertical, int angle)
{
    std::string text = MakeRtfShapeProperty("shapeType", 1);
    // The text frame takes an id of its own from the same sequence as the shapes, so each text box
    // uses up two.
    text += MakeRtfShapeProperty("lTxid", NextRtfShapeId(state));
    text += MakeRtfShapeProperty("fFilled", 0);
    text += MakeRtfShapeProperty("fLine", 0);
    text += MakeRtfShapeProperty("dxTextLeft", 0);
    text += MakeRtfShapeProperty("dyTextTop", 0);
    text += MakeRtfShapeProperty("dxTextRight", 0);
    text += MakeRtfShapeProperty("dyTextBottom", 0);
    text += MakeRtfShapeProperty("fBehindDocument", 1);
    // An angle of 90 selects the first flow and 270 the second. A vertical frame with an angle of
    // 0 or outside 1..360 gets no flow property.
    if (vertical && angle >= 1 && angle <= 180)
        text += MakeRtfShapeProperty("txflTextFlow", 2);
    else if (vertical && angle >= 181 && angle <= 360)
        text += MakeRtfShapeProperty("txflTextFlow", 3);
    // The closing brace must stay the last character, because MakeTextBoxShape inserts the content
    // just before it. The space ahead of it ends \itap0, so that content starting with a digit or
    // letter is not read as part of that control word.
    return text + "\n{\\shptxt\\pard\\plain\\ql\\li0\\ri0\\widctlpar\\slmult0\\sl" +
           RtfNumber(RtfTwips(state, height)) + "\\pvpara\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0 }";
}

std::string MakePictureProperties()
{
    return "{\\*\\picprop" + MakeRtfShapeProperty("shapeType", 75) + MakeRtfShapeProperty("fFlipH", 0) +
           MakeRtfShapeProperty("fFlipV", 0) + MakeRtfShapeProperty("pibFlags", 2) + MakeRtfShapeProperty("fLine", 0) +
           "}";
}

// The shown size comes from the goal sizes at 100 percent scale, without cropping. The line feed
// after \jpegblip is needed: the hexadecimal digits that follow would otherwise run into the
// control word.
std::string MakePictureSize(const RtfWriteState& state, float width, float height)
{
    return "\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picwgoal" +
           RtfNumber(RtfTwips(state, width)) + "\\pichgoal" + RtfNumber(RtfTwips(state, height)) + "\\jpegblip\n";
}

// Two lower-case hexadecimal digits per byte, high half first, on one line.
std::string BytesToLowerHex(std::size_t count, const unsigned char* bytes)
{
    // A count of 0 never touches `bytes`, which may then be null. Byte 0x0A becomes "0a", so each
    // byte keeps its two digits.
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

std::string CRtfWriter::WritePathShapes(const std::vector<PathGroup*>& groups)
{
    RtfWriteState& state = state_;
    std::string text;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const PathGroup* group = groups[i];
        // A group without usable segments is skipped here, which gives MakeClosedPathShape the
        // non-empty list it relies on.
        if (!group || Segments(*group).empty())
            continue;
        const std::vector<const ShapeSegment*> segments = Segments(*group);
        const bool closed = IsPathClosed(segments);
        // A filled group, or one flagged closed, has to stay in one piece even if its end points
        // do not meet. Other groups are split by MakeOpenPathShapes, which gets the index in
        // `groups`, skipped entries included, as the stacking number.
        if (closed || group->filled || group->closed)
            text += MakeClosedPathShape(state, closed, segments, *group);
        else
            text += MakeOpenPathShapes(state, static_cast<int>(i), segments, *group);
    }
    return text;
}

std::string MakeTextBoxShape(RtfWriteState& state, int angle, float left, float top, float right, float bottom,
                             const std::string& content, bool vertical, int shapeNumber)
{
    std::string text = "\n{\\shp{\\*\\shpinst";
    // The shape id is drawn before the text frame's id.
    text += MakeRtfShapeHeader(state, left, top, right + 3.0f, bottom + 6.0f, NextRtfShapeId(state), shapeNumber);
    std::string properties = MakeTextBoxProperties(state, bottom - top, vertical, angle);
    // Puts the content inside the \shptxt group, ahead of its closing brace. Braces in `content`
    // must balance, or the groups closed below would end in the wrong place.
    properties.insert(properties.size() - 1, content);
    return text + properties + "}}\n";
}

std::string MakeRtfPicture(const RtfWriteState& state, const ImageRecord& record)
{
    // Missing data or a size of 0 or less gives a picture group without bytes. Testing the sign
    // before the cast keeps a negative size from turning into a huge count.
    const std::size_t count = record.data && record.dataSize > 0 ? static_cast<std::size_t>(record.dataSize) : 0;
    return "{\\*\\shppict{\\pict" + MakePictureProperties() + MakePictureSize(state, record.width, record.height) +
           BytesToLowerHex(count, record.data) +
           "}{\\par}\\pard \\ql \\li0\\ri0\\nowidctlpar\\faauto\\rin0\\lin0\\itap0 {\\par}}";
}

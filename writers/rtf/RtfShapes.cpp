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

std::string Property(const char* name, const std::string& value)
{
    return std::string("\n{\\sp{\\sn ") + name + "}{\\sv " + value + "}}";
}

std::string Property(const char* name, int value)
{
    return Property(name, RtfNumber(value));
}

int ColourValue(double red, double green, double blue)
{
    const float value = static_cast<float>(red) + std::trunc(256.0f * static_cast<float>(green)) +
                        std::trunc(65536.0f * static_cast<float>(blue));
    return TruncateToInt(value);
}

std::string SegmentInfo(int count, bool closed)
{
    std::string text = "\n{\\sp{\\sn pSegmentInfo}{\\sv 2;" + RtfNumber(2 * count + (closed ? 2 : 1)) + ";16384;";
    for (int i = 1; i < count; ++i)
        text += "45824;1;";
    return text + (closed ? "45824;24577;32768}}" : "45824;32768}}");
}

std::vector<const ShapeSegment*> Segments(const PathGroup& group)
{
    std::vector<const ShapeSegment*> segments;
    for (const ShapeSegment* segment : group.segments)
        if (segment)
            segments.push_back(segment);
    return segments;
}

bool IsPathClosed(const std::vector<const ShapeSegment*>& segments)
{
    if (segments.size() < 3)
        return false;
    const ShapeSegment& last = *segments.back();
    for (std::size_t i = 0; i + 1 < segments.size(); ++i)
        if (segments[i]->startX == last.endX && segments[i]->startY == last.endY)
            return true;
    return false;
}

void SampleBezierPoints(const PathGroup& group, const ShapeSegment& s, PointList& points)
{
    for (int k = 1; k <= 19; ++k) {
        const float t = static_cast<float>(k) * 0.05f;
        points.emplace_back(EvalCubicBezier(t, s.startX, s.endX, s.control1X, s.control2X) - group.x,
                            EvalCubicBezier(t, s.startY, s.endY, s.control1Y, s.control2Y) - group.y);
    }
}

std::string MakeRtfShapeHeaderText(const RtfWriteState& state, float left, float top, float right, float bottom, int id,
                                   int z)
{
    return "\\shpleft" + RtfNumber(RtfTwips(state, left)) + "\\shptop" + RtfNumber(RtfTwips(state, top)) +
           "\\shpright" + RtfNumber(RtfTwips(state, right)) + "\\shpbottom" + RtfNumber(RtfTwips(state, bottom)) +
           "\n\\shpfhdr0\\shpwr3\\shpwrk0\\shpfblwtxt1\\shplid" + RtfNumber(id) + "\\shpz" + RtfNumber(z) +
           "\n\\shpbxpage\\shpbypage  ";
}

std::string FreeformProperties(const RtfWriteState& state, int fill, int line, float width, float height,
                               float lineWidth, int dash, bool stroked)
{
    std::string text = Property("geoRight", RtfTwips(state, width));
    text += Property("geoBottom", RtfTwips(state, height));
    text += Property("lineWidth", TruncateToInt(lineWidth * 12700.0f));
    text += Property("lineDashing", dash);
    // The property name is case-sensitive: readers that do not know a
    // lower-case "shapetype" fall back to a rectangle and lose the outline.
    text += Property("shapeType", 0);
    text += Property("rotation", 0);
    text += Property("shapePath", 4);
    text += Property("fFillOK", 1);
    text += Property("fFilled", fill != -1 ? 1 : 0);
    if (fill != -1)
        text += Property("fillColor", fill);
    text += Property("fLine", stroked ? 1 : 0);
    text += Property("lineType", 0);
    text += Property("lineColor", line);
    text += Property("fArrowheadsOK", 1);
    text += Property("fBehindDocument", 1);
    return text;
}

std::string VertexList(const RtfWriteState& state, const std::vector<std::pair<float, float>>& points)
{
    std::string text = "8;" + RtfNumber(static_cast<int>(points.size())) + ";";
    for (const auto& [x, y] : points)
        text += "(" + RtfNumber(RtfTwips(state, x)) + "," + RtfNumber(RtfTwips(state, y)) + ");";
    return text;
}

std::string PathShapeClosed(RtfWriteState& state, bool closed, const PathGroup& group)
{
    const std::vector<const ShapeSegment*> segments = Segments(group);
    PointList points;
    for (const ShapeSegment* segment : segments)
        SampleBezierPoints(group, *segment, points);
    const ShapeSegment& last = *segments.back();
    const std::string header = MakeRtfShapeHeaderText(state, group.x, group.y, group.x + group.width,
                                                      group.y + group.height, NextRtfShapeId(state),
                                                      static_cast<int>(segments.size()) - 1);
    const int fill = group.filled ? ColourValue(group.red, group.green, group.blue) : -1;
    const int line = last.stroked ? ColourValue(last.red, last.green, last.blue) : 0;
    std::string properties = FreeformProperties(state, fill, line, group.width, group.height, last.lineWidth,
                                                last.dashStyle, last.stroked);
    properties += SegmentInfo(static_cast<int>(points.size()), closed || group.closed);
    properties += Property("pVerticies", VertexList(state, points));
    return "\n{\\shp {\\*\\shpinst\n " + header + properties + "}}";
}

std::string PathShapesOpen(RtfWriteState& state, int groupIndex, const PathGroup& group)
{
    const std::vector<const ShapeSegment*> segments = Segments(group);
    std::string text;
    PointList points;
    for (std::size_t j = 0; j < segments.size(); ++j) {
        const ShapeSegment& s = *segments[j];
        if (s.curved) {
            SampleBezierPoints(group, s, points);
            if (j + 1 < segments.size() && segments[j + 1]->curved)
                continue;
        }
        const std::string header = MakeRtfShapeHeaderText(state, group.x, group.y, group.x + group.width,
                                                          group.y + group.height, NextRtfShapeId(state), groupIndex);
        const int fill = group.filled ? ColourValue(group.red, group.green, group.blue) : -1;
        const int line = s.stroked ? ColourValue(s.red, s.green, s.blue) : 0;
        std::string properties =
            FreeformProperties(state, fill, line, group.width, group.height, s.lineWidth, s.dashStyle, s.stroked);
        if (s.curved) {
            properties += SegmentInfo(static_cast<int>(points.size()), group.closed);
            properties += Property("pVerticies", VertexList(state, points));
            points.clear();
        } else {
            const std::string vertices = "8;2;(" + RtfNumber(RtfTwips(state, s.startX - group.x)) + "," +
                                         RtfNumber(RtfTwips(state, s.startY - group.y)) + ");(" +
                                         RtfNumber(RtfTwips(state, s.endX - group.x)) + "," +
                                         RtfNumber(RtfTwips(state, s.endY - group.y)) + ");";
            properties += Property("pVerticies", vertices);
            properties += SegmentInfo(2, group.closed);
        }
        text += "\n{\\shp {\\*\\shpinst\n " + header + properties + "}}";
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
        if (!group || Segments(*group).empty())
            continue;
        const bool closed = IsPathClosed(Segments(*group));
        if (closed || group->filled || group->closed)
            text += PathShapeClosed(state, closed, *group);
        else
            text += PathShapesOpen(state, static_cast<int>(i), *group);
    }
    return text;
}

std::string MakeTextBoxShape(RtfWriteState& state, int angle, float left, float top, float right, float bottom,
                             const std::string& content, bool vertical, int shapeNumber)
{
    std::string text = "\n{\\shp{\\*\\shpinst";
    text += MakeRtfShapeHeaderText(state, left, top, right + 3.0f, bottom + 6.0f, NextRtfShapeId(state), shapeNumber);
    text += Property("shapeType", 1);
    text += Property("lTxid", NextRtfShapeId(state));
    text += Property("fFilled", 0);
    text += Property("fLine", 0);
    text += Property("dxTextLeft", 0);
    text += Property("dyTextTop", 0);
    text += Property("dxTextRight", 0);
    text += Property("dyTextBottom", 0);
    text += Property("fBehindDocument", 1);
    if (vertical && angle >= 1 && angle <= 180)
        text += Property("txflTextFlow", 2);
    else if (vertical && angle >= 181 && angle <= 360)
        text += Property("txflTextFlow", 3);
    text += "\n{\\shptxt\\pard\\plain\\ql\\li0\\ri0\\widctlpar\\slmult0\\sl" +
            RtfNumber(RtfTwips(state, bottom - top)) +
            "\\pvpara\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0 ";
    text += content;
    return text + "}}}\n";
}

std::string MakeRtfPicture(const RtfWriteState& state, const ImageRecord& record)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "{\\*\\shppict{\\pict{\\*\\picprop";
    text += Property("shapeType", 75);
    text += Property("fFlipH", 0);
    text += Property("fFlipV", 0);
    text += Property("pibFlags", 2);
    text += Property("fLine", 0);
    text += "}\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picwgoal" +
            RtfNumber(RtfTwips(state, record.width)) + "\\pichgoal" + RtfNumber(RtfTwips(state, record.height)) +
            "\\jpegblip\n";
    const std::size_t count = record.data && record.dataSize > 0 ? static_cast<std::size_t>(record.dataSize) : 0;
    text.reserve(text.size() + 2 * count + 128);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[record.data[i] >> 4];
        text += kDigits[record.data[i] & 0x0F];
    }
    return text + "}{\\par}\\pard \\ql \\li0\\ri0\\nowidctlpar\\faauto\\rin0\\lin0\\itap0 {\\par}}";
}

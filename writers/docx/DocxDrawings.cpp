#include "writers/docx/DocxDrawings.h"

#include "engine/model/Numbers.h"
#include "engine/model/PageRecords.h"

std::wstring BuildDocxPictureXml(const std::wstring& /*packageFolder*/, const ImageRecord& /*image*/,
                                 std::vector<PackageRelationship>& /*relationships*/, bool /*behindText*/)
{
    // Pictures are written with the drawings step; until then they add nothing.
    return std::wstring();
}

std::wstring BuildDocxVectorShapeXml(const PathGroup& /*group*/)
{
    // Vector shapes are written with the drawings step; until then nothing.
    return std::wstring();
}

std::wstring BuildDocxOutOfFlowItemXml(int /*position*/, std::vector<PackageRelationship>& /*relationships*/,
                                       const OutOfFlowItem& /*item*/)
{
    // Text boxes are written with the drawings step; until then nothing.
    return std::wstring();
}

float CubicBezierPoint(float start, float control1, float control2, float end, float t)
{
    const float u = 1.0f - t;
    return u * u * u * start + 3.0f * t * u * u * control1 + 3.0f * t * t * u * control2 + t * t * t * end;
}

std::wstring BuildVmlPathSegment(const ShapeSegment& segment, bool firstSegment)
{
    std::wstring path;
    std::wstring number;
    const auto appendTwips = [&](float points) {
        FormatInteger(number, PointsToTwips(points), 10);
        path += number;
    };
    if (firstSegment) {
        path += L" path=\"m";
        appendTwips(segment.startX);
        path += L',';
        appendTwips(segment.startY);
        path += L'l';
    }
    constexpr int kSamples = 120;
    for (int i = 0; i < kSamples; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kSamples - 1);
        if (i > 0 || !firstSegment)
            path += L',';
        appendTwips(CubicBezierPoint(segment.startX, segment.control1X, segment.control2X, segment.endX, t));
        path += L',';
        appendTwips(CubicBezierPoint(segment.startY, segment.control1Y, segment.control2Y, segment.endY, t));
    }
    return path;
}

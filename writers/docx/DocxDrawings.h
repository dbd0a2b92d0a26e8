// Absolutely placed drawings of a DOCX page (pictures, vector shapes, text
// boxes for out-of-flow items) and the VML path text of curve segments. Pure
// string builders except that a picture writes its file into the package
// folder and appends its relationship. Writer thread only.
#pragma once

#include "writers/docx/PackageRelationship.h"

#include <string>
#include <vector>

struct ImageRecord;
struct OutOfFlowItem;
struct PathGroup;
struct ShapeSegment;

// The picture drawing; behind the text when `behindText` is set.
std::wstring BuildDocxPictureXml(const std::wstring& packageFolder, const ImageRecord& image,
                                 std::vector<PackageRelationship>& relationships, bool behindText);

// The vector drawing of a path group, "" for a group without segments.
std::wstring BuildDocxVectorShapeXml(const PathGroup& group);

// A text box holding an out-of-flow item (vertical text, a table moved out of
// the flow).
std::wstring BuildDocxOutOfFlowItemXml(int position, std::vector<PackageRelationship>& relationships,
                                       const OutOfFlowItem& item);

// One coordinate of a cubic curve at t, in single precision.
float CubicBezierPoint(float start, float control1, float control2, float end, float t);

// The VML path points of one segment in twips: 120 samples of the curve. The
// first segment opens the attribute (` path="m<x>,<y>l<x>,<y>`); later ones
// continue the comma-separated list. The caller ends the value and the
// attribute.
std::wstring BuildVmlPathSegment(const ShapeSegment& segment, bool firstSegment);

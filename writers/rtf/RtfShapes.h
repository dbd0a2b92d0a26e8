// Drawing shapes of the rich-text writer, anchored to the page behind the
// text: freeform outlines for vector paths, rectangles with a text frame for
// pictures and out-of-flow text, and the JPEG pictures themselves. Shape ids
// come from the state's sequence, lengths in the twips of its kind of
// document. Worker thread only.
#pragma once

#include "writers/rtf/RtfWriteState.h"

#include <string>
#include <vector>

struct ImageRecord;
struct PathGroup;

// The writer's freeform shapes (CRtfWriter::WritePathShapes) are defined in
// RtfShapes.cpp.
// A frame without fill or line around `content`; a vertical frame turned by
// `angle` flows its text top to bottom (1..180) or bottom to top (181..360).
std::string MakeTextBoxShape(RtfWriteState& state, int angle, float left, float top, float right, float bottom,
                             const std::string& content, bool vertical, int shapeNumber);
// The picture group of the record's JPEG bytes.
std::string MakeRtfPicture(const RtfWriteState& state, const ImageRecord& record);

// Text of a slide: text boxes where the page's containers stood (no wrap, no
// insets) holding the containers' paragraphs, rotated boxes for text set at an
// angle, and graphic frames for tables.
// Pure text building on the worker thread; links add relationships to the
// slide context. Every writer replaces its `out` argument and returns it.
#pragma once

#include <string>

namespace nsPDFData {
class CTextBase;
class CTextLine;
}  // namespace nsPDFData
struct OutOfFlowItem;
struct SlideContext;

// The item's object as a text box turned by its angle (snapped to 0, 90, 180
// or 270 within 2 degrees), or, for a line that wraps a table, as a frame.
std::wstring& WriteOutOfFlowItem(SlideContext& context, const OutOfFlowItem& item, std::wstring& out);

// A text container at (x, y, width, height) points, turned by `angle`. A
// container whose only child is a table becomes a graphic frame holding the
// table; any other becomes a text box, followed by one frame for each table
// among its children, at the table's own box. Takes each shape's id from the
// context. Out of flow, an item that is not a line is one rotated paragraph.
std::wstring& WriteTextBox(SlideContext& context, std::wstring& out, int angle, const nsPDFData::CTextBase& item,
                           bool outOfFlow, float x, float y, float width, float height);

// The body of a text box that holds an out-of-flow item set at an angle: the
// item as one rotated paragraph (WriteRotatedLineParagraph).
std::wstring& WriteRotatedLineBody(SlideContext& context, std::wstring& out, const nsPDFData::CTextLine& item,
                                   int angle);

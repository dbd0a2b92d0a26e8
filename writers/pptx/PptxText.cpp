/*
 * Builds the shapes of a slide: a p:sp text box for a container's paragraphs and a p:graphicFrame
 * for a table. WriteTextBox decides between them; WriteOutOfFlowItem comes to it with a snapped
 * angle and the object's own box. Paragraphs and table content come from the walker and the table
 * writer. A long body may leave in parts through the context's handOn, so the returned text can be
 * just the end of a shape.
 */
#include "writers/pptx/PptxText.h"

#include "model/Numbers.h"
#include "model/TextPage.h"
#include "writers/pptx/PptxParagraphs.h"
#include "writers/pptx/PptxSlideContext.h"
#include "writers/pptx/PptxTables.h"
#include "writers/pptx/PptxUnits.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;


// The box code compares the angle with 0, 90 and 270 exactly, so 89 must become 90, and 359 or -1
// become 0. An angle 2 off, such as 88, stays as it is.
int SnapAngle(int angle)
{
    for (int target : {90, 180, 270}) {
        if (std::abs(angle - target) < 2)
            return target;
    }
    if (std::abs(angle - 360) < 2 || std::abs(angle) < 2)
        return 0;
    return angle;
}

// A single child that is null, no table or a table without a grid gives null; the text box path
// then writes what it can as text.
const nsPDFData::CLogicTable* OnlyTable(const CTextLine& container)
{
    if (container.childLines.size() != 1)
        return nullptr;
    const auto* table = dynamic_cast<const nsPDFData::CLogicTable*>(container.childLines.front());
    return table && table->kind == nsPDFData::TEXT_KIND_TABLE && IsWritableTable(*table) ? table : nullptr;
}

std::wstring TransformStart(int angle)
{
    if (angle == 0)
        return Lf(5) + L"<a:xfrm>";
    std::wstring rotation;
    // DrawingML turns clockwise in 60000ths of a degree, and the page angle runs the other way: 90
    // gives 270 x 60000 = 16200000.
    FormatInteger(rotation, (360 - angle) * 60000, 10);
    return Lf(5) + L"<a:xfrm rot=\"" + rotation + L"\">";
}

// A text box's element up to its body, and after it.
std::wstring TextBoxStart(int id, const std::wstring& transform, float x, float y, float w, float h)
{
    // `transform` opens the a:xfrm that is closed in here, while p:txBody and p:sp stay open until
    // TextBoxEnd.
    const std::wstring number = IntText(id);
    return Lf(3) + L"<p:sp>" + Lf(4) + L"<p:nvSpPr>" + Lf(5) + L"<p:cNvPr id=\"" + number + L"\" name=\"TextBox " +
           number + L"\"/>" + Lf(5) + L"<p:cNvSpPr txBox=\"1\"/>" + Lf(5) + L"<p:nvPr/>" + Lf(4) + L"</p:nvSpPr>" +
           Lf(4) + L"<p:spPr>" + transform + Lf(6) + L"<a:off x=\"" + PointsToEmuString(x) + L"\" y=\"" +
           PointsToEmuString(y) + L"\"/>" + Lf(6) + L"<a:ext cx=\"" + PointsToEmuString(w) + L"\" cy=\"" +
           PointsToEmuString(h) + L"\"/>" + Lf(5) + L"</a:xfrm>" + Lf(5) + L"<a:prstGeom prst=\"rect\">" + Lf(6) +
           L"<a:avLst/>" + Lf(5) + L"</a:prstGeom>" + Lf(5) + L"<a:noFill/>" + Lf(4) + L"</p:spPr>" + Lf(4) +
           L"<p:txBody>" + Lf(5) + L"<a:bodyPr wrap=\"none\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" rtlCol=\"0\">" +
           Lf(6) + L"<a:spAutoFit/>" + Lf(5) + L"</a:bodyPr>" + Lf(5) + L"<a:lstStyle/>";
}

std::wstring TextBoxEnd()
{
    return Lf(4) + L"</p:txBody>" + Lf(3) + L"</p:sp>";
}

// A text body must hold a paragraph; a container without any (no children,
// or tables only) gets an empty one.
std::wstring WithParagraph(std::wstring body)
{
    // The search is for the literal tag, so paragraph writers must open with a bare a:p without
    // attributes.
    if (body.find(L"<a:p>") == std::wstring::npos)
        body += Lf(5) + L"<a:p>" + Lf(6) + L"<a:endParaRPr lang=\"en-US\" dirty=\"0\"/>" + Lf(5) + L"</a:p>";
    return body;
}


}  // namespace

namespace {

std::wstring& WriteTableFrame(SlideContext& context, std::wstring& out, const nsPDFData::CLogicTable& table, float x,
                              float y, float w, float h)
{
    std::wstring body;
    WriteTableXml(context, body, table);
    const std::wstring number = IntText(context.NextShapeId());
    out = Lf(3) + L"<p:graphicFrame>" + Lf(4) + L"<p:nvGraphicFramePr>" + Lf(5) + L"<p:cNvPr id=\"" + number +
          L"\" name=\"object " + number + L"\"/>" + Lf(5) + L"<p:cNvGraphicFramePr>" + Lf(6) +
          L"<a:graphicFrameLocks noGrp=\"1\"/>" + Lf(5) + L"</p:cNvGraphicFramePr>" + Lf(5) + L"<p:nvPr/>" + Lf(4) +
          L"</p:nvGraphicFramePr>" + Lf(4) + L"<p:xfrm>" + Lf(5) + L"<a:off x=\"" + PointsToEmuString(x) +
          L"\" y=\"" + PointsToEmuString(y) + L"\"/>" + Lf(5) + L"<a:ext cx=\"" + PointsToEmuString(w) +
          L"\" cy=\"" + PointsToEmuString(h) + L"\"/>" + Lf(4) + L"</p:xfrm>" + Lf(4) + L"<a:graphic>" + Lf(5) +
          L"<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">" + body + Lf(5) +
          L"</a:graphicData>" + Lf(4) + L"</a:graphic>" + Lf(3) + L"</p:graphicFrame>";
    return out;
}

}  // namespace

std::wstring& WriteOutOfFlowItem(SlideContext& context, const OutOfFlowItem& item, std::wstring& out)
{
    out.clear();
    if (!item.item)
        return out;
    const CTextBase& object = *item.item;
    return WriteTextBox(context, out, SnapAngle(item.angle), object, true, object.x, object.y, object.width,
                        object.height);
}

std::wstring& WriteTextBox(SlideContext& context, std::wstring& out, int angle, const CTextBase& item,
                           bool outOfFlow, float x, float y, float w, float h)
{
    out.clear();
    const auto* container = dynamic_cast<const CTextLine*>(&item);
    if (!container)
        return out;

    // Turned by 90 or 270 degrees the shape's own box is the page box turned
    // about its centre.
    float bx = x, by = y, bw = w, bh = h;
    if (angle == 90 || angle == 270) {
        // The centre stays put: a box 20 wide and 200 high at (100, 100) has its centre at (110,
        // 200) and becomes 200 by 20 at (10, 190).
        bx = x + w / 2 - h / 2;
        by = y + h / 2 - w / 2;
        bw = h;
        bh = w;
    }

    // The kind decides here, not the angle, so an out-of-flow item at 0 degrees can take this path
    // too.
    const bool rotatedLine = outOfFlow && item.kind != nsPDFData::TEXT_KIND_LINE;
    if (!rotatedLine) {
        if (const nsPDFData::CLogicTable* table = OnlyTable(*container))
            return WriteTableFrame(context, out, *table, bx, by, bw, bh);
    }

    // Nothing in the body takes a shape id: the box's comes first.
    out = TextBoxStart(context.NextShapeId(), TransformStart(angle), bx, by, bw, bh);
    std::wstring body;
    std::vector<const nsPDFData::CLogicTable*> tables;
    // Paragraphs the slide took as they were written, after the box's start.
    bool paragraphHandedOn = false;
    const std::function<void(std::wstring&)> handOn = [&](std::wstring& text) {
        // Noted before the text is cleared, because the final check sees just what is left in the
        // body. The paragraphs are appended to the box's start, so the start goes out ahead of
        // them.
        paragraphHandedOn = paragraphHandedOn || text.find(L"<a:p>") != std::wstring::npos;
        out += text;
        text.clear();
        context.handOn(out);
    };
    if (rotatedLine)
        WriteRotatedLineBody(context, body, *container, angle);
    else
        WriteTextBodyContent(context, body, *container, y, x, &tables, context.handOn ? &handOn : nullptr);
    // Once a paragraph has gone out, a rest without one is complete, and another empty paragraph
    // would add a line to the box.
    out += paragraphHandedOn ? body : WithParagraph(std::move(body));
    out += TextBoxEnd();

    // A graphic frame cannot stand inside a text body, so the frames follow the closed box as
    // shapes of their own.
    for (const nsPDFData::CLogicTable* table : tables) {
        const TableBox box = TableFrameBox(*table);
        std::wstring frame;
        out += WriteTableFrame(context, frame, *table, box.x, box.y, box.width, box.height);
    }
    return out;
}

std::wstring& WriteRotatedLineBody(SlideContext& context, std::wstring& out, const CTextLine& item, int angle)
{
    return WriteRotatedLineParagraph(context, out, item, angle);
}

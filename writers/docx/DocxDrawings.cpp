/*
 * Turns pictures, path groups and out-of-flow text into VML strings placed absolutely on the page.
 * Each drawing takes its position from AbsoluteStyle in points, while vector paths are written in
 * twips inside a coordinate system that matches them. Picture and text builders share the caller's
 * relationship vector, whose size yields the next picture id, so it must only grow while a part is
 * built. The finished strings pass through DocxDrawingsParagraph, which opens one paragraph on
 * demand and needs a final End to close it.
 */
#include "writers/docx/DocxDrawings.h"

#include "model/FileHelpers.h"
#include "model/Numbers.h"
#include "model/PageRecords.h"
#include "model/PdfData.h"
#include "writers/common/Bezier.h"
#include "writers/docx/DocxFlow.h"

#include <algorithm>
#include <cmath>

namespace {

std::wstring Twips(float points)
{
    return DecimalWString(PointsToTwips(points));
}

std::wstring Points(float points)
{
    return FloatToWString(points);
}

std::wstring Hex(double red, double green, double blue)
{
    std::wstring hex;
    // The casts drop the fraction, so a component of 127.9 is written as 127.
    RgbToHex(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue), hex);
    return hex;
}

// The page-relative placement every drawing of a page shares.
std::wstring AbsoluteStyle(float x, float y, float width, float height, const wchar_t* zIndex)
{
    // The z-index stands last and without a semicolon; the caller closes the style attribute.
    return L"position:absolute;margin-left:" + Points(x) + L"pt;margin-top:" + Points(y) + L"pt;width:" +
           Points(width) + L"pt;height:" + Points(height) +
           L"pt;mso-position-horizontal-relative:page;mso-position-vertical-relative:page;z-index:" + zIndex;
}

const wchar_t* DashStyleName(int dashStyle)
{
    switch (dashStyle) {
    case 1: return L"longDash";
    case 2: return L"dash";
    case 3: return L"longDashDot";
    case 4: return L"longDashDotDot";
    // Null tells the caller to write no dash element, which leaves the line solid.
    default: return nullptr;
    }
}

// Decides whether a group may be filled. Only the first segment's start and the last segment's end
// are compared; gaps between the segments in the middle go unnoticed, and fewer than three
// segments count as open.
bool IsClosedPath(const PathGroup& group)
{
    if (group.segments.size() < 3)
        return false;
    const ShapeSegment& first = *group.segments.front();
    const ShapeSegment& last = *group.segments.back();
    const float dx = std::fabs(first.startX - last.endX);
    const float dy = std::fabs(first.startY - last.endY);
    // The tolerance is far below float spacing at page coordinates (about 0.000008 near 100), so
    // in practice the two points must be equal.
    return dx < 1e-13f && dy < 1e-13f;
}

// The text-box drawing around `content`; `textboxStyle` is empty for
// horizontal text.
std::wstring TextBoxDrawing(float x, float y, float width, float height, const std::wstring& textboxStyle,
                            const std::wstring& content)
{
    std::wstring xml = L"\n\t<w:pict>";
    xml += L"\n\t\t<w10:wrap type=\"none\"/>";
    // The type definition travels with every text box, so the shape's reference below resolves
    // without relying on an earlier drawing.
    xml += L"\n\t\t<v:shapetype id=\"_x0000_t202\" o:spt=\"202\" coordsize=\"21600,21600\" "
           L"path=\"m,l,21600r21600,l21600,xe\">";
    xml += L"\n\t\t\t<v:stroke joinstyle=\"miter\"/>";
    xml += L"\n\t\t\t<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/>";
    xml += L"\n\t\t</v:shapetype>";
    xml += L"\n\t\t<v:shape style=\"" + AbsoluteStyle(x, y, width, height, L"0") +
           L"\" type=\"#_x0000_t202\" filled=\"f\" stroked=\"f\">";
    xml += L"\n\t\t\t<v:textbox inset=\"0,0,0,0\"";
    if (!textboxStyle.empty())
        xml += L" style=\"" + textboxStyle + L"\"";
    xml += L">";
    xml += L"\n\t\t\t\t<w:txbxContent>" + content + L"\n\t\t\t\t</w:txbxContent>";
    xml += L"\n\t\t\t</v:textbox>";
    xml += L"\n\t\t</v:shape>";
    xml += L"\n\t</w:pict>";
    return xml;
}

const nsPDFData::CTextLine* SingleChildLine(const nsPDFData::CTextLine& line)
{
    if (line.childLines.size() != 1)
        return nullptr;
    // The cast gives null when the one child is not a text line, so callers test a single pointer
    // for both cases.
    return dynamic_cast<const nsPDFData::CTextLine*>(line.childLines.front());
}

}  // namespace

const std::wstring& DocxPictureShapeType()
{
    // A frame without outline or fill whose picture keeps its proportions.
    static const std::wstring shapeType =
        L"\n\t\t<v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" o:spt=\"75\" o:preferrelative=\"t\" "
        L"path=\"m,l,21600r21600,l21600,xe\" filled=\"f\" stroked=\"f\">"
        L"\n\t\t\t<v:stroke joinstyle=\"miter\"/>"
        L"\n\t\t\t<v:path o:extrusionok=\"f\" gradientshapeok=\"t\" o:connecttype=\"rect\"/>"
        L"\n\t\t\t<o:lock v:ext=\"edit\" aspectratio=\"t\"/>"
        L"\n\t\t</v:shapetype>";
    return shapeType;
}

std::wstring BuildDocxPictureXml(const std::wstring& packageFolder, const ImageRecord& image,
                                 std::vector<PackageRelationship>& relationships, bool behindText)
{
    if (!image.data || image.dataSize <= 0)
        return std::wstring();
    // The id comes from the vector's size before this picture is added: with two relationships
    // present, k is kFirstDocumentRelationshipId + 2. The same k names the file and the r:id
    // below, so the three stay in step.
    const std::wstring k = DecimalWString(kFirstDocumentRelationshipId + static_cast<int>(relationships.size()));
    const std::wstring file = packageFolder + L"/word/media/image/" + k + L".jpeg";
    if (!WriteBytesToFile(file, image.data, static_cast<std::size_t>(image.dataSize)))
        return std::wstring();
    // Pictures are written in document order, so the part's first picture is
    // the one that finds no picture relationship before its own.
    const bool firstPicture =
        std::none_of(relationships.begin(), relationships.end(),
                     [](const PackageRelationship& relationship) { return relationship.kind == REL_KIND_IMAGE; });
    // Appended only after the file is written and both k and firstPicture are settled. Adding it
    // earlier would make this picture find itself, and the shape type would be left out.
    relationships.push_back(PackageRelationship{REL_KIND_IMAGE, L"image"});

    std::wstring xml = L"\n\t<w:pict>";
    if (firstPicture)
        xml += DocxPictureShapeType();
    xml += L"\n\t\t<v:shape style=\"" +
           AbsoluteStyle(image.x, image.y, image.width, image.height, behindText ? L"-10" : L"0") +
           L"\" type=\"#_x0000_t75\" stroked=\"f\">";
    xml += L"\n\t\t\t<v:imagedata r:id=\"rId" + k + L"\" o:title=\"\"/>";
    xml += L"\n\t\t</v:shape>";
    xml += L"\n\t</w:pict>";
    return xml;
}

std::wstring BuildDocxPictureShape(const ImageRecord& image, std::vector<PackageRelationship>& relationships,
                                   const std::wstring& packageFolder, bool behindText)
{
    return BuildDocxPictureXml(packageFolder, image, relationships, behindText);
}

std::wstring BuildDocxVectorShapeXml(const PathGroup& group)
{
    return BuildOcrVmlShape(group, true);
}

std::wstring BuildOcrVmlShape(const PathGroup& group, bool behindText)
{
    if (group.segments.empty())
        return std::wstring();
    const bool closed = IsClosedPath(group);

    std::wstring path;
    // Only the first segment opens the path attribute; the others extend its point list, so the
    // order of the segments is the order of drawing.
    for (std::size_t i = 0; i < group.segments.size(); ++i)
        path += BuildVmlPathData(*group.segments[i], i == 0);
    // The quote ends the attribute that the first segment opened.
    path += closed ? L"e x\"" : L"e\"";

    // An open path stays unfilled even when the group asks for a fill.
    const std::wstring fill =
        closed && group.filled ? L"fillcolor=\"#" + Hex(group.red, group.green, group.blue) + L"\"" : L"filled=\"f\"";
    // The first segment's stroke flag, width, colour and dash style stand for the whole group,
    // since the group becomes a single shape.
    const ShapeSegment& first = *group.segments.front();
    const std::wstring stroke = first.stroked ? L"stroked=\"t\" strokeweight=\"" + Points(first.lineWidth) +
                                                    L"pt\" strokecolor=\"#" + Hex(first.red, first.green, first.blue) +
                                                    L"\""
                                              : L"stroked=\"f\"";

    const std::wstring tx = Twips(group.x);
    const std::wstring ty = Twips(group.y);
    const std::wstring tw = Twips(group.width);
    const std::wstring th = Twips(group.height);
    // Origin and size repeat the group's box in twips, so path points keep their page coordinates.
    // With x 72 and width 100 the range starts at 1440 and spans 2000; a point at 82 is written as
    // 1640, 200 units or 10 points from the left edge.
    const std::wstring coordinates = L"coordorigin=\"" + tx + L"," + ty + L"\" coordsize=\"" + tw + L"," + th + L"\"";

    std::wstring xml = L"\n\t<w:pict>";
    xml += L"\n\t\t<v:group style=\"" +
           AbsoluteStyle(group.x, group.y, group.width, group.height, behindText ? L"-10" : L"0") + L"\" " +
           coordinates + L">";
    // Left, top, width and height carry no unit because they count in the group's coordinates,
    // unlike the group's own style in points. The path text brings its own leading space.
    xml += L"\n\t\t\t<v:shape style=\"position:absolute;left:" + tx + L";top:" + ty + L";width:" + tw +
           L";height:" + th + L"\" " + coordinates + path + L" " + fill + L" " + stroke + L">";
    xml += L"\n\t\t\t\t<v:path arrowok=\"t\" />";
    if (const wchar_t* dash = DashStyleName(first.dashStyle))
        xml += L"\n\t\t\t\t<v:stroke dashstyle=\"" + std::wstring(dash) + L"\" />";
    xml += L"\n\t\t\t</v:shape>";
    xml += L"\n\t\t</v:group>";
    xml += L"\n\t</w:pict>";
    return xml;
}

std::wstring BuildDocxTextBoxXml(const RectF& box, std::vector<PackageRelationship>& relationships, int position,
                                 const nsPDFData::CTextLine& container)
{
    // A tenth of slack, growing right and down from the fixed corner: a box 200 wide becomes 220,
    // giving the text room if it sets wider than measured.
    float width = box.width * 1.1f;
    float height = box.height * 1.1f;
    const nsPDFData::CTextLine* only = SingleChildLine(container);
    // A container whose single line holds nothing but a table keeps its exact width and gains one
    // percent in height, so 200 high becomes 202.
    if (only && only->childLines.size() == 1 && only->childLines.front()->kind == nsPDFData::TEXT_KIND_TABLE) {
        width = box.width;
        height = box.height / 100.0f * 101.0f;
    }
    const std::wstring content =
        BuildDocxColumnParagraphs(container, false, true, position, true, relationships);
    return TextBoxDrawing(box.x, box.y, width, height, std::wstring(), EnsureEndsWithParagraph(content));
}

std::wstring BuildDocxOutOfFlowItemXml(int position, std::vector<PackageRelationship>& relationships,
                                       const OutOfFlowItem& item)
{
    const auto* object = dynamic_cast<const nsPDFData::CTextLine*>(item.item);
    // An item that is not a text line gives no drawing; the paragraph writer skips the empty
    // string.
    if (!object)
        return std::wstring();
    // Angles 89 to 91 count as 90, and 269 to 271 as 270; 92 already falls through to the
    // horizontal box.
    const bool bottomToTop = std::abs(item.angle - 90) <= 1;
    const bool topToBottom = !bottomToTop && std::abs(item.angle - 270) <= 1;
    // The horizontal box is placed by the object's own Box(), the vertical ones by the item's
    // position and size.
    if (!bottomToTop && !topToBottom)
        return BuildDocxTextBoxXml(object->Box(), relationships, position, *object);

    const std::wstring content = EnsureEndsWithParagraph(BuildDocxTextBoxParagraphs(*object, relationships));
    // The box starts 2 points higher and is 2 taller, so its bottom edge, where this text begins,
    // stays put: y 100 and height 50 become 98 to 150. The top-to-bottom case below keeps its top
    // edge instead and ends at 152.
    if (bottomToTop)
        return TextBoxDrawing(item.x, item.y - 2.0f, item.width, item.height + 2.0f,
                              L"layout-flow:vertical;mso-layout-flow-alt:bottom-to-top", content);
    return TextBoxDrawing(item.x, item.y, item.width, item.height + 2.0f, L"layout-flow:vertical", content);
}

std::wstring WrapDrawingsInParagraph(const std::vector<std::wstring>& drawings, int bookmarkPosition)
{
    std::wstring paragraph;
    AppendDrawingsParagraph(paragraph, drawings, bookmarkPosition);
    return paragraph;
}

void AppendDrawingsParagraph(std::wstring& out, const std::vector<std::wstring>& drawings, int bookmarkPosition)
{
    DocxDrawingsParagraph paragraph(out, bookmarkPosition);
    for (const std::wstring& drawing : drawings)
        paragraph.Add(drawing);
    paragraph.End();
}

// Holds a reference to `out`, so the string must outlive this object. Nothing is written until a
// drawing or the bookmark calls for it.
DocxDrawingsParagraph::DocxDrawingsParagraph(std::wstring& out, int bookmarkPosition)
    : out_(out), bookmarkPosition_(bookmarkPosition)
{
}

void DocxDrawingsParagraph::Open()
{
    // Marks the paragraph as begun so that Add and End do not write a second start.
    open_ = true;
    // One twip high, so the paragraph leaves the flow where it was.
    out_ += L"\n\t<w:p>\n\t\t<w:pPr>";
    out_ += DocxOneTwipSpacing();
    out_ += L"\n\t\t</w:pPr>";
    if (bookmarkPosition_ > 0) {
        // The start and end marks must share one id to form a pair; position 1 gives id 0 and the
        // name PageMark1.
        const std::wstring id = DecimalWString(bookmarkPosition_ - 1);
        out_ += L"\n\t\t<w:bookmarkStart w:id=\"";
        out_ += id;
        out_ += L"\" w:name=\"PageMark";
        out_ += DecimalWString(bookmarkPosition_);
        out_ += L"\"/>\n\t\t<w:bookmarkEnd w:id=\"";
        out_ += id;
        out_ += L"\"/>";
    }
}

void DocxDrawingsParagraph::Add(const std::wstring& drawing)
{
    // Tested before opening, so a list of empty drawings without a bookmark leaves no paragraph
    // behind.
    if (drawing.empty())
        return;
    if (!open_)
        Open();
    out_ += L"\n\t\t<w:r>";
    out_ += drawing;
    out_ += L"\n\t\t</w:r>";
}

// Call once, after the last Add. No destructor closes the paragraph, and open_ stays set, so a
// second call would append another end tag.
void DocxDrawingsParagraph::End()
{
    if (!open_ && bookmarkPosition_ <= 0)
        return;
    // With a bookmark but no drawing, the paragraph is still needed to carry the mark.
    if (!open_)
        Open();
    out_ += L"\n\t</w:p>";
}

std::wstring BuildVmlPathSegment(const ShapeSegment& segment, bool firstSegment)
{
    return BuildVmlPathData(segment, firstSegment);
}

// Samples the curve into straight steps written as x,y pairs. A first segment starting at (10, 20)
// begins ` path="m200,400l200,400`: the move to the start, then the first sample, which is that
// same point.
std::wstring BuildVmlPathData(const ShapeSegment& segment, bool firstSegment)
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
        // Dividing by 119 rather than 120 makes t run from 0 to exactly 1, so the samples include
        // both end points and adjoining segments meet.
        const float t = static_cast<float>(i) / static_cast<float>(kSamples - 1);
        // The very first sample directly follows the `l` and takes no comma; the first sample of a
        // later segment needs one to part it from the previous segment's last number.
        if (i > 0 || !firstSegment)
            path += L',';
        appendTwips(CubicBezierPoint(segment.startX, segment.control1X, segment.control2X, segment.endX, t));
        path += L',';
        appendTwips(CubicBezierPoint(segment.startY, segment.control1Y, segment.control2Y, segment.endY, t));
    }
    return path;
}

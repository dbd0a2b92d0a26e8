#include "writers/pptx/PptxText.h"

#include "engine/model/Numbers.h"
#include "engine/model/TextDirection.h"
#include "engine/model/TextPage.h"
#include "engine/model/XmlEscape.h"
#include "writers/common/ReadingOrder.h"
#include "writers/pptx/PptxSlideContext.h"
#include "writers/pptx/PptxTables.h"
#include "writers/pptx/PptxUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

// DrawingML's ranges: font sizes 1..4000 pt, spacing 0..1584 pt, indents
// within +-4032 pt.
constexpr int kMinFontSize = 100;
constexpr int kMaxFontSize = 400000;
constexpr int kMaxSpacing = 158400;
constexpr int kMaxIndent = 51206400;

std::wstring Lf(int tabs)
{
    return L"\n" + std::wstring(static_cast<std::size_t>(tabs), L'\t');
}

std::wstring Hundredths(float points, int low, int high)
{
    return IntText(ClampInt(TruncateToInt(static_cast<double>(points) * 100.0), low, high));
}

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

std::vector<const CTextWord*> Words(const CTextLine& line)
{
    std::vector<const CTextWord*> words;
    for (const CTextBase* child : line.children) {
        if (const auto* word = dynamic_cast<const CTextWord*>(child))
            words.push_back(word);
    }
    return words;
}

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
    FormatInteger(rotation, (360 - angle) * 60000, 10);
    return Lf(5) + L"<a:xfrm rot=\"" + rotation + L"\">";
}

std::wstring TextBoxElement(int id, const std::wstring& transform, float x, float y, float w, float h,
                            const std::wstring& body)
{
    const std::wstring number = IntText(id);
    return Lf(3) + L"<p:sp>" + Lf(4) + L"<p:nvSpPr>" + Lf(5) + L"<p:cNvPr id=\"" + number + L"\" name=\"TextBox " +
           number + L"\"/>" + Lf(5) + L"<p:cNvSpPr txBox=\"1\"/>" + Lf(5) + L"<p:nvPr/>" + Lf(4) + L"</p:nvSpPr>" +
           Lf(4) + L"<p:spPr>" + transform + Lf(6) + L"<a:off x=\"" + PointsToEmuString(x) + L"\" y=\"" +
           PointsToEmuString(y) + L"\"/>" + Lf(6) + L"<a:ext cx=\"" + PointsToEmuString(w) + L"\" cy=\"" +
           PointsToEmuString(h) + L"\"/>" + Lf(5) + L"</a:xfrm>" + Lf(5) + L"<a:prstGeom prst=\"rect\">" + Lf(6) +
           L"<a:avLst/>" + Lf(5) + L"</a:prstGeom>" + Lf(5) + L"<a:noFill/>" + Lf(4) + L"</p:spPr>" + Lf(4) +
           L"<p:txBody>" + Lf(5) + L"<a:bodyPr wrap=\"none\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" rtlCol=\"0\">" +
           Lf(6) + L"<a:spAutoFit/>" + Lf(5) + L"</a:bodyPr>" + Lf(5) + L"<a:lstStyle/>" + body + Lf(4) +
           L"</p:txBody>" + Lf(3) + L"</p:sp>";
}

// A text body must hold a paragraph; a container without any (no children,
// or tables only) gets an empty one.
std::wstring WithParagraph(std::wstring body)
{
    if (body.find(L"<a:p>") == std::wstring::npos)
        body += Lf(5) + L"<a:p>" + Lf(6) + L"<a:endParaRPr lang=\"en-US\" dirty=\"0\"/>" + Lf(5) + L"</a:p>";
    return body;
}

float RotatedGap(const CTextWord& p, const CTextWord& c, int angle)
{
    switch (angle) {
    case 0: return c.x - (p.x + p.width);
    case 90: return p.y - (c.y + c.height);
    case 180: return p.x - (c.x + c.width);
    default: return c.y - (p.y + p.height);
    }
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
        bx = x + w / 2 - h / 2;
        by = y + h / 2 - w / 2;
        bw = h;
        bh = w;
    }

    const bool rotatedLine = outOfFlow && item.kind != nsPDFData::TEXT_KIND_LINE;
    if (!rotatedLine) {
        if (const nsPDFData::CLogicTable* table = OnlyTable(*container))
            return WriteTableFrame(context, out, *table, bx, by, bw, bh);
    }

    std::wstring body;
    std::vector<const nsPDFData::CLogicTable*> tables;
    if (rotatedLine)
        WriteRotatedLineParagraph(context, body, *container, angle);
    else
        WriteTextBodyContent(context, body, *container, y, x, &tables);
    out = TextBoxElement(context.NextShapeId(), TransformStart(angle), bx, by, bw, bh, WithParagraph(body));

    for (const nsPDFData::CLogicTable* table : tables) {
        const TableBox box = TableFrameBox(*table);
        std::wstring frame;
        out += WriteTableFrame(context, frame, *table, box.x, box.y, box.width, box.height);
    }
    return out;
}

std::wstring& WriteSpacerParagraphs(std::wstring& out, float lineHeight, int count)
{
    out.clear();
    const std::wstring paragraph = Lf(5) + L"<a:p>" + Lf(6) + L"<a:pPr>" + Lf(7) + L"<a:lnSpc>" + Lf(8) +
                                   L"<a:spcPts val=\"" + Hundredths(lineHeight, 0, kMaxSpacing) + L"\"/>" + Lf(7) +
                                   L"</a:lnSpc>" + Lf(6) + L"</a:pPr>" + Lf(5) +
                                   L"<a:endParaRPr lang=\"en-US\" dirty=\"0\" smtClean=\"0\"/>" + Lf(4) + L"</a:p>";
    for (int i = 0; i < count; ++i)
        out += paragraph;
    return out;
}

int BlankCount(const SlideContext& context, const CTextWord& previous, float gap)
{
    float width = 0.0f;
    float height = 0.0f;
    const bool measured = context.measure && context.measure(L" ", previous.style.fontName, previous.style.size,
                                                             previous.style.bold, previous.style.italic, width, height);
    const float unit = measured && width >= 1e-13f ? 0.4f * width : 0.2f * previous.style.size;
    if (!(unit != 0.0f))
        return 0;
    const float count = gap / unit;
    if (std::isnan(count))
        return 0;
    return ClampInt(TruncateToInt(count), -kMaxBlankRun, kMaxBlankRun);
}

int ReducedBlankCount(int count)
{
    if (count == 2 || count == 3)
        return 1;
    if (count >= 4)
        return count / 2;
    return count;
}

namespace {

std::wstring RunPropertiesStart(const CTextWord& word)
{
    std::wstring face;
    AppendXmlAttributeEscaped(word.style.fontName, face);
    return Lf(7) + L"<a:rPr lang=\"en-US\" altLang=\"zh-CN\" sz=\"" +
           Hundredths(word.style.size, kMinFontSize, kMaxFontSize) + L"\" dirty=\"0\" smtClean=\"0\">" + Lf(8) +
           L"<a:solidFill>" + Lf(9) + L"<a:srgbClr val=\"" + FractionRgbToHex(word.red, word.green, word.blue) +
           L"\"/>" + Lf(8) + L"</a:solidFill>" + Lf(8) + L"<a:latin typeface=\"" + face + L"\" charset=\"0\"/>" +
           Lf(8) + L"<a:cs typeface=\"" + face + L"\" charset=\"0\"/>";
}

// A line that starts right of its box's edge gets the offset as a left margin,
// not as a first-line indent: a presentation program that sizes an unwrapped
// box by its widest text leaves the indent out of that width and breaks such a
// line back to the box's edge, over the text standing there.
std::wstring IndentAttributes(int indent)
{
    if (indent > 0)
        return L"marL=\"" + IntText(indent) + L"\" indent=\"0\"";
    return L"indent=\"" + IntText(indent) + L"\"";
}

std::wstring Paragraph(const std::wstring& indentAttributes, float height, const std::wstring& runs)
{
    return Lf(5) + L"<a:p>" + Lf(6) + L"<a:pPr " + indentAttributes + L">" + Lf(7) + L"<a:lnSpc>" + Lf(8) +
           L"<a:spcPts val=\"" + Hundredths(height, 0, kMaxSpacing) + L"\"/>" + Lf(7) + L"</a:lnSpc>" + Lf(6) +
           L"</a:pPr>" + runs + Lf(4) + L"</a:p>";
}

}  // namespace

std::wstring& WriteLineParagraph(SlideContext& context, std::wstring& out, const CTextLine& line, float left,
                                 float height)
{
    return WriteLineParagraph(context, out, std::vector<const CTextLine*>{&line}, left, height);
}

std::wstring& WriteLineParagraph(SlideContext& context, std::wstring& out, std::vector<const CTextLine*> lines,
                                 float left, float height)
{
    if (height < 0.0f)
        height = 2.0f;
    std::stable_sort(lines.begin(), lines.end(), [](const CTextLine* a, const CTextLine* b) { return a->x < b->x; });
    // The words of all the lines left to right, each with the line it stands in.
    std::vector<const CTextWord*> words;
    std::vector<const CTextLine*> owners;
    for (const CTextLine* line : lines) {
        for (const CTextWord* word : Words(*line)) {
            words.push_back(word);
            owners.push_back(line);
        }
    }
    const bool rightToLeft = IsRightToLeftParagraph(lines);
    const LineWordOrder order = MakeLineWordOrder(words, rightToLeft);
    std::wstring runs;
    std::wstring piece;
    const CTextLine* owner = nullptr;
    for (std::size_t k = 0; k < order.words.size(); ++k) {
        const std::size_t i = order.words[k];
        // Words of one link share its relationship within a line only.
        if (owners[i] != owner) {
            context.lineLink = {};
            owner = owners[i];
        }
        runs += WriteWordRun(context, piece, *words[i]);
        const std::size_t g = order.gaps[k];
        if (g + 1 < words.size()) {
            const CTextWord& before = *words[g];
            float gap = words[g + 1]->x - (before.x + before.width);
            if (gap < 0.0f)
                gap = 0.0f;
            runs += WriteSpaceRun(before, piece, ReducedBlankCount(BlankCount(context, before, gap)));
        }
    }
    const float x = lines.empty() ? left : lines.front()->x;
    const int indent = ClampInt(PointsToEmu(x - left), -kMaxIndent, kMaxIndent);
    out = Paragraph(IndentAttributes(indent) + (rightToLeft ? L" rtl=\"1\"" : L""), height, runs);
    return out;
}

std::wstring& WriteRotatedLineParagraph(SlideContext& context, std::wstring& out, const CTextLine& line, int angle)
{
    const bool across = angle == 90 || angle == 270;
    const bool measured = across || angle == 0 || angle == 180;
    std::wstring runs;
    std::wstring piece;
    const CTextWord* previous = nullptr;
    context.lineLink = {};
    for (const CTextWord* word : Words(line)) {
        if (previous) {
            const int count = measured ? BlankCount(context, *previous, RotatedGap(*previous, *word, angle)) : 1;
            runs += WriteSpaceRun(*previous, piece, count);
        }
        runs += WriteWordRun(context, piece, *word);
        previous = word;
    }
    out = Paragraph(IndentAttributes(0), across ? line.width : line.height, runs);
    return out;
}

std::wstring& WriteCellTextBody(SlideContext& context, std::wstring& out, const LogicTableCell& cell, float left,
                                float top)
{
    const auto* content = dynamic_cast<const CTextLine*>(cell.content);
    if (!content) {
        out = L"<a:p><a:pPr/></a:p>";
        return out;
    }
    return WriteTextBodyContent(context, out, *content, top, left, nullptr);
}

std::wstring& WriteRunProperties(std::wstring& out, const CTextWord& word)
{
    out = RunPropertiesStart(word) + Lf(7) + L"</a:rPr>";
    return out;
}

std::wstring& WriteLinkedRunProperties(SlideContext& context, std::wstring& out, const CTextWord& word)
{
    out = RunPropertiesStart(word);
    SlideContext::LineLink& link = context.lineLink;
    if (word.linkKind == -1) {
        link = {};
    } else {
        if (link.kind != word.linkKind || link.target != word.linkTarget)
            link = {word.linkKind, word.linkTarget, context.AddLink(word.linkKind, word.linkTarget)};
        if (link.number)
            out += Lf(8) + HyperlinkClickElement(word.linkKind, *link.number);
    }
    // The run's own direction; a paragraph that reads mainly right to left
    // is marked as a whole.
    if (IsRightToLeftText(word.text))
        out += Lf(8) + L"<a:rtl val=\"1\"/>";
    out += Lf(7) + L"</a:rPr>";
    return out;
}

std::wstring& WriteWordRun(SlideContext& context, std::wstring& out, const CTextWord& word)
{
    std::wstring properties;
    WriteLinkedRunProperties(context, properties, word);
    std::wstring text;
    AppendXmlEscaped(word.text, text);
    out = Lf(6) + L"<a:r>" + properties + Lf(7) + L"<a:t>" + text + L"</a:t>" + Lf(6) + L"</a:r>";
    return out;
}

std::wstring& WriteSpaceRun(const CTextWord& word, std::wstring& out, int count)
{
    std::wstring properties;
    WriteRunProperties(properties, word);
    const std::wstring blanks(static_cast<std::size_t>(count > 0 ? count : 0), L' ');
    out = Lf(6) + L"<a:r>" + properties + Lf(7) + L"<a:t>" + blanks + L"</a:t>" + Lf(6) +
          L"</a:r>";
    return out;
}

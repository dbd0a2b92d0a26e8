// Path groups as freeform shapes: the exact element of a stroked line, the
// closed test, straight and curved pieces, outline limits and dashes, links.
#include "writers/pptx/PptxFreeform.h"

#include "tests/writers/pptx/PptxTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pptxtest;

namespace {

// One stretch of expected XML with its indentation depth, so that the long expected text can be
// written without runs of tab escapes.
struct Piece {
    int tabs;  // -1: on the line of the piece before
    const wchar_t* text;
};

// The line break goes before a piece, not after it, so the result starts with a break and ends
// without one: {3, "<p:sp>"} gives a break, three tabs and the tag. With tabs at 0 there is still
// a break, and only a negative value continues the line.
std::wstring Join(const std::vector<Piece>& pieces)
{
    std::wstring text;
    for (const Piece& piece : pieces) {
        if (piece.tabs >= 0)
            text += L"\n" + std::wstring(static_cast<std::size_t>(piece.tabs), L'\t');
        text += piece.text;
    }
    return text;
}

// The example line: box (9.5, 19.5, 100.5, 0.5), one straight black piece
// from (10, 20) to (110, 20), stroked, 1 pt, solid.
void MakeExampleLine(PathGroup& group)
{
    // The box starts half a point left of and above the line, so offsets inside the shape differ
    // from zero: 10 - 9.5 = 0.5 pt, which is 6350 EMU at 12700 EMU per point.
    group.x = 9.5f;
    group.y = 19.5f;
    group.width = 100.5f;
    group.height = 0.5f;
    group.segments.push_back(Segment(10, 20, 110, 20));
}

// Only the end of the third piece varies: lastX = 0 brings it back to the start at (0, 0), any
// other value leaves a gap. The fill colour 10, 20, 30 appears as 0a141e in the output.
void MakeTriangle(PathGroup& group, float lastX)
{
    group.x = 0;
    group.y = 0;
    group.width = 100;
    group.height = 100;
    group.red = 10;
    group.green = 20;
    group.blue = 30;
    group.alpha = 255;
    group.segments = {Segment(0, 0, 100, 0), Segment(100, 0, 100, 100), Segment(100, 100, lastX, 0)};
}

}  // namespace

TEST(PptxFreeform, StrokedLineIsWrittenExactly)
{
    PathGroup group;
    MakeExampleLine(group);
    SlideContext context = FakeContext();
    std::wstring out;
    WriteFreeformShape(context, out, group, 5);
    const std::wstring expected = Join({
        {3, L"<p:sp>"}, {4, L"<p:nvSpPr>"}, {5, L"<p:cNvPr id=\"5\" name=\"Freeform 5\"> "}, {4, L"</p:cNvPr>"},
        {5, L" <p:cNvSpPr />"}, {5, L"<p:nvPr />"}, {4, L"</p:nvSpPr>"}, {4, L"<p:spPr>"}, {5, L"<a:xfrm>"},
        {6, L"<a:off x=\"120650\" y=\"247650\" />"}, {6, L"<a:ext cx=\"1276350\" cy=\"6350\" />"}, {5, L"</a:xfrm>"},
        {5, L"<a:custGeom>"}, {6, L"<a:avLst />"}, {6, L"<a:gdLst>"},
        {7, L"<a:gd name=\"connsiteX0\" fmla=\"*/ 6350 w 1276350\"/>"},
        {7, L"<a:gd name=\"connsiteY0\" fmla=\"*/ 6350 h 6350\"/>"},
        {7, L"<a:gd name=\"connsiteX1\" fmla=\"*/ 1276350 w 1276350\"/>"},
        {7, L"<a:gd name=\"connsiteY1\" fmla=\"*/ 6350 h 6350\"/>"}, {6, L"</a:gdLst>"}, {6, L"<a:ahLst/>"},
        {6, L"<a:cxnLst>"}, {7, L"<a:cxn ang=\"0\">"}, {8, L"<a:pos x=\"connsiteX0\" y=\"connsiteY0\" />"},
        {7, L"</a:cxn>"}, {7, L"<a:cxn ang=\"0\">"}, {8, L"<a:pos x=\"connsiteX1\" y=\"connsiteY1\" />"},
        {7, L"</a:cxn>"}, {6, L"</a:cxnLst>"}, {6, L"<a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/>"},
        {7, L"<a:pathLst>"}, {7, L"<a:path w=\"1276350\" h=\"6350\">"}, {8, L"<a:moveTo>"},
        {9, L"<a:pt x=\"6350\" y=\"6350\" />"}, {8, L"</a:moveTo>"}, {8, L"<a:lnTo>"},
        {9, L"<a:pt x=\"1276350\" y=\"6350\" />"}, {8, L"</a:lnTo>"}, {7, L"</a:path>"}, {6, L"</a:pathLst>"},
        {5, L"</a:custGeom>"}, {5, L"<a:ln w=\"12700\">"}, {6, L"<a:solidFill>"}, {7, L"<a:srgbClr val=\"000000\">"},
        {8, L"<a:alpha val=\"100000\" />"}, {7, L"</a:srgbClr>"}, {6, L"</a:solidFill>"}, {5, L"</a:ln>"},
        {-1, L"<a:effectLst/>"}, {4, L"</p:spPr>"}, {4, L"<p:style>"}, {5, L"<a:lnRef idx=\"2\">"},
        {6, L"<a:schemeClr val=\"accent1\"/>"}, {5, L"</a:lnRef>"}, {5, L"<a:fillRef idx=\"0\">"},
        {6, L"<a:schemeClr val=\"accent1\"/>"}, {5, L"</a:fillRef>"}, {5, L"<a:effectRef idx=\"1\">"},
        {6, L"<a:schemeClr val=\"accent1\"/>"}, {5, L"</a:effectRef>"}, {5, L"<a:fontRef idx=\"minor\">"},
        {6, L"<a:schemeClr val=\"tx1\"/>"}, {5, L"</a:fontRef>"}, {4, L"</p:style>"}, {4, L"<p:txBody>"},
        {5, L"<a:bodyPr rtlCol=\"0\" anchor=\"ctr\"/>"}, {5, L"<a:lstStyle/>"}, {5, L"<a:p>"},
        {6, L"<a:pPr algn=\"ctr\"/>"}, {6, L"<a:endParaRPr lang=\"en-US\"/>"}, {5, L"</a:p>"}, {4, L"</p:txBody>"},
        {3, L"</p:sp>"},
    });
    // The whole string is compared, so white space counts too: the blank after the cNvPr tag, the
    // uneven depth of pathLst and effectLst on the same line as the end of the outline.
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(context.relationships.empty());
}

TEST(PptxFreeform, ClosedPathGetsCloseAndFillOnlyWhenItEndsWhereItStarted)
{
    struct Case {
        const char* name;
        float lastX;
        bool closed;
    };
    // The gap of 0.01 pt is 127 EMU, far too small to see, yet it must already leave the path open
    // and unfilled.
    for (const Case& c : {Case{"closed", 0.0f, true}, Case{"off by 0.01 pt", 0.01f, false}}) {
        SCOPED_TRACE(c.name);
        PathGroup group;
        MakeTriangle(group, c.lastX);
        SlideContext context = FakeContext();
        std::wstring out;
        WriteFreeformShape(context, out, group, 2);
        EXPECT_EQ(Count(out, L"<a:close />"), c.closed ? 1 : 0);
        // The blank before the tag belongs to the fill's colour; in the outline the same tag
        // follows a tab.
        EXPECT_EQ(Count(out, L" <a:srgbClr val=\"0a141e\">"), c.closed ? 1 : 0);
        // The last piece keeps its own line command even when the path is closed, so the close
        // element is added to it and does not replace it.
        EXPECT_EQ(Count(out, L"<a:lnTo>"), 3);
        // The close comes right after the last command.
        if (c.closed) {
            EXPECT_NE(out.find(L"</a:lnTo>\n\t\t\t\t\t\t\t\t<a:close />\n\t\t\t\t\t\t\t</a:path>"), std::wstring::npos);
        }
    }
}

TEST(PptxFreeform, ControlPointsDecideBetweenLineAndCurve)
{
    PathGroup group;
    MakeExampleLine(group);
    // This piece runs back to the start of the first one, so the ends meet and only the number of
    // pieces keeps the path open.
    ShapeSegment* curve = Segment(110, 20, 10, 20);
    // Moving the control points off the ends is what makes this a curve; the test does not set its
    // curved flag. The first piece has the flag set and must still come out as a line.
    curve->control1X = 110.5f;
    curve->control2Y = 19.0f;
    group.segments.push_back(curve);
    group.segments.front()->curved = true;  // drawn as a curve, but its control points sit at its start
    SlideContext context = FakeContext();
    std::wstring out;
    WriteFreeformShape(context, out, group, 2);
    EXPECT_EQ(Count(out, L"<a:lnTo>"), 1);
    EXPECT_EQ(Count(out, L"<a:cubicBezTo>"), 1);
    // The first control point is at 110.5 - 9.5 = 101 pt from the box, so x is 1282700.
    EXPECT_NE(out.find(L"<a:cubicBezTo>\n\t\t\t\t\t\t\t\t\t<a:pt x=\"1282700\" y=\"6350\" />"), std::wstring::npos);
    EXPECT_EQ(Count(out, L"<a:close />"), 0);  // two pieces are never closed
}

TEST(PptxFreeform, OutlineWidthAndDashComeFromTheFirstPiece)
{
    struct Case {
        float width;
        int dash;
        const wchar_t* widthText;
        const wchar_t* dashName;  // null: no preset dash
    };
    // 1584 pt gives 20116800, the largest line width the format allows, and is kept. 1600 pt would
    // exceed it and is written as 9525, which is 0.75 pt. Dash styles 1 to 4 have preset names; 0
    // and the values on either side of the range, -1 and 5, write no dash element.
    const Case cases[] = {
        {1584.0f, 1, L"20116800", L"lgDash"}, {1600.0f, 2, L"9525", L"dash"}, {0.5f, 3, L"6350", L"lgDashDot"},
        {2.0f, 4, L"25400", L"dashDot"},      {1.0f, 0, L"12700", nullptr},   {1.0f, 5, L"12700", nullptr},
        {1.0f, -1, L"12700", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PathGroup group;
        MakeExampleLine(group);
        group.segments.front()->lineWidth = c.width;
        group.segments.front()->dashStyle = c.dash;
        ShapeSegment* second = Segment(110, 20, 10, 30);
        // The second piece has a dash of its own, so the cases that expect no dash element fail if
        // any piece but the first is consulted.
        second->dashStyle = 2;
        group.segments.push_back(second);
        SlideContext context = FakeContext();
        std::wstring out;
        WriteFreeformShape(context, out, group, 2);
        EXPECT_NE(out.find(L"<a:ln w=\"" + std::wstring(c.widthText) + L"\">"), std::wstring::npos);
        if (c.dashName)
            EXPECT_NE(out.find(L"<a:prstDash val=\"" + std::wstring(c.dashName) + L"\" />"), std::wstring::npos);
        else
            EXPECT_EQ(out.find(L"<a:prstDash"), std::wstring::npos);
    }
}

TEST(PptxFreeform, FilledRectangleHasOpaqueFillAndTransparentOutline)
{
    PathGroup group;
    group.width = group.height = 10;
    group.alpha = 255;
    group.segments = {Segment(0, 0, 10, 0), Segment(10, 0, 10, 10), Segment(10, 10, 0, 10), Segment(0, 10, 0, 0)};
    // Fill and outline take their opacity from different places: the group's alpha of 255 becomes
    // 100000, while the pieces' alpha of 0 becomes 0.
    for (ShapeSegment* segment : group.segments)
        segment->alpha = 0;
    SlideContext context = FakeContext();
    std::wstring out;
    WriteFreeformShape(context, out, group, 2);
    // Both colours use the same tags, so the match relies on position: the fill's closing colour
    // tag has six tabs and is followed by the outline, while the outline's own has seven.
    EXPECT_NE(out.find(L"<a:alpha val=\"100000\" />\n\t\t\t\t\t\t</a:srgbClr>\n\t\t\t\t\t</a:solidFill>\n\t\t\t\t\t<a:ln"),
              std::wstring::npos);
    EXPECT_NE(out.find(L"<a:alpha val=\"0\" />\n\t\t\t\t\t\t\t</a:srgbClr>"), std::wstring::npos);
}

TEST(PptxFreeform, EmptyGroupWritesNothingAndLinkedGroupAddsOneRelationship)
{
    PathGroup empty;
    empty.linkKind = LinkKind::WebAddress;
    SlideContext context = FakeContext();
    // Old text in the buffer shows that the call replaces what is there, even when there is
    // nothing to draw. The link on the empty group must not leave a relationship behind either.
    std::wstring out = L"old";
    WriteFreeformShape(context, out, empty, 2);
    EXPECT_EQ(out, L"");
    EXPECT_TRUE(context.relationships.empty());

    PathGroup linked;
    MakeExampleLine(linked);
    linked.linkKind = LinkKind::WebAddress;
    linked.linkTarget = L"http://example.org/a";
    // The context is the one used for the empty group, so the count of one also shows that the
    // earlier call added nothing.
    WriteFreeformShape(context, out, linked, 2);
    ASSERT_EQ(context.relationships.size(), 1u);
    // The link element belongs inside cNvPr, after the blank that an unlinked shape has there too.
    // The first relationship recorded in this context is referred to as rId2.
    EXPECT_NE(out.find(L"name=\"Freeform 2\"> \n\t\t\t\t\t<a:hlinkClick r:id=\"rId2\"/>\n\t\t\t\t</p:cNvPr>"),
              std::wstring::npos);
}

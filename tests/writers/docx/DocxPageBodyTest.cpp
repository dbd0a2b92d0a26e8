/*
 * Checks the markup built for one page of a document and the geometry helpers under it: page ends,
 * section breaks, whole page bodies, VML paths, rectangle overlap and Bezier points. The tests
 * build small model pages by hand in points, while the expected strings hold twips, 20 to a point.
 * Markup is compared down to its tabs and newlines, so a change of indentation alone fails a test.
 * The page body tests build a page whole first, then again through a callback that takes the text
 * away in pieces, and require both ways to give the same text.
 */
#include "writers/common/Bezier.h"
#include "writers/docx/DocxDrawings.h"
#include "writers/docx/DocxFlow.h"
#include "writers/docx/DocxPageBody.h"

#include "model/PageRecords.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace docxtest;

namespace {

// Counts matches that do not overlap, since each search resumes after the whole needle: "aa" is
// found once in "aaa". The needle must not be empty, because the search would then never move on
// and the loop would not end.
int Count(const std::wstring& text, const std::wstring& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The page size and margins expected of a 612 by 792 point page: 612 * 20 = 12240 and 792 * 20 =
// 15840 twips.
const std::wstring kLetterSection =
    L"\n\t\t\t\t\t<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
    L"\n\t\t\t\t\t<w:pgMar w:header=\"0\" w:footer=\"0\" w:top=\"0\" w:bottom=\"0\" w:left=\"0\" w:right=\"0\"/>";

}  // namespace

TEST(DocxPageEnd, BookmarkAndSectionHaveTheExactBytes)
{
    // The bookmark's name carries the page number and its id is one less: page 3 gives PageMark3
    // with id 2.
    const std::wstring bookmark =
        L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>"
        L"\n\t\t\t<w:ind w:left=\"2000\" w:right=\"0\"/>\n\t\t</w:pPr>"
        L"\n\t\t<w:bookmarkStart w:id=\"2\" w:name=\"PageMark3\"/>\n\t\t<w:bookmarkEnd w:id=\"2\"/></w:p>";
    const std::wstring section = L"\n\t\t\t<w:sectPr>" + kLetterSection + L"\n\t\t\t</w:sectPr>";

    // With true, the section properties sit inside a paragraph of their own, which is how
    // WordprocessingML ends a section in the middle of a document. With false they stand bare
    // after the bookmark, as the last section's must, being a direct child of the document body.
    EXPECT_EQ(BuildDocxPageEnd(3, 612, 792, true),
              bookmark + L"\n\t<w:p>\n\t\t<w:pPr>" + section + L"\n\t\t</w:pPr>\n\t</w:p>");
    EXPECT_EQ(BuildDocxPageEnd(3, 612, 792, false), bookmark + section);
}

TEST(DocxBlockSectionBreak, UnequalColumnsCarryTheirWidthsAndGaps)
{
    // No page takes this block over, so the test itself has to free it.
    std::unique_ptr<nsPDFData::CTextLine> block(Block({Column({}), Column({}), Column({})}));
    // Each gap runs from a column's right edge to the next column's left edge: 220 - (50 + 150) =
    // 20 points, or 400 twips, and 390 - (220 + 150) = 20 again. The widths 150 and 180 become
    // 3000 and 3600. The last column has no neighbour to its right and so carries no w:space.
    const float xs[] = {50, 220, 390};
    const float widths[] = {150, 150, 180};
    int i = 0;
    for (nsPDFData::CTextBase* column : block->childLines) {
        column->x = xs[i];
        column->width = widths[i++];
    }

    EXPECT_EQ(BuildDocxBlockSectionBreak(*block, true, false, 612, 792),
              L"\n\t\t\t<w:sectPr>\n\t\t\t\t<w:type w:val=\"continuous\"/>" + kLetterSection +
                  L"\n\t\t\t\t<w:cols w:num=\"3\" w:equalWidth=\"0\">"
                  L"\n\t\t\t\t\t<w:col w:w=\"3000\" w:space=\"400\"/>"
                  L"\n\t\t\t\t\t<w:col w:w=\"3000\" w:space=\"400\"/><w:col w:w=\"3600\"/>"
                  L"\n\t\t\t\t</w:cols>\n\t\t\t</w:sectPr>");
}

TEST(DocxPageBody, BlocksBecomeSectionsThatEndThePage)
{
    nsPDFData::CTextPage page;
    SetLetterPage(page);
    page.blocks.push_back(Block({Column({Paragraph({Line({Word(L"Title")})})})}));
    auto* spacer = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_BLOCK);
    spacer->isSpacer = true;
    // These two values come back in twips below: the height 18 * 20 = 360 as the exact line
    // spacing, the indent 36 * 20 = 720 as the left indent.
    spacer->lineHeight = 18.0f;
    spacer->leftIndent = 36.0f;
    page.blocks.push_back(spacer);
    auto* left = Column({Line({Word(L"Left")})});
    auto* right = Column({Line({Word(L"Right")}), Line({Word(L"more")})});
    page.blocks.push_back(Block({left, right}));
    std::vector<PackageRelationship> relationships;

    // The last page is built into the buffer that held the middle one.
    std::wstring body = L"left over";
    BuildDocxPageBody(body, relationships, page, L"/nonexistent", false, 2);
    // This has to be a copy, because the next build overwrites the buffer.
    const std::wstring middle = body;
    BuildDocxPageBody(body, relationships, page, L"/nonexistent", true, 2);
    // Only a reference, so the checks on the last page must come before body is built into again
    // further down.
    const std::wstring& last = body;
    EXPECT_EQ(middle.find(L"left over"), std::wstring::npos);

    // One section per block; only the first starts a new page.
    EXPECT_EQ(Count(middle, L"<w:sectPr>"), 3);
    EXPECT_EQ(Count(middle, L"<w:type w:val=\"continuous\"/>"), 2);
    // Cuts out the text from the first opening tag to the first closing tag, so that a w:type in a
    // later section cannot be mistaken for one in the first.
    const std::size_t firstSection = middle.find(L"<w:sectPr>");
    EXPECT_EQ(middle.substr(firstSection, middle.find(L"</w:sectPr>") - firstSection).find(L"<w:type"),
              std::wstring::npos);
    // The spacer: an exact-height empty paragraph, its section indented.
    EXPECT_NE(middle.find(L"<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"360\" w:lineRule=\"exact\"/>"),
              std::wstring::npos);
    EXPECT_NE(middle.find(L"w:left=\"720\" w:right=\"0\"/>"), std::wstring::npos);
    // The second column opens with a column break.
    EXPECT_EQ(Count(middle, L"<w:br w:type=\"column\"/>"), 1);
    EXPECT_LT(middle.find(L"<w:br w:type=\"column\"/>"), middle.find(L"<w:t>Right</w:t>"));
    EXPECT_GT(middle.find(L"<w:br w:type=\"column\"/>"), middle.find(L"<w:t>Left</w:t>"));
    // A page with text carries its bookmark once, at its start, so that links
    // to it land; the document's last section is bare.
    EXPECT_EQ(Count(middle, L"<w:bookmarkStart w:id=\"1\" w:name=\"PageMark2\"/>"), 1);
    EXPECT_LT(middle.find(L"PageMark2"), middle.find(L"<w:t>Title</w:t>"));
    // The flag passed to BuildDocxPageBody works the other way round from the one of
    // BuildDocxPageEnd: here false gives the section wrapped in a paragraph, and true gives the
    // bare one.
    EXPECT_TRUE(middle.ends_with(L"</w:sectPr>\n\t\t</w:pPr>\n\t</w:p>"));
    EXPECT_TRUE(last.ends_with(L"\n\t\t\t\t</w:cols>\n\t\t\t</w:sectPr>"));
    EXPECT_TRUE(relationships.empty());

    // Handed out piece by piece, after the drawings and each block, the page
    // is the same text, and each piece is taken out of the buffer.
    std::vector<std::wstring> pieces;
    // The buffer still holds the last page at this point, and the comparison with middle below
    // also shows that this text is dropped before building starts.
    BuildDocxPageBody(body, relationships, page, L"/nonexistent", false, 2, [&pieces](std::wstring& text) {
        pieces.push_back(text);
        text.clear();
        return true;
    });
    EXPECT_EQ(pieces.size(), 4u);  // the drawings paragraph (the bookmark) and three blocks
    std::wstring joined;
    for (const std::wstring& piece : pieces) {
        EXPECT_FALSE(piece.empty());
        joined += piece;
    }
    // Text that was not handed on stays in body, so the page is complete only with that remainder
    // added after the pieces.
    EXPECT_EQ(joined + body, middle);

    // A piece taken with a false answer is the last: nothing more is built.
    std::vector<std::wstring> stoppedPieces;
    body.clear();
    BuildDocxPageBody(body, relationships, page, L"/nonexistent", false, 2, [&stoppedPieces](std::wstring& text) {
        stoppedPieces.push_back(text);
        text.clear();
        // The first call leaves one piece stored and answers true; the second leaves two and
        // answers false.
        return stoppedPieces.size() < 2;
    });
    ASSERT_EQ(stoppedPieces.size(), 2u);
    EXPECT_EQ(stoppedPieces[1], pieces[1]);
    // The callback emptied the buffer before it answered false, so any text found here would have
    // been written after the stop.
    EXPECT_TRUE(body.empty());
}

// A page of thousands of shapes is handed on as its drawings are written,
// never held whole: each piece holds at most a drawing past the hand-on size,
// the pieces make the same text as the page built whole, and a false answer
// stops the building at once.
TEST(DocxPageBody, ManyDrawingsAreHandedOnAsTheyAreWritten)
{
    nsPDFData::CTextPage page;
    SetLetterPage(page);
    // The shapes lie on a grid of 190 to a row, 3 points apart, which keeps them all on the page:
    // i = 191 starts at (23, 23), and the last row starts at y = 20 + 15 * 3 = 65. Both control
    // points equal the start point, so each shape is a straight stroke 2 points long.
    for (int i = 0; i < 3000; ++i) {
        auto* segment = new ShapeSegment();
        segment->startX = segment->control1X = segment->control2X = float(20 + (i % 190) * 3);
        segment->startY = segment->control1Y = segment->control2Y = float(20 + (i / 190) * 3);
        segment->endX = segment->startX + 2;
        segment->endY = segment->startY;
        segment->lineWidth = 2;
        auto* group = new PathGroup();
        group->segments.push_back(segment);
        // The box reaches one point left of and above the start, half the line width, so that it
        // takes in the thickness of the stroke.
        group->x = segment->startX - 1;
        group->y = segment->startY - 1;
        group->width = 4;
        group->height = 3;
        group->sequence = i + 2;
        page.pathGroups.push_back(group);
    }
    page.blocks.push_back(Block({Column({Paragraph({Line({Word(L"Caption")})})})}));
    std::vector<PackageRelationship> relationships;
    std::wstring whole;
    BuildDocxPageBody(whole, relationships, page, L"/nonexistent", false, 2);
    // The first shape's markup serves as the measure of one drawing. The limits below allow twice
    // its length, which leaves room for drawings that come out longer.
    const std::wstring drawing = BuildDocxVectorShapeXml(*page.pathGroups.front());
    ASSERT_EQ(Count(whole, L"<v:group "), 3000);

    std::vector<std::wstring> pieces;
    std::wstring body;
    BuildDocxPageBody(body, relationships, page, L"/nonexistent", false, 2, [&pieces](std::wstring& text) {
        pieces.push_back(text);
        text.clear();
        return true;
    });
    std::wstring joined;
    std::size_t largest = 0;
    for (const std::wstring& piece : pieces) {
        largest = std::max(largest, piece.size());
        joined += piece;
    }
    // If no piece exceeds the limit, the whole text divided by that limit is the least number of
    // pieces possible. A text ten times the limit must therefore arrive in more than ten.
    EXPECT_GT(pieces.size(), whole.size() / (kHandOnChars + 2 * drawing.size()));
    EXPECT_LT(largest, kHandOnChars + 2 * drawing.size());
    EXPECT_EQ(joined + body, whole);

    std::vector<std::wstring> stoppedPieces;
    body.clear();
    BuildDocxPageBody(body, relationships, page, L"/nonexistent", false, 2, [&stoppedPieces](std::wstring& text) {
        stoppedPieces.push_back(text);
        text.clear();
        return false;
    });
    ASSERT_EQ(stoppedPieces.size(), 1u);
    EXPECT_EQ(stoppedPieces[0], pieces[0]);
    EXPECT_TRUE(body.empty());
}

TEST(OverlapsAnyRect, OnlyOverlapsWithBothExtentsAboveZeroCount)
{
    // Rectangles are given as x, y, width and height, so the boxes cover y from 0 to 20 and from
    // 50 to 70. The case {0, 20, 10, 30} runs from y = 20 to 50 and touches both boxes, yet shares
    // no area with either.
    const std::vector<RectF> boxes{{0, 0, 100, 20}, {0, 50, 100, 20}};
    struct Case {
        const char* name;
        std::vector<RectF> list;
        RectF rect;
        bool overlaps;
    };
    const Case cases[] = {
        {"inside the second box", boxes, {10, 55, 5, 5}, true},
        {"crossing an edge", boxes, {90, 10, 50, 50}, true},
        {"touching a right edge", boxes, {100, 0, 10, 10}, false},
        {"touching a bottom edge", boxes, {0, 20, 10, 30}, false},
        {"between the boxes", boxes, {0, 25, 100, 20}, false},
        {"an empty list", {}, {0, 0, 100, 100}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OverlapsAnyRect(c.list, c.rect), c.overlaps) << c.name;
}

TEST(VmlPathSegment, SamplesEachSegmentAtOneHundredTwentyPointsInTwips)
{
    ShapeSegment first;
    first.startX = 10;
    first.startY = 20;
    first.endX = 40;
    first.endY = 20;
    // With both controls at the start, x follows 10 + 30 * t^3: the points stay on the line but
    // crowd towards its start, and t = 0.5 gives 13.75, not 25.
    first.control1X = first.control2X = 10;  // straight: controls at the start
    first.control1Y = first.control2Y = 20;
    ShapeSegment second;
    second.startX = 40;
    second.startY = 20;
    second.endX = 40;
    second.endY = 50;
    second.control1X = second.control2X = 40;
    second.control1Y = second.control2Y = 20;

    const std::wstring head = BuildVmlPathSegment(first, true);
    const std::wstring tail = BuildVmlPathSegment(second, false);

    EXPECT_TRUE(head.starts_with(L" path=\"m200,400l200,400,"));
    EXPECT_TRUE(head.ends_with(L",800,400"));
    // The move-to point holds one comma. The 120 sampled points give 240 numbers with 239 commas
    // between them, 240 commas in all.
    EXPECT_EQ(Count(head, L","), 1 + 120 * 2 - 1);
    // A following segment has no path attribute or move-to of its own and opens with a comma, so
    // it can be appended directly to the one before. Neither piece closes the attribute's quote.
    EXPECT_TRUE(tail.starts_with(L",800,400,"));
    EXPECT_TRUE(tail.ends_with(L",800,1000"));
    // Here each of the 240 numbers has a comma before it, the first included.
    EXPECT_EQ(Count(tail, L","), 120 * 2);
    EXPECT_EQ(BuildVmlPathData(first, true), head);
    EXPECT_EQ(BuildVmlPathData(second, false), tail);
}

TEST(CubicBezierPoint, RunsFromStartToEndThroughTheControls)
{
    EXPECT_FLOAT_EQ(CubicBezierPoint(0, 10, 20, 30, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(CubicBezierPoint(0, 10, 20, 30, 1.0f), 30.0f);
    // At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8: 0 + 3.75 + 7.5 + 3.75 = 15.
    EXPECT_FLOAT_EQ(CubicBezierPoint(0, 10, 20, 30, 0.5f), 15.0f);
    EXPECT_FLOAT_EQ(CubicBezierPoint(0, 0, 40, 40, 0.5f), 20.0f);
    // The curve is pulled towards its controls without reaching them: 3/8 * 100 twice gives 75.
    EXPECT_FLOAT_EQ(CubicBezierPoint(0, 100, 100, 0, 0.5f), 75.0f);
}

TEST(EvalCubicBezier, TakesTheEndsBeforeTheControlsAndAgreesWithThePointForm)
{
    EXPECT_FLOAT_EQ(EvalCubicBezier(0.0f, 0, 30, 10, 20), 0.0f);
    EXPECT_FLOAT_EQ(EvalCubicBezier(1.0f, 0, 30, 10, 20), 30.0f);
    // The order is t, start, end, first control, second control: 40/8 + 3/8 * 40 = 20. Passing the
    // values in the order of CubicBezierPoint would bend the curve without any compile error.
    EXPECT_FLOAT_EQ(EvalCubicBezier(0.5f, 0, 40, 0, 40), 20.0f);
    // The comparison is exact, not within a tolerance, so both functions must round alike.
    // Reordering the arithmetic in just one of them can fail this.
    for (const float t : {0.05f, 0.35f, 0.95f})
        EXPECT_EQ(EvalCubicBezier(t, 1.5f, -7.0f, 3.25f, 12.0f), CubicBezierPoint(1.5f, 3.25f, 12.0f, -7.0f, t));
}

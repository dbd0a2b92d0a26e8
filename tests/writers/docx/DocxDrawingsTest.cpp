/*
 * Builds pictures, vector shapes, text boxes and page bodies in memory and compares the drawing
 * markup the docx builders return with expected text. Small helpers make the path groups and fill
 * the image records, and the page tests place these on a page beside text. The relationship list
 * is shared state: the builders take it by reference, a stored picture adds an entry to it, and
 * the entry's position gives both the id in the markup and the file name on disk. The
 * single-drawing tests fix sizes, colours and z-index, and the page tests then fix the order of
 * several drawings and which of them go behind the text.
 */
#include "writers/docx/DocxDrawings.h"
#include "writers/docx/DocxOcrPageBody.h"
#include "writers/docx/DocxPageBody.h"

#include "model/PageRecords.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace docxtest;

namespace {

// Counts matches that do not overlap, because the search resumes behind each match. The needle
// must not be empty, or the position would never advance.
int Count(const std::wstring& text, const std::wstring& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Both control points sit on the start point, so a cubic curve through them still runs along the
// straight line to the end point. Width 1.5 and red 255 are what the stroke tests expect back as
// 1.500pt and #ff0000.
ShapeSegment* Straight(float x0, float y0, float x1, float y1)
{
    auto* segment = new ShapeSegment();
    segment->startX = segment->control1X = segment->control2X = x0;
    segment->startY = segment->control1Y = segment->control2Y = y0;
    segment->endX = x1;
    segment->endY = y1;
    segment->lineWidth = 1.5f;
    segment->red = 255;
    return segment;
}

// A polygon through the points, closed back to the first one when `close`.
std::unique_ptr<PathGroup> Polygon(std::vector<std::pair<float, float>> points, bool close, bool filled)
{
    // Four points give three segments when open and four when closed. Closing reads the first and
    // last point, so the list must not be empty then.
    auto group = std::make_unique<PathGroup>();
    // Written as i + 1 < size because size() - 1 would wrap to a huge unsigned value for an empty
    // list.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        group->segments.push_back(Straight(points[i].first, points[i].second, points[i + 1].first, points[i + 1].second));
    if (close)
        group->segments.push_back(
            Straight(points.back().first, points.back().second, points.front().first, points.front().second));
    group->filled = filled;
    // The fill 16, 32, 255 is 10, 20, ff in hexadecimal and comes back as #1020ff.
    group->red = 16;
    group->green = 32;
    group->blue = 255;
    // The box is fixed and not computed from the points, so a test can move x and y on their own.
    // In twentieths of a point it reads 200, 400, 2000 and 1000.
    group->x = 10;
    group->y = 20;
    group->width = 100;
    group->height = 50;
    return group;
}

// Copies the bytes into a new array that the record then points to. Call it once per record, since
// it replaces the pointer without releasing an earlier buffer. The size is kept apart from the
// data, as no terminating zero is copied.
void SetJpeg(ImageRecord& image, const std::string& bytes)
{
    image.data = new unsigned char[bytes.size()];
    std::memcpy(image.data, bytes.data(), bytes.size());
    image.dataSize = static_cast<int>(bytes.size());
}

}  // namespace

TEST(DocxPicture, StoresItsFileUnderItsRelationshipNumber)
{
    pwtest::TempDir temp;
    // The folder has to exist before the call: the builder adds no picture when it cannot write
    // the file, as the next test shows.
    fs::create_directories(temp / "word/media/image");
    ImageRecord image;
    image.x = 72;
    image.y = 100.5f;
    image.width = 200;
    image.height = 50;
    // The blank after \xD8 ends the escape. Without it the letters "fa" would be read as further
    // hexadecimal digits.
    SetJpeg(image, "\xFF\xD8 fake jpeg \xFF\xD9");
    // A link before it does not define the picture type.
    std::vector<PackageRelationship> relationships{{REL_KIND_WEB_LINK, L"example.org"}};

    // The part's first picture defines the picture type; every picture is
    // drawn without an outline.
    const std::wstring front = BuildDocxPictureXml(Wide(temp.path()), image, relationships, false);
    // The number is the entry's position in the list plus 6: the link is first, the picture
    // second, so the id is rId8. Positions and sizes are in points with three decimals, measured
    // from the page and not from a margin or paragraph.
    EXPECT_EQ(front, L"\n\t<w:pict>" + DocxPictureShapeType() +
                         L"\n\t\t<v:shape style=\"position:absolute;margin-left:72.000pt;margin-top:100.500pt;"
                         L"width:200.000pt;height:50.000pt;mso-position-horizontal-relative:page;"
                         L"mso-position-vertical-relative:page;z-index:0\" type=\"#_x0000_t75\" stroked=\"f\">"
                         L"\n\t\t\t<v:imagedata r:id=\"rId8\" o:title=\"\"/>\n\t\t</v:shape>\n\t</w:pict>");
    EXPECT_NE(DocxPictureShapeType().find(L"<v:shapetype id=\"_x0000_t75\""), std::wstring::npos);
    // The file carries the same number as the relationship, 8, and holds the record's bytes
    // unchanged.
    EXPECT_EQ(ReadBytes(temp / "word/media/image/8.jpeg"), "\xFF\xD8 fake jpeg \xFF\xD9");

    // The recognised page's picture, arguments in its own order, is the same drawing.
    const std::wstring behind = BuildDocxPictureShape(image, relationships, Wide(temp.path()), true);
    // The last argument is now true and puts the picture behind the text, which shows as z-index
    // -10 instead of 0.
    EXPECT_NE(behind.find(L"z-index:-10\" type=\"#_x0000_t75\" stroked=\"f\""), std::wstring::npos);
    // An image entry is already in the list, so the shape type is not defined a second time; the
    // drawing only refers to it.
    EXPECT_EQ(behind.find(L"v:shapetype"), std::wstring::npos);
    EXPECT_NE(behind.find(L"r:id=\"rId9\""), std::wstring::npos);
    EXPECT_TRUE(fs::exists(temp / "word/media/image/9.jpeg"));
    // The same record drawn twice gives two entries with equal text. They are not merged, because
    // the position in the list is what tells the two files apart.
    EXPECT_EQ(relationships, (std::vector<PackageRelationship>{
                                 {REL_KIND_WEB_LINK, L"example.org"}, {REL_KIND_IMAGE, L"image"}, {REL_KIND_IMAGE, L"image"}}));
}

TEST(DocxPicture, WithoutDataOrAWritableFolderItAddsNothing)
{
    pwtest::TempDir temp;
    std::vector<PackageRelationship> relationships;
    // SetJpeg is not called for this record, so it has no bytes to store.
    ImageRecord empty;
    EXPECT_EQ(BuildDocxPictureXml(Wide(temp.path()), empty, relationships, false), L"");
    ImageRecord image;
    SetJpeg(image, "jpeg");
    // No word/media/image folder: the part cannot be written, so nothing may refer to it.
    EXPECT_EQ(BuildDocxPictureXml(Wide(temp / "missing"), image, relationships, false), L"");
    // Neither failure may leave an entry behind: it would name a file that does not exist and
    // raise the number of each later relationship.
    EXPECT_TRUE(relationships.empty());
}

// Each case lists pieces that must appear and pieces that must not, so one loop can check both
// what a setting writes and what it suppresses.
TEST(DocxVectorShape, PathEndFillAndStrokeFollowTheGroup)
{
    const std::vector<std::pair<float, float>> square{{10, 20}, {110, 20}, {110, 70}, {10, 70}};
    struct Case {
        const char* name;
        std::unique_ptr<PathGroup> group;
        std::vector<std::wstring> present;
        std::vector<std::wstring> absent;
    };
    // The cases are added one at a time because each owns its group through a unique_ptr, and a
    // braced initializer list would have to copy them.
    std::vector<Case> cases;
    cases.push_back({"closed filled rectangle", Polygon(square, true, true),
                     {L"e x\" fillcolor=\"#1020ff\" stroked=\"t\" strokeweight=\"1.500pt\" strokecolor=\"#ff0000\">"},
                     {L"filled=\"f\""}});
    cases.push_back({"closed rectangle not filled", Polygon(square, true, false), {L"e x\" filled=\"f\" stroked"}, {L"fillcolor"}});
    // Closing a two-point line gives two segments, out and back. That ends at the start but
    // encloses no area, so the path gets no closing x, and the fill is dropped although the group
    // asks for one.
    cases.push_back({"two segments back to the start stay open", Polygon({{10, 20}, {110, 20}}, true, true),
                     {L"e\" filled=\"f\""}, {L"e x", L"fillcolor"}});
    // First and last segment disagree on purpose: the first is unstroked, the last dashed. If the
    // builder looked past the first segment, a stroke weight or a dash element would show up.
    auto unstroked = Polygon(square, true, true);
    unstroked->segments.front()->stroked = false;
    unstroked->segments.back()->dashStyle = 2;
    cases.push_back({"the first segment decides the stroke", std::move(unstroked), {L"\" stroked=\"f\">"},
                     {L"strokeweight", L"<v:stroke"}});
    // Values 1 to 4 each have a dash name. 0 and 5, on either side of that range, must write no
    // stroke element at all.
    for (int dash = 0; dash <= 5; ++dash) {
        static const wchar_t* names[] = {nullptr, L"longDash", L"dash", L"longDashDot", L"longDashDotDot", nullptr};
        auto dashed = Polygon(square, false, false);
        dashed->segments.front()->dashStyle = dash;
        std::vector<std::wstring> present;
        std::vector<std::wstring> absent;
        if (names[dash])
            present.push_back(L"\n\t\t\t\t<v:stroke dashstyle=\"" + std::wstring(names[dash]) + L"\" />");
        else
            absent.push_back(L"<v:stroke");
        cases.push_back({"dash style", std::move(dashed), present, absent});
    }
    for (const Case& c : cases) {
        const std::wstring xml = BuildDocxVectorShapeXml(*c.group);
        // The box of 10, 20, 100 and 50 points is multiplied by 20. The group and the shape inside
        // it use the same origin and size, so path points can be written as page positions. Called
        // without a second argument, the builder puts the shape behind the text.
        EXPECT_NE(xml.find(L"z-index:-10\" coordorigin=\"200,400\" coordsize=\"2000,1000\">"), std::wstring::npos)
            << c.name;
        // The path moves to the start and then draws to its first computed point, which rounds to
        // the same place, so 200,400 stands there twice.
        EXPECT_NE(xml.find(L"\n\t\t\t<v:shape style=\"position:absolute;left:200;top:400;width:2000;height:1000\" "
                           L"coordorigin=\"200,400\" coordsize=\"2000,1000\" path=\"m200,400l200,400,"),
                  std::wstring::npos)
            << c.name;
        for (const std::wstring& piece : c.present)
            EXPECT_NE(xml.find(piece), std::wstring::npos) << c.name;
        for (const std::wstring& piece : c.absent)
            EXPECT_EQ(xml.find(piece), std::wstring::npos) << c.name;
    }
}

TEST(DocxVectorShape, EverySegmentIsOneHundredTwentyPointsAndAnEmptyGroupIsNothing)
{
    auto triangle = Polygon({{10, 20}, {110, 20}, {60, 70}}, true, true);
    const std::wstring xml = BuildDocxVectorShapeXml(*triangle);
    // The search for the closing quote starts six characters on, at the m, since the opening quote
    // is at offset 5 and would otherwise be found first.
    const std::size_t start = xml.find(L"path=\"m");
    const std::wstring path = xml.substr(start, xml.find(L'"', start + 6) - start);
    // "m" x "," y "l", then 360 points of two numbers joined by commas.
    EXPECT_EQ(Count(path, L","), 1 + 3 * 120 * 2 - 1);
    // The last of the 360 points is back at 10, 20, so the closed outline ends exactly where it
    // began. Three segments are enough for the closing x, while two were not.
    EXPECT_TRUE(path.ends_with(L",200,400e x"));
    // The second argument false asks for the front layer, z-index 0, through the other entry
    // point.
    EXPECT_NE(BuildOcrVmlShape(*triangle, false).find(L"z-index:0\""), std::wstring::npos);

    PathGroup empty;
    EXPECT_EQ(BuildDocxVectorShapeXml(empty), L"");
}

// The item's box and the object's box have quite different numbers, so the expected place shows
// which of them was used. Angles within one degree of 90 read upwards and those beside 270
// downwards; 92 is already outside and gives a horizontal box.
TEST(DocxOutOfFlowItem, AngleChoosesTheTextBoxKind)
{
    struct Case {
        int angle;
        std::wstring flow;  // "" for a horizontal box
        std::wstring place;
    };
    // An upward box starts 2 points higher than the item, at 38 instead of 40, and a downward one
    // stays at 40. Both are 102 points high for an item of 100.
    const std::wstring bottomToTop = L"layout-flow:vertical;mso-layout-flow-alt:bottom-to-top";
    const Case cases[] = {
        {89, bottomToTop, L"margin-left:30.000pt;margin-top:38.000pt;width:12.000pt;height:102.000pt"},
        {90, bottomToTop, L"margin-left:30.000pt;margin-top:38.000pt;width:12.000pt;height:102.000pt"},
        {91, bottomToTop, L"margin-left:30.000pt;margin-top:38.000pt;width:12.000pt;height:102.000pt"},
        {269, L"layout-flow:vertical", L"margin-left:30.000pt;margin-top:40.000pt;width:12.000pt;height:102.000pt"},
        {271, L"layout-flow:vertical", L"margin-left:30.000pt;margin-top:40.000pt;width:12.000pt;height:102.000pt"},
        // Horizontal boxes stand at the object's own box, 10 % larger.
        {92, L"", L"margin-left:300.000pt;margin-top:400.000pt;width:110.000pt;height:22.000pt"},
        {0, L"", L"margin-left:300.000pt;margin-top:400.000pt;width:110.000pt;height:22.000pt"},
    };
    for (const Case& c : cases) {
        OutOfFlowItem item;
        auto* object = Column({Paragraph({Line({Word(L"Side")})})});
        object->SetBox(RectF{300, 400, 100, 20});
        item.item = object;
        item.x = 30;
        item.y = 40;
        item.width = 12;
        item.height = 100;
        item.angle = c.angle;
        std::vector<PackageRelationship> relationships;
        const std::wstring xml = BuildDocxOutOfFlowItemXml(1, relationships, item);
        EXPECT_NE(xml.find(c.place), std::wstring::npos) << c.angle;
        // A horizontal box has no style attribute at all, so an empty flow selects the bare tag
        // instead of an empty style.
        const std::wstring textbox = c.flow.empty() ? L"<v:textbox inset=\"0,0,0,0\">"
                                                    : L"<v:textbox inset=\"0,0,0,0\" style=\"" + c.flow + L"\">";
        EXPECT_NE(xml.find(textbox), std::wstring::npos) << c.angle;
        EXPECT_NE(xml.find(L"<w:t>Side</w:t>"), std::wstring::npos) << c.angle;
        EXPECT_TRUE(xml.starts_with(L"\n\t<w:pict>\n\t\t<w10:wrap type=\"none\"/>\n\t\t<v:shapetype id=\"_x0000_t202\""))
            << c.angle;
    }
}

TEST(DocxTextBox, ATableAloneKeepsItsWidthAndGrowsOnePercent)
{
    auto* table = new nsPDFData::CLogicTable();
    // Two row lines and two column lines enclose one cell, and rows and columns are numbered from
    // 1.
    table->rowLines = {0, 100};
    table->columnLines = {0, 200};
    auto* cell = new LogicTableCell();
    cell->firstRow = cell->lastRow = cell->firstColumn = cell->lastColumn = 1;
    table->cells.push_back(cell);
    std::unique_ptr<nsPDFData::CTextLine> container(Column({Paragraph({table})}));
    std::vector<PackageRelationship> relationships;
    const std::wstring xml = BuildDocxTextBoxXml(RectF{10, 20, 200, 100}, relationships, 1, *container);
    // The height goes from 100 to 101 while the width stays at 200, unlike the horizontal boxes
    // above, which grow by ten percent both ways.
    EXPECT_NE(xml.find(L"width:200.000pt;height:101.000pt"), std::wstring::npos);
    EXPECT_EQ(xml.find(L"w:tblInd"), std::wstring::npos);
    // The text box content ends with a paragraph after the table.
    EXPECT_NE(xml.find(L"</w:tbl><w:p><w:pPr/></w:p>\n\t\t\t\t</w:txbxContent>"), std::wstring::npos);
}

TEST(DocxDrawingParagraph, HoldsEachDrawingInARunOfAOneTwipLine)
{
    // When no entry holds a drawing there is no paragraph either, so a page without drawings gains
    // no empty line.
    EXPECT_EQ(WrapDrawingsInParagraph({L"", L""}), L"");
    // The empty middle entry gets no run. Page 3 gives the bookmark name PageMark3 with id 2, one
    // less than the page, and the exact line height of 1 is a twentieth of a point, so the
    // paragraph takes almost no room.
    EXPECT_EQ(WrapDrawingsInParagraph({L"\n\t<w:pict>A</w:pict>", L"", L"\n\t<w:pict>B</w:pict>"}, 3),
              L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" w:lineRule=\"exact\"/>"
              L"\n\t\t</w:pPr>\n\t\t<w:bookmarkStart w:id=\"2\" w:name=\"PageMark3\"/>\n\t\t<w:bookmarkEnd w:id=\"2\"/>"
              L"\n\t\t<w:r>\n\t<w:pict>A</w:pict>\n\t\t</w:r>\n\t\t<w:r>\n\t<w:pict>B</w:pict>\n\t\t</w:r>\n\t</w:p>");
}

// Sequences 9, 5 and 2 are stored out of order and in two different lists, so the right result
// needs one sort across pictures and shapes together.
TEST(DocxPageBody, DrawingsComeInZOrderAndPicturesOverlappingTextGoBehind)
{
    pwtest::TempDir temp;
    fs::create_directories(temp / "word/media/image");
    nsPDFData::CTextPage page;
    SetLetterPage(page);
    auto* paragraph = Paragraph({Line({Word(L"Body")})});
    // The paragraph covers y 100 to 120. A picture at 110 shares area with it; one at 120 only
    // shares its edge, which does not count as overlap.
    paragraph->SetBox(RectF{50, 100, 300, 20});
    page.blocks.push_back(Block({Column({paragraph})}));
    auto shape = Polygon({{10, 20}, {110, 20}, {60, 70}}, true, true);
    shape->sequence = 5;
    page.pathGroups.push_back(shape.release());
    const float tops[] = {110, 120};  // overlapping the paragraph, touching its bottom
    const int sequences[] = {9, 2};
    for (int i = 0; i < 2; ++i) {
        auto* image = new ImageRecord();
        image->x = 60;
        image->y = tops[i];
        image->width = 40;
        image->height = 40;
        image->sequence = sequences[i];
        SetJpeg(*image, "jpeg" + std::to_string(i));
        page.images.push_back(image);
    }
    std::vector<PackageRelationship> relationships;

    std::wstring body;
    BuildDocxPageBody(body, relationships, page, Wide(temp.path()), true, 1);
    // z order: the touching picture (2), the shape (5), the overlapping one (9).
    const std::size_t touching = body.find(L"margin-top:120.000pt");
    const std::size_t group = body.find(L"<v:group");
    const std::size_t overlapping = body.find(L"margin-top:110.000pt");
    // A mark that is not found gives npos, the largest position, and so fails as the left side of
    // these comparisons.
    EXPECT_LT(touching, group);
    EXPECT_LT(group, overlapping);
    EXPECT_NE(body.find(L"z-index:0\"", touching), std::wstring::npos);
    // Ending the search at the closing tag ties the z-index to this picture and not to a later
    // drawing.
    EXPECT_LT(body.find(L"z-index:-10\"", overlapping), body.find(L"</v:shape>", overlapping));
    // The second picture in the list has the lower sequence and is written first, so it gets
    // number 7. Numbers follow drawing order, not the order in page.images.
    EXPECT_EQ(ReadBytes(temp / "word/media/image/7.jpeg"), "jpeg1");
    // Every drawing stands in a run of the paragraph before the text.
    EXPECT_EQ(Count(body, L"<w:r>\n\t<w:pict>"), 3);
    EXPECT_LT(body.rfind(L"</w:pict>"), body.find(L"<w:t>Body</w:t>"));
}

TEST(DocxOcrPageBody, AWhiteBackgroundGoesFirstAndShapesOverLinesGoBehind)
{
    nsPDFData::CTextPage page;
    SetLetterPage(page);
    auto* line = Line({Word(L"Scan")});
    line->SetBox(RectF{50, 100, 300, 20});
    auto* column = Column({line});
    page.blocks.push_back(Block({column}));
    // White, filled, without a stroke and with points spanning the 612 x 792 page, this shape must
    // come first although its sequence, 50, is the highest of the three.
    auto background = Polygon({{0, 0}, {612, 0}, {612, 792}, {0, 792}}, true, true);
    background->red = background->green = background->blue = 255;
    background->segments.front()->stroked = false;
    background->sequence = 50;
    background->x = 400;  // far from the line: in front, but first
    background->y = 500;
    auto over = Polygon({{10, 20}, {110, 20}, {60, 70}}, true, true);
    over->sequence = 10;
    // Each group gets its own x because the markup repeats it as margin-left, which is how the
    // checks below tell the three shapes apart.
    over->x = 60;
    over->y = 110;
    auto touching = Polygon({{10, 20}, {110, 20}, {60, 70}}, true, true);
    touching->sequence = 20;
    touching->x = 350;  // touches the line's right edge only
    touching->y = 100;
    // Added in the reverse of the expected order, so output in list order would fail.
    page.pathGroups.push_back(touching.release());
    page.pathGroups.push_back(over.release());
    page.pathGroups.push_back(background.release());
    std::vector<PackageRelationship> relationships;

    // The page has no pictures, so the folder that does not exist is never needed.
    const std::wstring body = BuildDocxOcrPageBody(pwtest::FakeMeasure, page, relationships, L"/nonexistent", true, true, 1, 1);
    const std::size_t first = body.find(L"margin-left:400.000pt");
    const std::size_t second = body.find(L"margin-left:60.000pt");
    const std::size_t third = body.find(L"margin-left:350.000pt");
    ASSERT_NE(first, std::wstring::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // The line spans x 50 to 350. The shape at 60 overlaps it and goes behind, while the one
    // starting at 350 only meets its edge and stays in front.
    EXPECT_LT(body.find(L"z-index:-10\"", second), third);
    EXPECT_NE(body.find(L"z-index:0\"", third), std::wstring::npos);
    EXPECT_EQ(Count(body, L"<w:r>\n\t<w:pict>"), 3);
    EXPECT_NE(body.find(L"<w:t>Scan</w:t>"), std::wstring::npos);
    EXPECT_NE(body.find(L"PageMark1"), std::wstring::npos);
}

TEST(DocxOcrPageBody, APageWithoutBlocksEndsWithItsBookmarkedPageEnd)
{
    nsPDFData::CTextPage page;
    SetLetterPage(page);
    std::vector<PackageRelationship> relationships;
    // The sixth argument tells whether this is the last page. If not, the section properties are
    // wrapped in a paragraph, which ends the section there.
    const std::wstring middle = BuildDocxOcrPageBody(pwtest::FakeMeasure, page, relationships, L"/nonexistent", false, false, 3, 1);
    EXPECT_EQ(Count(middle, L"w:name=\"PageMark3\""), 1);
    EXPECT_TRUE(middle.ends_with(L"</w:sectPr>\n\t\t</w:pPr>\n\t</w:p>"));
    EXPECT_EQ(middle.find(L"<w:pict>"), std::wstring::npos);
    const std::wstring last = BuildDocxOcrPageBody(pwtest::FakeMeasure, page, relationships, L"/nonexistent", false, true, 3, 1);
    // The last section's properties stand bare, as WordprocessingML keeps them directly in the
    // document body and not in a paragraph.
    EXPECT_TRUE(last.ends_with(L"</w:sectPr>"));
}

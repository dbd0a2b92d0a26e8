// Drawing shapes and pictures of the rich-text writer.
#include "tests/writers/rtf/RtfTestSupport.h"

#include <memory>

using namespace rtftest;

namespace {

// Both control points start on the start point, and the line width is 1 point. Curve builds on
// this state and moves only what it needs. The caller gets a bare pointer, which the tests pass on
// to Group.
ShapeSegment* Straight(float x0, float y0, float x1, float y1)
{
    auto* s = new ShapeSegment;
    s->startX = s->control1X = s->control2X = x0;
    s->startY = s->control1Y = s->control2Y = y0;
    s->endX = x1;
    s->endY = y1;
    s->lineWidth = 1.0f;
    return s;
}

ShapeSegment* Curve(float x0, float y0, float x1, float y1)
{
    ShapeSegment* s = Straight(x0, y0, x1, y1);
    // Only the x values move, 5 inwards from each end. Both control y values stay at y0, where
    // Straight put them, even when the segment ends at another height.
    s->control1X = x0 + 5;
    s->control2X = x1 - 5;
    s->curved = true;
    return s;
}

// The box is taken from the caller and not worked out from the segments. Vertices are written
// relative to its corner, so a box that does not match the points shifts the numbers a test
// expects.
std::unique_ptr<PathGroup> Group(std::initializer_list<ShapeSegment*> segments, bool filled, float x, float y,
                                 float width, float height)
{
    auto group = std::make_unique<PathGroup>();
    for (ShapeSegment* s : segments)
        group->segments.push_back(s);
    group->filled = filled;
    group->x = x;
    group->y = y;
    group->width = width;
    group->height = height;
    return group;
}

std::string Shapes(CRtfWriter& writer, PathGroup* group)
{
    return writer.WritePathShapes(std::vector<PathGroup*>{group});
}

// The constructor begins a document, so each test can write shapes or reach State() at once. The
// instance chooses between the normal and the OCR writer, which turn some sizes into different
// whole numbers.
struct Fixture {
    CRtfWriter writer;
    explicit Fixture(RtfInstance instance = RtfInstance::Normal) : writer(instance)
    {
        writer.BeginDocument(L"unused.rtf");
    }
};

}  // namespace

TEST(RtfShapes, AStraightStrokedSegment)
{
    Fixture f;
    // Positions are written in twentieths of a point: the box from 100 to 150 becomes 2000 to
    // 3000, and its height of 1 turns 4000 into 4020.
    auto group = Group({Straight(100.5f, 200.5f, 150.0f, 200.5f)}, false, 100, 200, 50, 1);
    const std::string text = Shapes(f.writer, group.get());
    const std::size_t at = text.find("\\shplid");
    ASSERT_NE(at, std::string::npos) << text;
    // The shape id is not fixed, so it is cut out of the text and put back into the expected
    // string. "\shplid" has 7 characters and the id ends at the next backslash. The assertion
    // before this keeps npos out of the arithmetic.
    const std::string id = text.substr(at + 7, text.find('\\', at + 1) - (at + 7));
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_LT(std::stoi(id), 65535);
    std::string expected = "\n{\\shp {\\*\\shpinst\n \\shpleft2000\\shptop4000\\shpright3000\\shpbottom4020"
                           "\n\\shpfhdr0\\shpwr3\\shpwrk0\\shpfblwtxt1\\shplid" + id + "\\shpz0"
                           "\n\\shpbxpage\\shpbypage  ";
    // The order counts, because the list is joined into one string and compared whole. A width of
    // 1 point is 12700 here, and geoRight and geoBottom are the box size, 50 by 1, times 20.
    const std::pair<const char*, int> properties[] = {
        {"geoRight", 1000}, {"geoBottom", 20}, {"lineWidth", 12700}, {"lineDashing", 0}, {"shapeType", 0},
        {"rotation", 0},    {"shapePath", 4},  {"fFillOK", 1},       {"fFilled", 0},     {"fLine", 1},
        {"lineType", 0},    {"lineColor", 0},  {"fArrowheadsOK", 1}, {"fBehindDocument", 1}};
    for (const auto& [name, value] : properties)
        expected += std::string("\n{\\sp{\\sn ") + name + "}{\\sv " + std::to_string(value) + "}}";
    // The points are relative to the box: (100.5 - 100) * 20 = 10 and (150 - 100) * 20 = 1000. The
    // 2 is the number of points. The spelling pVerticies is the one RTF uses.
    expected += "\n{\\sp{\\sn pVerticies}{\\sv 8;2;(10,10);(1000,10);}}";
    expected += "\n{\\sp{\\sn pSegmentInfo}{\\sv 2;5;16384;45824;1;45824;32768}}";
    expected += "}}";
    EXPECT_EQ(text, expected);
}

TEST(RtfShapes, AClosedRectangleIsOneOutlineOfSampledPoints)
{
    Fixture f;
    auto group = Group({Straight(0, 0, 10, 0), Straight(10, 0, 10, 10), Straight(10, 10, 0, 10),
                        Straight(0, 10, 0, 0)},
                       false, 0, 0, 10, 10);
    const std::string text = Shapes(f.writer, group.get());
    EXPECT_EQ(Count(text, "{\\shp "), 1);
    // A closed outline is sampled along its straight sides too: 4 sides of 19 points make 76,
    // where a lone straight segment has 2.
    EXPECT_NE(text.find("{\\sv 8;76;"), std::string::npos);
    // An open path of n points has 2n + 1 segment entries, as in 5 for 2 points. The closed
    // outline has one more, 2 * 76 + 2 = 154, and the extra 24577 stands just before the final
    // 32768.
    EXPECT_NE(text.find("{\\sv 2;154;16384;"), std::string::npos);
    EXPECT_NE(text.find("45824;24577;32768}}"), std::string::npos);
    EXPECT_NE(text.find("\\shpz3"), std::string::npos);
}

TEST(RtfShapes, AnOpenPathGivesOneShapePerStraightSegmentAndPerRunOfCurves)
{
    Fixture f;
    // The straight segment splits the path, so the shapes are the first curve with 19 points, the
    // line with 2, and the last two curves together with 2 * 19 = 38.
    auto group = Group({Curve(0, 0, 10, 0), Straight(10, 0, 20, 5), Curve(20, 5, 30, 0), Curve(30, 0, 40, 9)},
                       false, 0, 0, 40, 10);
    // A null group is passed over but still counts for the numbering: the real group is at index
    // 1, and its three shapes all get \shpz1.
    std::vector<PathGroup*> groups{nullptr, group.get()};
    const std::string text = f.writer.WritePathShapes(groups);
    EXPECT_EQ(Count(text, "{\\shp "), 3);
    EXPECT_NE(text.find("{\\sv 8;19;"), std::string::npos);
    EXPECT_NE(text.find("{\\sv 8;2;(200,0);(400,100);}}"), std::string::npos);
    EXPECT_NE(text.find("{\\sv 8;38;"), std::string::npos);
    EXPECT_NE(text.find("{\\sv 2;77;"), std::string::npos);
    EXPECT_EQ(Count(text, "\\shpz1"), 3);
}

TEST(RtfShapes, FillColourLineWidthAndPositions)
{
    // The expected value holds red in the lowest byte and blue in the third: blue alone is 255 *
    // 65536 = 16711680.
    struct Case {
        double r, g, b;
        int value;
    };
    for (const Case& c : {Case{255, 0, 0, 255}, Case{0, 0, 255, 16711680}, Case{255, 255, 255, 16777215}}) {
        Fixture f;
        auto group = Group({Straight(0, 0, 5, 0), Straight(5, 0, 5, 5)}, true, 10, 0.7f, 5, 5);
        group->red = c.r;
        group->green = c.g;
        group->blue = c.b;
        for (ShapeSegment* s : group->segments) {
            s->stroked = false;
            s->lineWidth = 0.5f;
        }
        const std::string text = Shapes(f.writer, group.get());
        // One search covers three neighbouring properties, so it also fixes their order. In the
        // unfilled shape of the first test fLine follows fFilled directly, with no fillColor
        // between them.
        EXPECT_NE(text.find("{\\sn fFilled}{\\sv 1}}\n{\\sp{\\sn fillColor}{\\sv " + std::to_string(c.value) +
                            "}}\n{\\sp{\\sn fLine}{\\sv 0}}"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("{\\sn lineColor}{\\sv 0}}"), std::string::npos);
        EXPECT_NE(text.find("{\\sn lineWidth}{\\sv 6350}}"), std::string::npos);
        EXPECT_NE(text.find("\\shpleft200\\shptop14\\"), std::string::npos);
    }
    Fixture ocr(RtfInstance::Ocr);
    auto group = Group({Straight(0, 0, 5, 0)}, true, 0.7f, 0, 5, 5);
    // 0.7f lies a little below 0.7, so 20 times it is just under 14. The normal writer gives 14
    // for such a value and the OCR writer 13.
    EXPECT_NE(Shapes(ocr.writer, group.get()).find("\\shpleft13\\"), std::string::npos);
    auto empty = Group({}, true, 0, 0, 5, 5);
    EXPECT_EQ(Shapes(ocr.writer, empty.get()), "");
}

TEST(RtfShapes, TextBoxesGrowAndCarryTheirFlow)
{
    Fixture f;
    // The four numbers are left, top, right and bottom edges, not a size. The right edge grows by
    // 3 points, 300 * 20 + 60 = 6060, and the bottom by 6, 250 * 20 + 120 = 5120.
    const std::string box = MakeTextBoxShape(f.writer.State(), 0, 100, 200, 300, 250, "CONTENT", false, 4);
    EXPECT_EQ(box.rfind("\n{\\shp{\\*\\shpinst\\shpleft2000\\shptop4000\\shpright6060\\shpbottom5120\n", 0), 0u);
    EXPECT_NE(box.find("\\shpz4\n"), std::string::npos);
    EXPECT_NE(box.find("\n{\\shptxt\\pard\\plain\\ql\\li0\\ri0\\widctlpar\\slmult0\\sl1000\\pvpara\\aspalpha\\aspnum"
                       "\\faauto\\adjustright\\rin0\\lin0\\itap0 CONTENT}}}\n"),
              std::string::npos)
        << box;
    EXPECT_EQ(box.find("txflTextFlow"), std::string::npos);
    EXPECT_TRUE(BracesBalance(box));
    // Angle 0 writes no flow property at all, while 90 gives flow 2 and 270 gives flow 3.
    EXPECT_NE(MakeTextBoxShape(f.writer.State(), 90, 0, 0, 1, 1, "", true, 0).find("{\\sn txflTextFlow}{\\sv 2}}"),
              std::string::npos);
    EXPECT_NE(MakeTextBoxShape(f.writer.State(), 270, 0, 0, 1, 1, "", true, 0).find("{\\sn txflTextFlow}{\\sv 3}}"),
              std::string::npos);
}

TEST(RtfShapes, PicturesCarryTheirSizeAndTheJpegAsLowerHex)
{
    // The bytes 0x00 and 0x10 show that each byte gives two digits with its leading zero kept, so
    // 7 bytes become 14 digits.
    static const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A};
    ImageRecord record;
    record.data = new unsigned char[sizeof bytes];
    std::copy(std::begin(bytes), std::end(bytes), record.data);
    record.dataSize = sizeof bytes;
    record.width = 100.0f;
    record.height = 50.0f;
    Fixture f;
    const std::string picture = MakeRtfPicture(f.writer.State(), record);
    EXPECT_EQ(picture,
              "{\\*\\shppict{\\pict{\\*\\picprop\n{\\sp{\\sn shapeType}{\\sv 75}}\n{\\sp{\\sn fFlipH}{\\sv 0}}"
              "\n{\\sp{\\sn fFlipV}{\\sv 0}}\n{\\sp{\\sn pibFlags}{\\sv 2}}\n{\\sp{\\sn fLine}{\\sv 0}}}"
              "\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
              "\\picwgoal2000\\pichgoal1000\\jpegblip\nffd8ffe000104a}"
              "{\\par}\\pard \\ql \\li0\\ri0\\nowidctlpar\\faauto\\rin0\\lin0\\itap0 {\\par}}");
    record.width = 0.7f;
    EXPECT_NE(MakeRtfPicture(f.writer.State(), record).find("\\picwgoal14\\"), std::string::npos);
    Fixture ocr(RtfInstance::Ocr);
    EXPECT_NE(MakeRtfPicture(ocr.writer.State(), record).find("\\picwgoal13\\"), std::string::npos);
}

TEST(RtfShapes, PicturesAreNumberedAfterThePathGroups)
{
    Fixture f;
    nsPDFData::CTextPage page;
    SetLetterPage(page);
    // release() hands the group over to the page's list of bare pointers. Without it the temporary
    // unique_ptr would delete the group at the end of this statement.
    page.pathGroups.push_back(Group({Straight(0, 0, 5, 0)}, false, 0, 0, 5, 1).release());
    for (int i = 0; i < 2; ++i) {
        auto* image = new ImageRecord;
        image->data = new unsigned char[1]{0xFF};
        image->dataSize = 1;
        image->x = static_cast<float>(100 * i);
        page.images.push_back(image);
    }
    f.writer.State().pageNumber = 1;
    const std::string text = f.writer.BuildPageText(page);
    // The line feed in the search keeps \shpz1 from matching a longer number such as \shpz10. One
    // path group takes number 0, so the two images get 1 and 2.
    const std::size_t first = text.find("\\shpz1\n");
    const std::size_t second = text.find("\\shpz2\n");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(text.find("\\shpleft0\\"), text.find("\\shpleft2000\\"));
}

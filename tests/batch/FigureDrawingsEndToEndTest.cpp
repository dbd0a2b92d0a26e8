// The drawings of a small figure through the real worker, page pipeline and
// the Word and rich-text writers: a tiny filled point, dashed guide lines and
// a filled square under a label. The point reaches both outputs, the dashes
// are written as dashes, and the label's text comes after the drawings, which
// lie behind the text.
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/writers/rtf/RtfTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

constexpr double kPointX = 312;  // the point's centre
constexpr double kPointY = 479;

// A circle of radius r about (cx, cy) in four curves.
pwtest::Path Circle(double cx, double cy, double r)
{
    const double k = 0.5523 * r;
    pwtest::Path path;
    path.MoveTo(cx + r, cy)
        .CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r)
        .CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy)
        .CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r)
        .CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy)
        .Close();
    return path;
}

// A filled square with its label inside, dashed guides to the axes and a
// tiny blue point, as a figure of a textbook draws them; a caption below.
void MakeFigure(const fs::path& path)
{
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage(595, 842);
    page.Text(90, 100, "Figure pages keep their drawings");
    pwtest::Path square;
    square.AddRect(298, 464, 28, 26);
    page.FillStrokePath(square, pwtest::FillStyle{{1, 0.7, 0.7}}, pwtest::LineStyle{0.8, {1, 0, 0}});
    pwtest::LineStyle dashed{0.4};
    dashed.dash = {3, 3};
    page.StrokeLine(258, 465, 298, 465, dashed);
    page.StrokeLine(258, 490, 298, 490, dashed);
    page.StrokeLine(299, 490, 299, 546, dashed);
    page.StrokeLine(258, 420, 258, 560, pwtest::LineStyle{0.4});
    page.FillPath(Circle(kPointX, kPointY, 1.8), pwtest::FillStyle{{0, 0, 1}});
    pwtest::TextStyle label{pwtest::Font::TimesItalic, 11, {0, 0, 1}};
    page.Text(316, 481, "xlabel", label);
    page.Text(130, 600, "Caption of the figure with its square and point");
    pdf.Save(path);
}

struct Box {
    double x, y, width, height;
    bool Holds(double px, double py) const { return px >= x && px <= x + width && py >= y && py <= y + height; }
};

// The boxes of a Word body's drawings, in points, in document order.
std::vector<Box> DocxDrawingBoxes(const std::string& body)
{
    static const std::regex style("margin-left:([-0-9.]+)pt;margin-top:([-0-9.]+)pt;width:([0-9.]+)pt;height:([0-9.]+)pt");
    std::vector<Box> boxes;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), style); it != std::sregex_iterator(); ++it)
        boxes.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return boxes;
}

// The boxes of a rich-text file's shapes, in points, in file order.
std::vector<Box> RtfShapeBoxes(const std::string& rtf)
{
    static const std::regex header("\\\\shpleft(-?[0-9]+)\\\\shptop(-?[0-9]+)\\\\shpright(-?[0-9]+)\\\\shpbottom(-?[0-9]+)");
    std::vector<Box> boxes;
    for (auto it = std::sregex_iterator(rtf.begin(), rtf.end(), header); it != std::sregex_iterator(); ++it) {
        const double left = std::stod((*it)[1]) / 20, top = std::stod((*it)[2]) / 20;
        boxes.push_back({left, top, std::stod((*it)[3]) / 20 - left, std::stod((*it)[4]) / 20 - top});
    }
    return boxes;
}

bool SmallDrawingAtThePoint(const std::vector<Box>& boxes)
{
    for (const Box& box : boxes)
        if (box.width < 12 && box.height < 12 && box.Holds(kPointX, kPointY))
            return true;
    return false;
}

}  // namespace

TEST(FigureDrawingsEndToEnd, PointDashesAndLabelOverTheSquareReachWordAndRtf)
{
    pwtest::TempDir dir;
    MakeFigure(dir / "figure.pdf");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::vector<ConversionStatus> results = ConvertToFormats(dir / "figure.pdf", {FORMAT_DOCX, FORMAT_RTF}, out);
    ASSERT_EQ(results.size(), 2u) << "the worker did not finish";
    for (const ConversionStatus& result : results)
        ASSERT_EQ(result.kind, CONVERT_DONE) << WStringToUtf8(result.message);

    const std::string body = ZipEntry(out / "figure.docx", "word/document.xml");
    ASSERT_FALSE(body.empty());
    EXPECT_TRUE(SmallDrawingAtThePoint(DocxDrawingBoxes(body))) << "the point is lost in the Word body";
    EXPECT_NE(body.find("<v:stroke dashstyle=\""), std::string::npos) << "the guides lost their dashes";
    // Every drawing stands before the label's paragraph; the filled square
    // and the guides lie behind the text.
    const std::size_t label = body.find(">xlabel<");
    ASSERT_NE(label, std::string::npos);
    EXPECT_GT(label, body.rfind("</w:pict>"));
    const std::size_t fill = body.find("fillcolor=\"#fe");
    ASSERT_NE(fill, std::string::npos) << "the filled square";
    const std::size_t group = body.rfind("<v:group ", fill);
    ASSERT_NE(group, std::string::npos);
    EXPECT_NE(body.substr(group, fill - group).find("z-index:-10"), std::string::npos);

    const std::string rtf = ReadBytes(out / "figure.rtf");
    EXPECT_TRUE(rtftest::WellFormedRtfFile(rtf));
    EXPECT_TRUE(SmallDrawingAtThePoint(RtfShapeBoxes(rtf))) << "the point is lost in the RTF file";
    static const std::regex dashing("lineDashing\\}\\{\\\\sv ([1-9][0-9]*)\\}");
    EXPECT_TRUE(std::regex_search(rtf, dashing)) << "the guides lost their dashes";
    const std::size_t rtfLabel = rtf.find("xlabel");
    ASSERT_NE(rtfLabel, std::string::npos);
    EXPECT_GT(rtfLabel, rtf.rfind("{\\shp")) << "the label comes after the shapes";
    EXPECT_EQ(docxtest::CountOf(rtf, "\\shpfblwtxt1"), docxtest::CountOf(rtf, "{\\shp ") + docxtest::CountOf(rtf, "{\\shp{"))
        << "every shape lies behind the text";
}

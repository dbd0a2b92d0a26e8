// Whole pages through the engine and the Word writer: a fixture article with
// columns, a ruled table, a picture and a shape read back by an office suite,
// and real files whose every XML part must parse.
#include "writers/docx/DocxWriter.h"

#include "engine/ConversionEngine.h"
#include "model/TextPage.h"
#include "platform/TextMeasure.h"
#include "tests/support/OfficeSuite.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace docxtest;

namespace {

const std::wstring kProgramFolder = Utf8ToWString(PW_SOURCE_DIR);

// Converts the pages of the PDF into one DOCX as the worker does for a job
// without OCR. False when the document cannot be opened or a page fails.
bool ConvertToDocx(const fs::path& pdf, const fs::path& docx, const fs::path& workFolder)
{
    CConversionEngine engine;
    PageOptions options;
    options.format = FORMAT_DOCX;
    options.wordLayoutMode = WORD_LAYOUT_FLOW;
    options.measure = MeasureTextExtent;
    const int pages = engine.OpenDocument(Wide(pdf), "", "");
    if (pages <= 0)
        return false;
    CDocxWriter writer;
    if (!writer.BeginDocument(Wide(workFolder), pages, DocxPages::Converted, WORD_LAYOUT_FLOW, Wide(docx), kProgramFolder))
        return false;
    for (int number = 1; number <= pages; ++number) {
        const std::unique_ptr<nsPDFData::CTextPage> page = CConversionEngine::ConvertPage(engine, number, options);
        if (!page)
            return false;
        writer.AddPage(*page, number);
    }
    const bool written = writer.EndDocument();
    engine.CloseDocument();
    return written && fs::exists(docx);
}

// The article page: a heading, two columns of running text, a ruled table of
// three columns whose header row merges the first two, a picture and a filled
// triangle.
void BuildArticle(const fs::path& pdf)
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& page = builder.AddPage(612, 792);
    pwtest::TextStyle heading;
    heading.font = pwtest::Font::HelveticaBold;
    heading.size = 18;
    page.Text(50, 70, "Harbour Survey Results", heading);

    const char* left[] = {"The survey of the old harbour", "began in early spring when the",
                          "water was still cold and the",  "divers could see far along the",
                          "silted channel near the quay.", "Every post was measured twice",
                          "and the readings were logged.", "Most timbers proved sound."};
    const char* right[] = {"The second team mapped the",    "breakwater stones one by one",
                           "with a small sonar sledge and", "found two collapsed sections",
                           "near the lighthouse footing.",  "Repairs are planned for the",
                           "next dry season this year.",    "Costs remain within budget."};
    for (int i = 0; i < 8; ++i) {
        page.Text(50, 120 + 15 * i, left[i]);
        page.Text(320, 120 + 15 * i, right[i]);
    }

    // The table: rows at 300, 330, 360, 390; columns at 50, 220, 390, 560.
    // The header row has no rule at 220, so its first cell spans two columns.
    pwtest::LineStyle rule;
    rule.width = 1;
    for (double y : {300.0, 330.0, 360.0, 390.0})
        page.StrokeLine(50, y, 560, y, rule);
    for (double x : {50.0, 390.0, 560.0})
        page.StrokeLine(x, 300, x, 390, rule);
    page.StrokeLine(220, 330, 220, 390, rule);
    page.Text(60, 320, "Section and depth");
    page.Text(400, 320, "Status");
    page.Text(60, 350, "North");
    page.Text(230, 350, "4.5");
    page.Text(400, 350, "sound");
    page.Text(60, 380, "South");
    page.Text(230, 380, "6.0");
    page.Text(400, 380, "damaged");

    page.Image(50, 450, 160, 120, pwtest::RgbImage::Quadrants(64, 48));
    pwtest::Path triangle;
    triangle.MoveTo(400, 450).LineTo(540, 450).LineTo(470, 560).Close();
    pwtest::FillStyle fill;
    fill.rgb = {0.1, 0.3, 0.8};
    page.FillPath(triangle, fill);
    builder.Save(pdf);
}

// A page of marked-up text: a line with "km2" (a raised 2) and "H2O" (a
// lowered 2), a bullet list in Helvetica, a picture, and a ruled table with
// a line of text below it.
void BuildMarkedUpPage(const fs::path& pdf)
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& page = builder.AddPage(612, 792);
    pwtest::TextStyle body;
    body.size = 12;
    pwtest::TextStyle small = body;
    small.size = 8;
    page.Text(50, 80, "The lake covers 12 km", body);
    page.Text(170.7, 75.5, "2", small);
    page.Text(178, 80, "and holds fresh H", body);
    page.Text(280.4, 83, "2", small);
    page.Text(285.3, 80, "O all year round.", body);
    page.Text(50, 110, "\u2022 Ice in winter", body);
    page.Text(50, 126, "\u2022 Reeds along the shore", body);
    page.Text(50, 142, "\u2022 A small island", body);

    page.Image(50, 180, 160, 120, pwtest::RgbImage::Quadrants(64, 48));

    pwtest::LineStyle rule;
    for (double y : {340.0, 370.0, 400.0})
        page.StrokeLine(50, y, 560, y, rule);
    for (double x : {50.0, 300.0, 560.0})
        page.StrokeLine(x, 340, x, 400, rule);
    page.Text(60, 360, "Depth", body);
    page.Text(310, 360, "12 m", body);
    page.Text(60, 390, "Area", body);
    page.Text(310, 390, "3 km", body);
    page.Text(50, 440, "Survey closed in the autumn.", body);
    builder.Save(pdf);
}

std::string RunOffice(const pwtest::TempDir& temp, const fs::path& input, const std::string& filter,
                      const fs::path& outFolder)
{
    const pwtest::OfficeSuiteRun run = pwtest::RunOfficeSuite({input}, filter, outFolder, temp.path());
    return run.ok ? std::string() : run.log;
}

// The table:table elements of an ODT's content, in document order.
std::vector<std::string> OdtTables(const std::string& content)
{
    std::vector<std::string> tables;
    for (std::size_t at = content.find("<table:table "); at != std::string::npos;
         at = content.find("<table:table ", at + 1)) {
        const std::size_t end = content.find("</table:table>", at);
        if (end == std::string::npos)
            break;
        tables.push_back(content.substr(at, end - at));
    }
    return tables;
}

// The columns a table declares, counting repeated column elements.
int OdtTableColumns(const std::string& table)
{
    static const std::regex column("<table:table-column([^>]*)>");
    static const std::regex repeated("table:number-columns-repeated=\"([0-9]+)\"");
    int count = 0;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), column); it != std::sregex_iterator(); ++it) {
        const std::string attributes = (*it)[1];
        std::smatch match;
        count += std::regex_search(attributes, match, repeated) ? std::stoi(match[1]) : 1;
    }
    return count;
}

}  // namespace

TEST(DocxRoundTrip, AnArticlePageKeepsColumnsTableMergePictureAndShapeInAnOfficeSuite)
{
    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the office-suite round trip is not checked";
    pwtest::TempDir temp;
    const fs::path pdf = temp / "article.pdf";
    const fs::path docx = temp / "article.docx";
    BuildArticle(pdf);
    ASSERT_TRUE(ConvertToDocx(pdf, docx, temp.path()));
    ASSERT_EQ(PackageProblems(docx), "");
    const std::string document = ZipEntry(docx, "word/document.xml");

    const std::string failure = RunOffice(temp, docx, "odt", temp / "odt");
    ASSERT_EQ(failure, "");
    const fs::path odt = temp / "odt" / "article.odt";
    const std::string content = ZipEntry(odt, "content.xml");
    const std::string styles = ZipEntry(odt, "styles.xml");
    ASSERT_FALSE(content.empty());

    // The two columns of the article survive as a two-column section or page.
    EXPECT_TRUE(content.find("fo:column-count=\"2\"") != std::string::npos ||
                styles.find("fo:column-count=\"2\"") != std::string::npos)
        << document;
    // Both columns' text, left before right (each word is a span of its own).
    const std::size_t leftText = content.find(">harbour<");
    const std::size_t rightText = content.find(">breakwater<");
    EXPECT_NE(leftText, std::string::npos);
    EXPECT_NE(rightText, std::string::npos);
    EXPECT_LT(leftText, rightText);

    // The ruled table: three columns, three rows, a header cell over two columns.
    const std::vector<std::string> tables = OdtTables(content);
    ASSERT_EQ(tables.size(), 1u) << document;
    const std::string& table = tables.front();
    EXPECT_EQ(OdtTableColumns(table), 3) << table;
    EXPECT_EQ(CountOf(table, "<table:table-row"), 3) << table;
    EXPECT_EQ(CountOf(table, "table:number-columns-spanned=\"2\""), 1) << table;
    EXPECT_NE(table.find(">Section<"), std::string::npos) << table;
    EXPECT_NE(table.find("damaged"), std::string::npos) << table;

    // The picture comes back as an embedded image, the triangle as a shape.
    EXPECT_GE(CountOf(content, "<draw:image"), 1) << content;
    EXPECT_TRUE(content.find("<draw:custom-shape") != std::string::npos ||
                content.find("<draw:path") != std::string::npos ||
                content.find("<draw:polygon") != std::string::npos)
        << content;
}

TEST(DocxRoundTrip, RaisedAndLoweredTextBulletsAPictureAndATableKeepTheirLookInAnOfficeSuite)
{
    pwtest::TempDir temp;
    const fs::path pdf = temp / "lake.pdf";
    const fs::path docx = temp / "lake.docx";
    BuildMarkedUpPage(pdf);
    ASSERT_TRUE(ConvertToDocx(pdf, docx, temp.path()));
    ASSERT_EQ(PackageProblems(docx), "");
    const std::string document = ZipEntry(docx, "word/document.xml");

    // The runs of the two small 2s: raised after "km", lowered after "H".
    const std::regex twoRun("<w:r>(?:(?!</w:r>)[\\s\\S])*<w:position w:val=\"(-?[0-9]+)\" />"
                            "(?:(?!</w:r>)[\\s\\S])*<w:t>2</w:t>");
    std::vector<int> positions;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), twoRun); it != std::sregex_iterator(); ++it)
        positions.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(positions.size(), 2u) << document;
    EXPECT_NEAR(positions[0], 9, 1);   // 4.5 points up, in half-points
    EXPECT_NEAR(positions[1], -6, 1);  // 3 points down
    EXPECT_EQ(CountOf(document, "<w:position "), 2);

    // The bullets of a Helvetica list stay bullets.
    EXPECT_EQ(CountOf(document, "<w:t>\u2022</w:t>"), 3) << document;
    EXPECT_EQ(CountOf(document, "&#183;"), 0);

    // The picture type is defined once; the picture has no outline.
    EXPECT_EQ(CountOf(document, "<v:shapetype id=\"_x0000_t75\""), 1);
    EXPECT_EQ(CountOf(document, "type=\"#_x0000_t75\" stroked=\"f\""), 1);

    // The section paragraph after the table is one twip high.
    const std::size_t tableEnd = document.find("</w:tbl>");
    ASSERT_NE(tableEnd, std::string::npos) << document;
    const std::string afterTable = document.substr(tableEnd, document.find("</w:p>", tableEnd) - tableEnd);
    EXPECT_NE(afterTable.find("w:line=\"1\" w:lineRule=\"exact\"/>\n\t\t\t<w:sectPr>"), std::string::npos)
        << afterTable;

    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the office-suite round trip is not checked";
    ASSERT_EQ(RunOffice(temp, docx, "odt", temp / "odt"), "");
    const std::string content = ZipEntry(temp / "odt" / "lake.odt", "content.xml");
    ASSERT_FALSE(content.empty());
    // One raised and one lowered text position.
    const std::regex textPosition("style:text-position=\"(-?[0-9]+)% ");
    int raised = 0;
    int lowered = 0;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), textPosition); it != std::sregex_iterator();
         ++it) {
        const int percent = std::stoi((*it)[1]);
        raised += percent > 0;
        lowered += percent < 0;
    }
    EXPECT_EQ(raised, 1) << content;
    EXPECT_EQ(lowered, 1) << content;
    EXPECT_EQ(CountOf(content, "\u2022"), 3);
    // The picture's frame style draws no outline.
    std::smatch frame;
    ASSERT_TRUE(std::regex_search(content, frame, std::regex("<draw:frame[^>]*draw:style-name=\"([^\"]+)\"")))
        << content;
    std::smatch frameStyle;
    ASSERT_TRUE(std::regex_search(content, frameStyle,
                                  std::regex("<style:style style:name=\"" + frame[1].str() +
                                             "\"[^>]*><style:graphic-properties draw:stroke=\"([a-z]+)\"")))
        << content;
    EXPECT_EQ(frameStyle[1].str(), "none");
    // The paragraph after the table is a hair high, not a line.
    std::smatch after;
    ASSERT_TRUE(std::regex_search(content, after, std::regex("</table:table><text:p text:style-name=\"([^\"]+)\"")))
        << content;
    std::smatch lineHeight;
    ASSERT_TRUE(std::regex_search(content, lineHeight,
                                  std::regex("<style:style style:name=\"" + after[1].str() +
                                             "\"[^>]*><style:paragraph-properties[^>]*fo:line-height=\"([0-9.]+)in\"")))
        << after[1].str();
    EXPECT_LT(std::stod(lineHeight[1].str()), 0.01);
}

TEST(DocxRoundTrip, EveryXmlPartOfConvertedRealPagesParses)
{
    const fs::path corpus = PW_CORPUS_DIR;
    const fs::path files[] = {corpus / "roundtrip/en/report-en.pdf", corpus / "icdar2013/dev/eu-001.pdf"};
    for (const fs::path& pdf : files) {
        if (!fs::exists(pdf))
            GTEST_SKIP() << pdf << " is missing from the corpus";
        pwtest::TempDir temp;
        const fs::path docx = temp / "real.docx";
        ASSERT_TRUE(ConvertToDocx(pdf, docx, temp.path())) << pdf;
        EXPECT_EQ(PackageProblems(docx), "") << pdf;
        const std::string document = ZipEntry(docx, "word/document.xml");
        // Drawings stand inside runs, never directly in the body.
        EXPECT_EQ(CountOf(document, "<w:pict>"), CountOf(document, "<w:r>\n\t<w:pict>")) << pdf;
    }
}

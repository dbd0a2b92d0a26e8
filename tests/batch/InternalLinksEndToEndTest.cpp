// A jump from one page of a PDF to another, converted to Word through the real
// engine and writer for page lists that start past page 1, run backwards or
// hold every page: the hyperlink must reach the bookmark of the page that
// shows the target's text, and a reader following it must land there.
#include "batch/ConversionBatch.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// Page 2 holds the word "Onward" under a jump to page 3, and three more words
// under jumps to page 3 through named destinations: a name of the catalog's
// dictionary, a string of the name tree, and a GoTo action naming a string.
void MakeLinkedPdf(const fs::path& path)
{
    pwtest::TextStyle style;
    style.font = pwtest::Font::Helvetica;
    style.size = 12;
    pwtest::PdfBuilder pdf;
    pdf.AddPage().Text(72, 100, "Alpha meadow opens here", style);
    pwtest::PdfPage& second = pdf.AddPage();
    second.Text(72, 100, "Bravo orchard stands in the middle", style);
    second.Text(72, 200, "Onward", style);
    second.LinkPage({70, 186, 60, 20}, 2);
    const std::pair<const char*, pwtest::PdfPage::NamedJump> named[] = {
        {"Named", pwtest::PdfPage::NamedJump::DestName},
        {"Treed", pwtest::PdfPage::NamedJump::DestString},
        {"Acted", pwtest::PdfPage::NamedJump::GoToString},
    };
    double y = 240;
    for (const auto& [word, how] : named) {
        second.Text(72, y, word, style);
        second.LinkNamed({70, y - 14, 60, 20}, 2, 0, how);
        y += 40;
    }
    pdf.AddPage().Text(72, 100, "Charlie harbour closes the file", style);
    pdf.Save(path);
}

// The anchor of the hyperlink around the run that shows `word`; "" when the
// run is in no hyperlink, "?" when no run shows the word.
std::string AnchorAround(const std::string& xml, const std::string& word)
{
    const std::size_t text = xml.find("<w:t>" + word + "</w:t>");
    if (text == std::string::npos)
        return "?";
    const std::size_t start = xml.rfind("<w:hyperlink", text);
    const std::size_t end = xml.rfind("</w:hyperlink>", text);
    if (start == std::string::npos || (end != std::string::npos && end > start))
        return "";
    const std::string attribute = "w:anchor=\"";
    const std::size_t value = xml.find(attribute, start);
    if (value == std::string::npos || value > xml.find('>', start))
        return "(no anchor)";
    const std::size_t from = value + attribute.size();
    return xml.substr(from, xml.find('"', from) - from);
}

struct RangeCase {
    const char* name;
    const wchar_t* range;
    std::string anchor;  // the bookmark of PDF page 3 in that page list
};

const std::vector<RangeCase> kRanges = {
    {"second-and-third", L"2-3", "PageMark2"},
    {"every-page", L"1-3", "PageMark3"},
    {"backwards", L"3,2", "PageMark1"},
};

}  // namespace

TEST(InternalLinksEndToEnd, JumpReachesTheTargetPageForAnyPageList)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    std::vector<std::unique_ptr<CDocumentItem>> items;
    std::vector<ConversionJob> jobs;
    for (const RangeCase& range : kRanges) {
        const fs::path pdf = dir / (std::string(range.name) + ".pdf");
        MakeLinkedPdf(pdf);
        items.push_back(ImportForTest(pdf, FORMAT_DOCX, static_cast<int>(items.size()) + 1));
        items.back()->pageRangeText = range.range;
        jobs.push_back(BuildConversionJob(*items.back(), Utf8ToWString(out.string())));
    }
    const std::vector<ConversionStatus> results = ConvertJobs(jobs);
    ASSERT_EQ(results.size(), kRanges.size()) << "the worker did not finish";

    for (size_t i = 0; i < kRanges.size(); ++i) {
        const RangeCase& range = kRanges[i];
        SCOPED_TRACE(range.name);
        ASSERT_EQ(results[i].kind, CONVERT_DONE) << WStringToUtf8(results[i].message);
        const fs::path docx = out / (std::string(range.name) + ".docx");
        EXPECT_EQ(PackageProblems(docx), "");
        const std::string xml = ZipEntry(docx, "word/document.xml");
        ASSERT_EQ(AnchorAround(xml, "Onward"), range.anchor);
        for (const char* word : {"Named", "Treed", "Acted"})
            EXPECT_EQ(AnchorAround(xml, word), range.anchor) << word;
        // The bookmark stands before the target page's text and after the
        // text of every page written before it.
        const std::size_t bookmark = xml.find("w:name=\"" + range.anchor + "\"");
        ASSERT_NE(bookmark, std::string::npos);
        EXPECT_LT(bookmark, xml.find("<w:t>Charlie</w:t>"));
        const std::size_t bravo = xml.find("<w:t>Bravo</w:t>");
        EXPECT_EQ(bookmark > bravo, range.anchor != "PageMark1") << "relative to page 2's text";
    }
}

TEST(InternalLinksEndToEnd, OfficeSuiteReadsTheJumpToThePageBookmark)
{
    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the link is not read by an office suite";
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    MakeLinkedPdf(dir / "jump.pdf");
    const std::unique_ptr<CDocumentItem> item = ImportForTest(dir / "jump.pdf", FORMAT_DOCX, 1);
    item->pageRangeText = L"2-3";
    const std::vector<ConversionStatus> results = ConvertJobs({BuildConversionJob(*item, Utf8ToWString(out.string()))});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].kind, CONVERT_DONE) << WStringToUtf8(results[0].message);

    // The suite's own document: its link names the bookmark, which it keeps
    // between the link's page and the target page's text.
    const fs::path odt = OfficeConvert(out / "jump.docx", "odt", dir / "office");
    ASSERT_FALSE(odt.empty()) << "the office suite did not read the package";
    const std::string content = ZipEntry(odt, "content.xml");
    const std::size_t onward = content.find("Onward");
    ASSERT_NE(onward, std::string::npos);
    const std::size_t link = content.rfind("<text:a ", onward);
    ASSERT_NE(link, std::string::npos) << "the word lost its link";
    EXPECT_NE(content.substr(link, onward - link).find("xlink:href=\"#PageMark2\""), std::string::npos)
        << content.substr(link, onward - link);
    const std::size_t bookmark = content.find("<text:bookmark text:name=\"PageMark2\"/>");
    ASSERT_NE(bookmark, std::string::npos);
    EXPECT_GT(bookmark, onward);
    EXPECT_LT(bookmark, content.find("Charlie"));
}

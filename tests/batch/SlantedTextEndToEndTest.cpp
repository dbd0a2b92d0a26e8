// Turned text through the real worker, page pipeline and writers: lines set
// at a slant close together, whose upright boxes overlap their neighbours',
// keep every word in plain text, Word and workbook output, while text drawn
// twice over itself still comes out once.
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

const char* const kLines[] = {"slanted north", "slanted east", "slanted south",
                              "slanted west",  "slanted upper", "slanted lower"};

// Six lines at `degrees`, each `pitch` points below the one before it across
// the writing direction, all starting with the same word; and, upright
// below them and turned beside them, one line each drawn twice with a small
// offset as fake bold does.
void MakeSlantedPage(const fs::path& path, double degrees, double pitch)
{
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage(612, 792);
    pwtest::TextStyle style{pwtest::Font::Helvetica, 12};
    style.angle = degrees;
    const double turn = degrees * std::numbers::pi / 180.0;
    int i = 0;
    for (const char* line : kLines) {
        const double step = pitch * i++;
        page.Text(150 + step * std::sin(turn), 300 + step * std::cos(turn), line, style);
    }
    page.Text(72, 600, "emboldened twice");
    page.Text(72.3, 600, "emboldened twice");
    page.Text(400, 700, "tilted twice", style);
    page.Text(400.3, 700, "tilted twice", style);
    pdf.Save(path);
}

// Occurrences of `word` in `text`: the Word body sets the words of a line
// in runs of their own, spaced by character spacing, so the text read back
// has no blank between them.
int CountWord(const std::string& text, const std::string& word)
{
    return docxtest::CountOf(text, word);
}

// Every cell value of every sheet, one a line; empty when openpyxl is missing.
std::string WorkbookText(const fs::path& workbook, const fs::path& work)
{
    const fs::path script = work / "cells.py";
    std::ofstream(script) << "import sys, openpyxl\n"
                             "wb = openpyxl.load_workbook(sys.argv[1])\n"
                             "for ws in wb.worksheets:\n"
                             "    for row in ws.iter_rows():\n"
                             "        for c in row:\n"
                             "            if c.value is not None: print(c.value)\n";
    int status = 0;
    const std::string text = docxtest::RunCommand(
        "/usr/bin/python3 " + docxtest::Quote(script) + " " + docxtest::Quote(workbook) + " 2>/dev/null", status);
    return status == 0 ? text : std::string();
}

}  // namespace

// Lines at 37 degrees whose upright boxes overlap by more than half were
// taken for one word drawn twice, and every other line lost its first word.
TEST(SlantedTextEndToEnd, CloseTurnedLinesKeepEveryWordInTextWordAndWorkbook)
{
    pwtest::TempDir dir;
    MakeSlantedPage(dir / "slant.pdf", 37, 14);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::vector<ConversionStatus> results = ConvertToFormats(dir / "slant.pdf", {FORMAT_TXT, FORMAT_DOCX, FORMAT_XLSX}, out);
    ASSERT_EQ(results.size(), 3u) << "the worker did not finish";
    for (const ConversionStatus& result : results)
        ASSERT_EQ(result.kind, CONVERT_DONE) << WStringToUtf8(result.message);

    const std::string txt = ReadBytes(out / "slant.txt");
    const std::string docx = XmlText(ZipEntry(out / "slant.docx", "word/document.xml"));
    for (const auto& [name, text] : {std::pair{"TXT", txt}, std::pair{"DOCX", docx}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CountWord(text, "slanted"), 6) << text;
        for (const char* last : {"north", "east", "south", "west", "upper", "lower"})
            EXPECT_EQ(CountWord(text, last), 1) << last;
        EXPECT_EQ(CountWord(text, "emboldened"), 1) << "the fake-bold repeat stays dropped";
        EXPECT_EQ(CountWord(text, "tilted"), 1) << "the turned fake-bold repeat stays dropped";
    }

    const std::string cells = WorkbookText(out / "slant.xlsx", dir.path());
    if (cells.empty())
        GTEST_SKIP() << "openpyxl is not installed for /usr/bin/python3: the workbook is not read back";
    EXPECT_EQ(CountWord(cells, "slanted"), 6) << cells;
    EXPECT_EQ(CountWord(cells, "emboldened"), 1) << cells;
    EXPECT_EQ(CountWord(cells, "tilted"), 1) << cells;
}

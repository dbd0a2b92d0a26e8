// A scanned document to Word: pages of text rendered to pictures in an
// image-only PDF, converted with OCR by the real worker, page pipeline and
// OCR-page writer, then opened by the office suite. The words must come back
// and each scanned page must stay a page of its own.
#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/PageSource.h"
#include "batch/StandardWriters.h"
#include "platform/ProgramFolder.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/ScannedPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// A heading and a paragraph per page, each page with words of its own.
const std::vector<std::vector<std::string>> kPageLines = {
    {
        "Northern Lighthouse Survey",
        "The keepers recorded every passing vessel in a",
        "leather journal, noting the weather, the tide and",
        "the colour of the evening sky above the cliffs.",
        "Winter storms closed the harbour for weeks while",
        "supplies arrived by cart along the coastal road.",
    },
    {
        "Southern Garden Almanac",
        "Gardeners planted tulips beside the stone wall and",
        "watered young apple trees before sunrise each day.",
        "Bees visited lavender rows through warm afternoons",
        "until autumn brought pumpkins, walnuts and quinces",
        "to the market stalls of the quiet village square.",
    },
};

void MakeTextPdf(const fs::path& path)
{
    pwtest::PdfBuilder pdf;
    for (const std::vector<std::string>& lines : kPageLines) {
        pwtest::PdfPage& page = pdf.AddPage();
        pwtest::TextStyle heading;
        heading.font = pwtest::Font::TimesBold;
        heading.size = 20;
        page.Text(72, 100, lines[0], heading);
        pwtest::TextStyle body;
        body.font = pwtest::Font::TimesRoman;
        body.size = 14;
        for (size_t i = 1; i < lines.size(); ++i)
            page.Text(72, 140 + 22 * static_cast<double>(i - 1), lines[i], body);
    }
    pdf.Save(path);
}

std::vector<std::string> PageWords(size_t page)
{
    std::string text;
    for (const std::string& line : kPageLines[page])
        text += line + "\n";
    return Tokens(text);
}

}  // namespace

TEST(ScannedToDocxEndToEnd, OcrGivesAPackageWithTheWordsOfEachPageOnItsOwnPage)
{
    pwtest::TempDir dir;
    MakeTextPdf(dir / "typed.pdf");
    // A scan of 200 dpi, as office scanners make them.
    pwtest::SaveScannedCopy(dir / "typed.pdf", dir / "scan.pdf", 200);
    const pwtest::ReadBack scan = pwtest::ReadBackPdf(dir / "scan.pdf");
    ASSERT_EQ(scan.pages.size(), 2u);
    for (const pwtest::ReadPage& page : scan.pages) {
        ASSERT_EQ(page.text, "") << "the fixture must hold pictures only";
        ASSERT_EQ(page.imageCount, 1);
    }

    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::unique_ptr<CDocumentItem> item = ImportForTest(dir / "scan.pdf", FORMAT_DOCX, 1);
    item->ocr = 1;
    item->ocrLanguageIndex = OcrLanguageIndex("eng");
    const ConversionJob job = BuildConversionJob(*item, Utf8ToWString(out.string()));
    ASSERT_TRUE(job.ocr);
    const std::vector<ConversionStatus> results = ConvertJobs({job});
    ASSERT_EQ(results.size(), 1u) << "the worker did not finish";
    ASSERT_EQ(results[0].kind, CONVERT_DONE) << WStringToUtf8(results[0].message);

    const fs::path docx = out / "scan.docx";
    ASSERT_TRUE(ZipTestPasses(docx));
    EXPECT_EQ(PackageProblems(docx), "");
    std::vector<std::string> allWords = PageWords(0);
    const std::vector<std::string> second = PageWords(1);
    allWords.insert(allWords.end(), second.begin(), second.end());
    const double written = InOrderShare(Tokens(XmlText(ZipEntry(docx, "word/document.xml"))), allWords);
    EXPECT_GE(written, 0.95) << written << " of the words are in the package";

    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the DOCX is not opened in an office suite";
    const fs::path printed = OfficeConvert(docx, "pdf", dir / "office");
    ASSERT_FALSE(printed.empty()) << "the office suite did not open the package";
    const pwtest::ReadBack pages = pwtest::ReadBackPdf(printed);
    ASSERT_EQ(pages.pages.size(), kPageLines.size()) << "each scanned page must be one page";
    for (size_t i = 0; i < kPageLines.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::vector<std::string> tokens = Tokens(pages.pages[i].text);
        const double own = InOrderShare(tokens, PageWords(i));
        EXPECT_GE(own, 0.95) << own << " of the page's words are on its page:\n" << pages.pages[i].text;
        const double other = AnyOrderShare(tokens, PageWords(1 - i));
        EXPECT_LT(other, 0.2) << "the other page's words spilled onto this page:\n" << pages.pages[i].text;
    }
}

// Recognising a page takes seconds, and a cancel waited for the page's end:
// the cancel now comes through while the second page is recognised.
TEST(ScannedToDocxEndToEnd, ACancelStopsRecognitionAtOnceAndLeavesNothing)
{
    pwtest::TempDir dir;
    // Two pages of text, each on a page thread of its own; the second has
    // nearly twice the lines, so that it is well into recognising its words
    // (past the layout analysis, which the library does not interrupt) when
    // the first is done.
    pwtest::PdfBuilder pdf;
    pwtest::TextStyle body;
    body.font = pwtest::Font::TimesRoman;
    body.size = 9;
    for (int lineCount : {40, 72}) {
        pwtest::PdfPage& page = pdf.AddPage();
        for (int i = 0; i < lineCount; ++i) {
            const std::vector<std::string>& lines = kPageLines[static_cast<size_t>(i) % 2];
            page.Text(36, 30 + 10 * static_cast<double>(i),
                      lines[1 + static_cast<size_t>(i) % 5] + " " + lines[1 + static_cast<size_t>(i + 2) % 5], body);
        }
    }
    pdf.Save(dir / "typed.pdf");
    pwtest::SaveScannedCopy(dir / "typed.pdf", dir / "scan.pdf", 200);

    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::unique_ptr<CDocumentItem> item = ImportForTest(dir / "scan.pdf", FORMAT_DOCX, 1);
    item->ocr = 1;
    item->ocrLanguageIndex = OcrLanguageIndex("eng");
    ConversionJob job = BuildConversionJob(*item, Utf8ToWString(out.string()));
    job.pageThreads = 2;

    CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
    batchtest::RecordingObserver observer;
    bool cancelled = false;
    observer.hook = [&](const ConversionStatus& status) {
        // The first page is done: the second is recognising its words.
        if (status.kind == CONVERT_PROGRESS && !cancelled) {
            cancelled = true;
            worker.Cancel();
        }
    };
    worker.Start(&observer, nullptr, ProgramFolderW());
    worker.BeginBatch();
    worker.SubmitJobs({job});
    const bool finished = observer.WaitForResults(1);
    worker.Stop();
    ASSERT_TRUE(finished);
    const std::vector<ConversionStatus> results = observer.Results();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].kind, CONVERT_CANCELLED);
    // Seen before the work was done: the second page never reached the
    // writer. How soon the cancel is reported is measured by
    // bench/cancel_bench.
    const std::vector<ConversionStatus> statuses = observer.Statuses();
    EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                            [](const ConversionStatus& s) { return s.kind == CONVERT_PROGRESS; }),
              1)
        << "the cancel came after the first page's first report";
    EXPECT_TRUE(fs::is_empty(out)) << "a cancelled file leaves nothing";
}

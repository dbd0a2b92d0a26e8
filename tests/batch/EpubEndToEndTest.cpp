// PDF files converted to EPUB through the real engine, worker and writer: the
// options a user sets, links of every kind, pictures and tables, a page list
// without page 1, a book after a cancelled one; and the validator's verdict
// on every book made from the fixtures and from the shared corpus.
#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/StandardWriters.h"
#include "platform/ProgramFolder.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/writers/epub/EpubTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using docxtest::CountOf;
using epubtest::EpubEntry;
using epubtest::EpubTextFiles;

namespace {

pwtest::TextStyle Body()
{
    pwtest::TextStyle style;
    style.font = pwtest::Font::Helvetica;
    style.size = 12;
    return style;
}

// Page 1: a web, a mail and a page link; page 2: a picture; page 3: the
// jump's target.
void MakeLinkedPdf(const fs::path& path)
{
    // Text is placed by its baseline, and each link rectangle runs from 14 points above it to 4
    // below. For the line at 100 that is 86 to 104. The rectangle starts right of the line's
    // beginning at x 95, so that it takes in the second word.
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& first = pdf.AddPage();
    first.Text(72, 100, "Visit orchard", Body());
    first.LinkUri({95, 86, 110, 18}, "https://example.org/orchard");
    first.Text(72, 140, "Write harbour", Body());
    first.LinkMail({95, 126, 110, 18}, "someone@example.org");
    first.Text(72, 180, "Jump meadow", Body());
    // The page is counted from zero, so 2 is the third page. The target height 300 lies between
    // that page's lines at 100 and 320, which is why the anchor is expected ahead of
    // "Destination".
    first.LinkPage({70, 168, 40, 16}, 2, 300);
    pwtest::PdfPage& second = pdf.AddPage();
    second.Text(72, 100, "Middle pasture above the picture", Body());
    second.Image(72, 200, 144, 144, pwtest::RgbImage::Quadrants(64, 64));
    second.Text(72, 400, "Below the picture", Body());
    pwtest::PdfPage& third = pdf.AddPage();
    third.Text(72, 100, "Opening words of the last page", Body());
    third.Text(72, 320, "Destination paragraph of the jump", Body());
    pdf.Save(path);
}

// A paragraph over a ruled table of three rows and three columns.
void MakeTablePdf(const fs::path& path)
{
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage();
    page.Text(72, 100, "Prices of the season", Body());
    const char* cells[3][3] = {{"Item", "Spring", "Autumn"}, {"Apples", "12", "14"}, {"Pears", "20", "22"}};
    // Four rules bound three rows and three columns. A cell's text starts 8 points right of its
    // left rule and 20 below its top one: "Apples" (row 1, column 0) stands at x 80, y 210,
    // between the rules at 190 and 220.
    const double rows[] = {160, 190, 220, 250};
    const double columns[] = {72, 192, 312, 432};
    for (const double y : rows)
        page.StrokeLine(columns[0], y, columns[3], y, pwtest::LineStyle{0.75});
    for (const double x : columns)
        page.StrokeLine(x, rows[0], x, rows[3], pwtest::LineStyle{0.75});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            page.Text(columns[c] + 8, rows[r] + 20, cells[r][c], Body());
    pdf.Save(path);
}

// One conversion to run. The name becomes the name of the output file, so several specs can share
// one PDF as long as their names differ. The third option decides how a table arrives: 1 gives a
// picture, 0 gives text.
struct JobSpec {
    std::string name;
    fs::path pdf;
    EpubOptions options{1, 1, 1};
    std::vector<int> pages{};  // empty: every page
    // Needed as a flag of its own because an empty `pages` already stands for the whole document.
    bool noPages = false;    // an empty page list
};

// Imports the file into `list` as the file list does (every page waiting
// for automatic table detection) and builds its job.
ConversionJob MakeJob(CDocumentList& list, const JobSpec& spec, const fs::path& out)
{
    // The number is one more than the items already in the list, so jobs made one after another
    // get 1, 2, 3. The cancel test relies on its first job being number 1.
    std::unique_ptr<CDocumentItem> item = e2etest::ImportForTest(spec.pdf, FORMAT_EPUB, list.Count() + 1);
    // Set before the item moves into the list, because the job is built from the list's item on
    // the next line.
    item->epubOptions = spec.options;
    ConversionJob job = BuildConversionJob(*list.Append(std::move(item)), batchtest::Wide(out));
    // Replaces the path the builder chose. Otherwise specs made from the same PDF, such as
    // "linked" and "no-cover", could not be told apart by name.
    job.outputPath = batchtest::Wide(out / (spec.name + ".epub"));
    // With no pages given, the list the builder filled in is kept.
    if (!spec.pages.empty())
        job.pageList = spec.pages;
    // Comes after the assignment above, so an empty list wins even if a spec also names pages.
    if (spec.noPages)
        job.pageList.clear();
    return job;
}

std::string AllText(const fs::path& book)
{
    // Joins the text files in the order the helper returns them. The tests compare positions in
    // the result, so a later page has to come later in this string.
    std::string text;
    for (const std::string& file : EpubTextFiles(book))
        text += file;
    return text;
}

// The fragment of the link around `word`; "" when it is in none.
std::string LinkFragmentAround(const std::string& text, const std::string& word)
{
    // Just the first occurrence of the word counts, so a caller must pick a word that does not
    // appear earlier in the book.
    const size_t at = text.find(word);
    if (at == std::string::npos)
        return "";
    // The word is inside a link when the nearest opening tag before it has not been closed again
    // before it. In `<a href="x#p">One</a> Two` the closing tag comes after the opening one, so
    // "Two" gives "".
    const size_t open = text.rfind("<a href=\"", at);
    const size_t close = text.rfind("</a>", at);
    if (open == std::string::npos || (close != std::string::npos && close > open))
        return "";
    // A "#" beyond the word belongs to some later link, so an address without a fragment also
    // gives "". For `<a href="part.xhtml#p3">Jump` the result is "p3".
    const size_t hash = text.find('#', open);
    if (hash == std::string::npos || hash > at)
        return "";
    return text.substr(hash + 1, text.find('"', hash) - hash - 1);
}

}  // namespace

TEST(EpubEndToEnd, BooksHoldWhatTheOptionsAskAndPassTheValidator)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    MakeLinkedPdf(dir / "linked.pdf");
    MakeTablePdf(dir / "table.pdf");
    e2etest::WritePdfWithUnloadablePage(dir / "gap.pdf", "Opening lantern", "Closing lantern");
    // The checks below reach the books by position, so books[3] is "table-picture" and books[6] is
    // "gap". A new spec belongs at the end, or those indexes must move with it.
    const std::vector<JobSpec> specs = {
        {"linked", dir / "linked.pdf"},
        {"no-cover", dir / "linked.pdf", {1, 1, 1}, {2, 3}},
        {"no-images", dir / "linked.pdf", {0, 0, 1}},
        {"table-picture", dir / "table.pdf", {1, 1, 1}},
        {"table-text", dir / "table.pdf", {1, 1, 0}},
        {"no-pages", dir / "table.pdf", {1, 1, 1}, {}, true},
        {"gap", dir / "gap.pdf"},
    };
    CDocumentList list;
    std::vector<ConversionJob> jobs;
    std::vector<fs::path> books;
    for (const JobSpec& spec : specs) {
        jobs.push_back(MakeJob(list, spec, out));
        books.push_back(out / (spec.name + ".epub"));
    }
    // A book that cannot be put at its output path fails its job.
    const fs::path unreachable = dir / "no-such-folder" / "lost.epub";
    // This job is added to `jobs` but not to `books`. The first seven results therefore line up
    // with `books` and `specs`, and the eighth, results.back(), is the one that must fail.
    jobs.push_back(MakeJob(list, {"lost", dir / "table.pdf"}, out));
    jobs.back().outputPath = batchtest::Wide(unreachable);
    const std::vector<ConversionStatus> results = e2etest::ConvertJobsInList(&list, jobs);
    // Stops the test on a mismatch, because the results are indexed by position from here on.
    ASSERT_EQ(results.size(), jobs.size());
    EXPECT_EQ(results.back().kind, CONVERT_FAILED);
    EXPECT_NE(WStringToUtf8(results.back().message).find("cannot be written"), std::string::npos);
    EXPECT_FALSE(fs::exists(unreachable));
    for (size_t i = 0; i < books.size(); ++i) {
        EXPECT_EQ(results[i].kind, CONVERT_DONE) << specs[i].name << ": " << WStringToUtf8(results[i].message);
        ASSERT_TRUE(fs::is_regular_file(books[i])) << specs[i].name;
    }

    const std::string linked = AllText(books[0]);
    EXPECT_NE(linked.find("<a href=\"https://example.org/orchard\">"), std::string::npos) << linked;
    EXPECT_NE(linked.find("<a href=\"mailto:someone@example.org\">"), std::string::npos);
    // The jump lands on an anchor of the last page, below the picture page.
    const std::string fragment = LinkFragmentAround(linked, "Jump");
    ASSERT_FALSE(fragment.empty()) << linked;
    const size_t anchor = linked.find("<a id=\"" + fragment + "\"></a>");
    ASSERT_NE(anchor, std::string::npos) << fragment;
    EXPECT_GT(anchor, linked.find("Below"));
    EXPECT_LT(anchor, linked.find("Destination"));
    // The one image is the picture on page 2. The cover adds no image tag to these text files, so
    // it is looked for in the package file instead.
    EXPECT_EQ(CountOf(linked, "<img "), 1);
    EXPECT_NE(EpubEntry(books[0], "OEBPS/content.opf").find("<meta name=\"cover\""), std::string::npos);

    // Without page 1 there is no cover, and the jump's page is the book's last.
    EXPECT_EQ(EpubEntry(books[1], "OEBPS/content.opf").find("cover"), std::string::npos);
    EXPECT_EQ(CountOf(AllText(books[1]), "<img "), 1);

    // The options that are off: no pictures, no empty line between paragraphs.
    EXPECT_EQ(AllText(books[2]).find("<img"), std::string::npos);
    EXPECT_NE(AllText(books[2]).find("Below"), std::string::npos);
    EXPECT_EQ(AllText(books[2]).find("<br/>\n<br/>"), std::string::npos);
    // The control for the check above: with the option on, the same pattern must occur, or its
    // absence from the other book would prove nothing.
    EXPECT_NE(linked.find("<br/>\n<br/>"), std::string::npos);

    const std::string tablePicture = AllText(books[3]);
    EXPECT_EQ(CountOf(tablePicture, "<img "), 1) << tablePicture;
    // The cell text must be gone as well, or the table would stand in the book twice, as picture
    // and as words.
    EXPECT_EQ(tablePicture.find("Apples"), std::string::npos);
    const std::string tableText = AllText(books[4]);
    EXPECT_EQ(tableText.find("<img"), std::string::npos);
    EXPECT_NE(tableText.find("Apples"), std::string::npos);

    // An empty page list is no failure: the loop above already required this job to be done, and
    // its book still has exactly one text file.
    EXPECT_EQ(EpubTextFiles(books[5]).size(), 1u);

    // A page the library cannot load is left out; the pages around it stay.
    const std::string gap = AllText(books[6]);
    EXPECT_NE(gap.find("Opening lantern"), std::string::npos) << gap;
    EXPECT_NE(gap.find("Closing lantern"), std::string::npos);

    // Placed last, so that without the validator the checks on the content have still run.
    if (!epubtest::EpubcheckInstalled())
        GTEST_SKIP() << epubtest::kNoEpubcheck;
    const auto problems = epubtest::EpubcheckProblems(books, dir.path());
    for (const fs::path& book : books)
        EXPECT_EQ(problems.at(book), "") << book;
}

// Addresses as documents write them, good and hostile: each becomes a link
// that opens where it says, and the book passes the validator (a second "#"
// or a bracket outside the host once failed it although it was reported done).
TEST(EpubEndToEnd, EveryAddressBecomesAValidLink)
{
    pwtest::TempDir dir;
    const struct {
        const char* word;
        // The "Turned" literal is split after \xAE because the "f" that follows is a hex digit and
        // would otherwise be read as part of the escape.
        const char* uri;
        const char* href;
    } cases[] = {
        {"Docs", "www.example.com/docs", "http://www.example.com/docs"},
        {"Contact", "https://example.com/contact?via=mailto:sales@example.com",
         "https://example.com/contact?via=mailto:sales@example.com"},
        {"Sections", "https://example.com/a#b#c", "https://example.com/a#b%23c"},
        {"Brackets", "https://example.com/p?q[0]=1", "https://example.com/p?q%5B0%5D=1"},
        {"Turned", "https://example.com/\xE2\x80\xAE" "fdp.exe", "https://example.com/%E2%80%AEfdp.exe"},
        {"Header", "mailto:a@example.com\r\nBcc:b@example.com", "mailto:a@example.comBcc:b@example.com"},
        {"Short", "ftp://x", "ftp://x"},
    };
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage();
    double y = 100;
    for (const auto& c : cases) {
        page.Text(72, y, c.word, Body());
        // For y 100 the rectangle covers 86 to 104, and the next one starts at 126, so no two
        // links overlap.
        page.LinkUri({70, y - 14, 90, 18}, c.uri);
        y += 40;
    }
    pdf.Save(dir / "addresses.pdf");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    CDocumentList list;
    const std::vector<ConversionJob> jobs = {MakeJob(list, {"addresses", dir / "addresses.pdf"}, out)};
    const std::vector<ConversionStatus> results = e2etest::ConvertJobsInList(&list, jobs);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].kind, CONVERT_DONE) << WStringToUtf8(results[0].message);
    const fs::path book = out / "addresses.epub";
    const std::string text = AllText(book);
    for (const auto& c : cases) {
        const std::string link = "<a href=\"" + std::string(c.href) + "\">";
        const size_t at = text.find(link);
        EXPECT_NE(at, std::string::npos) << c.word << "\n" << text;
        // The words are capitalised and the addresses are in lower case, so searching for "Docs"
        // finds the visible word and not "/docs" in the link.
        EXPECT_LT(at, text.find(c.word)) << c.word;
    }
    if (!epubtest::EpubcheckInstalled())
        GTEST_SKIP() << epubtest::kNoEpubcheck;
    EXPECT_EQ(epubtest::EpubcheckProblems({book}, dir.path()).at(book), "");
}

// A cancelled book leaves nothing for the next one: it holds only its own
// pages and pictures.
TEST(EpubEndToEnd, BookAfterACancelledOneHoldsOnlyItsOwn)
{
    pwtest::TempDir dir;
    MakeLinkedPdf(dir / "first.pdf");
    pwtest::PdfBuilder second;
    second.AddPage().Text(72, 100, "Second book alone", Body());
    second.Save(dir / "second.pdf");

    CDocumentList list;
    const ConversionJob first = MakeJob(list, {"first", dir / "first.pdf"}, dir.path());
    const ConversionJob next = MakeJob(list, {"second", dir / "second.pdf"}, dir.path());
    CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
    batchtest::RecordingObserver observer;
    // After the picture page is in the book.
    observer.hook = [&](const ConversionStatus& status) {
        if (status.fileIndex == 1 && status.kind == CONVERT_PROGRESS && status.fraction >= 4.0f / 6.0f)
            worker.Cancel();
    };
    worker.Start(&observer, &list, ProgramFolderW());
    worker.BeginBatch();
    worker.SubmitJobs({first});
    // The first result must be in before the next batch begins, so that the cancellation falls on
    // the first job alone. The count runs over both batches, which is why the second wait asks for
    // 2.
    ASSERT_TRUE(observer.WaitForResults(1, std::chrono::seconds(120)));
    worker.BeginBatch();
    worker.SubmitJobs({next});
    ASSERT_TRUE(observer.WaitForResults(2, std::chrono::seconds(120)));
    worker.Stop();

    const auto results = observer.Results();
    EXPECT_EQ(results[0].kind, CONVERT_CANCELLED);
    EXPECT_EQ(results[1].kind, CONVERT_DONE);
    EXPECT_FALSE(fs::exists(dir / "first.epub"));
    const fs::path book = dir / "second.epub";
    const std::string text = AllText(book);
    EXPECT_NE(text.find("Second book alone"), std::string::npos);
    // "pasture" occurs just in the first PDF, on the page that was converted before the
    // cancellation.
    EXPECT_EQ(text.find("pasture"), std::string::npos);
    const std::string names = docxtest::ZipNames(book);
    // The second PDF has no picture, so a numbered image here could only be left over from the
    // first book. Its own cover is still expected.
    EXPECT_EQ(names.find("Images/1.jpg"), std::string::npos) << names;
    EXPECT_NE(names.find("Images/cover.jpg"), std::string::npos);
}

// ---- Real files of the shared corpus ----

TEST(EpubEndToEnd, CorpusBooksPassTheValidator)
{
    const fs::path corpus = PW_CORPUS_DIR;
    std::vector<fs::path> pdfs;
    std::error_code ec;
    // A folder that is missing or cannot be read sets `ec` and ends its loop without an exception,
    // so it simply adds no files.
    for (const fs::path& folder : {corpus / "features", corpus / "roundtrip"})
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->path().extension() == ".pdf" && name.find(".scan.") == std::string::npos)
                pdfs.push_back(it->path());
        }
    if (pdfs.empty())
        GTEST_SKIP() << corpus << " is not there: the corpus is absent";
    if (!epubtest::EpubcheckInstalled())
        GTEST_SKIP() << epubtest::kNoEpubcheck;
    // Directory iteration has no fixed order. Sorting keeps the numbers in the book names the same
    // from run to run.
    std::sort(pdfs.begin(), pdfs.end());

    pwtest::TempDir dir;
    CDocumentList list;
    std::vector<ConversionJob> jobs;
    std::vector<fs::path> books;
    for (const fs::path& pdf : pdfs) {
        // The number keeps names apart when two folders hold files of the same name: a third file
        // "report.pdf" becomes "3-report".
        const std::string name = std::to_string(jobs.size() + 1) + "-" + pdf.stem().string();
        jobs.push_back(MakeJob(list, {name, pdf}, dir.path()));
        books.push_back(dir / (name + ".epub"));
    }
    const std::vector<ConversionStatus> results = e2etest::ConvertJobsInList(&list, jobs);
    ASSERT_EQ(results.size(), jobs.size());
    std::vector<fs::path> made;
    for (size_t i = 0; i < books.size(); ++i) {
        // A protected file without its password is the one that fails here.
        if (results[i].kind == CONVERT_DONE)
            made.push_back(books[i]);
        else
            EXPECT_NE(pdfs[i].string().find("password"), std::string::npos) << pdfs[i];
    }
    // At most one file may fail, and the loop above accepts that only when its path contains
    // "password".
    EXPECT_GE(made.size(), pdfs.size() - 1);
    // The 117-page book: pages 1-50 and 51-117.
    for (size_t i = 0; i < books.size(); ++i) {
        // rfind with position 0 tests for a prefix: the folder holding the PDF must have a name
        // that begins with "009-".
        if (pdfs[i].parent_path().filename().string().rfind("009-", 0) != 0)
            continue;
        const std::vector<std::string> files = EpubTextFiles(books[i]);
        ASSERT_EQ(files.size(), 2u) << books[i];
        // Each page opens one such block, so the two files hold 50 and 67 of them, together 117.
        EXPECT_EQ(CountOf(files[0], "\t<div>\n"), 50);
        EXPECT_EQ(CountOf(files[1], "\t<div>\n"), 67);
    }
    // Failed jobs are left out here, as they have no book to check.
    const auto problems = epubtest::EpubcheckProblems(made, dir.path());
    for (const fs::path& book : made)
        EXPECT_EQ(problems.at(book), "") << book;
}

namespace {

// Has the corpus script compare the output with the true text and cuts the number out of its JSON
// by plain search. The key must match the script's spacing exactly. atof stops at the first
// character that is not part of the number, so `"word_recall": 0.98,` gives 0.98. A failed command
// or a missing key gives -1.0, below any real score.
double WordRecall(const fs::path& truth, const fs::path& output)
{
    int status = 0;
    const std::string json = docxtest::RunCommand("/usr/bin/python3 " +
                                                      docxtest::Quote(fs::path(PW_CORPUS_DIR) / "tools/textmetrics.py") +
                                                      " " + docxtest::Quote(truth) + " " + docxtest::Quote(output),
                                                  status);
    const std::string key = "\"word_recall\": ";
    const size_t at = json.find(key);
    if (status != 0 || at == std::string::npos)
        return -1.0;
    return std::atof(json.c_str() + at + key.size());
}

}  // namespace

// The round-trip report's text reaches the book as fully as the Word
// document, with its table as text.
TEST(EpubEndToEnd, RoundTripTextAsCompleteAsInWord)
{
    const fs::path folder = fs::path(PW_CORPUS_DIR) / "roundtrip/en";
    if (!fs::exists(folder / "report-en.pdf") || !fs::exists("/usr/bin/python3"))
        GTEST_SKIP() << folder << " or python3 is not there";
    pwtest::TempDir dir;
    CDocumentList list;
    std::vector<ConversionJob> jobs = {MakeJob(list, {"report", folder / "report-en.pdf", {1, 1, 0}}, dir.path())};
    // The same PDF goes through as a Word document in the same run. Its output path is left as the
    // builder made it, hence "report-en.docx" below.
    CDocumentItem* word = list.Append(e2etest::ImportForTest(folder / "report-en.pdf", FORMAT_DOCX, 2));
    jobs.push_back(BuildConversionJob(*word, batchtest::Wide(dir.path())));
    const std::vector<ConversionStatus> results = e2etest::ConvertJobsInList(&list, jobs);
    ASSERT_EQ(results.size(), 2u);
    const double book = WordRecall(folder / "report-en.gt.txt", dir / "report.epub");
    const double docx = WordRecall(folder / "report-en.gt.txt", dir / "report-en.docx");
    // Must come before the comparison: if both measurements failed, -1.0 would still be at least
    // -1.02 and the test would pass.
    ASSERT_GT(docx, 0.0);
    // The book may fall short by 0.02: with 0.97 for Word, 0.95 is still enough.
    EXPECT_GE(book, docx - 0.02) << "book " << book << ", Word " << docx;
}

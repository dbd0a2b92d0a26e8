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
#include "tests/support/ChildProgram.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/ScannedPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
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

// Recognising a page takes seconds: a cancel comes through while the second
// page is recognised, not at the page's end.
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

namespace {

// Files made in one folder and its subfolders' first level, as the system
// tells of them: the page images a conversion writes in the private folder
// it makes under a temporary folder of the test's own.
class FolderEvents {
public:
    explicit FolderEvents(const fs::path& folder) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (fd_ >= 0)
            root_ = inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_ONLYDIR);
        watched_ = folder;
    }
    ~FolderEvents()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Waits until `count` files whose names end with `ending` have been
    // written and closed in a folder made in the watched one; false when
    // the deadline (only a guard against a hang) passes first.
    bool WaitForFilesWritten(const std::string& ending, int count, std::chrono::steady_clock::time_point deadline)
    {
        while (written_.size() < static_cast<size_t>(count)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (fd_ < 0 || left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return false;
            alignas(inotify_event) char buffer[4096];
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len ? event->name : "";
                const auto ends = [&ending](const std::string& file) {
                    return file.size() >= ending.size() &&
                           file.compare(file.size() - ending.size(), ending.size(), ending) == 0;
                };
                if ((event->mask & IN_CREATE) && (event->mask & IN_ISDIR) && event->wd == root_) {
                    inotify_add_watch(fd_, (watched_ / name).c_str(), IN_CLOSE_WRITE);
                    // What was made before the watch.
                    std::error_code ec;
                    for (const auto& entry : fs::directory_iterator(watched_ / name, ec))
                        if (ends(entry.path().filename().native()))
                            written_.insert(entry.path().filename().native());
                } else if ((event->mask & IN_CLOSE_WRITE) && ends(name)) {
                    written_.insert(name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return true;
    }

private:
    int fd_ = -1;
    int root_ = -1;
    fs::path watched_;
    std::set<std::string> written_;
};

// Six pages of typed lines, scanned, each page longer than the one before.
void MakeLongScan(const fs::path& typed, const fs::path& scan)
{
    pwtest::PdfBuilder pdf;
    pwtest::TextStyle body;
    body.font = pwtest::Font::TimesRoman;
    body.size = 9;
    for (int pageIndex = 0; pageIndex < 6; ++pageIndex) {
        pwtest::PdfPage& page = pdf.AddPage();
        for (int i = 0; i < 40 + 8 * pageIndex; ++i) {
            const std::vector<std::string>& lines = kPageLines[static_cast<size_t>(i + pageIndex) % 2];
            page.Text(36, 30 + 10 * static_cast<double>(i),
                      lines[1 + static_cast<size_t>(i) % 5] + " " + lines[1 + static_cast<size_t>(i + 2) % 5], body);
        }
    }
    pdf.Save(typed);
    pwtest::SaveScannedCopy(typed, scan, 200);
}

}  // namespace

// A stop signal while pages are recognised ends the batch tool with its
// private temporary folder gone, however far the pages had come: the
// package the writer was building and the page images go with it, when the
// tool ends after the cancel and when a second signal ends it at once while
// the work still runs (that end left the whole folder). Rounds with the
// signal after the first, second or third page image, on one to three page
// threads.
TEST(ScannedToDocxEndToEnd, AStopSignalDuringRecognitionLeavesNoTemporaryFolder)
{
    pwtest::TempDir dir;
    MakeLongScan(dir / "typed.pdf", dir / "scan.pdf");

    const std::string convert = std::string(PW_TOOLS_DIR) + "/convert";
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
#if defined(__SANITIZE_THREAD__)
    // The tool's early end after a cancel leaves its finished threads
    // unjoined, on purpose: the race detector would end the child with its
    // own status for that alone. Races are still reported.
    const char* options = std::getenv("TSAN_OPTIONS");
    const std::string childOptions = std::string(options ? options : "") + " report_thread_leaks=0";
    setenv("TSAN_OPTIONS", childOptions.c_str(), 1);
#endif
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const fs::path tmpdir = dir / ("tmp" + std::to_string(round));
        fs::create_directory(tmpdir);
        FolderEvents events(tmpdir);
        // The child takes the test's environment with its own TMPDIR.
        setenv("TMPDIR", tmpdir.c_str(), 1);
        pwtest::ChildProgram child(convert, {"--format", "docx", "--ocr", "eng", "--threads",
                                             std::to_string(1 + round % 3), "--out", (dir / "out").string(),
                                             (dir / "scan.pdf").string()});
        if (before)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // Only guards against a hang: a loaded machine may take minutes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        ASSERT_TRUE(events.WaitForFilesWritten(".tmp.jpg", 1 + round % 3, deadline)) << "no page image came";
        // Every other round a second signal at once, which ends the tool
        // without waiting for the work (a user who presses Ctrl+C twice).
        const int signal = round % 2 == 0 ? SIGTERM : SIGINT;
        const bool twice = round % 4 >= 2;
        child.Signal(signal);
        if (twice)
            child.Signal(signal);
        const std::optional<int> status = child.Wait(deadline);
        ASSERT_TRUE(status) << "the batch did not stop";
        EXPECT_TRUE(WIFEXITED(*status) &&
                    (WEXITSTATUS(*status) <= 1 || (twice && WEXITSTATUS(*status) == 128 + signal)))
            << *status;
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(tmpdir))
            left.push_back(entry.path().lexically_relative(tmpdir).native());
        EXPECT_TRUE(left.empty()) << left.size() << " entries left, the first " << left.front();
    }
}


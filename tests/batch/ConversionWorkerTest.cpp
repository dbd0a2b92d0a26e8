#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/OutputNaming.h"
#include "batch/PageSource.h"
#include "batch/StandardWriters.h"
#include "engine/OcrRecognitionThread.h"
#include "engine/devices/LibraryFailure.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/StextPage.h"
#include "engine/devices/TextMemory.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "platform/ProgramFolder.h"
#include "platform/TempFolder.h"
#include "tests/batch/BatchFakes.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "writers/common/ParallelDeflate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace batchtest;

namespace {

void MakePdf(const fs::path& path, int pages, const pwtest::SaveOptions& options = {})
{
    pwtest::PdfBuilder builder;
    for (int i = 1; i <= pages; ++i)
        builder.AddPage().Text(72, 100, "Page " + std::to_string(i));
    builder.Save(path, options);
}

// Imports a file as the main window does: page count when it opens, the
// password kept only when it opens the file.
CDocumentItem* Import(CDocumentList& list, const fs::path& path, int format, const std::string& password = {})
{
    auto item = std::make_unique<CDocumentItem>();
    item->inputPath = Wide(path);
    item->fileName = FileNameOfPath(item->inputPath);
    item->pageRangeText = L"All Pages";
    item->index = list.Count() + 1;
    item->format = format;
    int count = GetPdfPageCount(item->inputPath, "", "");
    if (count == OPEN_BAD_PASSWORD) {
        item->locked = 1;
        count = password.empty() ? count : GetPdfPageCount(item->inputPath, password, "");
        if (count >= 0)
            item->userPassword = Wide(password);
    }
    if (count >= 0)
        item->SetPageCount(count);
    return list.Append(std::move(item));
}

// The worker reports to one observer for its whole life; batches come and go.
struct Router : ConversionObserver {
    void OnConversionStatus(const ConversionStatus& status) override
    {
        if (ConversionObserver* t = target.load())
            t->OnConversionStatus(status);
    }
    std::atomic<ConversionObserver*> target = nullptr;
};

struct Harness {
    explicit Harness(std::unique_ptr<WriterSet> writerSet = nullptr, std::unique_ptr<PageSource> source = nullptr)
    {
        if (!source) {
            auto fake = std::make_unique<FakePageSource>();
            pages = fake.get();
            source = std::move(fake);
        }
        if (!writerSet) {
            auto set = std::make_unique<FakeWriterSet>();
            fakeWriters = set.get();
            writerSet = std::move(set);
        }
        worker = std::make_unique<CConversionWorker>(std::move(source), std::move(writerSet));
        router.target = &observer;
        worker->Start(&router, &list, ProgramFolderW());
    }

    // Runs a batch over the list into `out` and waits for its end.
    // The limit only guards against a hang.
    bool RunBatch(const fs::path& out, int pageThreads = 0, std::chrono::milliseconds limit = std::chrono::minutes(5))
    {
        std::mutex endLock;
        std::condition_variable ended;
        bool finished = false;
        CConversionBatch batch(list, *worker, Wide(out), &observer, [&] {
            std::lock_guard hold(endLock);
            finished = true;
            ended.notify_all();
        });
        batch.SetPageThreads(pageThreads);
        batch.SetFileStartedHandler([this](int index) {
            started.push_back(index);
            startedStatus.push_back(list.FindByIndex(index)->statusText);
        });
        router.target = &batch;
        batch.Start();
        bool done = false;
        {
            std::unique_lock hold(endLock);
            done = ended.wait_for(hold, limit, [&] { return finished; });
        }
        router.target = &observer;
        return done;
    }

    pwtest::TempDir dir;
    CDocumentList list;
    RecordingObserver observer;
    std::vector<int> started;  // the files whose jobs were handed on, in order
    std::vector<std::wstring> startedStatus;  // what each of them showed then
    Router router;
    FakePageSource* pages = nullptr;  // null over the real page pipeline
    FakeWriterSet* fakeWriters = nullptr;
    std::unique_ptr<CConversionWorker> worker;
};

TEST(ConversionWorker, BatchOfPlainProtectedDamagedAndLockedFiles)
{
    Harness h;
    const fs::path out = h.dir / "out";
    fs::create_directory(out);
    std::ofstream(out / "plain.docx") << "already here";
    MakePdf(h.dir / "plain.pdf", 3);
    MakePdf(h.dir / "protected.pdf", 2, pwtest::SaveOptions{"secret", "owner"});
    std::ofstream(h.dir / "damaged.pdf") << "%PDF-1.4\nthis is not a PDF body\n";
    MakePdf(h.dir / "locked.pdf", 1, pwtest::SaveOptions{"other", "owner"});
    Import(h.list, h.dir / "plain.pdf", FORMAT_DOCX);
    Import(h.list, h.dir / "protected.pdf", FORMAT_DOCX, "secret");
    Import(h.list, h.dir / "damaged.pdf", FORMAT_DOCX);
    Import(h.list, h.dir / "locked.pdf", FORMAT_DOCX);  // no password: skipped

    // Every report holds the worker: at each one, the writer has had exactly
    // the pages that the fraction says.
    std::vector<std::pair<float, size_t>> seen;
    h.observer.hook = [&](const ConversionStatus& s) {
        if (s.fileIndex == 1 && s.kind == CONVERT_PROGRESS) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            seen.emplace_back(s.fraction, h.fakeWriters->writer.log.size());
        }
    };
    ASSERT_TRUE(h.RunBatch(out));

    const auto results = h.observer.Results();
    EXPECT_EQ(h.started, (std::vector<int>{1, 2, 3})) << "the locked file never starts";
    EXPECT_EQ(h.startedStatus, std::vector<std::wstring>(3, L"Waiting...")) << "a started file waits until it is done";
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], (ConversionStatus{1, CONVERT_DONE, 0.0f, L"", 3, 0}));
    EXPECT_EQ(results[1], (ConversionStatus{2, CONVERT_DONE, 0.0f, L"", 2, 0}));
    EXPECT_EQ(results[2].fileIndex, 3);
    EXPECT_EQ(results[2].kind, CONVERT_FAILED);
    EXPECT_FALSE(results[2].message.empty());

    // 1/6 ... 6/6, and the writer one page behind at the first of each pair.
    ASSERT_EQ(seen.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(seen[k].first, float((k + 1) / 6.0)) << k;
        EXPECT_EQ(seen[k].second, 1 + (k + 1) / 2) << k;  // "begin" plus the pages written
    }

    EXPECT_TRUE(fs::is_regular_file(out / "plain(1).docx"));
    EXPECT_TRUE(fs::is_regular_file(out / "protected.docx"));
    EXPECT_FALSE(fs::exists(out / "damaged.docx"));
    EXPECT_FALSE(fs::exists(out / "locked.docx"));
    const std::vector<std::pair<DocumentStatus, std::wstring>> rows = {
        {DOC_STATUS_DONE, L"plain(1).docx"}, {DOC_STATUS_DONE, L"protected.docx"},
        {DOC_STATUS_FAILED, L"Failed"}, {DOC_STATUS_SKIPPED, L"Skipped"}};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(h.list.FindByIndex(i)->status, rows[i - 1].first) << i;
        EXPECT_EQ(h.list.FindByIndex(i)->statusText, rows[i - 1].second) << i;
    }
}

TEST(ConversionWorker, CancelDuringPageTwoLeavesNothingAndTheNextBatchRuns)
{
    for (int format : {FORMAT_DOCX, FORMAT_IMAGE}) {
        SCOPED_TRACE(format);
        Harness h;
        const fs::path out = h.dir / "out";
        fs::create_directory(out);
        MakePdf(h.dir / "a.pdf", 3);
        MakePdf(h.dir / "b.pdf", 1);
        Import(h.list, h.dir / "a.pdf", format);
        Import(h.list, h.dir / "b.pdf", format);
        h.pages->onPage = [&](int page) {
            if (page == 2 && h.pages->calls.size() == 1)
                h.worker->Cancel();
        };
        ASSERT_TRUE(h.RunBatch(out));
        auto results = h.observer.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, CONVERT_CANCELLED);
        EXPECT_EQ(h.fakeWriters->writer.log, (std::vector<std::string>{"begin 3", "page 1", "abandon"}));
        // A page-image job keeps its folder, empty; any other leaves nothing.
        if (format == FORMAT_IMAGE) {
            EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
            EXPECT_TRUE(fs::is_directory(out / "a"));
            EXPECT_TRUE(fs::is_empty(out / "a"));
        } else {
            EXPECT_TRUE(fs::is_empty(out)) << "a cancelled file leaves no output";
        }
        // The records keep their texts: the cancelled file and the next still wait.
        for (int index : {1, 2}) {
            EXPECT_EQ(h.list.FindByIndex(index)->status, DOC_STATUS_WAITING) << index;
            EXPECT_EQ(h.list.FindByIndex(index)->statusText, L"Waiting...") << index;
        }

        h.pages->onPage = nullptr;
        ASSERT_TRUE(h.RunBatch(out));
        results = h.observer.Results();
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[1].kind, CONVERT_DONE);
        EXPECT_EQ(results[2].kind, CONVERT_DONE);
    }
}

// A folder output is claimed whole once complete, yet a CSV or page-image job
// that fails or is cancelled keeps its folder, empty, whenever the cancel
// comes: what it wrote goes, pages written before the cancel included.
TEST(ConversionWorker, AnUnfinishedFolderJobKeepsItsFolderEmpty)
{
    struct Case {
        const char* name;
        int format;
        int kind;
        bool realPages;  // the engine's pages through the standard writers, rather than fakes
        int pages;
        std::map<int, std::string> lost;  // fake pages only
        bool failFinish;                  // fake writers only
        int cancelAtProgress;             // the file's progress status after which it is cancelled; 0: never
    };
    const std::vector<Case> cases = {
        {"page images, cancelled after the first page", FORMAT_IMAGE, CONVERT_CANCELLED, true, 4, {}, false, 2},
        {"page images, cancelled after the last page", FORMAT_IMAGE, CONVERT_CANCELLED, true, 4, {}, false, 8},
        {"csv, cancelled after the first page", FORMAT_CSV, CONVERT_CANCELLED, false, 2, {}, false, 2},
        {"csv, no page converts", FORMAT_CSV, CONVERT_FAILED, false, 2, {{1, "a"}, {2, "b"}}, false, 0},
        {"csv, the output cannot be finished", FORMAT_CSV, CONVERT_FAILED, false, 2, {}, true, 0},
        {"page images, no page converts", FORMAT_IMAGE, CONVERT_FAILED, false, 2, {{1, "a"}, {2, "b"}}, false, 0},
        {"page images, the output cannot be finished", FORMAT_IMAGE, CONVERT_FAILED, false, 2, {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(c.realPages ? MakeStandardWriters() : nullptr, c.realPages ? MakeEnginePageSource() : nullptr);
        ASSERT_TRUE(h.pages || c.lost.empty());
        ASSERT_TRUE(h.fakeWriters || !c.failFinish);
        const fs::path out = h.dir / "out";
        fs::create_directory(out);
        MakePdf(h.dir / "book.pdf", c.pages);
        Import(h.list, h.dir / "book.pdf", c.format);
        if (h.pages)
            h.pages->lost = c.lost;
        if (h.fakeWriters)
            h.fakeWriters->writer.failFinish = c.failFinish;
        int progress = 0;
        h.observer.hook = [&](const ConversionStatus& s) {
            if (s.kind == CONVERT_PROGRESS && ++progress == c.cancelAtProgress)
                h.worker->Cancel();
        };
        ASSERT_TRUE(h.RunBatch(out, 1));
        const auto results = h.observer.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, c.kind);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"book"});
        EXPECT_TRUE(fs::is_directory(out / "book"));
        EXPECT_TRUE(fs::is_empty(out / "book"));
    }
}

TEST(ConversionWorker, CancelBetweenTwoFilesStopsTheBatch)
{
    Harness h;
    const fs::path out = h.dir / "out";
    fs::create_directory(out);
    MakePdf(h.dir / "a.pdf", 1);
    MakePdf(h.dir / "b.pdf", 1);
    Import(h.list, h.dir / "a.pdf", FORMAT_TXT);
    Import(h.list, h.dir / "b.pdf", FORMAT_TXT);
    // Pressed while the first file's result is being handled, before the
    // next job is submitted.
    h.observer.hook = [&](const ConversionStatus& s) {
        if (s.kind == CONVERT_DONE)
            h.worker->Cancel();
    };
    ASSERT_TRUE(h.RunBatch(out));
    const auto results = h.observer.Results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].kind, CONVERT_DONE);
    EXPECT_EQ(results[1], (ConversionStatus{2, CONVERT_CANCELLED, 0.0f, L""}));
    EXPECT_EQ(h.pages->calls.size(), 1u);
    EXPECT_FALSE(fs::exists(out / "b.txt"));
}

TEST(ConversionWorker, WriterFailuresEndAsFailed)
{
    struct Case {
        const char* name;
        int format;
        bool failFinish;
        bool skipOutput;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"no writer for the format", FORMAT_PPTX, false, false, {}},
        {"finish fails", FORMAT_DOCX, true, false, {"begin 1", "page 1", "finish", "abandon"}},
        {"finish writes nothing", FORMAT_DOCX, false, true, {"begin 1", "page 1", "finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const fs::path out = h.dir / "out";
        fs::create_directory(out);
        MakePdf(h.dir / "a.pdf", 1);
        Import(h.list, h.dir / "a.pdf", c.format);
        h.fakeWriters->writer.failFinish = c.failFinish;
        h.fakeWriters->writer.skipOutput = c.skipOutput;
        ASSERT_TRUE(h.RunBatch(out));
        const auto results = h.observer.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, CONVERT_FAILED);
        EXPECT_FALSE(results[0].message.empty());
        EXPECT_EQ(h.fakeWriters->writer.log, c.log);
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_EQ(h.list.FindByIndex(1)->status, DOC_STATUS_FAILED);
    }
}

TEST(ConversionWorker, EngineSettingsPerPage)
{
    struct Case {
        const char* name;
        int format;
        unsigned char ocr;
        int method;
        unsigned char tablesAsImages;
        bool detect;
        unsigned char oneSheet;
        PageCall expected;  // page 1 only; the areas: one table and one image area, rotation 90
    };
    // Page 1 is still undetected and the document asks for automatic detection.
    const std::vector<Case> cases = {
        {"docx", FORMAT_DOCX, 0, 0, 0, true, 0, {1, true, false, 0, 0, 0, 1}},
        {"docx ocr", FORMAT_DOCX, 1, 0, 0, true, 0, {1, true, false, 0, 270, 1, 1}},
        {"xlsx structure", FORMAT_XLSX, 0, TABLE_DETECT_STRUCTURE, 0, false, 0, {1, false, false, 0, 0, 0, 1}},
        {"xlsx structure one sheet", FORMAT_XLSX, 0, TABLE_DETECT_STRUCTURE, 0, false, 1,
         {1, false, false, 0, 0, 0, 1}},
        {"csv borders", FORMAT_CSV, 0, TABLE_DETECT_BORDERS, 0, true, 0, {1, true, false, 0, 0, 0, 1}},
        {"csv borders one sheet", FORMAT_CSV, 0, TABLE_DETECT_BORDERS, 0, true, 1, {1, true, false, 0, 0, 0, 1}},
        {"epub plain", FORMAT_EPUB, 0, 0, 0, false, 0, {1, false, false, 0, 0, 0, 1}},
        {"epub tables as images", FORMAT_EPUB, 0, 0, 1, true, 0, {1, true, false, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        MakePdf(h.dir / "a.pdf", 2);
        CDocumentItem* item = Import(h.list, h.dir / "a.pdf", c.format);
        auto area = [](int page, int kind) {
            auto a = std::make_unique<PageArea>();
            a->page = page;
            a->areaKind = kind;
            return a;
        };
        item->pageAreas[0].push_back(area(1, AREA_TABLE));  // drawn but not marking the page detected
        item->AddArea(area(1, AREA_IMAGE));
        item->pageRotations[0] = 90;
        item->AddArea(area(2, AREA_TABLE));  // page 2: detected by the user's area

        ConversionJob job;
        job.inputPath = item->inputPath;
        job.outputPath = Wide(h.dir / "a") + OutputFormatExtension(c.format);
        if (IsFolderOutput(c.format))
            fs::create_directory(FsPath(job.outputPath));
        job.format = c.format;
        job.ocr = c.ocr;
        job.excelOptions.tableDetectMethod = c.method;
        job.excelOptions.oneSheet = c.oneSheet;
        job.epubOptions.tablesAsImages = c.tablesAsImages;
        job.pageList = {1, 2};
        job.fileIndex = 1;
        job.autoDetect = 1;
        h.worker->BeginBatch();
        h.worker->SubmitJobs({job});
        ASSERT_TRUE(h.observer.WaitForResults(1));
        EXPECT_EQ(h.observer.Results()[0].kind, CONVERT_DONE);
        ASSERT_EQ(h.pages->calls.size(), 2u);
        const PageCall& first = h.pages->calls[0];
        EXPECT_EQ(first.detectTables, c.expected.detectTables);
        // No writer reads a page after adding it, not even one sheet of all
        // pages: each page is freed before the next converts.
        EXPECT_EQ(first.pagesAlive, 0);
        EXPECT_EQ(h.pages->calls[1].pagesAlive, 0);
        EXPECT_EQ(first.ocrRotation, c.expected.ocrRotation);
        EXPECT_EQ(first.tableAreas, c.expected.tableAreas);
        EXPECT_EQ(first.imageAreas, c.expected.imageAreas);
        if (!c.ocr) {
            EXPECT_FALSE(first.useAreaTables);  // pending: the engine detects the tables itself
            EXPECT_TRUE(h.pages->calls[1].useAreaTables);
            EXPECT_EQ(h.pages->calls[1].tableAreas, 1u);
        }
    }
}

TEST(ConversionWorker, EmptyPageListAndScannedFiles)
{
    Harness h;
    MakePdf(h.dir / "a.pdf", 2);
    Import(h.list, h.dir / "a.pdf", FORMAT_DOCX);
    ConversionJob job;
    job.inputPath = Wide(h.dir / "a.pdf");
    job.outputPath = Wide(h.dir / "a.docx");
    job.format = FORMAT_DOCX;
    job.fileIndex = 1;
    h.worker->BeginBatch();
    h.worker->SubmitJobs({job});  // no pages at all
    ASSERT_TRUE(h.observer.WaitForResults(1));
    EXPECT_EQ(h.observer.Statuses().size(), 1u) << "no progress for an empty page list";
    EXPECT_EQ(h.fakeWriters->writer.log, (std::vector<std::string>{"begin 0", "finish"}));
    EXPECT_EQ(h.worker->SuspectedScanned(), std::vector<std::wstring>{job.inputPath});

    // Pages without text make a file suspected; OCR and page images never are.
    struct Case {
        int format;
        unsigned char ocr;
        std::wstring text;
        bool suspected;
    };
    for (const Case& c : {Case{FORMAT_DOCX, 0, L"", true}, Case{FORMAT_DOCX, 0, L"Hi", false},
                          Case{FORMAT_DOCX, 1, L"", false}, Case{FORMAT_IMAGE, 0, L"", false}}) {
        h.worker->BeginBatch();
        h.pages->text = c.text;
        job.format = c.format;
        job.ocr = c.ocr;
        job.pageList = {1, 2};
        job.outputPath = MakeUniqueOutputPath(Wide(h.dir.path()), L"a.pdf", c.format);
        const size_t before = h.observer.Results().size();
        h.worker->SubmitJobs({job});
        ASSERT_TRUE(h.observer.WaitForResults(before + 1));
        EXPECT_EQ(h.observer.Results().back().kind, CONVERT_DONE);
        EXPECT_EQ(h.worker->SuspectedScanned().size(), c.suspected ? 1u : 0u) << c.format << " " << int(c.ocr);
    }
}

// Memory a file needs past what there is fails that file with its reason;
// the worker goes on with the next file.
TEST(ConversionWorker, AFileOutOfMemoryFailsAloneAndSaysWhy)
{
    Harness h;
    MakePdf(h.dir / "a.pdf", 3);
    bool throwOnPage = true;
    h.fakeWriters->writer.onPage = [&throwOnPage] {
        if (throwOnPage)
            throw std::bad_alloc();
    };
    ConversionJob job;
    job.inputPath = Wide(h.dir / "a.pdf");
    job.format = FORMAT_DOCX;
    job.fileIndex = 1;
    job.pageList = {1, 2, 3};
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails);
        throwOnPage = fails;
        h.fakeWriters->writer.log.clear();
        h.worker->BeginBatch();
        job.outputPath = MakeUniqueOutputPath(Wide(h.dir.path()), L"a.pdf", FORMAT_DOCX);
        const size_t before = h.observer.Results().size();
        h.worker->SubmitJobs({job});
        ASSERT_TRUE(h.observer.WaitForResults(before + 1));
        const ConversionStatus result = h.observer.Results().back();
        EXPECT_EQ(result.kind, fails ? CONVERT_FAILED : CONVERT_DONE);
        EXPECT_EQ(result.message, fails ? L"there is not enough memory to convert it" : L"");
        EXPECT_EQ(h.fakeWriters->writer.log.back(), fails ? "abandon" : "finish");
        EXPECT_EQ(fs::exists(FsPath(job.outputPath)), !fails);
    }
}

TEST(ConversionWorker, ThePageSourcesReasonsReachTheFilesMessage)
{
    Harness h;
    MakePdf(h.dir / "a.pdf", 5);
    Import(h.list, h.dir / "a.pdf", FORMAT_DOCX);
    struct Case {
        std::vector<int> pages;
        std::map<int, std::string> lost;
        std::map<int, std::string> emptied;
        int kind;
        std::wstring message;
    };
    const std::string language = "OCR data for the language \"xyz\" cannot be loaded";
    const std::vector<Case> cases = {
        {{1, 2, 3}, {{2, "the page cannot be loaded"}}, {}, CONVERT_DONE,
         L"page 2 could not be converted: the page cannot be loaded"},
        {{1, 2, 3}, {{1, "a"}, {3, "b"}}, {}, CONVERT_DONE, L"pages 1,3 could not be converted: page 1: a; page 3: b"},
        // A page lost without a reason still counts, and says nothing more.
        {{1, 2, 3}, {{1, ""}, {2, "b"}}, {}, CONVERT_DONE, L"pages 1-2 could not be converted: page 2: b"},
        {{2}, {{2, "the page cannot be rendered"}}, {}, CONVERT_FAILED,
         L"no page could be converted: the file is damaged: the page cannot be rendered"},
        {{1, 2, 3, 4, 5}, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}}, {}, CONVERT_FAILED,
         L"no page could be converted: the file is damaged: page 1: a; page 2: b; page 3: c; and 2 more"},
        // Pages refused for the text they hold are too large, not damaged;
        // one lost otherwise, or without a reason, still says the file is.
        {{2}, {{2, kTooManyLinesMessage}}, {}, CONVERT_FAILED,
         L"no page could be converted: " + Utf8ToWString(kTooManyLinesMessage)},
        {{1, 2}, {{1, kTooManyTextCallsMessage}, {2, kTooMuchTextMessage}}, {}, CONVERT_FAILED,
         L"no page could be converted: page 1: " + Utf8ToWString(kTooManyTextCallsMessage) + L"; page 2: " +
             Utf8ToWString(kTooMuchTextMessage)},
        {{1, 2}, {{1, kTooManyLinesMessage}, {2, "the page cannot be rendered"}}, {}, CONVERT_FAILED,
         L"no page could be converted: the file is damaged: page 1: " + Utf8ToWString(kTooManyLinesMessage) +
             L"; page 2: the page cannot be rendered"},
        {{1, 2}, {{1, kTooManyLinesMessage}, {2, ""}}, {}, CONVERT_FAILED,
         L"no page could be converted: the file is damaged: page 1: " + Utf8ToWString(kTooManyLinesMessage)},
        // Pages lost for want of memory, at whichever step, were too large
        // for the machine, not damaged, alone or beside pages of too much text.
        {{2}, {{2, kNotEnoughMemoryMessage}}, {}, CONVERT_FAILED,
         L"no page could be converted: " + Utf8ToWString(kNotEnoughMemoryMessage)},
        {{1, 2}, {{1, std::string(kPageNotLoaded) + kNotEnoughMemoryMessage}, {2, kTooManyLinesMessage}}, {},
         CONVERT_FAILED,
         L"no page could be converted: page 1: " + Utf8ToWString(std::string(kPageNotLoaded) + kNotEnoughMemoryMessage) +
             L"; page 2: " + Utf8ToWString(kTooManyLinesMessage)},
        {{1, 2}, {{1, kNotEnoughMemoryMessage}, {2, "the page cannot be rendered"}}, {}, CONVERT_FAILED,
         L"no page could be converted: the file is damaged: page 1: " + Utf8ToWString(kNotEnoughMemoryMessage) +
             L"; page 2: the page cannot be rendered"},
        {{1, 2}, {}, {{2, language}}, CONVERT_DONE, L"page 2 came out empty: " + Utf8ToWString(language)},
        {{1, 2, 3, 4}, {{1, "a"}}, {{2, "x"}, {3, "y"}}, CONVERT_DONE,
         L"page 1 could not be converted: a; pages 2-3 came out empty: page 2: x; page 3: y"},
        // Recognition failed on every page (no module, no language data): the
        // output would hold nothing, so the file fails with the reason, as the
        // converter's log and the window's row show it.
        {{1, 2, 3}, {}, {{1, language}, {2, language}, {3, language}}, CONVERT_FAILED,
         L"no page could be recognised: " + Utf8ToWString(language)},
        {{1, 2, 3}, {{2, "a"}}, {{1, "x"}, {3, "y"}}, CONVERT_FAILED,
         L"no page could be recognised: page 1: x; page 2: a; page 3: y"},
    };
    ConversionJob job;
    job.inputPath = Wide(h.dir / "a.pdf");
    job.format = FORMAT_DOCX;
    job.fileIndex = 1;
    for (const Case& c : cases) {
        h.worker->BeginBatch();
        h.pages->lost = c.lost;
        h.pages->emptied = c.emptied;
        job.pageList = c.pages;
        job.outputPath = MakeUniqueOutputPath(Wide(h.dir.path()), L"a.pdf", FORMAT_DOCX);
        const size_t before = h.observer.Results().size();
        h.worker->SubmitJobs({job});
        ASSERT_TRUE(h.observer.WaitForResults(before + 1));
        const ConversionStatus result = h.observer.Results().back();
        EXPECT_EQ(result.kind, c.kind) << WStringToUtf8(c.message);
        EXPECT_EQ(result.message, c.message);
    }
}

TEST(ConversionWorker, PageHasNoTextLooksAtTheThirdLevel)
{
    using namespace nsPDFData;
    auto blockWith = [](CTextBase* item) {
        auto column = new CTextLine(TEXT_KIND_LINE);
        column->childLines.push_back(item);
        auto block = new CTextLine(TEXT_KIND_BLOCK);
        block->childLines.push_back(column);
        return block;
    };
    auto table = [](bool withContent) {
        auto t = new CLogicTable();
        auto cell = new LogicTableCell();
        if (withContent)
            cell->content = new CTextLine(TEXT_KIND_RAW_LINE);
        t->cells.push_back(cell);
        t->cells.push_back(new LogicTableCell());
        return t;
    };
    auto container = [](CTextBase* child) {
        auto c = new CTextLine(TEXT_KIND_CONTAINER);
        if (child)
            c->childLines.push_back(child);
        return c;
    };
    struct Case {
        const char* name;
        std::function<CTextBase*()> make;
        bool noText;
    };
    const std::vector<Case> cases = {
        {"raw line", [] { return new CTextLine(TEXT_KIND_RAW_LINE); }, false},
        {"empty table", [&] { return table(false); }, true},
        {"table with text", [&] { return table(true); }, false},
        {"container without children", [&] { return container(nullptr); }, true},
        {"container of an empty table", [&] { return container(table(false)); }, true},
        {"container of a line", [&] { return container(new CTextLine(TEXT_KIND_RAW_LINE)); }, false},
    };
    for (const Case& c : cases) {
        std::list<CTextBase*> blocks{blockWith(c.make())};
        EXPECT_EQ(PageHasNoText(blocks), c.noText) << c.name;
        for (CTextBase* b : blocks)
            delete b;
    }
    EXPECT_TRUE(PageHasNoText({}));
}

TEST(ConversionWorker, StopDuringAConversionIsClean)
{
    Harness h;
    MakePdf(h.dir / "a.pdf", 30);
    Import(h.list, h.dir / "a.pdf", FORMAT_DOCX);
    std::atomic<int> converted = 0;
    // The pages after the second wait for the stop, so that it comes while
    // the file converts however the threads are scheduled.
    h.pages->onPage = [&](int page) {
        ++converted;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (page > 2 && !h.worker->IsCancelled() && std::chrono::steady_clock::now() < guard)
            std::this_thread::yield();
    };
    ConversionJob job = BuildConversionJob(*h.list.FindByIndex(1), Wide(h.dir.path()));
    h.worker->BeginBatch();
    h.worker->SubmitJobs({job});
    while (converted < 2)
        std::this_thread::yield();
    h.worker->Stop();
    const size_t reported = h.observer.Statuses().size();
    EXPECT_LT(converted.load(), 30);
    EXPECT_EQ(h.fakeWriters->writer.log.back(), "abandon");
    EXPECT_FALSE(fs::exists(FsPath(job.outputPath)));
    h.worker->Stop();  // a second stop is harmless
    h.worker.reset();
    EXPECT_EQ(h.observer.Statuses().size(), reported) << "nothing is reported after Stop";
}

// A page of much text converted on the worker's own thread holds its share
// of the text budget until it is written, as a page from the page threads
// does: files converted beside it wait for the writer's work too.
TEST(ConversionWorker, APageOnTheWorkersThreadHoldsItsTextShareUntilItIsWritten)
{
    MemoryBudget& budget = TextMemory::TheBudget();
    ASSERT_EQ(budget.ReservedBytes(), 0u);
    Harness h;
    const fs::path out = h.dir / "out";
    fs::create_directory(out);
    MakePdf(h.dir / "text.pdf", 2);
    Import(h.list, h.dir / "text.pdf", FORMAT_TXT);
    constexpr std::size_t kPageText = 2 * TextMemory::kUnsharedBytes;
    h.pages->onPage = [](int) { TextMemory::ReservePageText(TextMemory::TheBudget(), kPageText); };
    std::vector<std::size_t> heldWhileWritten;
    h.fakeWriters->writer.onPage = [&] { heldWhileWritten.push_back(TextMemory::TheBudget().ReservedBytes()); };
    ASSERT_TRUE(h.RunBatch(out, 1));
    EXPECT_EQ(heldWhileWritten, (std::vector<std::size_t>{kPageText, kPageText}));
    EXPECT_EQ(budget.ReservedBytes(), 0u) << "a written page lets its share go";
}

TEST(ConversionWorker, RealWordAndTextWritersProduceOutputs)
{
    Harness h(MakeStandardWriters());
    const fs::path out = h.dir / "out";
    fs::create_directory(out);
    MakePdf(h.dir / "a.pdf", 2);
    Import(h.list, h.dir / "a.pdf", FORMAT_DOCX);
    Import(h.list, h.dir / "a.pdf", FORMAT_TXT);
    Import(h.list, h.dir / "a.pdf", FORMAT_PPTX);
    ASSERT_TRUE(h.RunBatch(out));
    const auto results = h.observer.Results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].kind, CONVERT_DONE) << std::string(results[0].message.begin(), results[0].message.end());
    EXPECT_EQ(results[1].kind, CONVERT_DONE);
    EXPECT_EQ(results[2].kind, CONVERT_DONE);

    const std::string text = ReadWholeFile(out / "a.txt");
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(text.find("Hello"), std::string::npos);

    const std::string command = "unzip -p '" + (out / "a.docx").string() + "' word/document.xml";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::string xml;
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            xml.append(buffer, got);
        pclose(pipe);
        EXPECT_NE(xml.find("Hello"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_regular_file(out / "a.pptx"));
}

// The threads of this process that are package compressors, by the name
// each gives itself.
int CompressorThreads()
{
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == ParallelDeflater::kHelperThreadName)
            ++count;
    }
    return count;
}

// A batch of plain text leaves the package compressors unstarted; the first
// packed file starts them, and its package is whole.
TEST(ConversionWorker, ThePackageCompressorsStartWithTheFirstPackedFile)
{
    const int before = CompressorThreads();
    // Converts a two-page file into `format` in a batch of its own; the
    // harness is kept so that its worker's threads are still there.
    const auto convert = [](Harness& h, int format) {
        const fs::path out = h.dir / "out";
        fs::create_directory(out);
        MakePdf(h.dir / "a.pdf", 2);
        Import(h.list, h.dir / "a.pdf", format);
        ASSERT_TRUE(h.RunBatch(out, 1));
        h.worker->Stop();
        ASSERT_EQ(h.observer.Results().size(), 1u);
        EXPECT_EQ(h.observer.Results()[0].kind, CONVERT_DONE);
    };
    {
        Harness h(MakeStandardWriters(), MakeEnginePageSource());
        convert(h, FORMAT_TXT);
        EXPECT_EQ(CompressorThreads(), before) << "a text batch started the compressors";
    }
    Harness h(MakeStandardWriters(), MakeEnginePageSource());
    convert(h, FORMAT_DOCX);
    EXPECT_GT(CompressorThreads(), 0);
    EXPECT_EQ(std::system(("unzip -tq '" + (h.dir / "out" / "a.docx").string() + "' >/dev/null").c_str()), 0);
}

// No package folder of a file converted ahead is left in the temporary folder.
void ExpectNoPackageFolderAhead()
{
    WaitForDiscardedFolders();
    for (const auto& entry : fs::directory_iterator(FsPath(PrivateTempFolderW()))) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind("ahead-", 0), 0u) << entry.path();
        EXPECT_NE(name.rfind(".pw-gone-", 0), 0u) << entry.path();
    }
}

// `count` DOCX jobs of files "file1.pdf"... with `pages(i)` pages each.
void ImportDocxFiles(Harness& h, int count, const std::function<int(int)>& pages)
{
    for (int i = 1; i <= count; ++i) {
        const fs::path path = h.dir / ("file" + std::to_string(i) + ".pdf");
        MakePdf(path, pages(i));
        Import(h.list, path, FORMAT_DOCX);
    }
}

// Short files after the first convert ahead on threads of their own when
// page threads are allowed. A batch of them, with two files of one name, a
// damaged, a locked and a long file among them, gives the same names, rows,
// statuses and bytes as the batch on one thread, and leaves nothing hidden.
TEST(ConversionWorker, FilesConvertedAheadGiveWhatOneAfterTheOtherGives)
{
    struct Source {
        std::string path;
        int pages;
        int format;
    };
    const std::vector<Source> sources = {
        {"first.pdf", 2, FORMAT_DOCX},   {"a/report.pdf", 3, FORMAT_DOCX}, {"b/report.pdf", 2, FORMAT_DOCX},
        {"damaged.pdf", 0, FORMAT_DOCX}, {"notes.pdf", 2, FORMAT_TXT},     {"locked.pdf", 1, FORMAT_DOCX},
        {"long.pdf", 20, FORMAT_DOCX},   {"letter.pdf", 1, FORMAT_RTF},    {"slides.pdf", 3, FORMAT_PPTX},
        {"memo.pdf", 4, FORMAT_DOC},     {"sheet.pdf", 2, FORMAT_XLSX},    {"figures.pdf", 3, FORMAT_CSV},
        {"ledger.pdf", 18, FORMAT_XLSX}, {"last.pdf", 5, FORMAT_DOCX},
    };
    struct Run {
        std::vector<ConversionStatus> statuses;
        std::vector<int> started;
        std::vector<std::pair<DocumentStatus, std::wstring>> rows;
        std::map<std::string, std::string> outputs;  // name: bytes, or a package's listing
        int takenAhead = 0;
        int startedEarly = 0;
    };
    auto convert = [&](int pageThreads) {
        Harness h(MakeStandardWriters(), MakeEnginePageSource());
        for (const Source& source : sources) {
            const fs::path path = h.dir / source.path;
            fs::create_directories(path.parent_path());
            if (source.path == "damaged.pdf")
                std::ofstream(path) << "%PDF-1.4\nthis is not a PDF body\n";
            else if (source.path == "locked.pdf")
                MakePdf(path, source.pages, pwtest::SaveOptions{"other", "owner"});
            else
                MakePdf(path, source.pages);
            Import(h.list, path, source.format);
        }
        const fs::path out = h.dir / "out";
        fs::create_directory(out);
        std::ofstream(out / "report.docx") << "already here";
        Run run;
        EXPECT_TRUE(h.RunBatch(out, pageThreads));
        run.statuses = h.observer.Statuses();
        run.started = h.started;
        for (int i = 1; i <= h.list.Count(); ++i) {
            const CDocumentItem* item = h.list.FindByIndex(i);
            run.rows.emplace_back(item->status, item->outputPath.empty() ? L"" : FileNameOfPath(item->outputPath));
        }
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            const std::string ending = entry.path().extension().string();
            if (entry.is_directory()) {
                for (const auto& file : fs::directory_iterator(entry.path()))
                    run.outputs[name + "/" + file.path().filename().string()] = ReadWholeFile(file.path());
                continue;
            }
            run.outputs[name] = (ending == ".docx" && name != "report.docx") || ending == ".pptx" || ending == ".xlsx"
                                    ? PackageListing(entry.path())
                                    : ReadWholeFile(entry.path());
        }
        run.takenAhead = h.worker->FilesTakenAhead();
        run.startedEarly = h.worker->FilesStartedEarly();
        h.worker->Stop();
        ExpectNoPackageFolderAhead();
        return run;
    };

    const Run one = convert(1);
    const Run four = convert(4);
    EXPECT_EQ(one.takenAhead, 0);
    EXPECT_GE(four.takenAhead, 5) << "the short files after the first convert ahead";
    // report(1), report(2), long, memo and last follow a file whose pages were
    // done before it ended (the damaged file's pages never start).
    EXPECT_GE(one.startedEarly, 4) << "with one page thread, the next DOCX's pages start early";

    ASSERT_EQ(four.statuses.size(), one.statuses.size());
    for (size_t i = 0; i < one.statuses.size(); ++i) {
        const ConversionStatus& a = one.statuses[i];
        const ConversionStatus& b = four.statuses[i];
        EXPECT_EQ(b.fileIndex, a.fileIndex) << i;
        EXPECT_EQ(b.kind, a.kind) << i;
        EXPECT_FLOAT_EQ(b.fraction, a.fraction) << i;
        EXPECT_EQ(b.message, a.message) << i;
        EXPECT_EQ(b.pagesWritten, a.pagesWritten) << i;
        EXPECT_EQ(b.pagesFailed, a.pagesFailed) << i;
        EXPECT_EQ(FileNameOfPath(b.outputPath), FileNameOfPath(a.outputPath)) << i;
    }
    EXPECT_EQ(four.started, one.started);
    EXPECT_EQ(four.rows, one.rows);
    const std::vector<std::pair<DocumentStatus, std::wstring>> rows = {
        {DOC_STATUS_DONE, L"first.docx"},     {DOC_STATUS_DONE, L"report(1).docx"},
        {DOC_STATUS_DONE, L"report(2).docx"}, {DOC_STATUS_FAILED, L"damaged.docx"},
        {DOC_STATUS_DONE, L"notes.txt"},      {DOC_STATUS_SKIPPED, L""},
        {DOC_STATUS_DONE, L"long.docx"},      {DOC_STATUS_DONE, L"letter.rtf"},
        {DOC_STATUS_DONE, L"slides.pptx"},    {DOC_STATUS_DONE, L"memo.doc"},
        {DOC_STATUS_DONE, L"sheet.xlsx"},     {DOC_STATUS_DONE, L"figures"},
        {DOC_STATUS_DONE, L"ledger.xlsx"},    {DOC_STATUS_DONE, L"last.docx"}};
    EXPECT_EQ(one.rows, rows);

    std::vector<std::string> names;
    for (const auto& [name, bytes] : one.outputs) {
        names.push_back(name);
        if (name != "report.docx") {
            // A CSV file holds the page's one line of text.
            EXPECT_GT(bytes.size(), name.ends_with(".csv") ? 5u : 20u) << name;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"figures/Page1.csv", "figures/Page2.csv", "figures/Page3.csv",
                                               "first.docx", "last.docx", "ledger.xlsx", "letter.rtf", "long.docx",
                                               "memo.doc", "notes.txt", "report(1).docx", "report(2).docx",
                                               "report.docx", "sheet.xlsx", "slides.pptx"}))
        << "nothing hidden is left beside the outputs";
    EXPECT_EQ(four.outputs, one.outputs);
}

// The real page pipeline, counting the pages it has converted.
class CountingPageSource : public PageSource {
public:
    std::unique_ptr<nsPDFData::CTextPage> ConvertPage(CConversionEngine& engine, int pageNumber,
                                                      const PageOptions& options, std::string& error) override
    {
        std::unique_ptr<nsPDFData::CTextPage> page = real_->ConvertPage(engine, pageNumber, options, error);
        ++converted;
        return page;
    }
    bool ConvertsConcurrently() const override { return real_->ConvertsConcurrently(); }

    std::atomic<int> converted = 0;

private:
    std::unique_ptr<PageSource> real_ = MakeEnginePageSource();
};

// With one page thread, the pages of the file after next convert as soon as
// the next file's are done, without waiting for the next file's turn: here
// the turn waits until the first file's end is told.
TEST(ConversionWorker, WithOnePageThreadTheFileAfterNextConvertsBeforeTheNextFilesTurn)
{
    auto source = std::make_unique<CountingPageSource>();
    CountingPageSource* counting = source.get();
    Harness h(MakeStandardWriters(), std::move(source));
    ImportDocxFiles(h, 3, [](int) { return 1; });
    const fs::path out = h.dir / "out";
    fs::create_directory(out);
    bool allConverted = false;
    h.observer.hook = [&](const ConversionStatus& s) {
        if (s.fileIndex != 1 || s.kind != CONVERT_DONE)
            return;
        // Had the third file's page waited for the second file's turn, it
        // would never come while this report holds the worker: the wait ends
        // on the page, or on a guard a busy machine never comes near.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (counting->converted.load() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        allConverted = counting->converted.load() == 3;
    };
    ASSERT_TRUE(h.RunBatch(out, 1));
    EXPECT_TRUE(allConverted) << "the third file's page waited for the second file's turn";
    EXPECT_EQ(h.worker->FilesStartedEarly(), 2);
    const auto results = h.observer.Results();
    ASSERT_EQ(results.size(), 3u);
    for (const ConversionStatus& result : results)
        EXPECT_EQ(result.kind, CONVERT_DONE) << result.fileIndex;
}

// How long a test waits for the worker's trim after it fell idle: only a
// guard against a hang, generous for a busy machine.
constexpr auto kTrimGuard = CConversionWorker::kIdleBeforeTrim + std::chrono::minutes(2);

// The memory kept for the pages' rasters stays while batches follow each
// other and is let go once the worker has waited a while for the next.
TEST(ConversionWorker, RasterMemoryIsLetGoWhenNoBatchFollows)
{
    Harness h(MakeStandardWriters(), MakeEnginePageSource());
    ImportDocxFiles(h, 1, [](int) { return 2; });
    const fs::path out = h.dir / "out";
    fs::create_directory(out);
    ASSERT_TRUE(h.RunBatch(out, 1));
    EXPECT_GT(RasterMemory::KeptBytes(), 0u) << "kept for a batch that follows at once";
    const auto deadline = std::chrono::steady_clock::now() + kTrimGuard;
    while (RasterMemory::KeptBytes() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(RasterMemory::KeptBytes(), 0u);
}

// What the worker readies for a first page when it starts is let go too
// when no batch comes.
TEST(ConversionWorker, RasterMemoryReadiedAtStartIsLetGoWhenNoBatchComes)
{
    RasterMemory::Trim();
    Harness h;
    auto waitUntil = [](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + kTrimGuard;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    EXPECT_TRUE(waitUntil([] { return RasterMemory::KeptBytes() > 0; })) << "nothing readied for the first page";
    EXPECT_TRUE(waitUntil([] { return RasterMemory::KeptBytes() == 0; }));
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Page threads free what their pages held into their own heap arenas, where
// a few blocks still in use keep it counted to the process; the worker hands
// such free pages back to the system once no batch has come for a while.
TEST(ConversionWorker, FreedHeapGoesBackToTheSystemWhenNoBatchComes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator keeps freed memory in its own quarantine";
#endif
    std::vector<void*> inUse;
    std::thread([&inUse] {
        std::vector<void*> blocks;
        for (int i = 0; i < 16384; ++i)
            blocks.push_back(std::malloc(4000));  // 64 MB, every page touched by a block's header
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (i % 256 == 255)
                inUse.push_back(blocks[i]);
            else
                std::free(blocks[i]);
        }
    }).join();
    const long before = ResidentKilobytes();
    {
        Harness h;
        const auto deadline = std::chrono::steady_clock::now() + kTrimGuard;
        while (ResidentKilobytes() > before - 32 * 1024 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_LE(ResidentKilobytes(), before - 32 * 1024) << "from " << before << " KB";
    }
    for (void* block : inUse)
        std::free(block);
}

// A cancel while later files convert ahead ends the batch at the file in
// turn: the files before it keep their outputs, nothing else is left.
TEST(ConversionWorker, ACancelWhileFilesConvertAheadLeavesOnlyTheFilesDone)
{
    for (const int pageThreads : {4, 1}) {
        SCOPED_TRACE(pageThreads);
        Harness h(MakeStandardWriters(), MakeEnginePageSource());
        ImportDocxFiles(h, 10, [](int i) { return 1 + i % 4; });
        const fs::path out = h.dir / "out";
        fs::create_directory(out);
        h.observer.hook = [&](const ConversionStatus& s) {
            if (s.fileIndex == 3 && s.kind == CONVERT_PROGRESS)
                h.worker->Cancel();
        };
        ASSERT_TRUE(h.RunBatch(out, pageThreads));

        const auto results = h.observer.Results();
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[0].kind, CONVERT_DONE);
        EXPECT_EQ(results[1].kind, CONVERT_DONE);
        EXPECT_EQ(results[2].kind, CONVERT_CANCELLED);
        EXPECT_GE(pageThreads == 1 ? h.worker->FilesStartedEarly() : h.worker->FilesTakenAhead(), 1);
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(out))
            left.insert(entry.path().filename().string());
        EXPECT_EQ(left, (std::set<std::string>{"file1.docx", "file2.docx"}));
        ExpectNoPackageFolderAhead();
    }
}

// Stopping the worker while files convert ahead joins them and leaves
// neither hidden outputs nor their package folders; nothing is reported
// after the stop.
TEST(ConversionWorker, StopWhileFilesConvertAheadLeavesNothingHidden)
{
    // A CSV job's output converted ahead is a folder of files.
    for (const auto& [format, pageThreads] : {std::pair{FORMAT_DOCX, 4}, {FORMAT_DOCX, 1}, {FORMAT_CSV, 4}}) {
        SCOPED_TRACE(std::to_string(format) + " " + std::to_string(pageThreads));
        Harness h(MakeStandardWriters(), MakeEnginePageSource());
        for (int i = 1; i <= 12; ++i) {
            const fs::path path = h.dir / ("file" + std::to_string(i) + ".pdf");
            MakePdf(path, 3);
            Import(h.list, path, format);
        }
        const fs::path out = h.dir / "out";
        fs::create_directory(out);
        std::atomic<bool> finished = false;
        CConversionBatch batch(h.list, *h.worker, Wide(out), &h.observer, [&] { finished = true; });
        batch.SetPageThreads(pageThreads);
        std::atomic<int> results = 0;
        h.observer.hook = [&](const ConversionStatus& s) {
            if (s.kind != CONVERT_PROGRESS)
                ++results;
        };
        h.router.target = &batch;
        batch.Start();
        while (results.load() < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        h.worker->Stop();
        const size_t reported = h.observer.Statuses().size();
        h.router.target = &h.observer;

        for (const auto& entry : fs::directory_iterator(out))
            EXPECT_NE(entry.path().filename().string().rfind(".pw-", 0), 0u) << entry.path();
        ExpectNoPackageFolderAhead();
        h.worker.reset();
        EXPECT_EQ(h.observer.Statuses().size(), reported) << "nothing is reported after Stop";
    }
}

// The id of a process that has ended (its parent has waited for it).
long EndedProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Another batch may take a folder output's name while the file converts: the
// output then goes to the next free name, and the other's folder keeps its
// files. A folder once made at the start and then written into took over the
// other batch's "sheet.csv".
TEST(ConversionWorker, AFolderOutputWhoseNameIsTakenMeanwhileTakesTheNextFreeName)
{
    Harness h(MakeStandardWriters(), MakeEnginePageSource());
    MakePdf(h.dir / "a.pdf", 1);
    struct Case {
        int format;
        std::string file;  // what the output folder holds
    };
    for (const Case& c : {Case{FORMAT_CSV, "sheet.csv"}, Case{FORMAT_IMAGE, "1.jpeg"}}) {
        SCOPED_TRACE(c.file);
        const fs::path out = h.dir / ("out" + std::to_string(c.format));
        fs::create_directory(out);
        ConversionJob job;
        job.inputPath = Wide(h.dir / "a.pdf");
        job.format = c.format;
        job.pageList = {1};
        job.fileIndex = 1;
        job.excelOptions.oneSheet = 1;
        job.imageResolution = 72;
        job.outputPath = MakeUniqueOutputPath(Wide(out), L"a.pdf", c.format);
        ASSERT_EQ(job.outputPath, Wide(out / "a"));
        EXPECT_FALSE(fs::exists(out / "a")) << "the name is claimed when the output is complete";
        // Another batch takes the name and writes its file there.
        fs::create_directory(out / "a");
        std::ofstream(out / "a" / c.file) << "another batch's";

        h.worker->BeginBatch();
        const size_t before = h.observer.Results().size();
        h.worker->SubmitJobs({job});
        ASSERT_TRUE(h.observer.WaitForResults(before + 1));
        const ConversionStatus result = h.observer.Results().back();
        ASSERT_EQ(result.kind, CONVERT_DONE) << std::string(result.message.begin(), result.message.end());
        EXPECT_EQ(result.outputPath, Wide(out / "a(1)"));
        EXPECT_EQ(ReadWholeFile(out / "a" / c.file), "another batch's");
        EXPECT_EQ(std::distance(fs::directory_iterator(out / "a"), fs::directory_iterator()), 1);
        EXPECT_GT(fs::file_size(out / "a(1)" / c.file), 0u);
        for (const auto& entry : fs::directory_iterator(out))
            EXPECT_NE(entry.path().filename().string().rfind(".pw-", 0), 0u) << entry.path();
    }
}

// What a killed run left in the output folder (files converted ahead, partial
// packages, a folder output being written) goes when the next batch starts
// there. A live run elsewhere holds the folder's lock (WorkLocks tests); one
// running here under its process id keeps its names even without a lock, as
// do names not exactly ours.
TEST(ConversionWorker, ABatchClearsWhatEndedRunsLeftInItsFolder)
{
    Harness h;
    MakePdf(h.dir / "a.pdf", 1);
    Import(h.list, h.dir / "a.pdf", FORMAT_DOCX);
    const fs::path out = h.dir / "out";
    fs::create_directories(out / "elsewhere");
    std::ofstream(out / "elsewhere" / "keep.txt") << "x";
    const std::string ended = std::to_string(EndedProcessId());
    const std::string running = std::to_string(getppid());

    const std::vector<std::string> swept = {
        ".pw-" + ended + "-3.tmp",          ".pw-" + ended + "-ahead-12.docx", ".pw-zip-" + ended + "-0.tmp",
        ".pw-" + ended + "-4.tmp/1.jpeg",   ".pw-gone-" + ended + "-1/x",      ".pw-" + ended + "-5.tmp/deep/er",
    };
    const std::vector<std::string> kept = {
        ".pw-" + running + "-3.tmp",       ".pw-" + running + "-ahead-1.rtf", ".pw-" + running + "-4.tmp/1.jpeg",
        ".pw-" + ended + "-3.tmpx",        ".pw-" + ended + "-x.tmp",
        "pw-" + ended + "-3.tmp",          ".pw-" + ended + "-ahead-1",       ".pw-" + ended + "-ahead-1.DOCX",
        ".pw-" + ended + "3.tmp",          ".pw--3.tmp",                      "report.docx",
    };
    for (const auto& list : {swept, kept}) {
        for (const std::string& name : list) {
            fs::create_directories((out / name).parent_path());
            std::ofstream(out / name) << "x";
        }
    }
    // A link of our pattern goes, never what it points at.
    fs::create_directory_symlink(out / "elsewhere", out / (".pw-" + ended + "-6.tmp"));

    ASSERT_TRUE(h.RunBatch(out));
    for (const std::string& name : swept)
        EXPECT_FALSE(fs::exists(out / fs::path(name).begin()->string())) << name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / (".pw-" + ended + "-6.tmp"))));
    EXPECT_TRUE(fs::exists(out / "elsewhere" / "keep.txt"));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(out / name)) << name;
}

}  // namespace

namespace {

// Pages of plain lines for the recogniser.
void MakeTextPdf(const fs::path& path, int pages)
{
    pwtest::PdfBuilder builder;
    for (int i = 1; i <= pages; ++i) {
        auto& page = builder.AddPage();
        for (int line = 0; line < 12; ++line)
            page.Text(72, 72 + line * 22,
                      "Line " + std::to_string(line) + " of page " + std::to_string(i) + " reads several plain words",
                      pwtest::TextStyle{pwtest::Font::TimesRoman, 12});
    }
    builder.Save(path);
}

}  // namespace

// The recognisers of a batch hold their language's models until the worker
// goes idle, whichever thread recognised: page threads of their own, or the
// worker's one page thread, which keeps its recogniser from file to file.
TEST(ConversionWorker, EveryRecogniserIsLetGoOnceTheWorkerIsIdle)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        Harness h(MakeStandardWriters(), MakeEnginePageSource());
        const fs::path out = h.dir / "out";
        fs::create_directory(out);
        for (const char* name : {"first.pdf", "second.pdf"}) {
            MakeTextPdf(h.dir / name, 2);
            CDocumentItem* item = Import(h.list, h.dir / name, FORMAT_TXT);
            item->ocr = 1;
            item->ocrLanguageIndex = OcrLanguageIndex("eng");
        }
        ASSERT_TRUE(h.worker->WaitForMemoryLetGo(0, std::chrono::minutes(1)));
        const size_t seen = h.worker->MemoryLetGoCount();
        ASSERT_TRUE(h.RunBatch(out, threads, std::chrono::minutes(5)));
        ASSERT_EQ(h.observer.Results().size(), 2u);
        for (const auto& result : h.observer.Results())
            EXPECT_EQ(result.kind, CONVERT_DONE);
        ASSERT_TRUE(h.worker->WaitForMemoryLetGo(seen, std::chrono::minutes(1)));
        EXPECT_EQ(OcrThreadsHeld(), 0u);
    }
}

// Every page thread of an OCR batch recognises with models of its own and
// frees its page images into a heap arena of its own, whose free end (about
// 60 MB an arena) stayed counted to the process after the threads had ended;
// once the worker has gone idle the process holds about what it held before
// the batch.
TEST(ConversionWorker, MemoryOfAnOcrBatchIsGivenBackOnceTheWorkerIsIdle)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocator keeps freed memory in its own quarantine";
#endif
    Harness h(MakeStandardWriters(), MakeEnginePageSource());
    const fs::path out = h.dir / "out";
    fs::create_directory(out);
    MakeTextPdf(h.dir / "scan.pdf", 8);
    CDocumentItem* item = Import(h.list, h.dir / "scan.pdf", FORMAT_DOCX);
    item->ocr = 1;
    item->ocrLanguageIndex = OcrLanguageIndex("eng");
    // What the worker readied for a first page is let go first.
    ASSERT_TRUE(h.worker->WaitForMemoryLetGo(0, std::chrono::minutes(1)));
    const long before = ResidentKilobytes();
    const size_t seen = h.worker->MemoryLetGoCount();
    ASSERT_TRUE(h.RunBatch(out, 8, std::chrono::minutes(5)));
    const long after = ResidentKilobytes();
    EXPECT_EQ(h.observer.Results().at(0).kind, CONVERT_DONE);
    ASSERT_TRUE(h.worker->WaitForMemoryLetGo(seen, std::chrono::minutes(1)));
    const long idle = ResidentKilobytes();
    EXPECT_LE(idle, before + 50 * 1024) << "before " << before << " KB, after the batch " << after << " KB on "
                                        << h.worker->PageThreadsUsed() << " page threads";
}

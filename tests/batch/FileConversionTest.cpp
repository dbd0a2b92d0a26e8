// One file's conversion step by step over the real page pipeline and writers:
// a step that fails or is cancelled stops the page threads started for the
// file, leaves nothing behind and lets the next file convert.
#include "batch/ConversionWorker.h"
#include "batch/StandardWriters.h"
#include "platform/ProgramFolder.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/NoReplaceRefusal.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace batchtest;

namespace {

struct WorkerRun : ConversionObserver {
    WorkerRun() : worker(MakeEnginePageSource(), MakeStandardWriters()) { worker.Start(this, nullptr, ProgramFolderW()); }
    void OnConversionStatus(const ConversionStatus& status) override
    {
        if (onStatus)
            onStatus(status);
    }

    pwtest::TempDir dir;
    CConversionWorker worker;
    std::function<void(const ConversionStatus&)> onStatus;
};

ConversionJob JobFor(const fs::path& input, const fs::path& output, int format, int pages, int threads)
{
    ConversionJob job;
    job.inputPath = Wide(input);
    job.outputPath = Wide(output);
    job.title = L"file";
    job.format = format;
    job.fileIndex = 1;
    job.pageThreads = threads;
    for (int i = 1; i <= pages; ++i)
        job.pageList.push_back(i);
    return job;
}

int Power10(int exponent)
{
    int value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// A book of `pages` pages, each with a line of text.
void WriteBook(const fs::path& path, int pages)
{
    pwtest::PdfBuilder builder;
    for (int i = 1; i <= pages; ++i)
        builder.AddPage().Text(72, 100, "Page " + std::to_string(i) + " of the book");
    builder.Save(path);
}

TEST(FileConversion, AFileThatStopsAtAnyStepLeavesNothingAndTheNextFileConverts)
{
    WorkerRun run;
    constexpr int kPages = 6;
    WriteBook(run.dir / "book.pdf", kPages);
    std::ofstream(run.dir / "garbage.pdf") << "this is no PDF document at all";

    struct Case {
        const char* name;
        const char* input;
        int format;
        const char* output;        // under the run's folder
        int cancelAtStatus;        // the progress status after which the file is cancelled, 0: none
        int result;
        const char* messageStart;  // empty: no message
    };
    const Case cases[] = {
        // Opening fails while the page threads already open the file too.
        {"open fails", "garbage.pdf", FORMAT_DOCX, "out/garbage.docx", 0, CONVERT_FAILED,
         "the file is damaged or is not a PDF document"},
        {"open fails, folder output", "garbage.pdf", FORMAT_IMAGE, "out/garbage", 0, CONVERT_FAILED,
         "the file is damaged or is not a PDF document"},
        // The output cannot begin: its folder's parent does not exist.
        {"begin fails", "book.pdf", FORMAT_IMAGE, "missing/book", 0, CONVERT_FAILED,
         "the output folder cannot be made beside"},
        {"cancel after the first page", "book.pdf", FORMAT_DOCX, "out/book.docx", 2, CONVERT_CANCELLED, ""},
        // Every page is written; the output is not finished yet.
        {"cancel after the last page", "book.pdf", FORMAT_DOCX, "out/book.docx", 2 * kPages, CONVERT_CANCELLED, ""},
        {"cancel after the last page, folder output", "book.pdf", FORMAT_IMAGE, "out/book", 2 * kPages,
         CONVERT_CANCELLED, ""},
    };
    for (const Case& c : cases) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " page threads");
            fs::remove_all(run.dir / "out");
            fs::create_directories(run.dir / "out");
            int statuses = 0;
            run.onStatus = [&](const ConversionStatus&) {
                if (++statuses == c.cancelAtStatus)
                    run.worker.Cancel();
            };
            std::wstring message;
            const ConversionJob job = JobFor(run.dir / c.input, run.dir / c.output, c.format, kPages, threads);
            EXPECT_EQ(run.worker.ConvertFile(job, message), c.result) << Narrow(message);
            EXPECT_EQ(Narrow(message).rfind(c.messageStart, 0), 0u) << Narrow(message);
            EXPECT_TRUE(fs::is_empty(run.dir / "out")) << "a file that stops leaves no output";
            EXPECT_FALSE(fs::exists(run.dir / "missing"));

            // The next file converts whole with the same writers and engine.
            run.onStatus = nullptr;
            run.worker.BeginBatch();
            const fs::path next = run.dir / "out" / (std::string("next") + (c.format == FORMAT_IMAGE ? "" : ".docx"));
            ASSERT_EQ(run.worker.ConvertFile(JobFor(run.dir / "book.pdf", next, c.format, kPages, threads), message),
                      CONVERT_DONE)
                << Narrow(message);
            EXPECT_EQ(run.worker.PagesWritten(), kPages);
            EXPECT_EQ(run.worker.PagesFailed(), 0);
            EXPECT_TRUE(run.worker.PlacedOutput().empty());
            EXPECT_TRUE(fs::exists(next));
        }
    }
}

// A cancel that stands when the file opens ends the count of its page tree,
// a million pages of shared kids here: the file is cancelled before any page
// converts and leaves nothing, and the next file converts.
TEST(FileConversion, ACancelWhileThePageTreeIsCountedEndsTheFileBeforeAnyPage)
{
    WorkerRun run;
    // Objects 8 to 12 are five levels that each list the next ten times;
    // the last lists page 3.
    std::vector<std::string> levels;
    for (int level = 0; level < 5; ++level) {
        const std::string kid = level < 4 ? std::to_string(9 + level) + " 0 R " : "3 0 R ";
        std::string kids;
        for (int i = 0; i < 10; ++i)
            kids += kid;
        levels.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(100000 / Power10(level)) +
                         " >>");
    }
    e2etest::WritePdfWithPageTree(run.dir / "tree.pdf", "Opening leaf", "Closing leaf",
                                  "<< /Type /Pages /Kids [8 0 R 8 0 R 8 0 R 8 0 R 8 0 R 8 0 R 8 0 R 8 0 R 8 0 R "
                                  "8 0 R] /Count 1000000 >>",
                                  levels);
    fs::create_directories(run.dir / "out");
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        int statuses = 0;
        run.onStatus = [&](const ConversionStatus&) { ++statuses; };
        run.worker.Cancel();
        std::wstring message;
        EXPECT_EQ(run.worker.ConvertFile(JobFor(run.dir / "tree.pdf", run.dir / "out" / "tree.docx", FORMAT_DOCX, 10,
                                                threads),
                                         message),
                  CONVERT_CANCELLED);
        EXPECT_EQ(statuses, 0) << "no page converted";
        EXPECT_EQ(message, L"");
        EXPECT_TRUE(fs::is_empty(run.dir / "out"));
        run.worker.BeginBatch();
    }
    run.onStatus = nullptr;
    std::wstring message;
    ASSERT_EQ(run.worker.ConvertFile(JobFor(run.dir / "tree.pdf", run.dir / "out" / "tree.docx", FORMAT_DOCX, 3, 4),
                                     message),
              CONVERT_DONE)
        << Narrow(message);
    EXPECT_EQ(run.worker.PagesWritten(), 3);
}

// The worker whose job another program cancels as it writes into the
// job's folder output, while that output is claimed entry by entry.
CConversionWorker* g_cancelledWorker = nullptr;
bool g_anotherWrote = false;

// FAT through FUSE's rename, while another program, as the first page image
// moves into the output folder "book", writes a file and a folder of its own
// there and cancels the job.
int RenameWhileAnotherWritesAndCancels(int fromFolder, const char* from, int toFolder, const char* to)
{
    struct stat source {};
    std::error_code ignored;
    const fs::path folder = fs::canonical(pwtest::PathAt(toFolder, to).parent_path(), ignored);
    if (!g_anotherWrote && folder.filename() == "book" &&
        ::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(source.st_mode)) {
        g_anotherWrote = true;
        std::ofstream(folder / "theirs.txt") << "theirs";
        fs::create_directory(folder / "sub");
        std::ofstream(folder / "sub" / "deep.txt") << "theirs";
        g_cancelledWorker->Cancel();
    }
    return pwtest::RenameLosingFolderContents(fromFolder, from, toFolder, to);
}

// A folder output cancelled once claimed loses the page images the job
// brought there, and only those: what another program wrote into the folder
// meanwhile, a file and a folder with a file in it, stays.
TEST(FileConversion, ACancelledFolderOutputKeepsWhatAnotherWroteIntoIt)
{
    WorkerRun run;
    constexpr int kPages = 3;
    WriteBook(run.dir / "book.pdf", kPages);
    fs::create_directories(run.dir / "out");
    const pwtest::NoReplaceRefusal refusal(pwtest::NoReplaceSupport::AsFatThroughFuse);
    NoReplaceCallsInUse().rename = RenameWhileAnotherWritesAndCancels;
    g_cancelledWorker = &run.worker;
    g_anotherWrote = false;
    std::wstring message;
    EXPECT_EQ(run.worker.ConvertFile(JobFor(run.dir / "book.pdf", run.dir / "out" / "book", FORMAT_IMAGE, kPages, 1),
                                     message),
              CONVERT_CANCELLED)
        << Narrow(message);
    ASSERT_TRUE(g_anotherWrote);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(run.dir / "out"))
        left.push_back(entry.path().lexically_relative(run.dir / "out").string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"book", "book/sub", "book/sub/deep.txt", "book/theirs.txt"}));
}

}  // namespace

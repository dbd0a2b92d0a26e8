// What a file's failing pages leave through the real worker: the library's
// line on the error output for the first page of a conversion of the file
// that cannot be loaded, whatever else converts or previews the same file at
// the same time, and the library's reason for a page that cannot be drawn in
// the message of every format, page images included.
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/PageSource.h"
#include "engine/ConversionEngine.h"
#include "model/Encoding.h"
#include "model/TextPage.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// Four pages by the tree's count, of which the library loads pages 1 and 4:
// pages 2 and 3 are entries of the tree that name no object of the file.
void WritePdfWithTwoUnloadablePages(const fs::path& path)
{
    // References to objects the file lacks: entries the tree holds, no pages.
    WritePdfWithPageTree(path, "Opening leaf", "Closing leaf",
                         "<< /Type /Pages /Kids [3 0 R 98 0 R 99 0 R 5 0 R] /Count 4 >>", {});
}

// The real page pipeline, one page after another on the worker's thread,
// where another engine, as a preview's, loads page `previewPage` of `previewed`
// with its tables just before the conversion's page `before`.
class PreviewBesidePages final : public PageSource {
public:
    PreviewBesidePages(fs::path previewed, int previewPage, int before, bool& previewLoaded)
        : previewLoaded_(previewLoaded), pages_(MakeEnginePageSource()), previewed_(std::move(previewed)),
          previewPage_(previewPage), before_(before)
    {
    }

    std::unique_ptr<nsPDFData::CTextPage> ConvertPage(CConversionEngine& engine, int pageNumber,
                                                      const PageOptions& options, std::string& error) override
    {
        if (pageNumber == before_) {
            const std::unique_ptr<CConversionEngine> preview = CConversionEngine::InitWithoutFontMap();
            if (preview->OpenDocument(Utf8ToWString(previewed_.string()), "", "") > 0) {
                std::string why;
                previewLoaded_ =
                    CConversionEngine::LoadPageWithTables(*preview, previewPage_, PageOptions{}, &why) != nullptr;
            }
        }
        return pages_->ConvertPage(engine, pageNumber, options, error);
    }

    bool& previewLoaded_;  // the test's, which outlives the batch

private:
    std::unique_ptr<PageSource> pages_;
    fs::path previewed_;
    int previewPage_;
    int before_;
};

// The real page pipeline, where two conversions of one file (the first to
// `firstFormat`, the second to another) meet in a set order: the first's
// pages after its first convert once the second has converted its first
// page (both conversions have begun), and the second's pages after its
// first once the first has converted pages 2 and 3.
class MeetingPages final : public PageSource {
public:
    explicit MeetingPages(int firstFormat) : pages_(MakeEnginePageSource()), firstFormat_(firstFormat) {}

    std::unique_ptr<nsPDFData::CTextPage> ConvertPage(CConversionEngine& engine, int pageNumber,
                                                      const PageOptions& options, std::string& error) override
    {
        const bool first = options.format == firstFormat_;
        if (pageNumber > 1) {
            // The limit only guards against a hang.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, std::chrono::minutes(10),
                              [&] { return first ? secondBegun_ : firstMiddlePages_ == 2; });
        }
        std::unique_ptr<nsPDFData::CTextPage> page = pages_->ConvertPage(engine, pageNumber, options, error);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!first && pageNumber == 1)
                secondBegun_ = true;
            if (first && (pageNumber == 2 || pageNumber == 3))
                ++firstMiddlePages_;
        }
        changed_.notify_all();
        return page;
    }
    bool ConvertsConcurrently() const override { return true; }

private:
    std::unique_ptr<PageSource> pages_;
    const int firstFormat_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool secondBegun_ = false;
    int firstMiddlePages_ = 0;
};

// The lines of `printed` that say a page cannot be loaded.
int LoadLines(const std::string& printed)
{
    static const std::regex line("cannot load page [0-9]+\n");
    return static_cast<int>(std::distance(std::sregex_iterator(printed.begin(), printed.end(), line),
                                          std::sregex_iterator()));
}

}  // namespace

// The same file twice in one batch converts on several threads at once, the
// second ahead of its turn, both begun before either meets a page that cannot
// be loaded: each conversion says its first such page, and nothing more.
TEST(PageFailureLinesEndToEnd, EachConversionOfOneFileSaysItsFirstUnloadablePageWhenBothConvertAtOnce)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    WritePdfWithTwoUnloadablePages(dir / "gap.pdf");
    CDocumentList list;
    list.Append(ImportForTest(dir / "gap.pdf", FORMAT_TXT, 1));
    list.Append(ImportForTest(dir / "gap.pdf", FORMAT_RTF, 2));
    batchtest::RecordingObserver observer;
    testing::internal::CaptureStderr();
    const bool finished = RunRealBatch(list, out, observer, std::make_unique<MeetingPages>(FORMAT_TXT));
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    const std::vector<ConversionStatus> results = observer.Results();
    ASSERT_EQ(results.size(), 2u);
    for (const ConversionStatus& result : results) {
        EXPECT_EQ(result.kind, CONVERT_DONE) << WStringToUtf8(result.message);
        EXPECT_EQ(result.pagesFailed, 2);
    }
    EXPECT_EQ(LoadLines(printed), 2) << printed;
    EXPECT_EQ(printed.size(), 2 * std::string("cannot load page 2\n").size()) << printed;
}

// An engine outside the conversion (a preview's) that fails a page says its
// own line and leaves the conversion's alone: the conversion says its first
// unloadable page once, whether the preview failed the same file's page
// before it or another file's page between the conversion's failing pages.
TEST(PageFailureLinesEndToEnd, APreviewFailingAPageNeitherTakesNorRepeatsTheConversionsLine)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    WritePdfWithTwoUnloadablePages(dir / "gap.pdf");
    WritePdfWithUnloadablePage(dir / "other.pdf", "First leaf", "Last leaf");
    struct Case {
        const char* name;
        fs::path previewed;
        int before;  // the conversion's page the preview comes before
    };
    const std::vector<Case> cases = {
        {"the same file, before the conversion's first failing page", dir / "gap.pdf", 2},
        {"another file, between the conversion's failing pages", dir / "other.pdf", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocumentList list;
        list.Append(ImportForTest(dir / "gap.pdf", FORMAT_TXT, 1));
        bool previewLoaded = true;
        auto pages = std::make_unique<PreviewBesidePages>(c.previewed, 2, c.before, previewLoaded);
        batchtest::RecordingObserver observer;
        testing::internal::CaptureStderr();
        const bool finished = RunRealBatch(list, out, observer, std::move(pages));
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(finished);
        EXPECT_FALSE(previewLoaded) << "the preview's page loads";
        const std::vector<ConversionStatus> results = observer.Results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, CONVERT_DONE) << WStringToUtf8(results[0].message);
        EXPECT_EQ(results[0].pagesFailed, 2);
        // The preview's line and the conversion's, each for page 2.
        EXPECT_EQ(printed, "cannot load page 2\ncannot load page 2\n");
        fs::remove_all(out);
        fs::create_directory(out);
    }
}

// A page whose content the library cannot run gives its page image's job the
// library's reason, as it gives a text job: the two messages are the same.
TEST(PageFailureLinesEndToEnd, APageThatCannotBeDrawnGivesItsPageImageJobTheLibrarysReason)
{
    struct Case {
        const char* name;
        std::string parameters;  // of the second page's content stream
        std::string reason;      // in both messages; empty: any but the plain one
    };
    const std::vector<Case> cases = {
        {"a predictor over more colour components than any colour space has",
         "/Predictor 12 /Colors 536870913 /Columns 1", "too many color components (536870913 > 32)"},
        {"a predictor of three bits a sample", "/Predictor 10 /Colors 1 /BitsPerComponent 3 /Columns 8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pwtest::TempDir dir;
        const fs::path out = dir / "out";
        fs::create_directory(out);
        WritePdfWithUnrunnablePage(dir / "stuck.pdf", "Opening leaf", "Closing leaf", c.parameters);
        CDocumentList list;
        list.Append(ImportForTest(dir / "stuck.pdf", FORMAT_TXT, 1));
        list.Append(ImportForTest(dir / "stuck.pdf", FORMAT_IMAGE, 2));
        batchtest::RecordingObserver observer;
        testing::internal::CaptureStderr();
        const bool finished = RunRealBatch(list, out, observer);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(finished);
        const std::vector<ConversionStatus> results = observer.Results();
        ASSERT_EQ(results.size(), 2u);
        const std::string text = WStringToUtf8(results[0].message);
        const std::string images = WStringToUtf8(results[1].message);
        for (const ConversionStatus& result : results) {
            EXPECT_EQ(result.kind, CONVERT_DONE) << WStringToUtf8(result.message);
            EXPECT_EQ(result.pagesWritten, 2);
            EXPECT_EQ(result.pagesFailed, 1);
        }
        EXPECT_EQ(text.rfind("page 2 could not be converted: ", 0), 0u) << text;
        if (!c.reason.empty()) {
            EXPECT_EQ(text, "page 2 could not be converted: " + c.reason);
        }
        EXPECT_EQ(images, text);
        EXPECT_EQ(images.find("cannot be rendered"), std::string::npos) << images;
    }
}

// The window's conversion driving without the window: a view that records
// what it is asked to show, the real worker, and small PDFs made here.
#include "app/ConversionController.h"
#include "tests/app/WindowTestWait.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "platform/ProgramFolder.h"
#include "platform/StopWatchdog.h"
#include "tests/support/ChildEnvironment.h"
#include "tests/support/HeavyPrimitivePdf.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class RecordingView : public ConversionView {
public:
    void OnConvertingChanged() override { convertingSeen.push_back(controller->IsConverting()); }
    void ShowProgress(int position) override { progress.push_back(position); }
    void RefreshRow(int row) override { rowsRefreshed.push_back(row); }
    void RefreshStatusColumn() override { ++statusRefreshes; }
    void ShowConvertingFile(int index) override
    {
        shownFiles.push_back(index);
        shownWhileConverting = shownWhileConverting && controller->IsConverting();
    }
    void ShowScannedNotice(const std::vector<std::wstring>& files) override { notices.push_back(files); }
    void OnWorkerStopped() override { ++stopped; }

    int LastProgress() const { return progress.empty() ? -1 : progress.back(); }
    bool RowRefreshed(int row) const
    {
        return std::find(rowsRefreshed.begin(), rowsRefreshed.end(), row) != rowsRefreshed.end();
    }

    CConversionController* controller = nullptr;
    std::vector<bool> convertingSeen;
    std::vector<int> progress;
    std::vector<int> rowsRefreshed;
    int statusRefreshes = 0;
    std::vector<int> shownFiles;
    bool shownWhileConverting = true;
    std::vector<std::vector<std::wstring>> notices;
    int stopped = 0;
};

class ConversionControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir / "out");
        view.controller = &controller;
        controller.StartWorker(ProgramFolderW());
        ASSERT_NE(controller.Worker(), nullptr);
    }

    // A document of text pages, or of one full-page picture, in the list.
    fs::path Add(const std::string& name, int pages, bool picture = false)
    {
        const fs::path path = dir / name;
        pwtest::PdfBuilder pdf;
        for (int page = 1; page <= pages; ++page) {
            if (picture)
                pdf.AddPage().Image(0, 0, 612, 792, pwtest::RgbImage::Quadrants(64, 64));
            else
                pdf.AddPage().Text(72, 100, "Words on page " + std::to_string(page));
        }
        pdf.Save(path);
        auto item = std::make_unique<CDocumentItem>();
        item->inputPath = path.wstring();
        item->fileName = path.filename().wstring();
        item->pageRangeText = L"All Pages";
        item->SetPageCount(pages);
        item->index = documents.Count() + 1;
        item->status = DOC_STATUS_READY;
        item->SetStatusText(DOC_STATUS_READY);
        documents.Append(std::move(item));
        return path;
    }
    std::wstring Out() const { return (dir / "out").wstring(); }

    pwtest::TempDir dir;
    CDocumentList documents;
    RecordingView view;
    CConversionController controller{documents, view};
};

TEST_F(ConversionControllerTest, ABatchShowsItsFilesAndProgressAndKeepsWhyAFileFailed)
{
    Add("one.pdf", 2);
    const fs::path vanishing = Add("vanishing.pdf", 1);
    Add("picture.pdf", 1, true);
    fs::remove(vanishing);

    controller.Start(Out(), 1);
    ASSERT_TRUE(controller.IsConverting());
    ASSERT_TRUE(WaitFor([&] { return !controller.IsConverting(); }, 120000));
    EXPECT_EQ(view.convertingSeen, (std::vector<bool>{true, false}));
    // Each file's result reaches its row, at full progress.
    for (int row : {0, 1, 2})
        EXPECT_TRUE(view.RowRefreshed(row)) << row;
    EXPECT_EQ(view.LastProgress(), 100);
    for (int position : view.progress)
        EXPECT_TRUE(position >= 0 && position <= 100) << position;
    EXPECT_TRUE(view.shownWhileConverting) << "no file is shown after the batch ended";
    for (int index : view.shownFiles)
        EXPECT_TRUE(index >= 1 && index <= 3) << index;

    EXPECT_TRUE(controller.FailureReason(1).isEmpty());
    EXPECT_FALSE(controller.FailureReason(2).isEmpty());
    EXPECT_TRUE(controller.FailureReason(3).isEmpty());
    EXPECT_TRUE(fs::exists(dir / "out" / "one.docx"));

    // The notice of scanned-looking files comes once the report that ended
    // the batch has returned.
    ASSERT_TRUE(WaitFor([&] { return !view.notices.empty(); }));
    ASSERT_EQ(view.notices.size(), 1u);
    ASSERT_EQ(view.notices[0].size(), 1u);
    EXPECT_NE(view.notices[0][0].find(L"picture.pdf"), std::wstring::npos);

    // A new batch starts with no reasons of the last one.
    controller.ForgetFailureReasons();
    EXPECT_TRUE(controller.FailureReason(2).isEmpty());
}

TEST_F(ConversionControllerTest, ACancelledBatchEndsWithoutTheNoticeAndLeavesNothingOfTheFileCancelled)
{
    Add("picture.pdf", 1, true);
    Add("long.pdf", 40);
    controller.Start(Out(), 1);
    // Cancelled while the second file is on its way.
    ASSERT_TRUE(WaitFor([&] { return view.RowRefreshed(0) && view.LastProgress() > 0 && view.LastProgress() < 100; }));
    controller.Cancel();
    ASSERT_TRUE(WaitFor([&] { return !controller.IsConverting(); }));
    EXPECT_EQ(view.convertingSeen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(fs::exists(dir / "out" / "long.docx"));
    EXPECT_TRUE(controller.FailureReason(2).isEmpty()) << "a cancel is no failure";
    // A notice would follow at once after the batch's end.
    QApplication::processEvents();
    EXPECT_TRUE(view.notices.empty());
    // The worker takes the next batch.
    EXPECT_NE(controller.Worker(), nullptr);
}

TEST_F(ConversionControllerTest, StoppingDuringABatchDropsLaterReportsAndSaysOnceWhenTheWorkerHasStopped)
{
    Add("long.pdf", 40);
    controller.Start(Out(), 1);
    ASSERT_TRUE(WaitFor([&] { return view.LastProgress() > 0 && view.LastProgress() < 100; }));
    const size_t reportsBefore = view.progress.size() + view.rowsRefreshed.size();
    controller.BeginStop();
    ASSERT_TRUE(WaitFor([&] { return view.stopped > 0; }));
    EXPECT_EQ(controller.Worker(), nullptr);
    EXPECT_EQ(view.progress.size() + view.rowsRefreshed.size(), reportsBefore) << "no report after the stop began";
    EXPECT_EQ(view.convertingSeen, std::vector<bool>{true}) << "the stopped batch never reports an end";
    EXPECT_FALSE(fs::exists(dir / "out" / "long.docx"));
    // Once stopped, stopping again neither waits nor tells the view again.
    controller.Stop();
    QApplication::processEvents();
    EXPECT_EQ(view.stopped, 1);
    // Nothing converts without a worker.
    controller.Cancel();
    EXPECT_EQ(controller.Worker(), nullptr);
}

// A window closed while a page thread is inside one call of the library
// that answers no cancel (the preloaded decoder holds it there for good, and
// says so by making its mark): its stop returns at once, the worker cannot
// stop, and the program ends with the close's status within the watchdog's
// grace, leaving no output, no hidden work beside it and no private
// temporary folder. The death test's child runs this test again from its
// start, with the shim loaded: it works in the folder the parent made, which
// the environment names; the parent's environment is the child's while it
// runs.
[[noreturn]] void CloseWhileAPageIsInsideTheLibrary(const fs::path& scratch)
{
    // Should the program never end, the alarm ends it by a signal.
    alarm(120);
    StopWatchdog::SetWindowStopWatched(true);
    CDocumentList documents;
    RecordingView view;
    CConversionController controller{documents, view};
    view.controller = &controller;
    controller.StartWorker(ProgramFolderW());
    auto item = std::make_unique<CDocumentItem>();
    item->inputPath = (scratch / "picture.pdf").wstring();
    item->fileName = L"picture.pdf";
    item->pageRangeText = L"All Pages";
    item->SetPageCount(1);
    item->index = 1;
    item->status = DOC_STATUS_READY;
    item->SetStatusText(DOC_STATUS_READY);
    documents.Append(std::move(item));
    controller.Start((scratch / "out").wstring(), 1);
    WaitFor([&] { return fs::exists(scratch / "inside"); });
    controller.BeginStop();
    std::ofstream(scratch / "out" / "stop returned") << "at once";
    for (;;)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

TEST(ConversionControllerStop, AWindowClosedWhileAPageIsInsideTheLibraryEndsInTimeLeavingNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr const char* kFolderVariable = "PW_CONTROLLER_STOP_TEST_FOLDER";
    std::optional<pwtest::TempDir> made;
    fs::path scratch;
    std::optional<pwtest::EnvironmentOfChildren> child;
    if (const char* given = std::getenv(kFolderVariable)) {
        scratch = given;
    } else {
        made.emplace();
        scratch = made->path();
        fs::create_directories(scratch / "out");
        fs::create_directories(scratch / "tmp");
        pwtest::SaveJpegPicturePdf(scratch / "picture.pdf");
        child.emplace();
        child->Set(kFolderVariable, scratch.string());
        child->Set("TMPDIR", (scratch / "tmp").string());
        child->HoldInsideTheLibrary(PW_STUCK_IN_LIBRARY_SHIM, scratch / "inside");
    }
    EXPECT_EXIT(CloseWhileAPageIsInsideTheLibrary(scratch), ::testing::ExitedWithCode(0), "");
    child.reset();

    EXPECT_TRUE(fs::exists(scratch / "inside")) << "a page reached the decoder";
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(scratch / "out"))
        outputs.push_back(entry.path().filename().native());
    EXPECT_EQ(outputs, std::vector<std::string>{"stop returned"}) << "no output and no hidden work are left";
    // The child's own home for its settings lies there too, made by the
    // tests' main; no private temporary folder does.
    for (const auto& entry : fs::directory_iterator(scratch / "tmp"))
        EXPECT_NE(entry.path().filename().native().rfind("pagewright-", 0), 0u) << entry.path();
}

}  // namespace

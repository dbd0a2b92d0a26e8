#include "ui/detect/DlgDetectTable.h"
#include "ui/detect/ThreadBase.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How long a wait that only guards against a hang lasts; no test here
// expects to come near it.
constexpr auto kHangGuard = 2min;

class CountingThread : public CThreadBase_Win32 {
public:
    explicit CountingThread(std::atomic<int>& runs) : runs(runs) {}
    ~CountingThread() override { StopThread(); }
    std::atomic<int>& runs;

protected:
    void Run() override
    {
        ++runs;
        CThreadBase_Win32::Run();
    }
};

TEST(ThreadBase, CreatedSuspendedPausedAndStoppedWithoutPolling)
{
    std::atomic<int> neverRuns{0};
    {
        CountingThread never(neverRuns);
        EXPECT_EQ(never.GetState(), CThreadBase_Win32::THREAD_STATE_CREATED);
        // The destructor stops and joins the thread: had it not waited for
        // Resume, it would have run by then.
    }
    EXPECT_EQ(neverRuns.load(), 0) << "Run waits for Resume";
    std::atomic<int> runs{0};
    CountingThread thread(runs);
    thread.Resume();
    // The thread says nothing when its state changes: its state is asked
    // until it holds, for as long as a busy machine takes.
    const auto until = [&](int state) {
        const auto end = std::chrono::steady_clock::now() + kHangGuard;
        while (thread.GetState() != state && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return thread.GetState() == state;
    };
    EXPECT_TRUE(until(CThreadBase_Win32::THREAD_STATE_RUNNING));
    thread.RequestPause();
    EXPECT_TRUE(until(CThreadBase_Win32::THREAD_STATE_SELF_SUSPENDED));
    thread.Resume();
    EXPECT_TRUE(until(CThreadBase_Win32::THREAD_STATE_RUNNING));
    thread.RequestPause();
    EXPECT_TRUE(until(CThreadBase_Win32::THREAD_STATE_SELF_SUSPENDED));
    EXPECT_EQ(runs.load(), 1);
    // The destructor wakes the suspended thread and joins it.
}

// Runs the dialog modally the way the main window does, watching its text
// from the UI thread and acting on it. Each page after the first begins only
// once the watch has seen the text of the page before it, so no text goes
// unseen however the threads are scheduled.
struct DetectRun {
    std::vector<std::string> texts;      // each distinct text, in order
    std::vector<int> pagesWorked;
    bool ranModal = false;
};

DetectRun RunDetection(int pageCount, bool detectMode, std::function<void(int)> extraWork,
                       std::function<void(CDlgDetectTable&, const std::string&)> onText = {})
{
    DetectRun run;
    std::mutex workedLock;
    std::mutex seenLock;
    std::condition_variable seenChanged;
    std::vector<std::string> seen;
    const std::string pageText = detectMode ? "Detecting... Page " : "Analyzing... Page ";
    CDlgDetectTable dialog;
    dialog.SetJob(
        pageCount,
        [&](int page) {
            if (page > 1) {
                const std::string before = pageText + std::to_string(page - 1) + " of " + std::to_string(pageCount);
                std::unique_lock hold(seenLock);
                EXPECT_TRUE(seenChanged.wait_for(hold, kHangGuard, [&] {
                    return std::find(seen.begin(), seen.end(), before) != seen.end();
                })) << before << " was never shown";
            }
            if (extraWork)
                extraWork(page);
            std::lock_guard lock(workedLock);
            run.pagesWorked.push_back(page);
        },
        detectMode);
    QLabel* text = dialog.findChild<QLabel*>(QStringLiteral("1155"));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const std::string now = text->text().toStdString();
        if (!now.empty() && (run.texts.empty() || run.texts.back() != now)) {
            run.texts.push_back(now);
            {
                std::lock_guard hold(seenLock);
                seen.push_back(now);
            }
            seenChanged.notify_all();
            if (onText)
                onText(dialog, now);
        }
    });
    watch.start(2);
    {
        std::lock_guard lock(g_detectTableLock);
        dialog.Resume();
    }
    QTimer::singleShot(std::chrono::milliseconds(kHangGuard).count(), &dialog, [&] {
        ADD_FAILURE() << "the dialog did not close";
        dialog.done(0);
    });
    run.ranModal = dialog.exec() == QDialog::Accepted;
    watch.stop();
    std::lock_guard lock(workedLock);
    return run;
}

TEST(DetectTableDialog, ShowsEachPageAndClosesAfterTheLast)
{
    const DetectRun run = RunDetection(3, true, {});
    EXPECT_TRUE(run.ranModal);
    EXPECT_EQ(run.pagesWorked, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(run.texts, (std::vector<std::string>{"Detecting... Page 1 of 3", "Detecting... Page 2 of 3"}));
}

TEST(DetectTableDialog, AnalysisModeSaysAnalyzing)
{
    const DetectRun run = RunDetection(3, false, {});
    EXPECT_EQ(run.texts, (std::vector<std::string>{"Analyzing... Page 1 of 3", "Analyzing... Page 2 of 3"}));
}

TEST(DetectTableDialog, OnePageNeverShowsAPageTextAndNoPagesCloseAtOnce)
{
    const DetectRun one = RunDetection(1, true, {});
    EXPECT_TRUE(one.ranModal);
    EXPECT_EQ(one.pagesWorked, std::vector<int>{1});
    EXPECT_TRUE(one.texts.empty());

    // Closed by the thread's report, not by the guard against a hang.
    const DetectRun none = RunDetection(0, true, {});
    EXPECT_TRUE(none.ranModal);
    EXPECT_TRUE(none.pagesWorked.empty());
}

// Page 2's work waits until the test has cancelled, and the test cancels only
// once page 2's work has begun; pages after it are never worked on.
void CancelDuringPageTwo(const std::function<void(CDlgDetectTable&)>& cancel)
{
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    bool pageTwoBegun = false;
    bool pageTwoDone = false;
    bool cancelled = false;
    const DetectRun run = RunDetection(
        3, true,
        [&](int page) {
            if (page != 2)
                return;
            std::unique_lock hold(lock);
            pageTwoBegun = true;
            released.wait_for(hold, kHangGuard, [&] { return release; });
            pageTwoDone = true;
        },
        [&](CDlgDetectTable& dialog, const std::string& text) {
            if (text != "Detecting... Page 1 of 3")
                return;
            auto* poll = new QTimer(&dialog);
            QObject::connect(poll, &QTimer::timeout, &dialog, [&, poll] {
                {
                    std::lock_guard hold(lock);
                    if (!pageTwoBegun || cancelled)
                        return;
                }
                poll->stop();
                cancelled = true;
                cancel(dialog);
                {
                    // Page 2 ends only once released below: a cancel that
                    // waited for it would have come back only after the
                    // page gave up waiting.
                    std::lock_guard hold(lock);
                    EXPECT_FALSE(pageTwoDone) << "the window never waits for the page";
                }
                EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1155"))->text(), QStringLiteral("Canceling..."));
                EXPECT_TRUE(dialog.isVisible()) << "the dialog waits for the thread";
                std::lock_guard hold(lock);
                release = true;
                released.notify_all();
            });
            poll->start(1);
        });
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(run.ranModal);
    EXPECT_EQ(run.pagesWorked, (std::vector<int>{1, 2})) << "page 2 is finished, page 3 untouched";
    ASSERT_FALSE(run.texts.empty());
    EXPECT_EQ(run.texts.front(), "Detecting... Page 1 of 3");
}

TEST(DetectTableDialog, CancelFinishesThePageInProgress)
{
    CancelDuringPageTwo([](CDlgDetectTable& dialog) {
        dialog.findChild<QPushButton*>(QStringLiteral("1156"))->click();
    });
}

TEST(DetectTableDialog, EscapeIsCancel)
{
    CancelDuringPageTwo([](CDlgDetectTable& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
}

TEST(DetectTableDialog, TheMainWindowsSequenceReturnsWhenTheWalkEnds)
{
    std::vector<int> pages;
    CDlgDetectTable::RunOverAllPages(nullptr, 4, [&](int page) { pages.push_back(page); }, false);
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4}));
}

TEST(DetectTableDialog, WindowWithoutTitleBarAtItsSize)
{
    CDlgDetectTable dialog;
    EXPECT_EQ(dialog.size(), QSize(389, 102));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.isModal());
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("1156"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
}

}  // namespace

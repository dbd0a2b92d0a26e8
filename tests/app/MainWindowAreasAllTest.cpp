// The main window's commands over all pages: table detection and the
// re-analysis of every table area in the progress dialog, and the copy of one
// page's table layout to every page, on ruled-table PDFs made here.
#include "app/DocwrightDlg.h"

#include "analysis/tables/TableSummary.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "model/Encoding.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/detect/DlgDetectTable.h"
#include "ui/preview/PreviewLayout.h"

#include "tests/support/FakeMeasure.h"
#include "tests/support/RuledTablePdf.h"
#include "tests/support/TempDir.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How long a wait that only guards against a hang lasts.
constexpr auto kHangGuard = 2min;

using pwtest::NewPageArea;

// Pages count from 1 while pageAreas is indexed from 0, so page 3 reads pageAreas[2]; a page below
// 1 or past the document's count is out of range. The result holds borrowed pointers in stored
// order, and each is good only until its area is deleted or replaced, so callers fetch the list
// again after a walk.
std::vector<PageArea*> AreasOf(CDocumentItem& item, int page, int kind)
{
    std::vector<PageArea*> areas;
    for (const auto& area : item.pageAreas[static_cast<size_t>(page - 1)])
        if (area->areaKind == kind)
            areas.push_back(area.get());
    return areas;
}

// What a walk showed and did, watched from the UI thread while the dialog runs.
struct WalkSeen {
    std::vector<std::string> texts;  // each distinct text of 1155, in order
    // Stays false when the command returns without a visible dialog, which is how the locked
    // document's case is told apart.
    bool dialogSeen = false;
    bool overlaysPausedWhileShown = true;
};

// Two threads meet in this fixture. The walk calls the page hook, which blocks until the timer in
// Walk has read the previous page's text on the UI thread. The texts pass between them through
// textsShown, guarded by textsLock.
class AreasAll : public ::testing::Test {
protected:
    // Each page after the first begins once the watch has seen the text of
    // the page before it, so no text goes unseen however busy the machine.
    void SetUp() override { window.AreaTools().SetWalkPageHook(Pace()); }
    // The returned hook blocks its caller, so the walk has to call it off the UI thread: the timer
    // that ends the wait could not fire otherwise. It captures the fixture and must not be called
    // after it is gone.
    std::function<void(int)> Pace()
    {
        return [this](int page) {
            if (page < 2)
                return;
            // For page 3 this is "Page 2 of ", which is found inside "Detecting... Page 2 of 3"
            // and "Analyzing... Page 2 of 3" alike. The closing " of " keeps page 1 from matching
            // page 10.
            const std::string before = "Page " + std::to_string(page - 1) + " of ";
            std::unique_lock hold(textsLock);
            // The condition looks at the whole list, so a text recorded before the wait began
            // counts at once. When the time runs out the test fails but the walk goes on, and the
            // dialog can still close.
            EXPECT_TRUE(textsChanged.wait_for(hold, kHangGuard, [&] {
                return std::any_of(textsShown.begin(), textsShown.end(),
                                   [&](const std::string& text) { return text.find(before) != std::string::npos; });
            })) << before << "was never shown";
        };
    }

    // A document of `pages` pages shown in the window.
    void Show(int pages)
    {
        pwtest::WriteRuledTablePdf(dir / "tables.pdf", pages);
        // The document list takes ownership of the record, and item only borrows it.
        item = window.Documents().Append(std::make_unique<CDocumentItem>());
        item->inputPath = Utf8ToWString((dir / "tables.pdf").string());
        item->SetPageCount(pages);
        window.AreaServices().SetDocument(item);
    }

    // Runs a command that shows the detection dialog; `onText` acts on each new text.
    WalkSeen Walk(const std::function<void()>& command,
                  const std::function<void(CDlgDetectTable&, const std::string&)>& onText = {})
    {
        WalkSeen seen;
        {
            // Texts left from an earlier walk would satisfy the hook at once and let pages run
            // ahead of the watch.
            std::lock_guard hold(textsLock);
            textsShown.clear();
        }
        // The command blocks until its dialog has closed, so the dialog is observed by a timer
        // that fires inside the dialog's own event loop. Both timers have to be started before the
        // command.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = window.findChild<CDlgDetectTable*>();
            if (dialog == nullptr || !dialog->isVisible())
                return;
            seen.dialogSeen = true;
            // One reading without the pause makes this false for the rest of the walk.
            seen.overlaysPausedWhileShown = seen.overlaysPausedWhileShown && window.Preview().AreAreaOverlaysPaused();
            const std::string now = dialog->findChild<QLabel*>(QStringLiteral("1155"))->text().toStdString();
            // The timer reads the same label many times, so a text is taken only when it differs
            // from the last one recorded. An empty label is not recorded, which is why a walk that
            // shows no page text ends with an empty list.
            if (!now.empty() && (seen.texts.empty() || seen.texts.back() != now)) {
                seen.texts.push_back(now);
                {
                    std::lock_guard hold(textsLock);
                    textsShown.push_back(now);
                }
                // Notified after the lock is dropped, so the woken hook can take it straight away.
                // The text is already in seen.texts when onText runs.
                textsChanged.notify_all();
                if (onText)
                    onText(*dialog, now);
            }
        });
        watch.start(2);
        // A walk that never ends fails the test instead of hanging it.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the dialog did not close";
            // Ending the dialog lets the blocked command return, so the checks after it still run.
            if (auto* dialog = window.findChild<CDlgDetectTable*>())
                dialog->done(0);
        });
        guard.start(std::chrono::milliseconds(kHangGuard).count());
        command();
        watch.stop();
        guard.stop();
        EXPECT_EQ(window.findChild<CDlgDetectTable*>(), nullptr) << "the dialog is destroyed after its run";
        EXPECT_FALSE(window.Preview().AreAreaOverlaysPaused());
        return seen;
    }

    bool ButtonEnabled(int id) const { return window.Control(id)->isEnabled(); }

    pwtest::TempDir dir;
    CDocwrightDlg window;
    // Null until Show is called; the record itself belongs to the window's document list.
    CDocumentItem* item = nullptr;
    // The texts the watch saw in this walk, for the pages' pace.
    std::mutex textsLock;
    std::condition_variable textsChanged;
    std::vector<std::string> textsShown;
};

TEST_F(AreasAll, DetectionShowsEachPageAndGivesEveryPageItsTable)
{
    Show(3);
    // A selected area before the walk is forgotten: the walk replaces it.
    item->AddArea(NewPageArea(2, AREA_TABLE, 300, 500, 100, 50));
    // Index 1 is page 2, whose only area so far is the one just added at x 300. The walk deletes
    // that area, so a selection kept afterwards would point at freed memory.
    window.Preview().Editor().selectedArea = item->pageAreas[1][0].get();
    // Both buttons are switched on first so that finding them off at the end shows the walk did
    // it.
    window.AreaTools().EnableButton(AreaToolId::MergeCells, true);
    window.AreaTools().EnableButton(AreaToolId::SplitCells, true);

    const WalkSeen seen = Walk([&] { window.AreaTools().DetectTablesOnAllPages(); });
    EXPECT_TRUE(seen.dialogSeen);
    EXPECT_TRUE(seen.overlaysPausedWhileShown) << "no area overlay is painted while the walk runs";
    // Three pages give two texts, as the last page is not announced. The hook fits this: page 3
    // waits for page 2's text and nothing waits for page 3's.
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"Detecting... Page 1 of 3", "Detecting... Page 2 of 3"}));
    EXPECT_EQ(window.Preview().Editor().selectedArea, nullptr);
    for (int page = 1; page <= 3; ++page) {
        const std::vector<PageArea*> tables = AreasOf(*item, page, AREA_TABLE);
        ASSERT_EQ(tables.size(), 1u) << "page " << page;
        // The ruled table lies at about x 72. On page 2 this, with the count of one, tells the
        // detected table from the area placed earlier at x 300.
        EXPECT_NEAR(tables[0]->x, 72, 1.0) << "page " << page;
        ASSERT_NE(tables[0]->table, nullptr);
        const DetectedTable table = DescribeTable(*tables[0]->table);
        EXPECT_EQ(table.rows, 3);
        EXPECT_EQ(table.columns, 3);
        EXPECT_FALSE(item->undetectedPages[page - 1]);
    }
    EXPECT_FALSE(ButtonEnabled(CDocwrightDlg::IDC_MERGE_CELLS));
    EXPECT_FALSE(ButtonEnabled(CDocwrightDlg::IDC_SPLIT_CELLS));
}

// Page 2's work waits until the test has cancelled, and the test cancels only
// once page 2's work has begun: page 2 is still finished and page 3 keeps the
// areas it had.
TEST_F(AreasAll, CancelAndEscapeDuringPageTwoKeepPageTwoAndLeavePageThree)
{
    const std::vector<std::pair<std::string, std::function<void(CDlgDetectTable&)>>> cancels = {
        {"Cancel", [](CDlgDetectTable& d) { d.findChild<QPushButton*>(QStringLiteral("1156"))->click(); }},
        {"Esc", [](CDlgDetectTable& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const auto& [name, cancel] : cancels) {
        SCOPED_TRACE(name);
        // The second pass uses the same document again, so the areas found by the first are
        // deleted before it starts.
        if (item == nullptr)
            Show(3);
        item->DeleteAllAreas();
        // The mark for an untouched page 3: a detected table would be at about x 72, not 300.
        item->AddArea(NewPageArea(3, AREA_TABLE, 300, 500, 100, 50));
        std::mutex lock;
        std::condition_variable released;
        bool release = false;
        bool pageTwoBegun = false;
        std::vector<int> pagesStarted;
        // Takes the place of the pacing hook for this walk. It refers to variables of this loop
        // pass, so it has to be replaced again before the pass ends.
        window.AreaTools().SetWalkPageHook([&](int page) {
            std::unique_lock hold(lock);
            pagesStarted.push_back(page);
            if (page == 2) {
                pageTwoBegun = true;
                // Waiting gives up the lock, which lets the poll below read pageTwoBegun and set
                // release.
                released.wait_for(hold, kHangGuard, [&] { return release; });
            }
        });
        // Cancels from the UI thread as soon as the walk is inside page 2.
        std::string textAfterCancel;
        bool cancelled = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = window.findChild<CDlgDetectTable*>();
            if (cancelled || dialog == nullptr || !dialog->isVisible())
                return;
            {
                // The inner block drops the lock before the cancel runs. The same thread locks
                // this mutex again further down, which would deadlock if it were still held.
                std::lock_guard hold(lock);
                if (!pageTwoBegun)
                    return;
            }
            cancelled = true;
            cancel(*dialog);
            // Read while page 2 is still held back, so the walk cannot have closed the dialog or
            // changed the text in the meantime.
            textAfterCancel = dialog->findChild<QLabel*>(QStringLiteral("1155"))->text().toStdString();
            std::lock_guard hold(lock);
            release = true;
            released.notify_all();
        });
        poll.start(1);
        const WalkSeen seen = Walk([&] { window.AreaTools().DetectTablesOnAllPages(); });
        poll.stop();
        EXPECT_TRUE(seen.dialogSeen);
        window.AreaTools().SetWalkPageHook(Pace());
        EXPECT_EQ(textAfterCancel, "Canceling...");
        // The hook was not called for page 3, so the cancel took effect between pages.
        EXPECT_EQ(pagesStarted, (std::vector<int>{1, 2}));
        ASSERT_EQ(AreasOf(*item, 2, AREA_TABLE).size(), 1u);
        EXPECT_NEAR(AreasOf(*item, 2, AREA_TABLE)[0]->x, 72, 1.0) << "page 2 was finished";
        ASSERT_EQ(AreasOf(*item, 3, AREA_TABLE).size(), 1u);
        EXPECT_FLOAT_EQ(AreasOf(*item, 3, AREA_TABLE)[0]->x, 300) << "page 3 keeps its earlier area";
        EXPECT_FALSE(ButtonEnabled(CDocwrightDlg::IDC_MERGE_CELLS));
    }
}

TEST_F(AreasAll, OnePageShowsNoPageTextAndARecordWithoutPagesClosesAtOnce)
{
    Show(1);
    // The only page is also the last, so it gets no text, just as page 3 of 3 gets none.
    const WalkSeen one = Walk([&] { window.AreaTools().DetectTablesOnAllPages(); });
    EXPECT_TRUE(one.texts.empty());
    EXPECT_EQ(AreasOf(*item, 1, AREA_TABLE).size(), 1u) << "the only page is still detected";

    // No page count is set on this record, so the walk has nothing to visit.
    CDocumentItem* empty = window.Documents().Append(std::make_unique<CDocumentItem>());
    empty->inputPath = item->inputPath;
    window.AreaServices().SetDocument(empty);
    const WalkSeen none = Walk([&] { window.AreaTools().DetectTablesOnAllPages(); });
    // Closed by the walk's own report, not by the guard against a hang.
    EXPECT_TRUE(none.texts.empty());

    // A locked document without a password is not walked at all.
    item->locked = 1;
    window.AreaServices().SetDocument(item);
    const WalkSeen locked = Walk([&] { window.AreaTools().DetectTablesOnAllPages(); });
    EXPECT_FALSE(locked.dialogSeen);
}

TEST_F(AreasAll, AnalysisOfAllAreasReanalysesTableAreasAndLeavesImages)
{
    struct Case {
        const char* name;
        std::function<void(CDocwrightDlg&)> command;
    };
    const std::vector<Case> cases = {
        {"by table border", [](CDocwrightDlg& w) { w.AreaTools().AnalyseAllByBorder(); }},
        {"by data structure", [](CDocwrightDlg& w) { w.AreaTools().AnalyseAllByStructure(); }},
        {"by individual data", [](CDocwrightDlg& w) { w.AreaTools().AnalyseAllByData(); }},
    };
    Show(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh areas for each case: tables analysed by the case before would otherwise pass the
        // checks below without any new work.
        item->DeleteAllAreas();
        for (int page = 1; page <= 3; ++page) {
            item->AddArea(NewPageArea(page, AREA_TABLE, 70, 98, 388, 94));
            item->AddArea(NewPageArea(page, AREA_IMAGE, 50, 600, 80, 80));
        }
        const WalkSeen seen = Walk([&] { c.command(window); });
        EXPECT_EQ(seen.texts, (std::vector<std::string>{"Analyzing... Page 1 of 3", "Analyzing... Page 2 of 3"}));
        for (int page = 1; page <= 3; ++page) {
            const std::vector<PageArea*> tables = AreasOf(*item, page, AREA_TABLE);
            ASSERT_EQ(tables.size(), 1u);
            EXPECT_NE(tables[0]->table, nullptr) << "page " << page << " was re-analysed";
            const std::vector<PageArea*> images = AreasOf(*item, page, AREA_IMAGE);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0]->table, nullptr);
            EXPECT_TRUE(images[0]->horizontalRulings.empty());
            EXPECT_EQ(images[0]->Box(), (RectF{50, 600, 80, 80}));
        }
    }
}

// Lists the y of each horizontal line, then the x of each vertical one, in stored order. Two areas
// can so be compared by where their lines are although each has its own segments.
std::vector<float> RulingPositions(const PageArea& area)
{
    std::vector<float> positions;
    for (const ShapeSegment* s : area.horizontalRulings)
        positions.push_back(s->region.y);
    for (const ShapeSegment* s : area.verticalRulings)
        positions.push_back(s->region.x);
    return positions;
}

TEST_F(AreasAll, ApplyLayoutCopiesTheCentrePagesTwoTablesDeeplyToEveryPage)
{
    Show(5);
    // The preview's view has its middle on page 3.
    window.PreviewHosting().SetLayout(*item, item->CreatePreviewLayout(item->inputPath, WStringToChsNarrow(item->userPassword),
                                        WStringToChsNarrow(item->ownerPassword), pwtest::FakeMeasure));
    CPreviewLayout& layout = *window.PreviewHosting().LayoutOf(*item);
    layout.SetZoom(72);
    float pageWidth = 0, pageHeight = 0;
    layout.GetPageSize(1, pageWidth, pageHeight);
    const float viewHeight = static_cast<float>(window.Preview().height());
    // Puts the view's middle at 2.5 page steps, halfway through the third page. With pages 790
    // high a step is 800 and the middle 2000; a view 600 high then scrolls to 1700.
    layout.scrollY = 2.5f * (pageHeight + 10) - viewHeight / 2;
    ASSERT_EQ(layout.PageAtViewCenter(viewHeight), 3);
    ASSERT_TRUE(window.AreaServices().DetectTablesOnPage(3));
    // A second table area on page 3, analysed by its borders.
    PageArea* second = window.AreaServices().AddPageArea(NewPageArea(3, AREA_TABLE, 70, 98, 388, 94));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(window.AreaServices().AnalyseArea(*second, false, false), 1);
    ASSERT_NE(second->table, nullptr);
    item->AddArea(NewPageArea(4, AREA_IMAGE, 50, 600, 80, 80));
    // This table has to go: page 5 must end with the two copies and not three tables. The image on
    // page 4 has to stay.
    item->AddArea(NewPageArea(5, AREA_TABLE, 10, 10, 20, 20));
    // Selects page 5's table, which the copy replaces, so the selection has to be cleared with it.
    window.Preview().Editor().selectedArea = item->pageAreas[4][0].get();

    window.AreaTools().ApplyLayoutToAllPages();
    EXPECT_EQ(window.Preview().Editor().selectedArea, nullptr);
    const std::vector<PageArea*> model = AreasOf(*item, 3, AREA_TABLE);
    ASSERT_EQ(model.size(), 2u);
    // Page 3 is left out because it is the source of the copies.
    for (int page : {1, 2, 4, 5}) {
        const std::vector<PageArea*> copies = AreasOf(*item, page, AREA_TABLE);
        ASSERT_EQ(copies.size(), 2u) << "page " << page;
        for (size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i]->page, page);
            EXPECT_EQ(copies[i]->Box(), model[i]->Box());
            EXPECT_EQ(RulingPositions(*copies[i]), RulingPositions(*model[i]));
            ASSERT_NE(copies[i]->table, nullptr);
            EXPECT_NE(copies[i]->table, model[i]->table) << "a table of its own";
        }
    }
    EXPECT_EQ(AreasOf(*item, 4, AREA_IMAGE).size(), 1u) << "image areas stay";

    // The copies share nothing: page 1 deleted and a line of page 3 moved
    // leave page 2 whole (the sanitizer build sees any shared segment).
    const std::vector<float> pageTwoBefore = RulingPositions(*AreasOf(*item, 2, AREA_TABLE)[0]);
    // AreasOf returns a separate list, so deleting areas does not disturb the loop over it.
    for (PageArea* area : AreasOf(*item, 1, AREA_TABLE))
        window.AreaServices().DeletePageArea(area);
    window.AreaServices().MoveRowLine(*model[0], 1, 120);
    EXPECT_TRUE(AreasOf(*item, 1, AREA_TABLE).empty());
    // Page 2's lines were shown above to equal page 3's, so a difference now can only come from
    // the move.
    EXPECT_NE(RulingPositions(*model[0]), pageTwoBefore) << "the line on page 3 moved";
    EXPECT_EQ(RulingPositions(*AreasOf(*item, 2, AREA_TABLE)[0]), pageTwoBefore);
    ASSERT_NE(AreasOf(*item, 2, AREA_TABLE)[0]->table, nullptr);
    EXPECT_EQ(DescribeTable(*AreasOf(*item, 2, AREA_TABLE)[0]->table).rows, 3);
}

}  // namespace

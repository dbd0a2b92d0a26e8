// The main window's preview: the fit of a shown document, its scroll bars
// with the factor for very tall contents, wheel, arrow keys, page field,
// Prev/Next, zoom bounds, rotation, the refit on resize, and the area tools.
// Documents are PDFs made here; every wait is bounded.
#include "tests/app/MainWindowPreviewSupport.h"

#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/controls/ScrollBarEx.h"
#include "ui/dialogs/GridTipsDlg.h"
#include "engine/PageTree.h"
#include "platform/TextMeasure.h"
#include "tests/support/SharedTreePdf.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using previewtest::AddAndShow;
using previewtest::Drag;
using previewtest::LayoutOf;
using previewtest::SendMouse;

namespace {

QRgb Probe(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

using PageSizes = std::vector<std::pair<double, double>>;

// The page sizes of a scanned booklet: a small page, a huge one, two strips,
// Letter upright and turned. The huge page holds the fitted zoom at its
// lowest, 36 dpi, where the strips are 150 pixels high in a view of 449.
const PageSizes kBooklet = {{384, 470.88}, {2160, 2160}, {718.5, 300}, {718.5, 300}, {612, 792}, {792, 612}};

class MainWindowPreview : public ::testing::Test {
public:  // the tables of cases reach the fixture through lambdas
    void SetUp() override
    {
        window = std::make_unique<CDocwrightDlg>();
        // Resizes reach a shown window only.
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        // Page reports queued by the last renders find no window.
        QCoreApplication::processEvents();
    }

    template <class T>
    T* Get(int id) const
    {
        return qobject_cast<T*>(window->Control(id));
    }
    ScrollBarEx* VBar() const { return Get<ScrollBarEx>(CDocwrightDlg::IDC_VSCROLL); }
    ScrollBarEx* HBar() const { return Get<ScrollBarEx>(CDocwrightDlg::IDC_HSCROLL); }
    CHoverButtonEx* Button(int id) const { return Get<CHoverButtonEx>(id); }
    QLineEdit* PageField() const { return Get<QLineEdit>(CDocwrightDlg::IDC_PAGE_EDIT); }
    QWidget* PreviewWidget() const { return window->Control(CDocwrightDlg::IDC_PREVIEW); }

    CDocumentItem& Show(int pages, double width = 612, double height = 792, bool cheap = true)
    {
        const auto path = dir / ("doc" + std::to_string(++made) + ".pdf");
        previewtest::WritePages(path, pages, width, height);
        return AddAndShow(*window, path, cheap);
    }

    // One page of each width x height in points, each with a word near its top.
    CDocumentItem& ShowSized(const PageSizes& sizes)
    {
        const auto path = dir / ("doc" + std::to_string(++made) + ".pdf");
        pwtest::PdfBuilder builder;
        for (const auto& [width, height] : sizes)
            builder.AddPage(width, height).Text(20, 20, "Page");
        builder.Save(path);
        return AddAndShow(*window, path);
    }

    // The page's top stands at the view's top or, where the content's end
    // keeps the origin above it, the view is at that end with the top in view.
    testing::AssertionResult PageAtTop(const CDocumentItem& item, int page) const
    {
        const CPreviewLayout* layout = LayoutOf(item);
        const int top = window->PreviewHosting().PageToView(QPointF(0, 0), page).y();
        if (top == 0)
            return testing::AssertionSuccess();
        float width = 0, height = 0;
        layout->GetContentSize(width, height);
        const int viewHeight = window->PreviewHosting().ViewArea().height();
        const float end = static_cast<float>(static_cast<int>(height) - viewHeight);
        if (layout->scrollY == end && top > 0 && top < viewHeight)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "page " << page << " begins " << top
                                           << " pixels below the view's top, at origin " << layout->scrollY
                                           << " (the content's end is at " << end << ")";
    }

    // Sets the zoom as if the user had zoomed there, the origin at `y` pixels.
    void SetView(CDocumentItem& item, float zoom, float y = 0)
    {
        CPreviewLayout* layout = LayoutOf(item);
        layout->SetZoom(zoom);
        float w = 0, h = 0;
        layout->GetContentSize(w, h);
        window->PreviewHosting().UpdatePreviewScrollBars(static_cast<int>(w), static_cast<int>(h));
        layout->scrollX = 0;
        layout->scrollY = y;
        window->PreviewHosting().RefreshPreview();
    }

    // The page field once the page report of the last render has arrived.
    QString PageFieldAfterReports() const
    {
        QTest::qWait(0);
        QCoreApplication::processEvents();
        return PageField()->text();
    }

    void TypePage(const QString& text)
    {
        PageField()->setText(text);
        emit PageField()->editingFinished();
    }

    pwtest::TempDir dir;
    int made = 0;
    std::unique_ptr<CDocwrightDlg> window;
};

TEST_F(MainWindowPreview, ShownDocumentFitsTheWidth)
{
    struct Case {
        const char* what;
        double width, height;
        float zoom;
        bool vertical;
        int previewWidth;
    };
    const Case cases[] = {
        // 537 pixels (552 less the bar) for 612 points.
        {"portrait Letter", 612, 792, 63.18f, true, 537},
        // 552 pixels for 792 points; 426 pixels high fit the 464 of the view.
        {"landscape Letter", 792, 612, 50.18f, false, 552},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDocumentItem& item = Show(1, c.width, c.height, false);
        const CPreviewLayout* layout = LayoutOf(item);
        EXPECT_NEAR(layout->zoom, c.zoom, 0.01);
        EXPECT_EQ(!VBar()->isHidden(), c.vertical);
        EXPECT_TRUE(HBar()->isHidden());
        EXPECT_EQ(PreviewWidget()->geometry(), QRect(468, 127, c.previewWidth, 464));
        if (c.vertical) {
            EXPECT_EQ(VBar()->geometry(), QRect(468 + 537, 127, 15, 464));
            EXPECT_EQ(layout->scrollY, 0.0f);
        }
        EXPECT_EQ(window->PreviewHosting().GetPageCount(), 1);
        EXPECT_EQ(Get<QLabel>(CDocwrightDlg::IDC_PAGE_COUNT)->text(), "1");
    }
    // The landscape page is centred: its top at view y 18 on the grey ground.
    const QImage shown = PreviewWidget()->grab().toImage();
    EXPECT_EQ(Probe(shown, 276, 17), 0x565656u);
    EXPECT_EQ(Probe(shown, 276, 18), 0xFFFFFFu);
    EXPECT_EQ(Probe(shown, 276, 18 + 425), 0xFFFFFFu);
    EXPECT_EQ(Probe(shown, 276, 18 + 426), 0x565656u);
}

// A file of a few KB whose page tree shares its nodes numbers a billion
// pages: adding it lays its pages out from the tree's runs, the one page
// object measured once and its size held once, and the window goes on
// answering and closes at once with it in its list.
TEST_F(MainWindowPreview, ABillionPagesInSharedNodesAreAddedWithTheirSizesAsRuns)
{
    constexpr int kBillion = 1000000000;
    const auto path = dir / "billion.pdf";
    pwtest::WriteSharedTreePdf(path, 9, 10, {{612, 792}});
    const long long measuredBefore = PagesMeasuredCount();
    CDocumentItem& item = AddAndShow(*window, path);
    EXPECT_EQ(item.pageCount, kBillion);
    EXPECT_EQ(PagesMeasuredCount() - measuredBefore, 1) << "each distinct page object is measured once";
    const CPreviewLayout* layout = LayoutOf(item);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->PageCount(), kBillion);
    EXPECT_EQ(layout->Sizes().Pages(), kBillion);
    EXPECT_EQ(layout->Sizes().PieceCount(), 1u);
    EXPECT_EQ(layout->Sizes().BlockCount(), 0u);
    float width = 0, height = 0;
    layout->GetPageSize(kBillion, width, height);
    EXPECT_EQ(width, 612.0f);
    EXPECT_EQ(height, 792.0f);
    layout->GetContentSize(width, height);
    const double scale = layout->zoom / 72.0;
    EXPECT_NEAR(height, kBillion * (792 * scale + 10) - 10, 1e-6 * height);
    EXPECT_EQ(window->PreviewHosting().ShownPageCount(), kBillion);

    // The last page is gone to, shown, and the window still answers.
    TypePage(QString::number(kBillion));
    EXPECT_GT(PageFieldAfterReports().toLongLong(), kBillion - 1000);
    window->close();
    EXPECT_FALSE(window->isVisible());
}

// With a billion pages shown, zooming out on the first page, going to the
// last and zooming in and out there draws only the pages in view: asking
// them for their areas stores nothing, and the page box holds the page the
// view shows, which the view draws.
TEST_F(MainWindowPreview, ABillionPagesZoomedAtEitherEndShowOnlyThePagesInView)
{
    constexpr int kBillion = 1000000000;
    const auto path = dir / "billion.pdf";
    pwtest::WriteSharedTreePdf(path, 9, 10, {{612, 792}});
    CDocumentItem& item = AddAndShow(*window, path);
    const auto click = [this](int button) { return [this, button] { QTest::mouseClick(Button(button), Qt::LeftButton); }; };
    struct Step {
        const char* what;
        std::function<void()> act;
        long long page;  // at the view's middle after it, or the page before it
    };
    const Step steps[] = {
        {"zoomed out on page 1", click(CDocwrightDlg::IDC_ZOOM_OUT), 1},
        {"the last page typed", [this] { TypePage(QString::number(kBillion)); }, kBillion},
        {"zoomed in there", click(CDocwrightDlg::IDC_ZOOM_IN), kBillion},
        {"zoomed in again", click(CDocwrightDlg::IDC_ZOOM_IN), kBillion},
        {"zoomed out there", click(CDocwrightDlg::IDC_ZOOM_OUT), kBillion},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const long long shown = PageFieldAfterReports().toLongLong();
        EXPECT_GE(shown, step.page - 1);
        EXPECT_LE(shown, step.page);
        EXPECT_EQ(item.pageAreas.HeldLists().size(), 0u) << "a page without areas keeps no list";
        // Pages render white here: the view's middle column shows one.
        const QImage view = PreviewWidget()->grab().toImage();
        int white = 0;
        for (int y = 0; y < view.height(); ++y)
            white += Probe(view, view.width() / 2, y) == 0xFFFFFFu ? 1 : 0;
        EXPECT_GT(white, view.height() / 2);
    }
}

TEST_F(MainWindowPreview, ZoomButtonsStepTwelveDpiWithinTheBounds)
{
    struct Case {
        float from;
        int button;
        float once, twice;
    };
    const Case cases[] = {
        {40, CDocwrightDlg::IDC_ZOOM_OUT, 36, 36},
        {636, CDocwrightDlg::IDC_ZOOM_IN, 640, 640},
        {100, CDocwrightDlg::IDC_ZOOM_IN, 112, 124},
        {100, CDocwrightDlg::IDC_ZOOM_OUT, 88, 76},
    };
    CDocumentItem& item = Show(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SetView(item, c.from);
        QTest::mouseClick(Button(c.button), Qt::LeftButton);
        EXPECT_FLOAT_EQ(LayoutOf(item)->zoom, c.once);
        QTest::mouseClick(Button(c.button), Qt::LeftButton);
        EXPECT_FLOAT_EQ(LayoutOf(item)->zoom, c.twice);
    }
}

TEST_F(MainWindowPreview, ZoomKeepsTheContentAtTheTopAndSettlesTheBars)
{
    CDocumentItem& item = Show(3);
    CPreviewLayout* layout = LayoutOf(item);
    // 40 pixels down into page 2 at 72 dpi.
    SetView(item, 72, 792 + 10 + 40);
    window->PreviewHosting().ZoomBy(12);
    EXPECT_FLOAT_EQ(layout->zoom, 84);
    EXPECT_NEAR(layout->scrollY, (792 + 40) * 84 / 72.0 + 10, 0.5);
    // 612 points at 84 dpi are 714 pixels: wider than the view, so both bars.
    EXPECT_FALSE(HBar()->isHidden());
    EXPECT_FALSE(VBar()->isHidden());
    EXPECT_EQ(VBar()->GetScrollInfo(SIF_POS).position, static_cast<int>(layout->scrollY));

    // One page zoomed out until it fits: centred in the whole area, no bars.
    CDocumentItem& single = Show(1);
    SetView(single, 48);
    ASSERT_FALSE(VBar()->isHidden());
    window->PreviewHosting().ZoomBy(-12);
    EXPECT_TRUE(VBar()->isHidden());
    EXPECT_TRUE(HBar()->isHidden());
    EXPECT_NEAR(LayoutOf(single)->scrollY, -0.5 * (464 - 396), 0.01);
    EXPECT_NEAR(LayoutOf(single)->scrollX, -0.5 * (552 - 306), 0.01);
}

TEST_F(MainWindowPreview, WheelNotchAndArrowKeyMoveThirtyPixels)
{
    struct Case {
        const char* what;
        float zoom;
        std::function<void(MainWindowPreview&, bool down)> move;
    };
    const Case cases[] = {
        {"wheel over the preview at 72 dpi", 72,
         [](MainWindowPreview& t, bool down) {
             QWidget* preview = t.PreviewWidget();
             QWheelEvent wheel(QPointF(100, 100), QPointF(preview->mapToGlobal(QPoint(100, 100))), QPoint(),
                               QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(preview, &wheel);
         }},
        {"wheel at 300 dpi", 300,
         [](MainWindowPreview& t, bool down) { t.window->PreviewHosting().OnPreviewWheel(down ? -120 : 120); }},
        {"arrow key from the list at 72 dpi", 72,
         [](MainWindowPreview& t, bool down) { emit t.window->FileList().PreviewLineScroll(down ? 1 : 0); }},
        {"arrow key at 300 dpi", 300,
         [](MainWindowPreview& t, bool down) { t.window->PreviewHosting().OnPreviewLineScroll(down); }},
    };
    CDocumentItem& item = Show(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetView(item, c.zoom, 100);
        c.move(*this, true);
        EXPECT_NEAR(LayoutOf(item)->scrollY, 130, 0.01);
        EXPECT_EQ(VBar()->GetScrollInfo(SIF_POS).position, 130);
        c.move(*this, false);
        c.move(*this, false);
        EXPECT_NEAR(LayoutOf(item)->scrollY, 70, 0.01);
        // Never above the first page.
        SetView(item, c.zoom, 10);
        c.move(*this, false);
        EXPECT_EQ(LayoutOf(item)->scrollY, 0);
    }
}

TEST_F(MainWindowPreview, WheelLeavesAFittingDocumentAlone)
{
    CDocumentItem& item = Show(1, 792, 612);
    const double centred = LayoutOf(item)->scrollY;
    ASSERT_LT(centred, 0);
    window->PreviewHosting().OnPreviewWheel(-120);
    window->PreviewHosting().OnPreviewLineScroll(1);
    EXPECT_EQ(LayoutOf(item)->scrollY, centred);
}

TEST_F(MainWindowPreview, ScrollBarCodesMoveTheViewWithinTheContent)
{
    CDocumentItem& item = Show(3);
    CPreviewLayout* layout = LayoutOf(item);
    SetView(item, 144);  // 1224 x 4772 pixels: both bars; the view is 537 x 449
    ASSERT_FALSE(HBar()->isHidden());
    struct Case {
        const char* what;
        bool vertical;
        int code, track;
        float start, expected;
    };
    const Case cases[] = {
        {"line down", true, SB_LINEDOWN, 0, 100, 130},
        {"line up at the top", true, SB_LINEUP, 0, 10, 0},
        {"page down", true, SB_PAGEDOWN, 0, 100, 549},
        {"page down at the end", true, SB_PAGEDOWN, 0, 4200, 4772 - 449},
        {"thumb", true, SB_THUMBTRACK, 2000, 0, 2000},
        {"thumb past the end", true, SB_THUMBTRACK, 9000, 0, 4772 - 449},
        {"end of a drag changes nothing", true, SB_THUMBPOSITION, 2000, 100, 100},
        {"track click right: one view width", false, SB_PAGEDOWN, 0, 100, 637},
        {"line left", false, SB_LINEUP, 0, 100, 70},
        {"page right at the end", false, SB_PAGEDOWN, 0, 600, 1224 - 537},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (c.vertical ? layout->scrollY : layout->scrollX) = c.start;
        emit (c.vertical ? VBar() : HBar())->Scroll(c.code, c.track);
        EXPECT_FLOAT_EQ(c.vertical ? layout->scrollY : layout->scrollX, c.expected);
        layout->scrollX = layout->scrollY = 0;
    }
}

TEST_F(MainWindowPreview, PageFieldPrevAndNextStayWithinTheDocument)
{
    CDocumentItem& item = Show(5);
    CPreviewLayout* layout = LayoutOf(item);
    EXPECT_EQ(PageFieldAfterReports(), "1");
    struct Case {
        const char* what;
        std::function<void()> act;
        QString page;
    };
    const auto click = [this](int id) { return [this, id] { QTest::mouseClick(Button(id), Qt::LeftButton); }; };
    const Case cases[] = {
        {"page 0", [this] { TypePage("0"); }, "1"},
        {"Prev on page 1", click(CDocwrightDlg::IDC_PREV), "1"},
        {"page 3", [this] { TypePage("3"); }, "3"},
        {"Next", click(CDocwrightDlg::IDC_NEXT), "4"},
        {"Prev", click(CDocwrightDlg::IDC_PREV), "3"},
        {"page 99", [this] { TypePage("99"); }, "5"},
        {"Next on the last page", click(CDocwrightDlg::IDC_NEXT), "5"},
        {"a negative number", [this] { TypePage("-1"); }, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double before = layout->scrollY;
        c.act();
        EXPECT_EQ(PageFieldAfterReports(), c.page);
        if (std::string(c.what).find(" on ") != std::string::npos) {
            EXPECT_EQ(layout->scrollY, before);
        }
    }
}

// A page shorter than half the view leaves the view's middle on the page
// after it: Prev and Next still step one page from the page gone to, and the
// box names it, also where the content's end keeps a page below the top.
TEST_F(MainWindowPreview, PrevAndNextStepThroughPagesOfMixedHeightsOneByOne)
{
    const std::pair<double, double> a4{595, 842};
    const std::pair<double, double> strip{718, 300};
    struct Case {
        const char* what;
        PageSizes pages;
    };
    const Case cases[] = {
        {"a scanned booklet at the lowest zoom", kBooklet},
        {"two strips between A4 pages", {a4, a4, strip, strip, a4, a4, a4}},
        {"strips at the end, which cannot come to the top", {a4, a4, strip, strip, strip}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CDocumentItem& item = ShowSized(c.pages);
        const int count = static_cast<int>(c.pages.size());
        ASSERT_EQ(PageFieldAfterReports().toStdString(), "1");
        for (int page = 2; page <= count + 1; ++page) {
            SCOPED_TRACE(page);
            QTest::mouseClick(Button(CDocwrightDlg::IDC_NEXT), Qt::LeftButton);
            const int shown = std::min(page, count);
            EXPECT_EQ(PageFieldAfterReports().toStdString(), std::to_string(shown));
            EXPECT_TRUE(PageAtTop(item, shown));
        }
        for (int page = count - 1; page >= 0; --page) {
            SCOPED_TRACE(page);
            QTest::mouseClick(Button(CDocwrightDlg::IDC_PREV), Qt::LeftButton);
            const int shown = std::max(page, 1);
            EXPECT_EQ(PageFieldAfterReports().toStdString(), std::to_string(shown));
            EXPECT_TRUE(PageAtTop(item, shown));
        }
        TypePage("3");
        EXPECT_EQ(PageFieldAfterReports().toStdString(), "3");
        EXPECT_TRUE(PageAtTop(item, 3));
    }
}

// Once the view moved up or down, the page at its middle counts again: the
// box names it and Prev and Next step from it. A sideways scroll leaves the
// page gone to where it stood.
TEST_F(MainWindowPreview, AfterTheViewMovedNextStepsFromThePageAtItsMiddle)
{
    // With page 3 at the top, the view's middle is on page 4.
    const CDocumentItem& item = ShowSized(kBooklet);
    struct Case {
        const char* what;
        std::function<void()> move;
        std::string moved, next;
    };
    const Case cases[] = {
        {"wheel notch down", [this] { window->PreviewHosting().OnPreviewWheel(-120); }, "4", "5"},
        {"arrow key down", [this] { emit window->FileList().PreviewLineScroll(1); }, "4", "5"},
        {"bar line down", [this] { emit VBar()->Scroll(SB_LINEDOWN, 0); }, "4", "5"},
        {"zoom in", [this] { QTest::mouseClick(Button(CDocwrightDlg::IDC_ZOOM_IN), Qt::LeftButton); }, "4", "5"},
        {"bar line right", [this] { emit HBar()->Scroll(SB_LINEDOWN, 0); }, "3", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypePage("3");
        ASSERT_EQ(PageFieldAfterReports().toStdString(), "3");
        c.move();
        EXPECT_EQ(PageFieldAfterReports().toStdString(), c.moved);
        QTest::mouseClick(Button(CDocwrightDlg::IDC_NEXT), Qt::LeftButton);
        EXPECT_EQ(PageFieldAfterReports().toStdString(), c.next);
        EXPECT_TRUE(PageAtTop(item, std::stoi(c.next)));
    }
}

TEST_F(MainWindowPreview, SixtyPagesAtTheHighestZoomScaleTheVerticalBar)
{
    CDocumentItem& item = Show(60);
    SetView(item, 628);
    window->PreviewHosting().ZoomBy(12);
    ASSERT_FLOAT_EQ(LayoutOf(item)->zoom, 640);
    float w = 0, h = 0;
    LayoutOf(item)->GetContentSize(w, h);
    EXPECT_EQ(static_cast<int>(h), 422990);
    const ScrollBarInfo info = VBar()->GetScrollInfo(SIF_ALL);
    EXPECT_EQ(info.maximum, 32538);
    EXPECT_EQ(info.page, 449 / 13);
    EXPECT_EQ(window->PreviewHosting().ScaleScrollPos(12), 0);
    EXPECT_EQ(window->PreviewHosting().ScaleScrollPos(13), 1);

    // The thumb dragged to the bar's end shows the last page.
    const ScrollBarLayout bar = VBar()->Layout();
    const QPoint thumb(7, bar.thumbStart + bar.thumb / 2);
    Drag(VBar(), thumb, QPoint(7, bar.length + 40));
    EXPECT_FLOAT_EQ(LayoutOf(item)->scrollY, 422990 - 449);
    EXPECT_EQ(PageFieldAfterReports(), "60");
}

TEST_F(MainWindowPreview, RotatingThePageAtTheCentreMovesTheViewToItsTop)
{
    struct Case {
        int button;
        int rotation;
    };
    for (const Case& c : {Case{CDocwrightDlg::IDC_ROTATE_LEFT, 90}, Case{CDocwrightDlg::IDC_ROTATE_RIGHT, 270}}) {
        SCOPED_TRACE(c.rotation);
        CDocumentItem& item = Show(3);
        CPreviewLayout* layout = LayoutOf(item);
        TypePage("2");
        window->PreviewHosting().OnPreviewWheel(-240);  // 60 pixels into page 2
        const float zoom = layout->zoom;
        const float pageTwoTop = 792 * zoom / 72 + 10;
        ASSERT_NEAR(layout->scrollY, pageTwoTop + 60, 0.5);
        emit Button(c.button)->clicked();
        EXPECT_EQ((std::vector<int>{item.pageRotations[0], item.pageRotations[1], item.pageRotations[2]}),
                  (std::vector<int>{0, c.rotation, 0}));
        EXPECT_NEAR(layout->scrollY, pageTwoTop, 0.5);
        // The turned page is wider than the others: the strip widened with it.
        float w = 0, h = 0;
        layout->GetContentSize(w, h);
        EXPECT_NEAR(w, 792 * zoom / 72, 0.5);
        EXPECT_FALSE(HBar()->isHidden());
    }
}

TEST_F(MainWindowPreview, AreaToolsAndPreviewKeepTheirPlacesWhenWidened)
{
    const int tools[] = {CDocwrightDlg::IDC_RECOGNIZE_TABLE, CDocwrightDlg::IDC_DRAW_TABLE,
                         CDocwrightDlg::IDC_DRAW_IMAGE,      CDocwrightDlg::IDC_DELETE_GRID,
                         CDocwrightDlg::IDC_ADD_ROW_LINE,    CDocwrightDlg::IDC_ADD_COLUMN_LINE,
                         CDocwrightDlg::IDC_DELETE_LINE,     CDocwrightDlg::IDC_MERGE_CELLS,
                         CDocwrightDlg::IDC_SPLIT_CELLS,     CDocwrightDlg::IDC_ROTATE_LEFT,
                         CDocwrightDlg::IDC_ROTATE_RIGHT};
    for (int k = 0; k < static_cast<int>(std::size(tools)); ++k)
        EXPECT_EQ(window->Control(tools[k])->geometry(), QRect(476 + 40 * k, 95, 28, 32)) << tools[k];
    EXPECT_EQ(window->Control(CDocwrightDlg::IDC_AREA_HELP)->pos(), QPoint(986, 95));
    EXPECT_EQ(PreviewWidget()->geometry(), QRect(468, 127, 552, 464));

    window->resize(1126, 613);
    EXPECT_EQ(PreviewWidget()->geometry(), QRect(468, 127, 652, 464));
    EXPECT_EQ(window->Control(CDocwrightDlg::IDC_AREA_HELP)->pos(), QPoint(1086, 95));

    // A shown document keeps its zoom; its bar moves to the new right edge.
    CDocumentItem& item = Show(2);
    const float zoom = LayoutOf(item)->zoom;
    window->resize(1226, 713);
    EXPECT_EQ(LayoutOf(item)->zoom, zoom);
    EXPECT_EQ(PreviewWidget()->geometry(), QRect(468, 127, 752 - 15, 564));
    EXPECT_EQ(VBar()->geometry(), QRect(468 + 737, 127, 15, 564));
}

TEST_F(MainWindowPreview, ResizeAtTheEndOfTheContentKeepsTheViewInside)
{
    CDocumentItem& item = Show(2);
    CPreviewLayout* layout = LayoutOf(item);
    TypePage("2");
    window->PreviewHosting().OnPreviewWheel(-12000);  // the very end
    float w = 0, h = 0;
    layout->GetContentSize(w, h);
    ASSERT_NEAR(layout->scrollY, static_cast<int>(h) - 464, 0.01);
    window->resize(1026, 713);
    EXPECT_NEAR(layout->scrollY, static_cast<int>(h) - 564, 0.01);
    EXPECT_EQ(VBar()->GetScrollInfo(SIF_POS).position, static_cast<int>(h) - 564);
    // Tall enough for everything: centred, no bar.
    window->resize(1026, 2000);
    EXPECT_TRUE(VBar()->isHidden());
    EXPECT_LT(layout->scrollY, 0);
}

// ---- Area tools ----

const int kModeButtons[] = {CDocwrightDlg::IDC_DRAW_TABLE, CDocwrightDlg::IDC_DRAW_IMAGE,
                            CDocwrightDlg::IDC_ADD_ROW_LINE, CDocwrightDlg::IDC_ADD_COLUMN_LINE,
                            CDocwrightDlg::IDC_DELETE_LINE};

TEST_F(MainWindowPreview, ExactlyOneModeButtonLooksPressed)
{
    Show(1);
    CAreaEditor& editor = window->Preview().Editor();
    EXPECT_TRUE(Button(CDocwrightDlg::IDC_DRAW_TABLE)->IsChecked());
    for (int chosen = 0; chosen < 5; ++chosen) {
        SCOPED_TRACE(chosen);
        QTest::mouseClick(Button(kModeButtons[chosen]), Qt::LeftButton);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(Button(kModeButtons[k])->IsChecked(), k == chosen) << k;
        EXPECT_EQ(editor.mode, chosen + 1);
    }
    // The preview's menu item reaches the same.
    window->Preview().RunCommand(ID_PREVIEW_MODE_TABLE);
    EXPECT_TRUE(Button(CDocwrightDlg::IDC_DRAW_TABLE)->IsChecked());
    EXPECT_FALSE(Button(CDocwrightDlg::IDC_DELETE_LINE)->IsChecked());
    EXPECT_EQ(editor.mode, EDITMODE_TABLE_AREA);
}

TEST_F(MainWindowPreview, DrawImageThenADragDrawsAnImageArea)
{
    CDocumentItem& item = Show(1);
    QTest::mouseClick(Button(CDocwrightDlg::IDC_DRAW_IMAGE), Qt::LeftButton);
    Drag(PreviewWidget(), QPoint(100, 100), QPoint(300, 250));
    ASSERT_EQ(item.pageAreas[0].size(), 1u);
    const PageArea& area = *item.pageAreas[0][0];
    EXPECT_EQ(area.areaKind, AREA_IMAGE);
    // The drag's corners as page points at the fitted zoom.
    const float points = 72 / LayoutOf(item)->zoom;
    EXPECT_NEAR(area.x, 100 * points, 1.5);
    EXPECT_NEAR(area.width, 200 * points, 1.5);
    EXPECT_NEAR(area.height, 150 * points, 1.5);
}

TEST_F(MainWindowPreview, RecognizeTableShowsTheDetectedTableArea)
{
    previewtest::WriteRuledTable(dir / "table.pdf");
    CDocumentItem& item = AddAndShow(*window, dir / "table.pdf");
    window->AreaTools().EnableButton(AreaToolId::MergeCells, true);
    window->AreaTools().EnableButton(AreaToolId::SplitCells, true);
    QTest::mouseClick(Button(CDocwrightDlg::IDC_RECOGNIZE_TABLE), Qt::LeftButton);
    ASSERT_EQ(item.pageAreas[0].size(), 1u);
    const PageArea& area = *item.pageAreas[0][0];
    EXPECT_EQ(area.areaKind, AREA_TABLE);
    EXPECT_NEAR(area.x, 72, 3);
    EXPECT_NEAR(area.y, 100, 3);
    EXPECT_NEAR(area.width, 384, 4);
    EXPECT_FALSE(Button(CDocwrightDlg::IDC_MERGE_CELLS)->isEnabled());
    EXPECT_FALSE(Button(CDocwrightDlg::IDC_SPLIT_CELLS)->isEnabled());
}

// A page with a 3 x 3 ruled table and a word in every cell: the table's left
// edge tells the pages apart (30 points plus 10 per page number).
struct RuledPage {
    double width, height;
    double top, rowHeight;
};

void WriteRuledPages(const std::filesystem::path& path, const std::vector<RuledPage>& pages)
{
    pwtest::PdfBuilder builder;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const RuledPage& ruled = pages[p];
        pwtest::PdfPage& page = builder.AddPage(ruled.width, ruled.height);
        const double left = 40 + 10 * static_cast<double>(p);
        const double right = left + 3 * 128;
        const double bottom = ruled.top + 3 * ruled.rowHeight;
        for (int r = 0; r <= 3; ++r)
            page.StrokeLine(left, ruled.top + r * ruled.rowHeight, right, ruled.top + r * ruled.rowHeight,
                            pwtest::LineStyle{0.75});
        for (int c = 0; c <= 3; ++c)
            page.StrokeLine(left + c * 128, ruled.top, left + c * 128, bottom, pwtest::LineStyle{0.75});
        pwtest::TextStyle style;
        style.size = ruled.rowHeight * 0.6;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                page.Text(left + c * 128 + 8, ruled.top + (r + 0.75) * ruled.rowHeight,
                          "r" + std::to_string(r + 1) + "c" + std::to_string(c + 1), style);
    }
    builder.Save(path);
}

constexpr RuledPage kA4 = {595, 842, 100, 30};
constexpr RuledPage kStrip = {595, 60, 6, 16};

// The page's table areas as the area editor reads them: a page that reads
// the shared areas takes copies of its own, each cut to the page.
std::vector<const PageArea*> TablesOf(const CDocumentItem& item, int page)
{
    std::vector<const PageArea*> tables;
    for (const auto& area : const_cast<CDocumentItem&>(item).pageAreas[page - 1])
        if (area->areaKind == AREA_TABLE)
            tables.push_back(area.get());
    return tables;
}

// Each command on the page shown acts on the page the box names after going
// there, also where that page is a strip (54 pixels of a view of 464, which
// leaves the view's middle on the page after it) or a last page that cannot
// come to the top; once the view moved, on the page at its middle.
TEST_F(MainWindowPreview, PageCommandsActOnThePageTheBoxNames)
{
    const std::vector<RuledPage> pages = {kA4, kA4, kA4, kStrip, kA4, kA4, kStrip};
    const int count = static_cast<int>(pages.size());
    struct Reach {
        const char* what;
        std::function<void()> go;
        int shown;
    };
    const Reach reaches[] = {
        {"Next from page 3",
         [this] {
             TypePage("3");
             QTest::mouseClick(Button(CDocwrightDlg::IDC_NEXT), Qt::LeftButton);
         },
         4},
        {"page 4 typed", [this] { TypePage("4"); }, 4},
        {"the last page typed, which cannot come to the top", [this] { TypePage("7"); }, 7},
        {"page 4 typed, then a wheel notch down", [this] {
             TypePage("4");
             window->PreviewHosting().OnPreviewWheel(-120);
         }, 5},
    };
    // Whether the command acted on `page` and on no other.
    using Check = std::function<testing::AssertionResult(const CDocumentItem&, int page)>;
    const Check detectedThere = [count](const CDocumentItem& item, int page) {
        for (int p = 1; p <= count; ++p) {
            if (TablesOf(item, p).empty() == (p == page))
                return testing::AssertionFailure() << "page " << p << " has " << TablesOf(item, p).size()
                                                   << " table areas";
        }
        return testing::AssertionSuccess();
    };
    const auto turnedThere = [count](int rotation) -> Check {
        return [count, rotation](const CDocumentItem& item, int page) {
            std::vector<int> expected(static_cast<std::size_t>(count), 0);
            expected[static_cast<std::size_t>(page - 1)] = rotation;
            std::vector<int> rotations;
            for (std::size_t p = 0; p < item.pageRotations.size(); ++p)
                rotations.push_back(item.pageRotations.Get(p));
            if (rotations == expected)
                return testing::AssertionSuccess();
            auto failure = testing::AssertionFailure() << "rotations";
            for (int r : rotations)
                failure << ' ' << r;
            return failure;
        };
    };
    // Every table area of every page has the model's left edge; the model's
    // own stays, and page 1 got a copy.
    const Check copiedFrom = [count](const CDocumentItem& item, int page) {
        const float left = 40.0f + 10.0f * static_cast<float>(page - 1);
        if (TablesOf(item, page).empty() || TablesOf(item, 1).empty())
            return testing::AssertionFailure() << "no model or no copy on page 1";
        for (int p = 1; p <= count; ++p) {
            for (const PageArea* area : TablesOf(item, p)) {
                if (std::fabs(area->x - left) > 3)
                    return testing::AssertionFailure() << "page " << p << " has an area at x " << area->x;
            }
        }
        return testing::AssertionSuccess();
    };
    struct Command {
        const char* what;
        std::function<void()> run;
        Check actedOn;
        bool tablesFirst;
    };
    const Command commands[] = {
        {"Recognize Table",
         [this] { QTest::mouseClick(Button(CDocwrightDlg::IDC_RECOGNIZE_TABLE), Qt::LeftButton); }, detectedThere,
         false},
        {"Show table areas, Current page", [this] { window->Preview().RunCommand(ID_PREVIEW_DETECT_PAGE); },
         detectedThere, false},
        {"Apply layout to all pages", [this] { window->Preview().RunCommand(ID_PREVIEW_APPLY_LAYOUT); }, copiedFrom,
         true},
        {"Rotate Left", [this] { emit Button(CDocwrightDlg::IDC_ROTATE_LEFT)->clicked(); }, turnedThere(90), false},
        {"Rotate right", [this] { window->Preview().RunCommand(ID_PREVIEW_ROTATE_RIGHT); }, turnedThere(270),
         false},
    };
    int written = 0;
    for (const Command& command : commands) {
        for (const Reach& reach : reaches) {
            SCOPED_TRACE(std::string(command.what) + " after " + reach.what);
            const auto path = dir / ("ruled" + std::to_string(++written) + ".pdf");
            WriteRuledPages(path, pages);
            CDocumentItem& item = AddAndShow(*window, path);
            if (command.tablesFirst) {
                for (int p = 1; p <= count; ++p)
                    ASSERT_TRUE(window->AreaServices().DetectTablesOnPage(p));
            }
            reach.go();
            ASSERT_EQ(PageFieldAfterReports().toStdString(), std::to_string(reach.shown));
            command.run();
            EXPECT_TRUE(command.actedOn(item, reach.shown));
            EXPECT_EQ(PageFieldAfterReports().toStdString(), std::to_string(reach.shown));
        }
    }
}

// A layout copied from a taller page is cut to each page it lands on, so it
// is never drawn over the page below: on a strip the table keeps its rows
// down to the strip's edge, closed there; a copy that would lie wholly off
// a page is not made.
TEST_F(MainWindowPreview, ApplyLayoutCutsEachCopyToItsPage)
{
    // Page 1's table has rows at 30, 50, 70 and 90 points; page 2 is a strip
    // of 60, page 3 one of 20, above the table's top.
    WriteRuledPages(dir / "cut.pdf", {{595, 842, 30, 20}, kStrip, {595, 20, 2, 5}, kA4});
    CDocumentItem& item = AddAndShow(*window, dir / "cut.pdf");
    TypePage("1");
    QTest::mouseClick(Button(CDocwrightDlg::IDC_RECOGNIZE_TABLE), Qt::LeftButton);
    ASSERT_EQ(TablesOf(item, 1).size(), 1u);
    const PageArea& model = *TablesOf(item, 1)[0];
    ASSERT_NE(model.table, nullptr);
    ASSERT_EQ(model.table->rowLines.size(), 4u);
    ASSERT_NEAR(model.table->rowLines.back(), 90, 2);
    window->Preview().RunCommand(ID_PREVIEW_APPLY_LAYOUT);

    EXPECT_EQ(TablesOf(item, 4).size(), 1u);
    EXPECT_EQ(TablesOf(item, 4)[0]->Box(), model.Box()) << "a copy that fits is whole";
    EXPECT_TRUE(TablesOf(item, 3).empty());
    ASSERT_EQ(TablesOf(item, 2).size(), 1u);
    const PageArea& cut = *TablesOf(item, 2)[0];
    EXPECT_EQ(cut.y, model.y);
    EXPECT_EQ(cut.x, model.x);
    EXPECT_EQ(cut.width, model.width);
    EXPECT_FLOAT_EQ(cut.y + cut.height, 60);
    ASSERT_NE(cut.table, nullptr);
    ASSERT_EQ(cut.table->rowLines.size(), 3u);
    EXPECT_NEAR(cut.table->rowLines[1], 50, 2);
    EXPECT_FLOAT_EQ(cut.table->rowLines.back(), 60);
    EXPECT_EQ(cut.table->columnLines, model.table->columnLines);
    for (const LogicTableCell* cell : cut.table->cells)
        EXPECT_LE(cell->lastRow, 2);
    for (const ShapeSegment* ruling : cut.horizontalRulings)
        EXPECT_LE(ruling->region.y, 60);
    for (const ShapeSegment* ruling : cut.verticalRulings)
        EXPECT_LE(ruling->region.y + ruling->region.height, 60);

    // On the screen the copy ends where the strip ends.
    TypePage("2");
    const QPoint stripEnd = window->PreviewHosting().PageToView(QPointF(0, 60), 2);
    const QRect drawn = CPDFPreview::AreaViewRect(window->AreaServices(), cut);
    EXPECT_LE(drawn.bottom(), stripEnd.y());
}

TEST_F(MainWindowPreview, RemovedAreasAreNeverShownSelected)
{
    struct Case {
        const char* what;
        std::function<void(MainWindowPreview&)> remove;
        size_t left;
    };
    const Case cases[] = {
        {"Delete Grid",
         [](MainWindowPreview& t) { QTest::mouseClick(t.Button(CDocwrightDlg::IDC_DELETE_GRID), Qt::LeftButton); }, 1},
        {"the menu's selected area", [](MainWindowPreview& t) { t.window->Preview().RunCommand(ID_PREVIEW_REMOVE_SELECTED); },
         1},
        {"the hidden Clear Grid", [](MainWindowPreview& t) { t.window->AreaTools().OnClearAreas(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDocumentItem& item = Show(1);
        QTest::mouseClick(Button(CDocwrightDlg::IDC_DRAW_TABLE), Qt::LeftButton);
        Drag(PreviewWidget(), QPoint(50, 300), QPoint(200, 400));
        Drag(PreviewWidget(), QPoint(100, 50), QPoint(300, 200));
        ASSERT_EQ(item.pageAreas[0].size(), 2u);
        // A click inside the second selects it.
        SendMouse(PreviewWidget(), QEvent::MouseButtonPress, QPoint(200, 120), Qt::LeftButton, Qt::LeftButton);
        SendMouse(PreviewWidget(), QEvent::MouseButtonRelease, QPoint(200, 120), Qt::LeftButton, Qt::NoButton);
        CAreaEditor& editor = window->Preview().Editor();
        ASSERT_NE(editor.selectedArea, nullptr);
        ASSERT_TRUE(Button(CDocwrightDlg::IDC_DELETE_GRID)->isEnabled());

        c.remove(*this);
        ASSERT_EQ(item.pageAreas[0].size(), c.left);
        if (c.left == 1) {
            EXPECT_NEAR(item.pageAreas[0][0]->y, 300 * 72 / LayoutOf(item)->zoom, 1.5);
        }
        EXPECT_EQ(editor.selectedArea, nullptr);
        EXPECT_EQ(editor.activeTable, nullptr);
        EXPECT_EQ(editor.cellSelection.area, nullptr);
        EXPECT_FALSE(Button(CDocwrightDlg::IDC_DELETE_GRID)->isEnabled());
        // Hovering and painting where the area was refers to nothing removed.
        SendMouse(PreviewWidget(), QEvent::MouseMove, QPoint(200, 120), Qt::NoButton, Qt::NoButton);
        SendMouse(PreviewWidget(), QEvent::MouseMove, QPoint(101, 51), Qt::NoButton, Qt::NoButton);
        const QImage shown = PreviewWidget()->grab().toImage();
        EXPECT_EQ(Probe(shown, 200, 51), 0xFFFFFFu);
        EXPECT_EQ(editor.selectedArea, nullptr);
    }
}

TEST_F(MainWindowPreview, AnalysingTheSelectedAreaRebuildsItsTable)
{
    previewtest::WriteRuledTable(dir / "table.pdf");
    CDocumentItem& item = AddAndShow(*window, dir / "table.pdf");
    const float scale = LayoutOf(item)->zoom / 72;
    // An area drawn round the ruled table, then selected.
    Drag(PreviewWidget(), QPoint(int(60 * scale), int(90 * scale)), QPoint(int(470 * scale), int(200 * scale)));
    ASSERT_EQ(item.pageAreas[0].size(), 1u);
    PageArea& area = *item.pageAreas[0][0];
    SendMouse(PreviewWidget(), QEvent::MouseButtonPress, QPoint(int(250 * scale), int(145 * scale)), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(PreviewWidget(), QEvent::MouseButtonRelease, QPoint(int(250 * scale), int(145 * scale)), Qt::LeftButton,
              Qt::NoButton);
    ASSERT_EQ(window->Preview().Editor().selectedArea, &area);
    window->AreaTools().EnableButton(AreaToolId::MergeCells, true);
    window->PreviewHosting().AnalyseSelectedByBorder();
    ASSERT_NE(area.table, nullptr);
    // The ruled inner columns became column lines of the rebuilt table.
    const std::vector<float>& columns = area.table->columnLines;
    for (float ruled : {200.0f, 328.0f})
        EXPECT_TRUE(std::any_of(columns.begin(), columns.end(), [ruled](float x) { return std::fabs(x - ruled) < 2; }))
            << ruled;
    EXPECT_FALSE(Button(CDocwrightDlg::IDC_MERGE_CELLS)->isEnabled());
}

// The menu's "Selected area" of each analysis re-analyses the selected area
// the way its submenu names: the rebuilt table is the one the document's own
// analysis makes of the same area with that way's flags.
TEST_F(MainWindowPreview, EachAnalysisItemReanalysesTheSelectedAreaItsWay)
{
    struct Case {
        const char* what;
        int id;
        bool byStructure;
        bool byData;
    };
    const Case cases[] = {
        {"by table border", ID_PREVIEW_BORDER_SELECTED, false, false},
        {"by data structure", ID_PREVIEW_STRUCTURE_SELECTED, true, false},
        {"by individual data", ID_PREVIEW_DATA_SELECTED, true, true},
    };
    // Words without rulings, the second row holding only its first cell: the
    // area's border alone gives one cell, the text's structure takes that row
    // as the first row's continuation, each piece of data keeps it a row.
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& page = builder.AddPage(612, 792);
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 3; ++col)
            if (r != 1 || col == 0)
                page.Text(80 + 128 * col, 120 + 20 * r, "r" + std::to_string(r + 1) + "c" + std::to_string(col + 1));
    builder.Save(dir / "table.pdf");
    CDocumentItem& item = AddAndShow(*window, dir / "table.pdf");
    const float scale = LayoutOf(item)->zoom / 72;
    std::vector<std::size_t> cellCounts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        item.DeleteAllAreas();
        Drag(PreviewWidget(), QPoint(int(60 * scale), int(90 * scale)), QPoint(int(470 * scale), int(200 * scale)));
        ASSERT_EQ(item.pageAreas[0].size(), 1u);
        PageArea& area = *item.pageAreas[0][0];
        const QPoint inside(int(250 * scale), int(145 * scale));
        SendMouse(PreviewWidget(), QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
        SendMouse(PreviewWidget(), QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
        ASSERT_EQ(window->Preview().Editor().selectedArea, &area);
        const std::unique_ptr<PageArea> twin = area.CloneWithoutTable();
        ASSERT_TRUE(item.AnalyseArea(*twin, c.byStructure, c.byData, nullptr, MeasureTextExtent));
        ASSERT_NE(twin->table, nullptr);

        window->Preview().RunCommand(c.id);
        ASSERT_NE(area.table, nullptr);
        EXPECT_EQ(area.table->rowLines, twin->table->rowLines);
        EXPECT_EQ(area.table->columnLines, twin->table->columnLines);
        EXPECT_EQ(area.table->cells.size(), twin->table->cells.size());
        cellCounts.push_back(area.table->cells.size());
    }
    // The page tells the three ways apart, so a swapped command shows.
    EXPECT_EQ(cellCounts, (std::vector<std::size_t>{1, 9, 12}));
}

// Answers the next message box with OK once it is up; its text comes back.
std::shared_ptr<QString> AnswerOkWhenShown()
{
    auto text = std::make_shared<QString>();
    QTimer::singleShot(0, [text] {
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 120000))
            return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        *text = box->windowTitle() + "|" + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    return text;
}

TEST_F(MainWindowPreview, OkToTheDataStructureNoticeSwitchesToBorders)
{
    struct Case {
        const char* what;
        int format;
        bool switched;
    };
    const Case cases[] = {
        {"spreadsheet", FORMAT_XLSX, true},
        {"comma-separated", FORMAT_CSV, true},
        {"word document", FORMAT_DOCX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRegistrySetting(false, L"Table Detect Method", L"2", 1);
        CDocumentItem& item = Show(1);
        item.format = c.format;
        item.xlsxOptions.tableDetectMethod = TABLE_DETECT_STRUCTURE;
        item.csvOptions.tableDetectMethod = TABLE_DETECT_STRUCTURE;
        const auto shown = AnswerOkWhenShown();
        EXPECT_EQ(window->AreaServices().AskSwitchToBorderDetection(), c.switched);
        EXPECT_TRUE(shown->startsWith("Notice:|    When you choose")) << shown->toStdString();
        const int method = c.format == FORMAT_CSV ? item.csvOptions.tableDetectMethod
                                                   : item.xlsxOptions.tableDetectMethod;
        EXPECT_EQ(method, c.switched ? 1 : TABLE_DETECT_STRUCTURE);
        EXPECT_EQ(ReadRegistrySetting(L"Table Detect Method", false), c.switched ? L"1" : L"2");
    }
}

TEST_F(MainWindowPreview, AreaToolsHelpOpensTheTips)
{
    bool seen = false;
    QTimer::singleShot(0, [&seen] {
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 120000))
            return;
        auto* tips = qobject_cast<CGridTipsDlg*>(QApplication::activeModalWidget());
        seen = tips != nullptr && tips->windowTitle() == "Tips";
        QApplication::activeModalWidget()->close();
    });
    QTest::mouseClick(Button(CDocwrightDlg::IDC_AREA_HELP), Qt::LeftButton);
    EXPECT_TRUE(seen);
}

TEST_F(MainWindowPreview, ViewMappingTakesTheOffsetOfTurnedPages)
{
    // A narrow page between two wide ones is centred in the strip.
    pwtest::PdfBuilder builder;
    builder.AddPage(792, 612);
    builder.AddPage(306, 396);
    builder.Save(dir / "mixed.pdf");
    CDocumentItem& item = AddAndShow(*window, dir / "mixed.pdf");
    SetView(item, 72, 400);  // page 2 in view
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        item.pageRotations[1] = rotation;
        LayoutOf(item)->Relayout();
        window->PreviewHosting().RefreshPreview();
        const int offset = window->PreviewHosting().GetPageXOffset(2);
        EXPECT_EQ(offset, rotation == 90 || rotation == 270 ? (792 - 396) / 2 : (792 - 306) / 2);
        // A point of page 2 comes back where it was.
        const QPoint view = window->PreviewHosting().PageToView(QPointF(50, 80), 2);
        EXPECT_EQ(window->PreviewHosting().PageAtPoint(view + QPoint(1, 1)), 2);
        const QPointF back = window->PreviewHosting().ViewToPage(view, 2);
        EXPECT_NEAR(back.x(), 50, 1.5);
        EXPECT_NEAR(back.y(), 80, 1.5);
    }
    EXPECT_EQ(window->PreviewHosting().PageAtPoint(QPoint(10, 612 + 5)), 0);  // the gap
}

// The worker reads the shown document's areas and rotations page by page:
// while it converts, the area, detection and rotation commands change
// nothing, and the view still moves.
TEST_F(MainWindowPreview, WhileConvertingTheAreasAndRotationsStayAsTheWorkerReadsThem)
{
    previewtest::WriteRuledTable(dir / "table.pdf");
    CDocumentItem& item = AddAndShow(*window, dir / "table.pdf");
    Drag(PreviewWidget(), QPoint(20, 300), QPoint(200, 400));
    ASSERT_EQ(item.pageAreas[0].size(), 1u);
    Get<QLineEdit>(CDocwrightDlg::IDC_FOLDER_EDIT)->setText(QString::fromStdString(dir.path().string()));
    QTest::mouseClick(Button(CDocwrightDlg::IDC_CONVERT), Qt::LeftButton);
    ASSERT_TRUE(window->IsConverting());

    const float zoom = LayoutOf(item)->zoom;
    window->AreaTools().OnRecognizeTable();
    window->PreviewHosting().RotateCurrentPage(true);
    window->Preview().RunCommand(ID_PREVIEW_ROTATE_RIGHT);
    window->AreaTools().OnClearAreas();
    window->AreaTools().SetAutoDetection(false);
    Drag(PreviewWidget(), QPoint(250, 50), QPoint(400, 200));
    EXPECT_EQ(item.pageAreas[0].size(), 1u);
    EXPECT_EQ(item.pageRotations[0], 0);
    EXPECT_EQ(item.autoDetect, 1);
    const std::unique_ptr<QMenu> menu = window->Preview().BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->findChildren<QAction*>()) {
        const int id = action->data().toInt();
        if (!action->isSeparator() && action->menu() == nullptr && id != 0) {
            EXPECT_EQ(action->isEnabled(), id == ID_PREVIEW_ZOOM_IN || id == ID_PREVIEW_ZOOM_OUT) << id;
        }
    }
    window->PreviewHosting().ZoomBy(12);
    EXPECT_FLOAT_EQ(LayoutOf(item)->zoom, zoom + 12);

    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->IsConverting(); }, 120000));
    window->AreaTools().OnClearAreas();
    EXPECT_TRUE(item.pageAreas[0].empty());
}

TEST_F(MainWindowPreview, NothingShownAnswersNothing)
{
    EXPECT_EQ(window->PreviewHosting().GetPageCount(), 0);
    EXPECT_EQ(window->PreviewHosting().PageAtPoint(QPoint(10, 10)), 0);
    EXPECT_EQ(window->PreviewHosting().ViewToPage(QPoint(10, 10), 1), QPointF());
    window->PreviewHosting().GoToPage(3);
    window->PreviewHosting().ZoomBy(12);
    window->PreviewHosting().RotateCurrentPage(true);
    window->PreviewHosting().OnPreviewWheel(-120);
    window->AreaTools().OnRecognizeTable();
    window->ShowDocument(7);
    EXPECT_TRUE(VBar()->isHidden());
    EXPECT_FALSE(window->PreviewHosting().IsDocumentShown());

    // A locked document shows the password picture and no bars.
    Show(5);
    ASSERT_FALSE(VBar()->isHidden());
    auto locked = std::make_unique<CDocumentItem>();
    locked->locked = 1;
    locked->index = window->Documents().Count() + 1;
    window->ShowDocument(window->Documents().Append(std::move(locked))->index);
    EXPECT_TRUE(VBar()->isHidden());
    EXPECT_EQ(window->PreviewHosting().GetPageCount(), 0);
    window->PreviewHosting().HidePreviewScrollBars();
    EXPECT_EQ(PreviewWidget()->geometry(), QRect(468, 127, 552, 464));
}

}  // namespace

// Each document's layout lives as long as its row: a removed row takes its
// layout along, the other rows keep theirs, and a document imported later
// shows its own pages, never a layout left behind by another.
TEST_F(MainWindowPreview, ARemovedRowTakesItsLayoutAndANewDocumentGetsItsOwn)
{
    CDocumentItem& first = Show(3);
    CPreviewLayout* firstLayout = LayoutOf(first);
    CDocumentItem& second = Show(2);
    ASSERT_NE(firstLayout, nullptr);
    ASSERT_NE(LayoutOf(second), nullptr);
    EXPECT_NE(LayoutOf(second), firstLayout);
    EXPECT_EQ(window->PreviewHosting().ShownLayout(), LayoutOf(second));

    // The import selected the second row: Remove takes it.
    ASSERT_EQ(window->FileList().FirstSelectedRow(), 1);
    Button(CDocwrightDlg::IDC_REMOVE)->click();
    ASSERT_EQ(window->Documents().Count(), 1);
    EXPECT_EQ(LayoutOf(first), firstLayout);
    EXPECT_EQ(window->PreviewHosting().ShownLayout(), firstLayout);

    CDocumentItem& third = Show(4);
    ASSERT_NE(LayoutOf(third), nullptr);
    EXPECT_EQ(LayoutOf(third)->PageCount(), 4);
    EXPECT_EQ(window->PreviewHosting().GetPageCount(), 4);

    // Clear leaves no layout behind: no open document, no cached page.
    Button(CDocwrightDlg::IDC_CLEAR)->click();
    EXPECT_EQ(window->Documents().Count(), 0);
    EXPECT_EQ(window->PreviewHosting().ShownLayout(), nullptr);
    EXPECT_EQ(CPreviewLayout::OpenEngineCount(), 0);
    EXPECT_EQ(CPreviewLayout::CachedBytes(), 0u);
}

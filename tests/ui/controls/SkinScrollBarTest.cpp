/*
 * Drives the skinned scroll bar with synthetic mouse events and direct OnTimer calls, so holding a
 * button is tested without waiting for real time. The tests on ScrollBarEx use a skin whose cells
 * all differ in colour, so a grabbed pixel shows both which part was painted and in which state.
 * Bar hosts the control, records what its Scroll signal sends and, if asked, moves the position in
 * answer as an owner would. The last test attaches the skinned bar to a real table and checks that
 * the table scrolls with it.
 */
#include "ControlTestKit.h"
#include "ui/controls/ScrollBarEx.h"
#include "ui/controls/SkinScrollWnd.h"
#include "ui/skin/SkinArt.h"

#include <QSignalSpy>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <vector>

using namespace controltest;

namespace {

// A skin of nine columns by three rows of solid 15 × 15 cells, each cell its
// own colour, so every painted pixel tells its cell.
QRgb CellColour(int column, int row)
{
    // Columns 0 to 8 and rows 0 to 2 keep each channel within 0..255 and no two cells alike;
    // column 3, row 2 is (95, 220, 170). A bigger skin needs other factors: row 3 would already
    // give a green of 310.
    return qRgb(20 + column * 25, 40 + row * 90, 200 - column * 10);
}

QPixmap TestSkin()
{
    QPixmap skin(135, 45);
    QPainter painter(&skin);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 9; ++column)
            painter.fillRect(column * 15, row * 15, 15, 15, QColor(CellColour(column, row)));
    return skin;
}

// The bar is a child of host, which deletes it. The Scroll handler captures this, so a Bar has to
// stay where it was built. With follow off the position stays put whatever is sent, which lets a
// test look at the signals alone.
struct Bar {
    QWidget host;
    ScrollBarEx* bar;
    std::vector<std::pair<int, int>> sent;
    // The owner moves the position as a scrolled view does.
    bool follow = false;

    Bar(int length, int minimum, int maximum, int page, int position, Qt::Orientation o = Qt::Vertical)
    {
        bar = new ScrollBarEx(o, &host);
        bar->LoadSkin(TestSkin());
        if (o == Qt::Vertical)
            bar->resize(30, length);
        else
            bar->resize(length, 30);
        // Set before Scroll is connected, so sent starts empty whatever the set-up does.
        bar->SetScrollInfo(SIF_RANGE | SIF_PAGE | SIF_POS, minimum, maximum, page, position);
        QObject::connect(bar, &ScrollBarEx::Scroll, bar, [this](int code, int track) {
            sent.emplace_back(code, track);
            if (!follow)
                return;
            const ScrollBarInfo info = bar->GetScrollInfo(SIF_ALL);
            // The new position is passed on unclamped, so keeping it within the range is left to
            // the bar. Thumb codes match no branch and set the position it already has.
            int position = info.position;
            if (code == SB_LINEUP)
                position -= 1;
            else if (code == SB_LINEDOWN)
                position += 1;
            else if (code == SB_PAGEUP)
                position -= info.page;
            else if (code == SB_PAGEDOWN)
                position += info.page;
            bar->SetScrollInfo(SIF_POS, 0, 0, 0, position);
        });
        host.resize(400, 400);
        host.show();
    }
    QPoint At(int along) const { return bar->orientation() == Qt::Vertical ? QPoint(7, along) : QPoint(along, 7); }
    int Position() const { return bar->GetScrollInfo(SIF_POS).position; }
};

TEST(ScrollBarEx, LoadSkinMakesTheBarOnePartThick)
{
    Bar vertical(200, 0, 99, 10, 0);
    EXPECT_EQ(vertical.bar->width(), 15);
    EXPECT_EQ(vertical.bar->height(), 200);
    Bar horizontal(200, 0, 99, 10, 0, Qt::Horizontal);
    EXPECT_EQ(horizontal.bar->height(), 15);
    EXPECT_EQ(horizontal.bar->width(), 200);
}

TEST(ScrollBarEx, GeometryAndPaintingOfItsParts)
{
    struct Case {
        int length, minimum, maximum, page, position;
        int arrow;       // each arrow's length
        int thumbStart;  // thumb [start, end); end == start: no thumb
        int thumbEnd;
    };
    // Two 15-pixel arrows fill a length of 30, and at 20 they shrink to 10 each. At 200 the track
    // has 170 pixels. A page of 10 in 100 values gives a thumb of 17 with 153 pixels of free way;
    // position 45 of at most 90 moves it 76.5, rounded down to 76, so it spans 15 + 76 = 91 up to
    // 108. A page of 10 in 1000 values would give 1.7 pixels, and the thumb is 6 long instead. A
    // page of 100 or more leaves no thumb.
    const Case cases[] = {
        {30, 0, 99, 10, 0, 15, 0, 0},
        {20, 0, 99, 10, 0, 10, 0, 0},
        {200, 0, 99, 100, 0, 15, 0, 0},
        {200, 0, 999, 10, 0, 15, 15, 21},
        {200, 0, 99, 10, 45, 15, 91, 108},
        {200, 0, 99, 150, 0, 15, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.maximum << " " << c.page << " " << c.position);
        for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            Bar b(c.length, c.minimum, c.maximum, c.page, c.position, orientation);
            const ScrollBarLayout layout = b.bar->Layout();
            EXPECT_EQ(layout.arrow, c.arrow);
            if (c.thumbEnd > c.thumbStart) {
                EXPECT_EQ(layout.thumbStart, c.thumbStart);
                EXPECT_EQ(layout.thumbStart + layout.thumb, c.thumbEnd);
            } else {
                EXPECT_EQ(layout.thumb, 0);
            }
            const QImage image = b.bar->grab().toImage();
            // Columns 0 to 3 of the skin serve the vertical bar and 4 to 7 the horizontal one, in
            // the order first arrow, second arrow, thumb, track. Row 0 is the state with no
            // pointer on the part.
            const int base = orientation == Qt::Vertical ? 0 : 4;
            for (int at = 0; at < c.length; ++at) {
                int column = base + 3;
                if (at < c.arrow)
                    column = base + 0;
                else if (at >= c.length - c.arrow)
                    column = base + 1;
                else if (at >= c.thumbStart && at < c.thumbEnd)
                    column = base + 2;
                const QPoint p = b.At(at);
                ASSERT_EQ(image.pixel(p), CellColour(column, 0)) << "at " << at << " orientation " << orientation;
            }
        }
    }
}

TEST(ScrollBarEx, HitTestFindsEachPart)
{
    Bar b(200, 0, 99, 10, 45);
    // At position 45 the thumb covers 91 to 107, and the arrows cover 0 to 14 and 185 to 199.
    const std::pair<int, int> hits[] = {{5, PartFirstArrow},  {50, PartTrackBefore}, {95, PartThumb},
                                        {150, PartTrackAfter}, {195, PartSecondArrow}, {-1, PartNone}};
    for (const auto& [at, part] : hits)
        EXPECT_EQ(b.bar->HitTest(QPoint(7, at)), part) << at;
}

TEST(ScrollBarEx, DraggingTheThumbClampsToTheFreeRange)
{
    Bar b(200, 0, 99, 10, 45);
    SendMouse(b.bar, QEvent::MouseButtonPress, b.At(95));
    EXPECT_TRUE(b.bar->IsDragging());
    EXPECT_TRUE(b.sent.empty());
    // The pointer goes 1000 pixels too far. The track position stops at 99 − 10 + 1 = 90, the last
    // one that still shows a full page, and the thumb then covers 168 to 184, which is why pixel
    // 180 is looked at below.
    SendMouse(b.bar, QEvent::MouseMove, b.At(1095));
    EXPECT_EQ(b.bar->GetScrollInfo(SIF_TRACKPOS).trackPosition, 90);
    // The thumb is drawn pressed at its track place.
    EXPECT_EQ(b.bar->grab().toImage().pixel(7, 180), CellColour(2, 2));
    SendMouse(b.bar, QEvent::MouseButtonRelease, b.At(1095));
    const std::vector<std::pair<int, int>> down = {{SB_THUMBTRACK, 90}, {SB_THUMBPOSITION, 90}};
    EXPECT_EQ(b.sent, down);
    EXPECT_FALSE(b.bar->IsDragging());
    EXPECT_EQ(b.bar->GetScrollInfo(SIF_TRACKPOS).trackPosition, -1);

    // follow is off, so the position is still 45 and the thumb is back at 91, where a press at 95
    // catches it again.
    b.sent.clear();
    SendMouse(b.bar, QEvent::MouseButtonPress, b.At(95));
    SendMouse(b.bar, QEvent::MouseMove, b.At(-905));
    SendMouse(b.bar, QEvent::MouseMove, b.At(-900));  // still clamped: nothing new
    SendMouse(b.bar, QEvent::MouseButtonRelease, b.At(-900));
    const std::vector<std::pair<int, int>> up = {{SB_THUMBTRACK, 0}, {SB_THUMBPOSITION, 0}};
    EXPECT_EQ(b.sent, up);
}

TEST(ScrollBarEx, APageLargerThanTheRangeHasNoThumbToDrag)
{
    // The range 0..99 has 100 values, so a page of 100 is the smallest that leaves nothing to
    // scroll.
    for (const int page : {100, 150}) {
        SCOPED_TRACE(page);
        Bar b(200, 0, 99, page, 0);
        for (const int at : {20, 100, 180}) {
            SendMouse(b.bar, QEvent::MouseButtonPress, b.At(at));
            SendMouse(b.bar, QEvent::MouseMove, b.At(at + 500));
            SendMouse(b.bar, QEvent::MouseButtonRelease, b.At(at + 500));
            EXPECT_FALSE(b.bar->IsDragging());
        }
        for (const auto& [code, track] : b.sent) {
            EXPECT_NE(code, SB_THUMBTRACK);
            EXPECT_NE(code, SB_THUMBPOSITION);
            // Outside a drag SIF_TRACKPOS reads −1, and that value must not reach the owner
            // through the signal.
            EXPECT_GE(track, 0);
        }
    }
}

TEST(ScrollBarEx, HoldingAnArrowRepeatsAfterTheDelayAndStopsAtTheEnd)
{
    Bar b(200, 0, 99, 10, 96);
    b.follow = true;
    SendMouse(b.bar, QEvent::MouseButtonPress, b.At(195));
    EXPECT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.Position(), 97);
    EXPECT_TRUE(b.bar->IsTimerActive(SkinScrollCore::kDelayTimerId));
    // Drawn pressed.
    EXPECT_EQ(b.bar->grab().toImage().pixel(7, 195), CellColour(1, 2));

    // The press itself sent the first line. The delay timer fires once, sends the second and hands
    // over to the repeat timer, which sends the third and brings the position to 99.
    b.bar->OnTimer(SkinScrollCore::kDelayTimerId);
    EXPECT_FALSE(b.bar->IsTimerActive(SkinScrollCore::kDelayTimerId));
    EXPECT_TRUE(b.bar->IsTimerActive(SkinScrollCore::kRepeatTimerId));
    EXPECT_EQ(b.sent.size(), 2u);
    b.bar->OnTimer(SkinScrollCore::kRepeatTimerId);
    EXPECT_EQ(b.sent.size(), 3u);
    EXPECT_EQ(b.Position(), 99);
    // At the maximum a tick sends nothing and ends the repeat, though the button is still down.
    b.bar->OnTimer(SkinScrollCore::kRepeatTimerId);
    EXPECT_EQ(b.sent.size(), 3u);
    EXPECT_FALSE(b.bar->IsTimerActive(SkinScrollCore::kRepeatTimerId));
    for (const auto& [code, track] : b.sent)
        EXPECT_EQ(code, SB_LINEDOWN);
    SendMouse(b.bar, QEvent::MouseButtonRelease, b.At(195));
    EXPECT_EQ(b.bar->grab().toImage().pixel(7, 195), CellColour(1, 0));
}

TEST(ScrollBarEx, TheRepeatPausesWhileThePointerIsOffTheArrow)
{
    Bar b(200, 0, 99, 10, 40);
    b.follow = true;
    SendMouse(b.bar, QEvent::MouseButtonPress, b.At(5));
    EXPECT_EQ(b.Position(), 39);
    SendMouse(b.bar, QEvent::MouseMove, b.At(100));
    EXPECT_EQ(b.bar->grab().toImage().pixel(7, 5), CellColour(0, 0));
    // Off the arrow the ticks still come but send nothing. The repeat timer has to stay active, or
    // coming back to the arrow would not resume the scrolling.
    b.bar->OnTimer(SkinScrollCore::kDelayTimerId);
    b.bar->OnTimer(SkinScrollCore::kRepeatTimerId);
    EXPECT_EQ(b.Position(), 39);
    EXPECT_TRUE(b.bar->IsTimerActive(SkinScrollCore::kRepeatTimerId));
    SendMouse(b.bar, QEvent::MouseMove, b.At(6));
    EXPECT_EQ(b.bar->grab().toImage().pixel(7, 5), CellColour(0, 2));
    b.bar->OnTimer(SkinScrollCore::kRepeatTimerId);
    EXPECT_EQ(b.Position(), 38);
    SendMouse(b.bar, QEvent::MouseButtonRelease, b.At(6));
    EXPECT_FALSE(b.bar->IsTimerActive(SkinScrollCore::kRepeatTimerId));
    EXPECT_FALSE(b.bar->IsTimerActive(SkinScrollCore::kDelayTimerId));
    for (const auto& [code, track] : b.sent)
        EXPECT_EQ(code, SB_LINEUP);
}

TEST(ScrollBarEx, HoldingTheTrackPagesUntilTheThumbReachesThePointer)
{
    Bar b(200, 0, 99, 10, 0);
    b.follow = true;
    SendMouse(b.bar, QEvent::MouseButtonPress, b.At(150));
    b.bar->OnTimer(SkinScrollCore::kDelayTimerId);
    // Each page moves the thumb 17 pixels. After six pages it covers 117 to 133, after seven 134
    // to 150, which takes in the pointer at 150. The press and the delay tick send two of the
    // seven, the first five repeat ticks the rest, and the remaining ticks must do nothing.
    for (int tick = 0; tick < 20; ++tick)
        b.bar->OnTimer(SkinScrollCore::kRepeatTimerId);
    EXPECT_EQ(b.sent.size(), 7u);
    for (const auto& [code, track] : b.sent)
        EXPECT_EQ(code, SB_PAGEDOWN);
    EXPECT_EQ(b.Position(), 70);
    EXPECT_EQ(b.bar->HitTest(b.At(150)), PartThumb);
    EXPECT_FALSE(b.bar->IsTimerActive(SkinScrollCore::kRepeatTimerId));
    SendMouse(b.bar, QEvent::MouseButtonRelease, b.At(150));
}

TEST(ScrollBarEx, AWheelTurnIsLeftToTheOwner)
{
    Bar b(200, 0, 99, 10, 45);
    QSignalSpy scrolled(b.bar, &ScrollBarEx::Scroll);
    QWheelEvent event(QPointF(7, 100), QPointF(7, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(b.bar, &event);
    // Declined, so Qt hands a real turn on to the parent.
    EXPECT_FALSE(event.isAccepted());
    EXPECT_EQ(scrolled.count(), 0);
    EXPECT_EQ(b.Position(), 45);
}

TEST(ScrollBarEx, HotTrackingLightsArrowsAndThumbButNotTheTrack)
{
    Bar b(200, 0, 99, 10, 45);
    // Gives the skin row a part is painted from: 0 normal, 1 hot, 2 pressed, or −1 if the pixel is
    // not from that column.
    const auto rowAt = [&](int along, int column) {
        const QRgb pixel = b.bar->grab().toImage().pixel(b.At(along));
        for (int row = 0; row < 3; ++row)
            if (pixel == CellColour(column, row))
                return row;
        return -1;
    };
    SendMouse(b.bar, QEvent::MouseMove, b.At(5));
    EXPECT_EQ(rowAt(5, 0), 1);
    SendMouse(b.bar, QEvent::MouseMove, b.At(100));
    EXPECT_EQ(rowAt(5, 0), 0);
    EXPECT_EQ(rowAt(100, 2), 1);
    SendMouse(b.bar, QEvent::MouseMove, b.At(150));
    EXPECT_EQ(rowAt(100, 2), 0);
    EXPECT_EQ(rowAt(150, 3), 0);
    SendMouse(b.bar, QEvent::MouseMove, b.At(195));
    SendLeave(b.bar);
    EXPECT_EQ(rowAt(195, 1), 0);
}

TEST(CSkinScrollWnd, TheSkinnedBarScrollsTheListAndHidesWhenTheRowsFit)
{
    QTableWidget list(40, 3);
    for (int row = 0; row < 40; ++row)
        list.setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.resize(300, 200);
    CSkinScrollWnd* wnd = CSkinScrollWnd::AttachTo(&list, SkinBitmap(131));
    ASSERT_TRUE(wnd);
    EXPECT_EQ(wnd->Thickness(), 15);
    EXPECT_EQ(CSkinScrollWnd::AttachTo(nullptr, SkinBitmap(131)), nullptr);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    CSkinScrollBar* bar = wnd->VerticalBar();
    ASSERT_EQ(list.verticalScrollBar(), bar);
    // The table works out its scroll range while events are processed, so the layout below means
    // nothing until the maximum is set.
    ASSERT_TRUE(WaitUntil([&] { return bar->isVisible() && bar->maximum() > 0; }));
    EXPECT_EQ(bar->width(), 15);

    const ScrollBarLayout layout = bar->Layout();
    ASSERT_GT(layout.thumb, 0);
    // Pressing the middle of the thumb holds for whatever thumb length the row heights of the
    // current style lead to.
    const QPoint thumb(7, layout.thumbStart + layout.thumb / 2);
    SendMouse(bar, QEvent::MouseButtonPress, thumb);
    SendMouse(bar, QEvent::MouseMove, thumb + QPoint(0, 60));
    SendMouse(bar, QEvent::MouseButtonRelease, thumb + QPoint(0, 60));
    EXPECT_GT(bar->value(), 0);
    EXPECT_GT(list.rowAt(0), 0);

    // The down arrow scrolls a line at the press.
    const int before = bar->value();
    SendMouse(bar, QEvent::MouseButtonPress, QPoint(7, bar->height() - 3));
    SendMouse(bar, QEvent::MouseButtonRelease, QPoint(7, bar->height() - 3));
    EXPECT_GT(bar->value(), before);

    // Two rows fit into the height of 200. The bar goes away only after the table has laid itself
    // out again, hence the wait.
    list.setRowCount(2);
    EXPECT_TRUE(WaitUntil([&] { return !bar->isVisible(); }));
}

}  // namespace

// What both skinned scroll bars share: the geometry of their parts, the hit
// test, the painting from the cells of the skin (nine columns by three rows:
// normal, hot, pressed) and the pointer handling with its thumb drag, delay
// timer and repeat timer. The bar widget owns one core and feeds it its
// events; the core asks the bar for the scroll values and hands every scroll
// code back to it. UI thread only.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <functional>

class QEvent;
class QPainter;
class QWidget;

// The scroll codes a bar reports, with the values the list and the preview
// expect of a system scroll bar.
enum ScrollCode : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
};

// Which scroll values a SetScrollInfo or GetScrollInfo call takes or fills.
enum ScrollInfoMask : int {
    SIF_RANGE = 0x1,
    SIF_PAGE = 0x2,
    SIF_POS = 0x4,
    SIF_TRACKPOS = 0x10,
    SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS,
};

// The parts of a bar, numbered as their scroll codes.
enum ScrollPart : int {
    PartNone = -1,
    PartFirstArrow = 0,
    PartSecondArrow = 1,
    PartTrackBefore = 2,
    PartTrackAfter = 3,
    PartThumb = 5,
};

struct ScrollValues {
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
};

// One bar's parts along its length L, for part size a: arrows [0, arrow) and
// [L − arrow, L); the thumb [thumbStart, thumbStart + thumb), 0 long when none
// is drawn. freeRange is maximum − minimum − page + 1, never below 0: a page
// larger than the range leaves nothing to scroll, like a page that fits it.
struct ScrollBarLayout {
    int length = 0;
    int partSize = 0;
    int track = 0;
    int freeRange = 0;
    int thumb = 0;
    int arrow = 0;
    int thumbStart = 0;

    bool operator==(const ScrollBarLayout&) const = default;
};

// `place` is the position that places the thumb (the track position during a
// drag). With forHitTest the thumb keeps its length where nothing is left to
// scroll, as the hit test measures it.
ScrollBarLayout ComputeScrollBarLayout(int length, int partSize, const ScrollValues& values, int place,
                                       bool forHitTest = false);
// The part under a coordinate along the bar; PartNone for a negative one.
int HitTestScrollBar(int length, int partSize, const ScrollValues& values, int place, int coordinate);

class SkinScrollCore {
public:
    static constexpr int kRepeatTimerId = 100;
    static constexpr int kDelayTimerId = 200;
    static constexpr int kFirstDelay = 500;
    static constexpr int kRepeatInterval = 100;
    static constexpr int kThumbCap = 3;
    static constexpr int kMinimumThumb = 6;

    SkinScrollCore(QWidget& bar, std::function<ScrollValues()> values, std::function<void(int, int)> send);

    void SetSkin(const QPixmap& skin);
    const QPixmap& Skin() const { return skin_; }
    int PartSize() const { return skin_.isNull() ? 0 : skin_.width() / 9; }
    void SetVertical(bool vertical) { vertical_ = vertical; }
    bool IsVertical() const { return vertical_; }
    int Length() const;
    ScrollBarLayout Layout() const;
    // The track position while a drag runs, else −1.
    int TrackPosition() const { return trackPosition_; }
    bool IsDragging() const { return dragging_; }
    int PressedPart() const { return pressedPart_; }
    int HotPart() const { return hotPart_; }
    bool IsTimerActive(int timerId) const;
    // After the owner set new values with redraw: track and thumb look normal.
    void ResetLooks();

    void Paint(QPainter& painter) const;
    // Feeds a pointer event (press, move, release, double click, leave) to
    // the handlers below; true when the event was one of them.
    bool HandlePointerEvent(QEvent* event);
    void OnLButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnMouseLeave();
    void OnLButtonUp(QPoint point);
    void OnTimer(int timerId);

private:
    int Along(QPoint point) const;
    QRect PartRect(int part, const ScrollBarLayout& layout) const;
    int HitTest(QPoint point) const;
    void RepeatStep();
    void DrawCell(QPainter& painter, const QRect& target, int column, int row) const;
    void TileCell(QPainter& painter, const QRect& target, int column) const;

    QWidget& bar_;
    std::function<ScrollValues()> values_;
    std::function<void(int, int)> send_;
    QPixmap skin_;
    bool vertical_ = true;
    QTimer repeatTimer_;
    QTimer delayTimer_;

    bool dragging_ = false;
    QPoint pressPoint_;
    int dragStartPosition_ = 0;
    int pressedPart_ = PartNone;
    bool autoRepeat_ = false;
    int hotPart_ = PartNone;
    bool pointerOutside_ = false;
    QPoint lastPointer_{-1, -1};
    int trackPosition_ = -1;
    // The row each of the first arrow, second arrow and thumb shows.
    int firstArrowRow_ = 0;
    int secondArrowRow_ = 0;
    int thumbRow_ = 0;
};

/*
 * Turns a bar's length, part size and scroll values into pixel positions, then paints, hit-tests
 * and drags by them. ComputeScrollBarLayout is the one source of that geometry, so the drawn and
 * the clicked thumb agree while there is something to scroll. Pointer events enter through
 * HandlePointerEvent and change the pressed, hot or dragging state. The result leaves through
 * send_, and the owner's new position is read back through values_ when next needed. A press on an
 * arrow or the track steps at once, and holding it goes on through the delay timer and then the
 * repeat timer.
 */
#include "ui/controls/SkinScrollCore.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdint>

// For length 200, part size 16, values 0 to 99, page 20 and place 40: the track is 168, the range
// 100 and the free range 80. The thumb is 20 * 168 / 100 = 33 long and starts at 16 + (168 - 33) *
// 40 / 80 = 83. The products are taken in 64 bits because large scroll values would overflow an
// int.
ScrollBarLayout ComputeScrollBarLayout(int length, int partSize, const ScrollValues& values, int place,
                                       bool forHitTest)
{
    ScrollBarLayout layout;
    layout.length = length;
    layout.partSize = partSize;
    layout.track = std::max(0, length - 2 * partSize);
    const std::int64_t range = std::int64_t{values.maximum} - values.minimum + 1;
    const std::int64_t freeRange = range - values.page;
    // A page larger than the range would make the free range negative, which
    // the thumb's place divides by and the drag's clamp would invert.
    layout.freeRange = static_cast<int>(std::clamp<std::int64_t>(freeRange, 0, INT32_MAX));
    const int t = layout.track;
    // A track shorter than the minimum thumb gets none. The range test also keeps the division
    // below from dividing by zero.
    if (t >= SkinScrollCore::kMinimumThumb && range > 0 && (forHitTest || layout.freeRange > 0)) {
        const std::int64_t thumb = std::int64_t{values.page} * t / range;
        layout.thumb = static_cast<int>(std::clamp<std::int64_t>(thumb, SkinScrollCore::kMinimumThumb, INT32_MAX));
    }
    // With no track left the two arrows share the bar: length 20 with part size 16 gives each
    // arrow 10 pixels.
    layout.arrow = t == 0 ? length / 2 : partSize;
    const int m = layout.thumb;
    // Centres the thumb. When painting it is 0 long here, so the two track parts meet in the
    // middle and still fill the whole track.
    if (layout.freeRange == 0) {
        layout.thumbStart = layout.arrow + (t - m) / 2;
    } else {
        const std::int64_t start = layout.arrow + std::int64_t{t - m} * place / layout.freeRange;
        // A position the owner set beyond the range keeps the thumb on the track.
        layout.thumbStart = static_cast<int>(
            std::clamp<std::int64_t>(start, layout.arrow, layout.arrow + std::max(0, t - m)));
    }
    return layout;
}

int HitTestScrollBar(int length, int partSize, const ScrollValues& values, int place, int coordinate)
{
    if (coordinate < 0)
        return PartNone;
    // Asks for the hit-test layout, which keeps a thumb length even with nothing to scroll. The
    // comparisons run from the start of the bar, and each relies on the ones before it having
    // failed.
    const ScrollBarLayout layout = ComputeScrollBarLayout(length, partSize, values, place, true);
    if (coordinate < layout.arrow)
        return PartFirstArrow;
    if (coordinate < layout.thumbStart)
        return PartTrackBefore;
    if (coordinate < layout.thumbStart + layout.thumb)
        return PartThumb;
    if (coordinate < layout.length - layout.arrow)
        return PartTrackAfter;
    return PartSecondArrow;
}

// The callbacks are only stored here, not called, so an owner may pass ones that use members it
// has not finished building. The timers are members, so their connections end with the core.
SkinScrollCore::SkinScrollCore(QWidget& bar, std::function<ScrollValues()> values,
                               std::function<void(int, int)> send)
    : bar_(bar), values_(std::move(values)), send_(std::move(send))
{
    repeatTimer_.setInterval(kRepeatInterval);
    delayTimer_.setInterval(kFirstDelay);
    QObject::connect(&repeatTimer_, &QTimer::timeout, &bar_, [this] { OnTimer(kRepeatTimerId); });
    QObject::connect(&delayTimer_, &QTimer::timeout, &bar_, [this] { OnTimer(kDelayTimerId); });
}

void SkinScrollCore::SetSkin(const QPixmap& skin)
{
    skin_ = skin;
    bar_.update();
}

int SkinScrollCore::Length() const
{
    return vertical_ ? bar_.height() : bar_.width();
}

// During a drag the thumb follows the track position, even if the owner has not taken that
// position over.
ScrollBarLayout SkinScrollCore::Layout() const
{
    const ScrollValues values = values_();
    return ComputeScrollBarLayout(Length(), PartSize(), values,
                                  trackPosition_ >= 0 && dragging_ ? trackPosition_ : values.position);
}

bool SkinScrollCore::IsTimerActive(int timerId) const
{
    return timerId == kRepeatTimerId ? repeatTimer_.isActive() : delayTimer_.isActive();
}

// Clears the thumb's row only; the arrows keep theirs, and the track is always painted from row 0.
void SkinScrollCore::ResetLooks()
{
    thumbRow_ = 0;
    bar_.update();
}

int SkinScrollCore::Along(QPoint point) const
{
    return vertical_ ? point.y() : point.x();
}

// Gives an empty rectangle for PartNone and for a part of no length. The drawing helpers skip such
// a rectangle, and it contains no point.
QRect SkinScrollCore::PartRect(int part, const ScrollBarLayout& layout) const
{
    int start = 0;
    int end = 0;
    switch (part) {
    case PartFirstArrow: end = layout.arrow; break;
    case PartSecondArrow: start = layout.length - layout.arrow; end = layout.length; break;
    case PartTrackBefore: start = layout.arrow; end = layout.thumbStart; break;
    case PartThumb: start = layout.thumbStart; end = layout.thumbStart + layout.thumb; break;
    case PartTrackAfter: start = layout.thumbStart + layout.thumb; end = layout.length - layout.arrow; break;
    default: return {};
    }
    const int across = layout.partSize;
    return vertical_ ? QRect(0, start, across, end - start) : QRect(start, 0, end - start, across);
}

// Places the thumb as Layout does, by the track position during a drag, but with the length the
// hit test uses.
int SkinScrollCore::HitTest(QPoint point) const
{
    const ScrollValues values = values_();
    const int along = Along(point);
    const int across = vertical_ ? point.x() : point.y();
    if (across < 0)
        return PartNone;
    return HitTestScrollBar(Length(), PartSize(), values,
                            dragging_ && trackPosition_ >= 0 ? trackPosition_ : values.position, along);
}

// Scales the cell to the target, so on a bar too short for two full arrows each arrow is squeezed
// rather than cut.
void SkinScrollCore::DrawCell(QPainter& painter, const QRect& target, int column, int row) const
{
    const int a = PartSize();
    if (target.isEmpty())
        return;
    painter.drawPixmap(target, skin_, QRect(column * a, row * a, a, a));
}

// Repeats the cell unscaled from the target's start, and the clip cuts the last tile. A part size
// of 0 must return early, as the loops would never advance.
void SkinScrollCore::TileCell(QPainter& painter, const QRect& target, int column) const
{
    const int a = PartSize();
    if (target.isEmpty() || a <= 0)
        return;
    painter.save();
    painter.setClipRect(target);
    for (int y = target.top(); y <= target.bottom(); y += a)
        for (int x = target.left(); x <= target.right(); x += a)
            painter.drawPixmap(x, y, skin_, column * a, 0, a, a);
    painter.restore();
}

void SkinScrollCore::Paint(QPainter& painter) const
{
    const int a = PartSize();
    if (a <= 0)
        return;
    const ScrollBarLayout layout = Layout();
    // The skin holds the vertical bar's cells in columns 0 to 3 and the horizontal bar's in 4 to
    // 7, in the order first arrow, second arrow, thumb, track.
    const int base = vertical_ ? 0 : 4;
    DrawCell(painter, PartRect(PartFirstArrow, layout), base + 0, firstArrowRow_);
    DrawCell(painter, PartRect(PartSecondArrow, layout), base + 1, secondArrowRow_);
    TileCell(painter, PartRect(PartTrackBefore, layout), base + 3);
    TileCell(painter, PartRect(PartTrackAfter, layout), base + 3);
    const QRect thumb = PartRect(PartThumb, layout);
    if (layout.thumb <= 0 || thumb.isEmpty())
        return;
    // The thumb: a cap of the cell's first pixels, its middle tiled, a cap of
    // its last pixels.
    const int m = layout.thumb;
    const int cap = std::min(kThumbCap, m / 2);
    const int column = base + 2;
    const QRect cell(column * a, thumbRow_ * a, a, a);
    painter.save();
    painter.setClipRect(thumb);
    const auto piece = [&](int at, int sourceOffset, int extent) {
        const QRect target = vertical_ ? QRect(thumb.left(), thumb.top() + at, a, extent)
                                       : QRect(thumb.left() + at, thumb.top(), extent, a);
        const QRect source = vertical_ ? QRect(cell.left(), cell.top() + sourceOffset, a, extent)
                                       : QRect(cell.left() + sourceOffset, cell.top(), extent, a);
        painter.drawPixmap(target, skin_, source);
    };
    // A 33 pixel thumb from 16 pixel cells has caps of 3 and a middle of 10, so pieces go at 3, 13
    // and 23, the last only 7 long, and the end cap at 30. Cells of 6 pixels or less have no
    // middle, and without that test the loop would not advance.
    const int middle = a - 2 * kThumbCap;
    for (int at = cap; middle > 0 && at < m - cap; at += middle)
        piece(at, kThumbCap, std::min(middle, m - cap - at));
    piece(0, 0, cap);
    piece(m - cap, a - cap, cap);
    painter.restore();
}

// Presses and releases of the other buttons are consumed without effect. Leave is handled here but
// returns false, so the widget still gets it.
bool SkinScrollCore::HandlePointerEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        if (event->type() == QEvent::MouseMove)
            OnMouseMove(point);
        else if (mouse->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress)
            OnLButtonDown(point);
        else if (mouse->button() == Qt::LeftButton)
            OnLButtonUp(point);
        event->accept();
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Swallowed, as the bar's own double-click handler does.
        event->accept();
        return true;
    case QEvent::Leave:
        OnMouseLeave();
        return false;
    default:
        return false;
    }
}

void SkinScrollCore::OnLButtonDown(QPoint point)
{
    lastPointer_ = point;
    const int part = HitTest(point);
    if (part == PartNone)
        return;
    const ScrollValues values = values_();
    // A thumb press sends nothing. It records where the pointer and the position started, and
    // OnMouseMove measures from these.
    if (part == PartThumb) {
        // Nothing to scroll: the thumb is not drawn and cannot be dragged.
        if (ComputeScrollBarLayout(Length(), PartSize(), values, values.position).freeRange == 0)
            return;
        dragging_ = true;
        pressPoint_ = point;
        trackPosition_ = dragStartPosition_ = values.position;
        return;
    }
    // Part numbers equal scroll codes, so the part goes out as it is: PartTrackBefore, 2, is
    // SB_PAGEUP. This first step comes at once, and the repeats wait for the delay timer.
    pressedPart_ = part;
    send_(part, 0);
    delayTimer_.start();
    pointerOutside_ = false;
    if (part == PartFirstArrow)
        firstArrowRow_ = 2;
    else if (part == PartSecondArrow)
        secondArrowRow_ = 2;
    bar_.update();
}

void SkinScrollCore::OnMouseMove(QPoint point)
{
    lastPointer_ = point;
    if (dragging_) {
        const ScrollValues values = values_();
        const ScrollBarLayout layout = ComputeScrollBarLayout(Length(), PartSize(), values, trackPosition_);
        const int free = layout.track - layout.thumb;
        // Measured from the press point, not the last move, so rounding does not build up. With
        // 135 free pixels and a free range of 80, a drag of 27 pixels moves 27 * 80 / 135 = 16
        // positions.
        const std::int64_t distance = Along(point) - Along(pressPoint_);
        const std::int64_t delta = free == 0 ? 0 : distance * layout.freeRange / free;
        std::int64_t position = dragStartPosition_ + delta;
        position = std::min<std::int64_t>(position, layout.freeRange);
        position = std::max<std::int64_t>(position, values.minimum);
        // Moves that stay within one position send nothing. The track position is set before
        // send_, so a repaint or hit test during the call already sees the new place.
        if (position != trackPosition_) {
            trackPosition_ = static_cast<int>(position);
            thumbRow_ = 2;
            bar_.update();
            send_(SB_THUMBTRACK, trackPosition_);
        }
        return;
    }
    // While a part is held no other part turns hot. Sliding off an arrow shows it normal and
    // pauses the repeat; sliding back presses it again.
    if (pressedPart_ != PartNone) {
        pointerOutside_ = !PartRect(pressedPart_, Layout()).contains(point);
        const int row = pointerOutside_ ? 0 : 2;
        if (pressedPart_ == PartFirstArrow && firstArrowRow_ != row)
            firstArrowRow_ = row, bar_.update();
        else if (pressedPart_ == PartSecondArrow && secondArrowRow_ != row)
            secondArrowRow_ = row, bar_.update();
        return;
    }
    const int part = point.x() < 0 || point.y() < 0 ? PartNone : HitTest(point);
    if (part == hotPart_)
        return;
    const auto setRow = [this](int which, int row) {
        if (which == PartFirstArrow)
            firstArrowRow_ = row;
        else if (which == PartSecondArrow)
            secondArrowRow_ = row;
        else if (which == PartThumb)
            thumbRow_ = row;
    };
    // The old part is reset before the new one lights up. Track parts have no row, so setRow
    // ignores them.
    setRow(hotPart_, 0);
    setRow(part, 1);
    hotPart_ = part;
    bar_.update();
}

// The point (-1, -1) lies outside the bar, so it clears the hot part or pauses a held one. A drag
// must skip it, because it would be taken as a real distance and make the thumb jump.
void SkinScrollCore::OnMouseLeave()
{
    if (!dragging_)
        OnMouseMove(QPoint(-1, -1));
}

void SkinScrollCore::OnLButtonUp(QPoint point)
{
    lastPointer_ = point;
    if (!dragging_) {
        // The release that follows a double click ends here, as its press was swallowed and no
        // part is held.
        if (pressedPart_ == PartNone)
            return;
        repeatTimer_.stop();
        delayTimer_.stop();
        autoRepeat_ = false;
        if (pressedPart_ == PartFirstArrow)
            firstArrowRow_ = 0;
        else if (pressedPart_ == PartSecondArrow)
            secondArrowRow_ = 0;
        pressedPart_ = PartNone;
        bar_.update();
        return;
    }
    // Cleared before the send, so the layout already goes by the owner's position. The hit test
    // below then finds the thumb where the owner left it, not where it was dragged.
    dragging_ = false;
    const int track = trackPosition_;
    send_(SB_THUMBPOSITION, track);
    trackPosition_ = -1;
    thumbRow_ = HitTest(point) == PartThumb ? 1 : 0;
    bar_.update();
}

// Stopping the delay timer makes it fire once per press. The first repeat comes with it, at 500
// ms, and the next ones follow every 100 ms.
void SkinScrollCore::OnTimer(int timerId)
{
    if (timerId == kDelayTimerId) {
        autoRepeat_ = true;
        delayTimer_.stop();
        repeatTimer_.start();
        RepeatStep();
    } else if (timerId == kRepeatTimerId) {
        RepeatStep();
    }
}

void SkinScrollCore::RepeatStep()
{
    if (pressedPart_ == PartNone) {
        repeatTimer_.stop();
        return;
    }
    // The timer keeps running, so the steps resume once the pointer is back on the part.
    if (pointerOutside_)
        return;
    const ScrollValues values = values_();
    switch (pressedPart_) {
    case PartFirstArrow:
        if (values.position == values.minimum)
            repeatTimer_.stop();
        else
            send_(SB_LINEUP, 0);
        break;
    case PartSecondArrow:
        if (values.position == values.maximum)
            repeatTimer_.stop();
        else
            send_(SB_LINEDOWN, 0);
        break;
    default:
        // Paging ends when the thumb arrives under the pointer. The timer brings no point of its
        // own, so the last one seen by the handlers is used.
        if (HitTest(lastPointer_) == PartThumb)
            repeatTimer_.stop();
        else
            send_(pressedPart_, 0);
        break;
    }
}

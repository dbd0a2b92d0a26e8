/*
 * Joins a Qt slider widget to SkinScrollCore, which paints the bar and handles the pointer. The
 * scroll values live here and the core reads them through a callback, so a new position takes
 * effect through SetScrollInfo. Events go to the core first, and those it declines fall through to
 * QAbstractSlider.
 */
#include "ui/controls/ScrollBarEx.h"

#include "ui/skin/SkinArt.h"

#include <QWheelEvent>
#include <QPainter>

ScrollBarEx::ScrollBarEx(Qt::Orientation orientation, QWidget* parent)
    : QAbstractSlider(parent),
      core_(*this, [this] { return values_; },
            [this](int code, int position) { emit Scroll(code, position); })
{
    setOrientation(orientation);
    core_.SetVertical(orientation == Qt::Vertical);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void ScrollBarEx::LoadSkin()
{
    LoadSkin(SkinBitmap(131));
}

void ScrollBarEx::LoadSkin(const QPixmap& skin)
{
    core_.SetSkin(skin);
    const int thickness = core_.PartSize();
    // Without a usable part size the bar keeps the thickness it had, rather than being fixed at
    // nothing.
    if (thickness <= 0)
        return;
    if (core_.IsVertical())
        setFixedWidth(thickness);
    else
        setFixedHeight(thickness);
}

bool ScrollBarEx::SetScrollInfo(int mask, int minimum, int maximum, int page, int position, bool redraw)
{
    if (mask & SIF_PAGE)
        values_.page = page;
    if (mask & SIF_POS)
        values_.position = position;
    if (mask & SIF_RANGE) {
        values_.minimum = minimum;
        values_.maximum = maximum;
    }
    if (redraw)
        core_.ResetLooks();
    return true;
}

ScrollBarInfo ScrollBarEx::GetScrollInfo(int mask) const
{
    // Fields the mask leaves out stay 0, so a caller must go by the mask.
    ScrollBarInfo info;
    info.mask = mask;
    if (mask & SIF_PAGE)
        info.page = values_.page;
    if (mask & SIF_POS)
        info.position = values_.position;
    if (mask & SIF_TRACKPOS)
        info.trackPosition = core_.TrackPosition();
    if (mask & SIF_RANGE) {
        info.minimum = values_.minimum;
        info.maximum = values_.maximum;
    }
    return info;
}

int ScrollBarEx::HitTest(QPoint point) const
{
    const int along = core_.IsVertical() ? point.y() : point.x();
    // During a drag the thumb is located by its track position, which may differ from the position
    // the owner has stored.
    return HitTestScrollBar(core_.Length(), core_.PartSize(), values_,
                            core_.IsDragging() ? core_.TrackPosition() : values_.position, along);
}

void ScrollBarEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    core_.Paint(painter);
}

bool ScrollBarEx::event(QEvent* event)
{
    if (core_.HandlePointerEvent(event))
        return true;
    return QAbstractSlider::event(event);
}

void ScrollBarEx::wheelEvent(QWheelEvent* event)
{
    // QAbstractSlider's own handler would turn the wheel into a change of the slider's value; an
    // ignored event goes to the parent widget.
    event->ignore();
}

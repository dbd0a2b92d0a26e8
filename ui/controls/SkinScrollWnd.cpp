/*
 * Connects the shared scroll core to Qt's scroll bar and installs a pair of such bars, with a
 * corner square, on a scroll area. A pointer event goes to the core first, comes back through Send
 * as a slider action or value, and the area follows the slider. Any slider change repaints the bar
 * from the values the core reads through Values.
 */
#include "ui/controls/SkinScrollWnd.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The square where the two bars meet: cell column 8, row 0 of the skin.
class SkinScrollCorner : public QWidget {
public:
    SkinScrollCorner(const QPixmap& skin, QWidget* parent) : QWidget(parent), skin_(skin) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A null skin has width 0, so the corner then paints nothing.
        const int a = skin_.width() / 9;
        if (a <= 0)
            return;
        QPainter painter(this);
        painter.drawPixmap(QRect(0, 0, a, a), skin_, QRect(8 * a, 0, a, a));
    }

private:
    QPixmap skin_;
};

}  // namespace

CSkinScrollBar::CSkinScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent),
      core_(*this, [this] { return Values(); }, [this](int code, int position) { Send(code, position); })
{
    core_.SetVertical(orientation == Qt::Vertical);
    // Without tracking, moves arrive only while a button is down and no part would turn hot.
    setMouseTracking(true);
}

void CSkinScrollBar::SetBitmap(const QPixmap& skin)
{
    core_.SetSkin(skin);
    updateGeometry();
}

// A slider from 0 to 80 with page 20 becomes 0 to 99. The core's free range is then 99 - 0 - 20 +
// 1 = 80, the slider's own maximum.
ScrollValues CSkinScrollBar::Values() const
{
    return {minimum(), maximum() + pageStep() - 1, pageStep(), value()};
}

// The long side leaves room for two arrows and one part size of track.
QSize CSkinScrollBar::sizeHint() const
{
    const int thickness = core_.PartSize() > 0 ? core_.PartSize() : QScrollBar::sizeHint().width();
    return orientation() == Qt::Vertical ? QSize(thickness, 3 * thickness) : QSize(3 * thickness, thickness);
}

QSize CSkinScrollBar::minimumSizeHint() const
{
    return sizeHint();
}

void CSkinScrollBar::Send(int code, int position)
{
    switch (code) {
    case SB_LINEUP: triggerAction(SliderSingleStepSub); break;
    case SB_LINEDOWN: triggerAction(SliderSingleStepAdd); break;
    case SB_PAGEUP: triggerAction(SliderPageStepSub); break;
    case SB_PAGEDOWN: triggerAction(SliderPageStepAdd); break;
    // With the slider's tracking on, Qt's default, this moves the value too, so the area scrolls
    // during the drag.
    case SB_THUMBTRACK: setSliderPosition(position); break;
    case SB_THUMBPOSITION: setValue(position); break;
    default: break;
    }
}

void CSkinScrollBar::sliderChange(SliderChange change)
{
    QScrollBar::sliderChange(change);
    update();
}

void CSkinScrollBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    core_.Paint(painter);
}

bool CSkinScrollBar::event(QEvent* event)
{
    // The core must come first, or QScrollBar's own mouse handling would move the slider as well.
    if (core_.HandlePointerEvent(event))
        return true;
    return QScrollBar::event(event);
}

CSkinScrollWnd::CSkinScrollWnd(QAbstractScrollArea* control) : QObject(control) {}

CSkinScrollWnd* CSkinScrollWnd::AttachTo(QAbstractScrollArea* control, const QPixmap& skin)
{
    if (!control)
        return nullptr;
    auto* wnd = new CSkinScrollWnd(control);
    // A skin narrower than nine pixels has no usable cells, and the default thickness stays.
    if (skin.width() / 9 > 0)
        wnd->thickness_ = skin.width() / 9;
    wnd->horizontal_ = new CSkinScrollBar(Qt::Horizontal);
    wnd->vertical_ = new CSkinScrollBar(Qt::Vertical);
    wnd->horizontal_->setObjectName(QStringLiteral("100"));
    wnd->vertical_->setObjectName(QStringLiteral("101"));
    wnd->horizontal_->SetBitmap(skin);
    wnd->vertical_->SetBitmap(skin);
    // The area takes ownership of each bar and deletes the one it replaces, so the wrapper's
    // pointers hold only while these bars stay installed.
    control->setHorizontalScrollBar(wnd->horizontal_);
    control->setVerticalScrollBar(wnd->vertical_);
    control->setCornerWidget(new SkinScrollCorner(skin, control));
    return wnd;
}

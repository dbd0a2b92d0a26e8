/*
 * Keeps a range and a position and paints the background bitmap with the left part of the fill
 * bitmap over it. SetPos checks against the current range, so a new range has to be set before
 * positions that need it. FillWidth is recomputed at each paint.
 */
#include "ui/controls/BmpProgCtrl.h"

#include "ui/controls/BitmapHelpers.h"

#include <QPainter>

CBmpProgCtrl::CBmpProgCtrl(QWidget* parent) : QWidget(parent) {}

void CBmpProgCtrl::SetBitmaps(const QPixmap& background, const QPixmap& fill)
{
    background_ = background;
    fill_ = fill;
    update();
}

void CBmpProgCtrl::SetRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
}

bool CBmpProgCtrl::SetPos(int position)
{
    if (position < minimum_ || position > maximum_)
        return false;
    position_ = position;
    return true;
}

int CBmpProgCtrl::FillWidth() const
{
    // A range of one value has no share to show: the background alone.
    const long long span = static_cast<long long>(maximum_) - minimum_;
    if (span <= 0)
        return 0;
    const float fraction = static_cast<float>(position_) / static_cast<float>(span);
    const float width = static_cast<float>(this->width()) * fraction;
    if (!(width > 0))
        return 0;
    // SetRange leaves the held position alone, so it may exceed a lowered maximum; the fill then
    // stops at the control's width.
    return width >= static_cast<float>(this->width()) ? this->width() : static_cast<int>(width);
}

void CBmpProgCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    BlitBitmap(background_, painter, 0, 0, width(), height(), 0, 0);
    BlitBitmap(fill_, painter, 0, 0, FillWidth(), height(), 0, 0);
}

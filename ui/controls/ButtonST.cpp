/*
 * Draws a checkable button from state icons, a caption and a set of colours. Painting runs through
 * DrawItem: background, then icon, then the caption in the area the icon left free. The event
 * handlers maintain one hover flag, which DrawBackground reads together with the pressed, checked
 * and focus states. Setters store their value and ask for a repaint, so they can be called in any
 * order.
 */
#include "ui/controls/ButtonST.h"

#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

CButtonST::CButtonST(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    for (const ColorIndex background : {ColorActiveBackground, ColorInactiveBackground, ColorFocusBackground})
        colors_[background] = SysColor(SystemColor::BtnFace);
    for (const ColorIndex text : {ColorActiveText, ColorInactiveText, ColorFocusText})
        colors_[text] = SysColor(SystemColor::BtnText);
    // A click gives the box the focus, as its own click handler does.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { setFocus(Qt::MouseFocusReason); });
}

void CButtonST::LoadStateIcons()
{
    // The last two numbers are swapped on purpose of the parameter order: 229 is the disabled
    // unchecked icon and 228 the disabled checked one.
    SetIcons(SkinBitmap(226), SkinBitmap(227), SkinBitmap(229), SkinBitmap(228));
}

int CButtonST::SetIcons(const QPixmap& active, const QPixmap& inactive, const QPixmap& disabledUnchecked,
                        const QPixmap& disabledChecked)
{
    const QPixmap given[IconCount] = {active, inactive, disabledUnchecked, disabledChecked};
    // The icons are taken as a full set or not at all. One null pixmap clears those already held
    // and returns 1; success returns 0.
    for (const QPixmap& icon : given) {
        if (icon.isNull()) {
            for (QPixmap& held : icons_)
                held = QPixmap();
            return 1;
        }
    }
    for (int i = 0; i < IconCount; ++i)
        icons_[i] = given[i];
    update();
    return 0;
}

void CButtonST::CreateCaptionFont(const QString& faceName, int height, bool underline, bool italic)
{
    QFont font(faceName);
    // Qt does not accept a pixel size of zero or less, so such heights become 1.
    font.setPixelSize(height > 0 ? height : 1);
    font.setUnderline(underline);
    font.setItalic(italic);
    font.setWeight(QFont::Normal);
    captionFont_ = font;
    update();
}

void CButtonST::SetColor(ColorIndex index, const QColor& color)
{
    colors_[index] = color;
    update();
}

void CButtonST::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void CButtonST::DrawBackground(QPainter& painter)
{
    // Hover, pressed and checked share the active colour and win over focus, so the focus colour
    // shows only on an unchecked button that is neither held down nor under the pointer.
    const bool pressed = isDown() || isChecked();
    QColor background = colors_[ColorInactiveBackground];
    if (mouseOver_ || pressed)
        background = colors_[ColorActiveBackground];
    else if (hasFocus())
        background = colors_[ColorFocusBackground];
    painter.fillRect(rect(), background);
}

// Draws the icon for the current state and returns the area left for the caption. With a 16 pixel
// wide icon and a margin of 4, that area begins at x = 20. Without an icon, the caption gets the
// whole button.
QRect CButtonST::DrawIcon(QPainter& painter)
{
    const bool pressed = isDown() || isChecked();
    // A disabled button picks its icon by the check state alone, while an enabled one also shows
    // the active icon as long as it is held down.
    const QPixmap& icon = !isEnabled() ? icons_[isChecked() ? IconDisabledChecked : IconDisabledUnchecked]
                                       : icons_[pressed ? IconActive : IconInactive];
    const QString captionText = caption_.isEmpty() ? text() : caption_;
    if (icon.isNull())
        return rect();
    // With no caption to make room for, the icon is centred across the width and the margin is
    // ignored.
    if (captionText.isEmpty()) {
        painter.drawPixmap((width() - icon.width()) / 2, (height() - icon.height()) / 2, icon);
        return rect();
    }
    painter.drawPixmap(imageMarginX_, (height() - icon.height()) / 2, icon);
    // The caption's area starts where the icon ends: its width plus the margin.
    return rect().adjusted(icon.width() + imageMarginX_, 0, 0, 0);
}

void CButtonST::DrawCaption(QPainter& painter, const QRect& captionArea)
{
    // Must choose the text the same way as DrawIcon, which places the icon by whether there is a
    // caption. The button's own text stands in when none was set.
    const QString captionText = caption_.isEmpty() ? text() : caption_;
    if (captionText.isEmpty())
        return;
    painter.setFont(captionFont_ ? *captionFont_ : font());
    // The measured box is centred in the caption's area, which the centred
    // flags do by themselves.
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // The disabled look is an embossed one: a highlight copy one pixel right and down, then the
    // shadow copy on top. Reversing the two would let the highlight cover the shadow text.
    if (!isEnabled()) {
        painter.setPen(SysColor(SystemColor::BtnHighlight));
        painter.drawText(captionArea.translated(1, 1), flags, captionText);
        painter.setPen(SysColor(SystemColor::BtnShadow));
        painter.drawText(captionArea, flags, captionText);
        return;
    }
    painter.setPen(colors_[ColorActiveText]);
    // Flat, without a focus rectangle: the focus shows only as the focus
    // background.
    painter.drawText(captionArea, flags, captionText);
}

void CButtonST::DrawItem(QPainter& painter)
{
    DrawBackground(painter);
    const QRect captionArea = DrawIcon(painter);
    DrawCaption(painter, captionArea);
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawItem(painter);
}

void CButtonST::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a fast pair toggles the box again.
    mousePressEvent(event);
}

void CButtonST::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Entering with the left button already held, as in a drag begun elsewhere, does not light the
    // button up.
    if (QApplication::mouseButtons() & Qt::LeftButton)
        return;
    mouseOver_ = true;
    update();
}

void CButtonST::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    mouseOver_ = false;
    update();
}

void CButtonST::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    // Hover ends with the focus even if the pointer is still inside; the next enter event sets it
    // again.
    mouseOver_ = false;
    update();
}

void CButtonST::changeEvent(QEvent* event)
{
    // Being disabled or having its window deactivated drops the hover state, so the button does
    // not come back lit when the pointer has gone in the meantime.
    QAbstractButton::changeEvent(event);
    // A new palette keeps the colours the owner set: they are the box's own.
    if ((event->type() == QEvent::EnabledChange && !isEnabled()) ||
        (event->type() == QEvent::ActivationChange && !isActiveWindow()))
        mouseOver_ = false;
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ActivationChange)
        update();
}

/*
 * Draws the closed face of a drop-down list as a bitmap with the current text on top. The setters
 * store a look and ask for a repaint; paintEvent then reads it all afresh. Which look is drawn
 * depends on disabledLook_ alone, not on Qt's enabled state, so an owner that disables the control
 * has to set both.
 */
#include "ui/controls/ComboBoxEx.h"

#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"

#include <QPainter>

ComboBoxEx::ComboBoxEx(QWidget* parent)
    : QComboBox(parent), textColor_(ColorFromColorRef(0)), disabledTextColor_(ColorFromColorRef(0xB7B7B7))
{
}

void ComboBoxEx::CreateTextFont(const QString& faceName, bool underline, int height)
{
    QFont font(faceName);
    // Qt rejects a pixel size of zero or less, so such heights become 1.
    font.setPixelSize(height > 0 ? height : 1);
    font.setUnderline(underline);
    font.setWeight(QFont::Normal);
    textFont_ = font;
    update();
}

void ComboBoxEx::SetFaceBitmaps(int faceId, int disabledFaceId)
{
    faceId_ = faceId;
    disabledFaceId_ = disabledFaceId;
    update();
}

void ComboBoxEx::SetTextColors(const QColor& text, const QColor& disabledText)
{
    textColor_ = text;
    disabledTextColor_ = disabledText;
    update();
}

void ComboBoxEx::SetDisabledLook(bool disabledLook)
{
    disabledLook_ = disabledLook;
    update();
}

QRect ComboBoxEx::TextRect() const
{
    // At 100 by 20 pixels this gives x 0 to 85, so the text centres near 43, not 50.
    return rect().translated(0, 1).adjusted(0, 0, -14, 0);
}

void ComboBoxEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The artwork is cached, so taking it at every paint costs nothing.
    painter.drawPixmap(0, 0, SkinBitmapForRatio(disabledLook_ ? disabledFaceId_ : faceId_, devicePixelRatioF()));
    painter.setFont(textFont_ ? *textFont_ : font());
    painter.setPen(disabledLook_ ? disabledTextColor_ : textColor_);
    painter.drawText(TextRect(), Qt::AlignCenter | Qt::TextSingleLine, currentText());
}

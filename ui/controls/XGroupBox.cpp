/*
 * Paints a caption and an optional etched frame directly on a plain widget. The setters store a
 * value and call update(), so all measuring and layout is left to paintEvent. That method caches
 * the caption's size in the members that CaptionGapWidth reads, then paints back to front: band,
 * frame, gap, text.
 */
#include "ui/controls/XGroupBox.h"

#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QFontMetrics>
#include <QPainter>

CXGroupBox::CXGroupBox(QWidget* parent)
    : QWidget(parent),
      captionColor_(SysColor(SystemColor::BtnText)),
      backgroundColor_(ColorFromColorRef(0xF4F4F4))
{
}

void CXGroupBox::SetText(const QString& text)
{
    text_ = text;
    update();
}

void CXGroupBox::SetCaptionColor(const QColor& color)
{
    captionColor_ = color;
    update();
}

void CXGroupBox::SetFrameStyle(FrameStyle style)
{
    frameStyle_ = style;
    update();
}

void CXGroupBox::SetDefaultFont()
{
    captionFont_ = MakePointFont(QStringLiteral("Arial"), 9);
    // Width 0 marks the caption as unmeasured, so the next paint measures it in the new font.
    captionWidth_ = 0;
    captionTextHeight_ = 0;
    update();
}

QFont CXGroupBox::CaptionFont() const
{
    return captionFont_ ? *captionFont_ : font();
}

int CXGroupBox::CaptionGapWidth() const
{
    // The 6 extra pixels are 3 on each side of the text: a caption 40 wide gets a gap of 46.
    return captionWidth_ > 0 ? captionWidth_ + 6 : 0;
}

void CXGroupBox::paintEvent(QPaintEvent*)
{
    const QFont captionFont = CaptionFont();
    if (captionWidth_ == 0 && !text_.isEmpty()) {
        const QFontMetrics metrics(captionFont);
        captionWidth_ = metrics.horizontalAdvance(text_);
        captionTextHeight_ = metrics.height();
    }
    captionHeight_ = captionTextHeight_ + 1;
    // The frame's top line lies at this half height. A text height of 15 gives 16 and 8; without a
    // caption, 1 and 0 put the frame at the top edge.
    halfCaptionHeight_ = captionHeight_ / 2;

    QPainter painter(this);
    // Below the caption band the parent's own background shows through.
    painter.fillRect(QRect(0, 0, width(), 2 * halfCaptionHeight_), backgroundColor_);

    if (frameStyle_ == FrameStyle::Etched) {
        const QRect frame(0, halfCaptionHeight_, width(), height() - halfCaptionHeight_);
        const QColor color = SysColor(SystemColor::BtnShadow);
        // Right and bottom lose a pixel; the highlight runs one pixel right
        // of and below the shadow line.
        const QRect line(frame.left(), frame.top(), frame.width() - 1, frame.height() - 1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SysColor(SystemColor::BtnHighlight), 1));
        // drawRect with a 1-pixel pen covers one pixel more than the rectangle's size, hence the
        // -1. At width 100 the shadow spans x 0 to 98 and the highlight 1 to 99.
        painter.drawRect(line.translated(1, 1).adjusted(0, 0, -1, -1));
        painter.setPen(QPen(color, 1));
        painter.drawRect(line.adjusted(0, 0, -1, -1));
    }

    if (captionWidth_ <= 0)
        return;
    const QRect captionRect(captionLeftMargin_, captionVerticalOffset_, CaptionGapWidth(), captionHeight_);
    // Must follow the frame: this fill erases the piece of line behind the caption.
    painter.fillRect(captionRect, backgroundColor_);
    const QRect textRect(captionRect.left() + 3, captionRect.top(), captionWidth_, captionHeight_);
    painter.fillRect(textRect, SysColor(SystemColor::BtnFace));
    painter.setFont(captionFont);
    painter.setPen(!isEnabled() && showDisabled_ ? SysColor(SystemColor::GrayText) : captionColor_);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

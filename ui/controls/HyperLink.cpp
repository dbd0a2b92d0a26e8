#include "ui/controls/HyperLink.h"

#include "ui/controls/FocusMark.h"
#include "ui/skin/SkinColors.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

HyperLink::HyperLink(QWidget* parent) : QWidget(parent), textColor_(ColorFromColorRef(0xFE5A3D))
{
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab like any other control; a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
}

void HyperLink::SetLinkText(const QString& text)
{
    linkText_ = text;
    update();
}

bool HyperLink::IsOpenableTarget(const QString& target)
{
    // A target handed to the desktop as it stands could start a program or
    // open a local file; a link of ours only ever means a page or a mail.
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

void HyperLink::OnLButtonDown(const QPoint& point)
{
    if (!rect().contains(point) || !IsOpenableTarget(target_))
        return;
    QDesktopServices::openUrl(QUrl(target_.trimmed(), QUrl::StrictMode));
}

void HyperLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(textColor_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, linkText_);
    const QRect words = painter.boundingRect(rect(), Qt::AlignLeft | Qt::AlignTop, linkText_);
    DrawFocusMark(painter, *this, words.adjusted(0, 0, 2, 1) & rect());
}

void HyperLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        if (IsOpenableTarget(target_))
            QDesktopServices::openUrl(QUrl(target_.trimmed(), QUrl::StrictMode));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

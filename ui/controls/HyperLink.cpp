#include "ui/controls/HyperLink.h"

#include "ui/skin/SkinColors.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

HyperLink::HyperLink(QWidget* parent) : QWidget(parent), textColor_(ColorFromColorRef(0xFE5A3D))
{
    setCursor(Qt::PointingHandCursor);
    // A static text: no focus and no keys of its own, only the click.
    setFocusPolicy(Qt::NoFocus);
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
}

void HyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

#include "ui/controls/HyperLink.h"

#include "ui/skin/SkinColors.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {

// Targets come from the program's own tables today, but a link is a door to
// other programs: only web pages and mail are ever handed on.
bool IsOpenableTarget(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto");
}

}  // namespace

HyperLink::HyperLink(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void HyperLink::SetLinkText(const QString& text)
{
    m_text = text;
    update();
}

QString HyperLink::LinkText() const
{
    return m_text;
}

void HyperLink::SetTarget(const QString& target)
{
    m_target = target;
}

QString HyperLink::Target() const
{
    return m_target;
}

void HyperLink::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(ColorFromColorRef(0xFE5A3D));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

void HyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QUrl url(m_target, QUrl::StrictMode);
    if (IsOpenableTarget(url))
        QDesktopServices::openUrl(url);
    event->accept();
}

#include "app/DocwrightDlg.h"

#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QPainter>

CDocwrightDlg::CDocwrightDlg(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_backgroundBrush(WindowBackgroundColor())
{
    // The window paints every pixel itself; nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(StartupSize());
    OnInitDialog();
}

CDocwrightDlg::~CDocwrightDlg() = default;

QSize CDocwrightDlg::StartupSize()
{
    return DluToPx(QSize(684, 377));
}

void CDocwrightDlg::OnInitDialog()
{
    setWindowIcon(SkinIcon(128));
    setWindowTitle(QStringLiteral("Pagewright"));
}

void CDocwrightDlg::paintEvent(QPaintEvent* /*event*/)
{
    OnPaint();
}

void CDocwrightDlg::OnPaint()
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundBrush);
}

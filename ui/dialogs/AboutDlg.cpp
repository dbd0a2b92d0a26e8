#include "ui/dialogs/AboutDlg.h"

#include "ui/skin/SkinArt.h"

#include <QLabel>

namespace {

constexpr ControlSpec kControls[] = {
    {1089, ControlKind::Picture, nullptr, 0, 0, 15, 13},
};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CTemplateDialog(parent, QSize(262, 168), QString(), kControls)
{
    m_picture = Control<QLabel>(1089);
}

void CAboutDlg::OnInitDialog()
{
    setWindowTitle(QStringLiteral("About Orvane Pagewright..."));
    // The picture control takes the bitmap's size, which is the client area.
    // Drawn for the screen's pixel ratio, so that a scaled screen shows it sharp.
    m_picture->setPixmap(SkinBitmapForRatio(204, devicePixelRatioF()));
    m_picture->resize(SkinBitmap(204).size());
}

void CAboutDlg::ShowCentred(QWidget* over)
{
    // Centred frame over frame: the frame's size is known once it is shown.
    show();
    if (over) {
        const QRect frame = frameGeometry();
        move(over->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    raise();
    activateWindow();
}

/*
 * Shows a notice about password-restricted PDF files and records in m_showAgain whether it may
 * appear again.
 */
#include "ui/dialogs/EncryptTipDlg.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

constexpr ControlSpec kControls[] = {
    {1, ControlKind::PushButton, u"OK", 166, 86, 50, 14},
    {-1, ControlKind::Text, u"You have imported open-password restricted PDF files,", 25, 7, 184, 11},
    {-1, ControlKind::Text, u"please click the lock icon and enter the correct password ", 20, 20, 184, 11},
    {-1, ControlKind::Text, u"to continue.", 20, 33, 184, 11},
    {1030, ControlKind::CheckBox, u"Do not show this message next time.", 20, 67, 134, 10},
};

}  // namespace

CEncryptTipDlg::CEncryptTipDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(223, 108), QStringLiteral("Notice"), kControls)
{
    connect(Control<QPushButton>(1), &QPushButton::clicked, this, &CEncryptTipDlg::OnOK);
}

// The box asks the opposite of what the member stores: ticked gives 0, unticked gives 1. The
// member is set before accept, so it is ready when the dialog closes.
void CEncryptTipDlg::OnOK()
{
    m_showAgain = Control<QCheckBox>(1030)->isChecked() ? 0 : 1;
    accept();
}

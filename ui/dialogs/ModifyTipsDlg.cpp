/*
 * Shows a notice before table edits and passes on whether the user ticked the box to suppress it.
 */
#include "ui/dialogs/ModifyTipsDlg.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

constexpr ControlSpec kControls[] = {
    {1, ControlKind::DefaultButton, u"OK", 143, 59, 50, 14},
    {1115, ControlKind::CheckBox, u"Do not show this again.", 7, 39, 91, 10},
    {-1, ControlKind::Text,
     u"    Please make sure that table area is correct before you edit the table structures. Once you adjust the "
     u"table area again, the rows and columns you add will be removed.",
     7, 7, 184, 26},
};

}  // namespace

CModifyTipsDlg::CModifyTipsDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(200, 80), QStringLiteral("Notice"), kControls)
{
    m_doNotShowBox = Control<QCheckBox>(1115);
    connect(Control<QPushButton>(1), &QPushButton::clicked, this, &QDialog::accept);
}

// QDialog sends OK and Esc alike through done, so this override catches both. The box is read
// before the base call, so the member is current when the dialog reports that it has finished.
void CModifyTipsDlg::done(int result)
{
    m_doNotShowAgain = m_doNotShowBox->isChecked() ? 1 : 0;
    CTemplateDialog::done(result);
}

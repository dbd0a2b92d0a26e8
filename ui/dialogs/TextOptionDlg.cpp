/*
 * Builds the plain-text options dialog from a fixed control table and keeps two flags in step with
 * its check boxes, which OnInitDialog fills from the flags and the click slots copy back.
 */
#include "ui/dialogs/TextOptionDlg.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

constexpr ControlSpec kControls[] = {
    {1, ControlKind::DefaultButton, u"OK", 60, 60, 50, 14},
    {2, ControlKind::PushButton, u"Cancel", 115, 60, 50, 14},
    {1115, ControlKind::CheckBox, u"Show Page Number", 21, 13, 79, 12},
    {1116, ControlKind::CheckBox, u"Apply to all files (Convert to text only)", 21, 34, 139, 10},
};

}  // namespace

CTextOptionDlg::CTextOptionDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(171, 80), QStringLiteral("Dialog"), kControls)
{
    m_pageNumberBox = Control<QCheckBox>(1115);
    m_applyToAllBox = Control<QCheckBox>(1116);
    // clicked comes from the user's own action and not from setChecked, so filling the boxes in
    // OnInitDialog runs neither slot.
    connect(m_pageNumberBox, &QCheckBox::clicked, this, &CTextOptionDlg::OnBnClickedPageNumber);
    connect(m_applyToAllBox, &QCheckBox::clicked, this, &CTextOptionDlg::OnBnClickedApplyToAll);
    connect(Control<QPushButton>(1), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
}

void CTextOptionDlg::OnInitDialog()
{
    // A non-zero flag of whatever value ticks the box; a click later stores exactly 0 or 1.
    m_applyToAllBox->setChecked(m_applyToAll != 0);
    m_pageNumberBox->setChecked(m_showPageNumber != 0);
}

void CTextOptionDlg::OnBnClickedPageNumber()
{
    m_showPageNumber = m_pageNumberBox->isChecked();
}

void CTextOptionDlg::OnBnClickedApplyToAll()
{
    m_applyToAll = m_applyToAllBox->isChecked();
}

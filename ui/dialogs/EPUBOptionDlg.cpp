/*
 * Lets the user edit three EPUB switches and choose whether they apply to all files. Values travel
 * from the members to the check boxes in OnInitDialog and back in OnOK, so the caller fills the
 * members before opening and reads them after an accepted close.
 */
#include "ui/dialogs/EPUBOptionDlg.h"

#include <QAbstractButton>
#include <QPushButton>

namespace {

constexpr ControlSpec kControls[] = {
    {1, ControlKind::DefaultButton, u"OK", 171, 128, 50, 14},
    {2, ControlKind::PushButton, u"Cancel", 236, 128, 50, 14},
    {1178, ControlKind::CheckBox, u"Add blank line between paragraphs", 31, 20, 127, 10},
    {1179, ControlKind::CheckBox, u"Keep images in EPUB", 31, 40, 83, 10},
    {1180, ControlKind::CheckBox, u"Convert table as image", 31, 70, 88, 10},
    {1058, ControlKind::CheckBox, u"Apply to all files(Convert to EPUB Only)", 31, 109, 141, 10},
    {-1, ControlKind::Text, u"*This option is useful if your PDF has background image in every page", 42, 51, 243, 8},
    {-1, ControlKind::Text,
     u"*Table in PDF can be detected, if it is too complex for EPUB format, \r\nyou can keep it as image.", 42, 81,
     239, 21},
};

}  // namespace

EPUBOptionDlg::EPUBOptionDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(292, 149), QStringLiteral("Dialog"), kControls)
{
    connect(Control<QPushButton>(1), &QPushButton::clicked, this, &EPUBOptionDlg::OnOK);
    connect(Control<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
}

void EPUBOptionDlg::OnInitDialog()
{
    // Ticked at each start, whatever m_applyToAll holds.
    Control<QAbstractButton>(1058)->setChecked(true);
    // Only the value 1 ticks a box; any other non-zero value shows as unticked and would come back
    // from OnOK as 0.
    Control<QAbstractButton>(1178)->setChecked(m_blankLineBetweenParagraphs == 1);
    Control<QAbstractButton>(1179)->setChecked(m_keepImages == 1);
    Control<QAbstractButton>(1180)->setChecked(m_tablesAsImages == 1);
}

// The one place that writes the members. Cancel goes straight to reject, so they keep their
// earlier values.
void EPUBOptionDlg::OnOK()
{
    m_applyToAll = Control<QAbstractButton>(1058)->isChecked();
    m_blankLineBetweenParagraphs = Control<QAbstractButton>(1178)->isChecked();
    m_keepImages = Control<QAbstractButton>(1179)->isChecked();
    m_tablesAsImages = Control<QAbstractButton>(1180)->isChecked();
    accept();
}

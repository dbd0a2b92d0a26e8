/*
 * Runs two modal prompts for the caller and boils each one down to a bool, so no dialog object or
 * button code reaches the caller.
 */
#include "ui/preview/PreviewNotices.h"

#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/ModifyTipsDlg.h"

#include <QString>

bool ShowTableEditNotice(QWidget* parent)
{
    CModifyTipsDlg dialog(parent);
    dialog.exec();
    // However the notice was closed, the box's state counts.
    return dialog.m_doNotShowAgain != 0;
}

bool AskSwitchToBorderQuestion(QWidget* parent)
{
    const QString text = QString::fromUtf8(
        "    When you choose \u2018Detect table base on data structures\u2019, manually mark table area will not affect "
        "output results. Please mark or add table area when you select \u2018Detect table base on table borders\u2019.\r\n"
        "    Would you select 'Detect table base on table borders now?'");
    // Every result other than IDOK, Cancel among them, comes back as false.
    return ShowMessageBox(parent, text, QStringLiteral("Notice:"), MB_OKCANCEL) == IDOK;
}

// Warns before table-structure edits that redrawing the table area drops
// them. Its box is read however the notice is closed.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

class QCheckBox;

class CModifyTipsDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CModifyTipsDlg(QWidget* parent = nullptr);

    QCheckBox* m_doNotShowBox = nullptr;
    int m_doNotShowAgain = 0;  // non-zero: the caller stores "0" to "Show Modify Tips"

    void done(int result) override;
};

// Tells the user that imported files need their open password. Only OK with
// the box ticked answers "do not show again"; any other way out keeps it.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

class CEncryptTipDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CEncryptTipDlg(QWidget* parent = nullptr);

    int m_showAgain = 1;  // 0: the caller stores "NO" to "ShowEncryptedTip"

private:
    void OnOK();
};

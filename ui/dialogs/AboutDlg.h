// Who made the program: bitmap 204 filling the whole window. Runs modally
// (exec), or modeless: the owner creates it hidden once and shows it centred
// over itself with ShowCentred; closing only hides it again.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

class QLabel;

class CAboutDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    void ShowCentred(QWidget* over);

    QLabel* m_picture = nullptr;  // 1089

protected:
    void OnInitDialog() override;
};

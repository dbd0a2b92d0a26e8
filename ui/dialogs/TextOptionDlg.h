// The plain-text option: page numbers in the text. The members follow the
// clicks at once; the caller reads them only after OK.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

class QCheckBox;

class CTextOptionDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CTextOptionDlg(QWidget* parent = nullptr);

    int m_showPageNumber = 0;
    int m_applyToAll = 1;
    QCheckBox* m_pageNumberBox = nullptr;
    QCheckBox* m_applyToAllBox = nullptr;

protected:
    void OnInitDialog() override;

private:
    void OnBnClickedPageNumber();
    void OnBnClickedApplyToAll();
};

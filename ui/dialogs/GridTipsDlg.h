// Tips on marking table and image areas in the preview, with links to the
// maker's tutorials.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

class HyperLink;
class QLabel;
class QPushButton;

class CGridTipsDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CGridTipsDlg(QWidget* parent = nullptr);

    HyperLink* m_imageAreasLink = nullptr;  // 1139
    HyperLink* m_tableAreasLink = nullptr;  // 1138
    QPushButton* m_okButton = nullptr;
    QLabel* m_headline = nullptr;  // 1141

protected:
    void OnInitDialog() override;
};

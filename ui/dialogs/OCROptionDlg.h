// OCR on or off and its language, for every output format but page images.
// The members follow the clicks at once; the caller reads them only after OK.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

class HyperLink;
class QCheckBox;
class QComboBox;

class OCROptionDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit OCROptionDlg(QWidget* parent = nullptr);

    QCheckBox* m_ocrBox = nullptr;
    QCheckBox* m_applyToAllBox = nullptr;
    QComboBox* m_languageList = nullptr;
    // The caller fills these three; the values here are a new document's.
    int m_ocrOn = 0;
    int m_applyToAll = 1;
    int m_languageIndex = 1;  // 0..9 in the order of the list: Dutch .. Swedish
    HyperLink* m_learnMore = nullptr;

protected:
    void OnInitDialog() override;

private:
    void OnBnClickedOcr();
    void OnBnClickedApplyToAll();
    void OnCbnSelchangeLanguage();
};

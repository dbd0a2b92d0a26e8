// The EPUB options of a document: blank lines between paragraphs, images,
// tables as images.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

class EPUBOptionDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit EPUBOptionDlg(QWidget* parent = nullptr);

    unsigned char m_blankLineBetweenParagraphs = 1;
    unsigned char m_keepImages = 1;
    unsigned char m_tablesAsImages = 1;
    int m_applyToAll = 1;

protected:
    void OnInitDialog() override;

private:
    void OnOK();
};

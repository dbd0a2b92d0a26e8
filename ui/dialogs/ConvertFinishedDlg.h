// At the end of a batch: the converted documents that seem to hold only
// scanned pages, one name per line. The notice grows with the list up to ten
// names; a longer list scrolls inside that box.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

class CConvertFinishedDlg : public CTemplateDialog {
    Q_OBJECT

public:
    static constexpr int kMaxGrownNames = 10;

    explicit CConvertFinishedDlg(QWidget* parent = nullptr);

    // Replaces the list by a copy of the given paths.
    void SetFileList(const std::vector<std::wstring>& paths);

    std::vector<std::wstring> m_files;
    QLabel* m_names = nullptr;  // 1124
    QPushButton* m_okButton = nullptr;  // 1075

protected:
    void OnInitDialog() override;

private:
    QScrollArea* m_nameBox = nullptr;
    QSize m_templateSize;
    QRect m_templateNames;
    QRect m_templateOk;
};

// The spreadsheet options, for XLSX output and, in CSV mode, for CSV output.
// OK also stores the chosen table detection method as the default for new
// documents ("Table Detect Method").
#pragma once

#include "batch/ConversionJob.h"
#include "ui/dialogs/DialogTemplate.h"

class CExcelOptionDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CExcelOptionDlg(QWidget* parent = nullptr);

    int m_csvMode = 0;     // 1: the dialog serves CSV output
    int m_applyToAll = 1;
    ExcelOptions m_options;

protected:
    void OnInitDialog() override;

private:
    void OnOK();
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
};

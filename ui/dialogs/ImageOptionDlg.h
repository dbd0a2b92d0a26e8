// The size of JPEG page images, as a percentage of 96 dpi (50 % to 400 %).
// Opening the dialog and pressing OK keeps every resolution from 48 to 384 dpi.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

class QSlider;

class CImageOptionDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CImageOptionDlg(QWidget* parent = nullptr);

    int m_resolution = 96;  // dpi
    int m_applyToAll = 1;
    QSlider* m_slider = nullptr;

    // Percent of 96 dpi and back, each truncated toward zero, as the stored
    // resolutions of earlier versions were made: 133 % stores 127 dpi, which
    // opens again at 132 %.
    static int ResolutionToPercent(int dpi);
    static int PercentToResolution(int percent);

protected:
    void OnInitDialog() override;

private:
    void OnCustomDrawSlider();
    void OnOK();
};

// Conversion driving from the window and the controls' states.
#include "app/DocwrightDlg.h"

void CDocwrightDlg::OnConvert() {}
void CDocwrightDlg::OnCancelConversion() {}
void CDocwrightDlg::OnFileStarted(int /*index*/) {}
void CDocwrightDlg::OnBatchFinished() {}
void CDocwrightDlg::OnConversionStatus(const ConversionStatus& /*status*/) {}
void CDocwrightDlg::UpdateControls() {}
bool CDocwrightDlg::AllSelectedHaveSameFormat() const
{
    return true;
}

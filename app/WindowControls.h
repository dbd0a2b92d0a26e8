// The main window's controls as the list, the selection and the conversion
// leave them: which buttons are enabled or shown, the progress bar and the
// converting file's row, the notice about scanned files, and the conversion
// commands (Convert, Cancel, the list's menu while converting). It is the
// conversion's view (ConversionView). The window makes the controls and owns
// them, the document list and the controllers; this borrows them and is
// attached to them before any call but the construction. UI thread only.
#pragma once

#include "app/ConversionController.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class BtnEx;
class CBmpProgCtrl;
class CConversionController;
class CDocumentList;
class CFileListController;
class CHoverButtonEx;
class CListCtrlEx;
class CPDFPreview;
class CSettingsController;
class ComboBoxEx;
class QEvent;
class QLabel;
class QLineEdit;
class QObject;
class QWidget;

// The controls whose states follow the list and the conversion.
struct WindowControlWidgets {
    const std::map<int, CHoverButtonEx*>* buttons = nullptr;  // by control id
    CListCtrlEx* fileList = nullptr;
    ComboBoxEx* formatCombo = nullptr;
    BtnEx* rangeRadios = nullptr;
    QLineEdit* rangeEdit = nullptr;
    QLineEdit* folderEdit = nullptr;
    QLineEdit* pageEdit = nullptr;
    QLabel* invalidMark = nullptr;
    QLabel* processLabel = nullptr;
    CBmpProgCtrl* progress = nullptr;
    CPDFPreview* preview = nullptr;
};

// The owners the controls' states and the conversion commands consult.
struct WindowControlOwners {
    CConversionController* conversion = nullptr;
    CFileListController* files = nullptr;
    CSettingsController* settings = nullptr;
};

class CWindowControls : public ConversionView {
public:
    // `documents` is borrowed and outlives this; the boxes open over
    // `window`; `isClosing` tells when nothing may show any more;
    // `workerStopped` runs when the worker stopped after BeginStop.
    CWindowControls(CDocumentList& documents, QWidget& window, std::function<bool()> isClosing,
                    std::function<void()> workerStopped);

    void Attach(WindowControlWidgets widgets, WindowControlOwners owners);

    // Every control in the state the list, the selection and the conversion
    // call for.
    void UpdateControls();
    void OnConvert();
    void OnCancelConversion();
    // The list's context menu while converting, with the removals greyed;
    // true when it took the event.
    bool RunListMenuWhileConverting(QObject* watched, QEvent* event);

    // ConversionView
    void OnConvertingChanged() override;
    void ShowProgress(int position) override;
    void RefreshRow(int row) override;
    void RefreshStatusColumn() override;
    void ShowConvertingFile(int index) override;
    void ShowScannedNotice(const std::vector<std::wstring>& files) override;
    void OnWorkerStopped() override;

private:
    class ControlStates;
    bool AllSelectedHaveSameFormat() const;

    CDocumentList& documents;
    QWidget& window;
    std::function<bool()> isClosing;
    std::function<void()> workerStopped;
    WindowControlWidgets w;
    WindowControlOwners owners;
};

// The main window's settings: the choices the program keeps between runs (the
// output folder, the table detection of new documents, the page threads,
// which notices to show again), the formats the format box offers, the option
// dialogs, whose results go to one document or to every document, and the
// settings panel's commands (format, options, page range, output folder) once
// the window has attached the panel's controls, which it makes and owns.
// UI thread only. Values are read and written through RegistrySettings.h: a
// missing value reads as its default, a write that fails leaves the program
// working with the value it has.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class BtnEx;
class CButtonST;
class CDocumentItem;
class CDocumentList;
class CListCtrlEx;
class CPDFPreview;
class ComboBoxEx;
class QLabel;
class QLineEdit;
class QWidget;

// Hands a local file or folder to the desktop; false when nothing there
// took it. Nothing is shown either way.
bool OpenWithDesktop(const QString& path);

// The settings panel's controls and the list and preview they act on.
struct SettingsWidgets {
    ComboBoxEx* formatCombo = nullptr;
    CButtonST* applyAll = nullptr;
    CListCtrlEx* fileList = nullptr;
    BtnEx* rangeRadios = nullptr;
    QLineEdit* rangeEdit = nullptr;
    QLabel* invalidMark = nullptr;
    QLineEdit* folderEdit = nullptr;
    CPDFPreview* preview = nullptr;
};

// What the settings panel asks of the window.
struct SettingsWindow {
    std::function<bool()> isConverting;
    // The window is closing: it asks nothing any more.
    std::function<bool()> isClosing;
    std::function<void()> updateControls;
    // A row of the file list from its record.
    std::function<void(int row)> refreshRow;
};

// The format box's entries, in their order.
int FormatEntryCount();
QString FormatEntryText(int entry);
// The format of an entry; FORMAT_DOCX for no entry.
int FormatOfEntry(int entry);
// The entry of a format; the first for a format the box does not offer.
int EntryOfFormat(int format);

class CSettingsController {
public:
    // `documents` is borrowed and outlives the controller; the dialogs open
    // over `dialogParent`.
    CSettingsController(CDocumentList& documents, QWidget& dialogParent);

    // The stored output folder as it stands (it may be gone); at the first
    // start the documents folder's "Orvane Pagewright", made and stored.
    QString OutputFolder();
    void SetOutputFolder(const QString& folder);
    // The table detection new documents start with; when none is stored,
    // 2, which is then stored.
    int ReadTableDetectMethod();
    // Stores the method as decimal text.
    void WriteTableDetectMethod(int method);
    // The threads each file's pages convert on: 0 (none stored) for every
    // core, else the count. The program never writes it.
    int PageThreads();
    // Whether the area editor shows its tips on changing areas.
    bool ShouldShowModifyTips();
    // Whether importing a locked file brings the notice about passwords;
    // NeverShowEncryptedTip turns it off for good.
    bool ShowEncryptedTip();
    void NeverShowEncryptedTip();
    // Whether the FAQ is still to follow the first output opened from the
    // list; MarkFaqShown records that it has.
    bool FaqStillToShow();
    void MarkFaqShown();

    // The OCR dialog for `item`: its result goes to the item, or with "apply
    // to all" (remembered for the next time) to every document whose format
    // takes OCR. False, with no dialog, when the item's format has none.
    bool RunOcrOptions(CDocumentItem& item);
    // The dialog of the options of item's format: an accepted result goes to
    // the item and, with "apply to all", to every document. For spreadsheet
    // formats an accepted result gives whether tables are found by their
    // borders; otherwise nothing.
    std::optional<bool> RunFormatOptions(CDocumentItem& item);

    // Binds the panel's controls and follows the format box, the range's
    // radios and edit.
    void Attach(SettingsWidgets panel, SettingsWindow window);
    // The format box's look and its nine entries, the first chosen.
    void InitFormatCombo();
    // The panel's commands.
    void OnFormatChanged(int entry);
    void OnFormatOptions();
    void OnOcrOptions();
    void OnBrowseOutputFolder();
    void OnOpenOutputFolder();
    void OnPageRangeRadio(int id);
    void OnPageRangeChanged();
    // The range typed is taken when the edit loses the focus, for the row
    // selected then; an invalid one asks, once the focus has moved, to type
    // it again (the edit has the keyboard again) or to go back to all pages,
    // unless the window is closing by then. False for an invalid one: the
    // document keeps its range.
    bool OnPageRangeKillFocus();
    // Ends the typing of a range as the edit losing the focus does, when the
    // edit has the focus: the buttons take none, so every button calls this
    // when pressed, and Convert before it starts a batch. False when the text
    // is invalid (its box follows, as on leaving the edit) or that box is
    // open: no batch may start then.
    bool EndPageRangeEditing();
    // The box about an invalid range is open.
    bool IsRangeBoxOpen() const { return rangeBoxOpen_; }
    // The format box and the range controls showing a document's choice.
    void ShowSettingsOf(const CDocumentItem& item);
    // The range controls with no document: all pages, nothing typed.
    void ClearPageRange();

private:
    void ResetPageRangeOfSelected();
    std::optional<bool> RunSpreadsheetOptions(CDocumentItem& item, bool csv);
    void ForEachDocument(const std::function<void(CDocumentItem&)>& change);

    CDocumentList& documents_;
    QWidget& dialogParent_;
    bool wow64_;
    bool ocrApplyToAll_ = true;
    SettingsWidgets widgets;
    SettingsWindow window_;
    void ResetRangeToAllPages(CDocumentItem& item, int row);

    bool rangeBoxOpen_ = false;
};

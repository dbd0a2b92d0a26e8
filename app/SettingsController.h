// The main window's settings: the choices the program keeps between runs (the
// output folder, the table detection of new documents, the page threads,
// which notices to show again), the formats the format box offers, and the
// option dialogs, whose results go to one document or to every document.
// UI thread only. Values are read and written through RegistrySettings.h: a
// missing value reads as its default, a write that fails leaves the program
// working with the value it has.
#pragma once

#include <QString>

#include <functional>
#include <optional>

class CDocumentItem;
class CDocumentList;
class QWidget;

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
    int TableDetectMethod();
    // The threads each file's pages convert on: 0 (none stored) for every
    // core, else the count. The program never writes it.
    int PageThreads();
    // Whether the area editor shows its tips on changing areas.
    bool ShowModifyTips();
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

private:
    std::optional<bool> RunSpreadsheetOptions(CDocumentItem& item, bool csv);
    void ForEachDocument(const std::function<void(CDocumentItem&)>& change);

    CDocumentList& documents_;
    QWidget& dialogParent_;
    bool wow64_;
    bool ocrApplyToAll_ = true;
};

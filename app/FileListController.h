// The main window's file list: importing PDF files (with their
// page counts, and the lock of a protected file), the rows and what they show,
// the selection, passwords typed for a locked row, removing rows and clearing
// the list, and opening a finished row's output. The window makes the list
// and owns it, the document list and the other controllers; the controller
// borrows them. UI thread only. A file that cannot be read or is no PDF is
// left out and named in a message box; nothing else fails.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class CConversionController;
class CDocumentAreaServices;
class CDocumentItem;
class CDocumentList;
class CListCtrlEx;
class CPreviewHosting;
class CSettingsController;
class QWidget;

// What the file list asks of the window.
struct FileListWindow {
    std::function<bool()> isConverting;
    // The controls follow the list, the selection and the conversion.
    std::function<void()> updateControls;
    // The document with this 1-based index, its settings and its preview.
    std::function<void(int index)> showDocument;
    // The list became empty: the page range and the preview's bars go.
    std::function<void()> listEmptied;
    // The window is closing: nothing queued for later may show a dialog.
    std::function<bool()> isClosing;
};

class CFileListController : public QObject {
public:
    // The dialogs open over `window`.
    CFileListController(CDocumentList& documents, CListCtrlEx& list, CSettingsController& settings,
                        CConversionController& conversion, CDocumentAreaServices& services,
                        CPreviewHosting& hosting, QWidget& window, FileListWindow hooks);

    // The list's font, colours, columns, images and sources, and its signals.
    void InitFileList();

    // Where imported files come from: the order of the boxes and the
    // selection differs.
    enum class ImportSource { Dialog, Drop };
    // Imports files as "Add" (Dialog) and a drop (Drop) do.
    void ImportFiles(const QStringList& paths, ImportSource source = ImportSource::Dialog);
    void OnAdd();
    void OnRemove();
    void OnClear();

    // Column 0, 3 and 4 of a row from its record.
    void RefreshRow(int row);
    void RefreshStatusColumn();
    // Selects the 0-based row as the keyboard does.
    void SelectFileRow(int row);

    bool IsListEmpty() const { return listEmpty; }
    // No row holds a document that can be converted (all locked).
    bool IsNothingConvertible() const { return nothingConvertible; }
    // The window lets go of the shown document (it is closing).
    void ForgetSelectedDocument() { selectedDocument = nullptr; }

private:
    void OnDropFiles(const QStringList& paths);
    void OnFileRowSelected(int row, int reason);
    void OnFileListMenuCommand(int id);
    void OnOutputCellClicked(int row);
    int AddFileRow(CDocumentItem& item);
    bool PromptPassword(int index);
    // Makes and hands over the document's preview layout; false, with no
    // layout, when its pages do not fit in memory.
    bool MakePreview(CDocumentItem& item, const std::string& password);
    // Says which files were imported without a preview, and why.
    void TellUnpreviewed(const QStringList& paths);
    void OnListEmptied();
    // The FAQ, once, this long after the first output opened from the list.
    void ShowFaqLater(int delayMs);

    CDocumentList& documents;
    CListCtrlEx& list;
    CSettingsController& settings;
    CConversionController& conversion;
    CDocumentAreaServices& services;
    CPreviewHosting& hosting;
    QWidget& window;
    FileListWindow hooks;
    bool listEmpty = true;
    bool nothingConvertible = false;
    bool showFaqOnce = false;
    CDocumentItem* selectedDocument = nullptr;
};

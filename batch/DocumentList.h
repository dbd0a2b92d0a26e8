// The imported documents in file-list order, owned, found by their 1-based
// index. One mutex guards the list: every operation takes it for its walk, and
// whoever changes a record's per-page data while a conversion may read it
// holds Lock(). A record found with FindByIndex stays valid until it is
// removed; records are removed only while no conversion uses them.
#pragma once

#include "batch/DocumentItem.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What a conversion needs of one page of a document, copied under the lock so
// that the worker never reads the record while another thread changes it.
struct PageSnapshot {
    std::vector<std::unique_ptr<PageArea>> areas;  // deep copies, in the record's order
    int rotation = 0;
    bool undetected = false;
};

class CDocumentList {
public:
    CDocumentList() = default;
    ~CDocumentList() = default;
    CDocumentList(const CDocumentList&) = delete;
    CDocumentList& operator=(const CDocumentList&) = delete;

    // Appends at the end and returns the record (still owned by the list).
    CDocumentItem* Append(std::unique_ptr<CDocumentItem> item);
    // Removes and deletes the record at the 1-based position; nothing for a
    // position below 1 or past the end.
    void RemoveAt(int position);
    void RemoveAll();
    // The first record carrying `index`; null when none does.
    CDocumentItem* FindByIndex(int index) const;
    // Gives the records the indices 1..n in the order of their indices.
    void Renumber();
    int Count() const;

    // For the record carrying `index`: stores both passwords and gives it its
    // page count (with GetPdfPageCount's sound count, or -1).
    void SetPasswords(int index, const std::wstring& userPassword, const std::wstring& ownerPassword,
                      int pageCount, int soundPageCount = -1);
    // Every record but those of page-image output gets the OCR flag and language.
    void ApplyOcrSettingsToAll(int languageIndex, int ocr);
    void ApplyExcelOptionsToAll(const ExcelOptions& options);
    void ApplyCsvOptionsToAll(const ExcelOptions& options);
    void ApplyEpubOptionsToAll(const EpubOptions& options);

    // Copies of page `page` (1-based) of the record carrying `index`: empty
    // for a missing record or page, or a locked record without passwords.
    PageSnapshot CopyPageState(int index, int page) const;

    std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(mutex_); }

private:
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<CDocumentItem>> items_;
};

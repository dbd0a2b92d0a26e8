/*
 * Keeps the imported records in a linked list and changes or copies them under one mutex. The
 * mutex is not recursive, so a thread that holds Lock() must not call these methods. Lookups go by
 * the index a record carries, while removal goes by its place in the list. Removing a record
 * leaves the other indices as they were until Renumber closes the gap.
 */
#include "batch/DocumentList.h"

#include <climits>
#include <iterator>

CDocumentItem* CDocumentList::Append(std::unique_ptr<CDocumentItem> item)
{
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
    // The list holds pointers to the records, so this address survives later appends and removals
    // of other records.
    return items_.back().get();
}

void CDocumentList::RemoveAt(int position)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (position < 1 || position > static_cast<int>(items_.size()))
        return;
    items_.erase(std::next(items_.begin(), position - 1));
}

void CDocumentList::RemoveAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
}

CDocumentItem* CDocumentList::FindByIndex(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : items_) {
        if (item->index == index)
            return item.get();
    }
    return nullptr;
}

void CDocumentList::Renumber()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int count = static_cast<int>(items_.size());
    for (int i = 1; i <= count; ++i) {
        // Each pass takes the smallest index still above i - 1 and turns it into i, which hides
        // that record from later passes. Indices 2, 5, 9 become 1, 2, 3; of two equal indices, the
        // one earlier in the list goes first.
        CDocumentItem* next = nullptr;
        for (const auto& item : items_) {
            if (item->index > i - 1 && (!next || item->index < next->index))
                next = item.get();
        }
        if (next)
            next->index = i;
    }
}

int CDocumentList::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(items_.size());
}

void CDocumentList::SetPasswords(int index, const std::wstring& userPassword, const std::wstring& ownerPassword,
                                 int pageCount, int soundPageCount)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : items_) {
        if (item->index == index) {
            item->userPassword = userPassword;
            item->ownerPassword = ownerPassword;
            // Resizes the per-page data that CopyPageState reads, hence under the lock;
            // SetPageCount takes no lock itself.
            item->SetPageCount(pageCount, soundPageCount);
            return;
        }
    }
}

void CDocumentList::ApplyOcrSettingsToAll(int languageIndex, int ocr)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : items_) {
        // Skipped records keep the OCR flag and language they had.
        if (!FormatTraitsOf(item->format).takesOcrForAll)
            continue;
        item->ocr = ocr;
        item->ocrLanguageIndex = languageIndex;
    }
}

void CDocumentList::ApplyExcelOptionsToAll(const ExcelOptions& options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : items_)
        item->xlsxOptions = options;
}

void CDocumentList::ApplyCsvOptionsToAll(const ExcelOptions& options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : items_)
        item->csvOptions = options;
}

void CDocumentList::ApplyEpubOptionsToAll(const EpubOptions& options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : items_)
        item->epubOptions = options;
}

PageSnapshot CDocumentList::CopyPageState(int index, int page) const
{
    PageSnapshot snapshot;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : items_) {
        if (item->index != index)
            continue;
        // Checked before the page becomes a slot number (page 1 is slot 0); a refusal returns no
        // areas, rotation 0 and undetected false.
        if (!item->IsUsable() || page < 1 || page > static_cast<int>(item->pageAreas.size()))
            return snapshot;
        const auto pageIndex = static_cast<size_t>(page - 1);
        snapshot.areas = item->pageAreas.CopyAreas(pageIndex);
        snapshot.rotation = item->pageRotations.Get(pageIndex);
        snapshot.undetected = item->undetectedPages.Get(pageIndex);
        return snapshot;
    }
    return snapshot;
}

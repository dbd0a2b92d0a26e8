// The package parts of a border-table workbook, written into its package
// folder: worksheets and their relationships while pages come in, and at the
// end the content types, properties, workbook, shared strings and styles.
// The package declares exactly the sheets written through it, numbered in
// the order they were written. Owned by the XLSX document, writer thread
// only. Every write reports whether its file was written.
#pragma once

#include "writers/common/SpoolFile.h"

#include <string>
#include <vector>

class CBorderXlsxPackage {
public:
    // `oneSheet`: all pages go into one sheet named "Sheet1"; otherwise
    // sheet k is named "Page" + k.
    CBorderXlsxPackage(const std::wstring& packageFolder, bool oneSheet);

    // Appends "<si>" + content + "</si>". The items wait in a spool file in
    // the private temporary folder, not in memory.
    void AddSharedStringItem(const std::wstring& content);
    // Every item so far, read back: for tests and small documents.
    std::wstring SharedStringItems() const;

    // Sheet k's part and its relationships (the relationships text is a
    // complete element); the sheet counts as written once its part is.
    bool WriteBorderSheetXml(int sheet, const std::wstring& content);
    // The same with the spooled rows in place of the first `marker` in
    // `content`.
    bool WriteBorderSheetXml(int sheet, const std::wstring& content, const std::wstring& marker, SpoolFile& rows);
    bool WriteBorderSheetRels(int sheet, const std::wstring& relationships);
    int SheetCount() const { return sheetCount_; }

    // The workbook-level parts, in this order: content types, extended
    // properties, workbook relationships, workbook, shared strings, styles.
    // False when any of them cannot be written.
    bool WriteBorderPackageParts(const std::wstring& styleTables, int sharedStringCount);
    bool WriteBorderContentTypes();
    bool WriteBorderAppXml();
    bool WriteBorderWorkbookRels();
    bool WriteBorderWorkbookXml();
    bool WriteBorderSharedStrings(int count);
    bool WriteBorderStylesXml(const std::wstring& styleTables);

    // The name of sheet k (from 1).
    std::wstring SheetName(int sheet) const;

private:
    bool WritePart(const std::wstring& path, const std::wstring& root);
    // The part with the spool's bytes in place of the first `marker` in
    // `root`.
    bool WritePartAround(const std::wstring& path, const std::wstring& root, const std::wstring& marker,
                         SpoolFile& content);

    std::wstring packageFolder_;
    mutable SpoolFile sharedStrings_{"xlsx-strings-"};
    bool oneSheet_ = false;
    int sheetCount_ = 0;
};

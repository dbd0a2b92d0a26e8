// The XLSX document of the border-table writer: walks each converted page
// (blocks, line groups, tables, text lines), writes every ruled table as a
// block of rows with its merges, borders and fills, and every text line
// outside the tables as a one-cell row in column A. Rows and shared strings
// wait in spool files, so memory stays flat in the page count. The package
// is built in
// "TempCreateDir" under the temporary folder; only EndDocument puts a file at
// the output path, and a failure leaves nothing there. Pages are only read.
// Writer thread only.
#pragma once

#include "model/TextMeasureCallback.h"
#include "writers/xlsx/BorderRuns.h"
#include "writers/xlsx/BorderSheetXml.h"
#include "writers/xlsx/BorderStyleSheet.h"
#include "writers/xlsx/BorderXlsxPackage.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nsPDFData {
class CLogicTable;
class CTextLine;
class CTextPage;
class CTextWord;
}

// The package folder of a workbook and the template copied into it.
struct XlsxTemplatePaths {
    std::wstring packageFolder;
    std::wstring templateFolder;
};

struct BorderXlsxSettings {
    std::wstring tempFolder;     // the package folder goes inside it
    std::wstring programFolder;  // holds Resource/XlsxRes
    std::wstring outputPath;     // the .xlsx file
    TextMeasureCallback measure = nullptr;
    int pageCount = 0;
    bool oneSheet = false;
    bool perPageSheets = true;
    bool keepFormatting = false;
    bool textOutsideTables = true;
    bool breakAfterLines = true;  // a cell's lines but the last end in a line break
    bool leadingBlanks = false;   // a line's first word gets blanks for its gap too
    int cellAlignment = 1;        // table cells: 1 left, 2 center, else right
};

class CBorderXlsxDocument {
public:
    // Recreates the package folder from the template; Ready() tells whether
    // that worked.
    explicit CBorderXlsxDocument(const BorderXlsxSettings& settings);
    CBorderXlsxDocument(const CBorderXlsxDocument&) = delete;
    CBorderXlsxDocument& operator=(const CBorderXlsxDocument&) = delete;

    // False when the package folder could not be made or the template is
    // missing (a package without it cannot be opened).
    bool Ready() const { return ready_; }
    const std::wstring& PackageFolder() const { return paths_.packageFolder; }
    // Where the finished output went: the output path, or the next free
    // "name(N)" when another file took that name meanwhile.
    const std::wstring& PlacedPath() const { return placedPath_; }

    // `position` is the page's place in the job's page list. With a sheet
    // per page, the page's sheet is written here as the next sheet; false when
    // it cannot be written.
    bool AddPage(const nsPDFData::CTextPage& page, int position);
    // Writes the pending sheet (one-sheet mode, or a workbook that has none
    // yet: a workbook holds at least one), the workbook-level parts, zips the
    // package to the output path and deletes the folder. True only when the
    // workbook stands complete at the output path.
    bool EndDocument();

    // The page walk, open for the tests.
    void AddBlock(const nsPDFData::CTextLine& block);
    std::wstring AddLineGroup(const nsPDFData::CTextLine& group, bool inCell, float leftX, bool breakAfter,
                              int& fontIndex);
    void AddTable(const nsPDFData::CLogicTable& table);
    // The runs of a line's words; `singleItem` and `firstItem` place the line
    // in its group (a cell's content).
    std::wstring BuildLineRuns(const nsPDFData::CTextLine& line, bool inCell, bool breakAfter, float leftX,
                               bool singleItem, bool firstItem, int& fontIndex);
    // (true, number text) when the shared-string item `index` is a number.
    std::pair<bool, std::wstring> FindNumberText(int index) const;

    std::wstring BuildSheetXml() const;
    std::wstring BuildSheetRels() const;

    const BorderSheetState& Sheet() const { return sheet_; }
    // Every row of the pending sheet: those spooled and those of the page
    // under way.
    std::wstring RowsText() const;
    const CBorderStyleSheet& StyleSheet() const { return styleSheet_; }
    const CBorderXlsxPackage& Package() const { return *package_; }
    int SharedStringCount() const { return sharedStringCount_; }

private:
    std::wstring placedPath_;
    void AddTextRow(const nsPDFData::CTextLine& line, float leftX, int& fontIndex);
    void AddBlankRow();
    int AddSharedString(const std::wstring& runs);
    bool WriteSheet();
    // The address a word's link opens; empty for words without a web or
    // mail link (a jump to a page has no address to open).
    static std::wstring HyperlinkTarget(const nsPDFData::CTextWord& word);

    BorderXlsxSettings settings_;
    BorderMeasureHolder holder_;
    XlsxTemplatePaths paths_;
    bool ready_ = false;
    CBorderStyleSheet styleSheet_;
    std::unique_ptr<CBorderXlsxPackage> package_;
    float cellTextWidth_ = 0.0f;
    float rowHeight_ = 0.0f;
    int sharedStringCount_ = 0;
    BorderSheetState sheet_;
    // One-sheet mode: the rows of the pages done, in the private temporary
    // folder until the sheet is written. Reading them back changes nothing.
    mutable SpoolFile rows_{"xlsx-rows-"};
    std::wstring cellReference_;
    std::vector<int> numberIndexes_;
    std::vector<std::wstring> numberTexts_;
};

// Prepares the package folder as MakeXlsxPackageFolder does (`temp`/
// TempCreateDir made anew from `program`/Resource/XlsxRes), with the folder of
// the workbook's relationships. False, with nothing left behind, when the
// folder cannot be made or the template's parts did not arrive.
bool CopyXlsxTemplate(XlsxTemplatePaths& paths, const std::wstring& tempFolder, const std::wstring& programFolder);

// Zips the folder into the output file, then deletes the folder. False when
// the archive could not be written; nothing is then left at the output path.
// `placedAt`, when given, receives where the workbook went (see PackFolderToZip).
bool ZipPackageAndDelete(const std::wstring& packageFolder, const std::wstring& outputPath,
                         std::wstring* placedAt = nullptr);

// The sheet's column widths raised to a table's (column lines p0..pm give
// widths p(k+1) - pk); columns the sheet lacks are added.
void UpdateColumnWidths(std::vector<float>& widths, const std::vector<float>& positions);

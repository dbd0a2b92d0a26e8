// The spreadsheet writer that rebuilds one table per page from the structure
// of the text (no rulings): XLSX workbooks with one sheet per page or all
// pages in one sheet, and CSV files likewise. One object for each thread that
// writes documents, used only by that thread; one document at a time. A
// page's tables may be built ahead on any thread (BuildStructPageTables).
//
// A page is done with once AddPage returns: a sheet or file per page is
// written there, and with all pages in one sheet the page's tables wait in a
// spool file (with copies of what their cells show) until the end step puts
// them one after another into the sheet. An XLSX package is assembled in
// "TempCreateDir" under the temporary base folder and only the final zipping
// puts a file at the output path; CSV files go straight into the output
// folder. A failure (a part, file or archive that cannot be written) makes the
// operation return false, with ErrorText() saying what; the caller then
// removes the output.
#pragma once

#include "model/OutputFormat.h"
#include "platform/TextMeasure.h"
#include "writers/common/OutputFolder.h"
#include "writers/common/SpoolFile.h"
#include "writers/xlsx/StructTableSpool.h"
#include "analysis/tables/StructTableAssembly.h"

#include <string>
#include <utility>
#include <vector>

// The job's settings every part of the writer reads, set by BeginDocument.
struct StructExcelSettings {
    int oneSheet = 1;
    int keepFormatting = 0;
    int perPageSheets = 0;
    int format = FORMAT_XLSX;  // or FORMAT_CSV
    std::wstring outputPath;
};

class CStructExcelWriter {
public:
    CStructExcelWriter() = default;
    CStructExcelWriter(const CStructExcelWriter&) = delete;
    CStructExcelWriter& operator=(const CStructExcelWriter&) = delete;

    // Resets the writer and the settings for a document of `pageCount` pages.
    // XLSX: recreates the package folder from "Resource/XlsxRes" under
    // `programFolder`; false when it cannot be made or the template is
    // incomplete. CSV: false when the output folder does not exist.
    bool BeginDocument(const std::wstring& programFolder, const std::wstring& tempFolder, int pageCount, int format,
                       const std::wstring& outputPath, int oneSheet, int keepFormatting);
    // `ordinal` is the page's 1-based position in the job's page list; pages
    // that never arrive leave their ordinal out. Per-page output writes the
    // page's sheet or CSV file here; false when it cannot be written. The
    // number test may rewrite no page text: the page is only read.
    bool AddPage(const nsPDFData::CTextPage& page, int ordinal);
    // As AddPage, with the page's tables built already: the same bytes. The
    // page they were built of must still be there.
    bool AddPageTables(const StructPageTables& page, int ordinal);
    // One-sheet output writes its merged sheet here; an XLSX document always
    // gets at least one (possibly empty) sheet. Then the package parts and
    // the archive. True only when the whole output is in place.
    bool EndDocument();
    // Drops a begun document: the package folder, the tables and pieces.
    void Abandon();

    const std::wstring& ErrorText() const { return error_; }
    const std::wstring& PackageFolder() const { return packageFolder_; }
    // Where the finished output went: the output path, or the next free
    // "name(N)" when another file took that name meanwhile.
    const std::wstring& PlacedPath() const { return placedPath_; }

    // Parts of the document, public for the tests.
    bool WriteWorksheet(int sheetNumber, const nsPDFData::CTable& table);
    bool WriteCsv(int tableNumber, const nsPDFData::CTable& table, int ordinal);
    bool WritePackageParts();
    // The style id of a format: its position in the format list plus 2,
    // appending it when no equal format is there yet.
    int CellStyleId(const nsPDFData::CCellFmt& format);
    // Appends the item of the cell's source piece and returns its index as
    // decimal text. `numberText`, when given, replaces the text of the
    // piece's single word (the number test's normal form).
    std::wstring AddSharedString(const nsPDFData::CShowCell& cell, float columnX, float rowY,
                                 const std::wstring* numberText);

    // The shared-string item of a piece (the "si" element with its runs).
    // `numberText` replaces the text of a single word when given.
    // `measure` tells spaces from gaps (WordGaps). Pure: they read nothing of
    // a writer, so the tests call them alone.
    static std::wstring MakeSharedStringItem(TextMeasureCallback measure, const nsPDFData::CTextLine& piece,
                                             float columnX, float rowY, bool keepFormatting,
                                             const std::wstring* numberText = nullptr);
    static std::wstring MakeLineRuns(TextMeasureCallback measure, const nsPDFData::CTextLine& line, float leftX,
                                     bool keepFormatting, const std::wstring* numberText = nullptr);
    static std::wstring MakeWordRun(const nsPDFData::CTextWord& word, int blanks, bool keepFormatting,
                                    const std::wstring* text = nullptr);
    static std::wstring MakeBlankLinesRun(const nsPDFData::CTextLine& line, int lineFeeds);

    // The XML of the parts, built in memory.
    std::wstring BuildWorksheetXml(int sheetNumber, const nsPDFData::CTable& table);
    // One row of a worksheet: `r` is its 0-based place in the sheet, the
    // slots point into `table`'s cells, and `columnPositions` and `rowY` place
    // the cells' text. Adds the shared strings and formats it uses.
    std::wstring WorksheetRowXml(const nsPDFData::CTable& table, const std::vector<nsPDFData::CExcelCell>& row,
                                 std::size_t r, int columns, const std::vector<float>& columnPositions, float rowY);
    std::wstring BuildContentTypesXml() const;
    std::wstring BuildAppXml() const;
    std::wstring BuildWorkbookRelsXml() const;
    std::wstring BuildWorkbookXml() const;
    std::wstring BuildStylesXml() const;
    // The whole part in memory: for tests and small documents.
    std::string SharedStringsXmlUtf8() const;

    int SharedStringCount() const { return sharedStringCount_; }
    const std::vector<nsPDFData::CCellFmt>& FormatList() const { return formats_; }
    const std::vector<std::pair<int, int>>& SheetList() const { return sheets_; }
    const StructExcelSettings& GetStructExcelSettings() const { return settings_; }

    // What the cells' text is measured with to tell spaces from gaps: the
    // platform's measure unless another is set.
    void SetTextMeasure(TextMeasureCallback measure) { textMeasureHook_.measure = measure; }

private:
    // Per-page output: each of the page's tables as a sheet (or CSV file) of
    // its own, numbered from 1 within the page.
    bool AddPageSheets(const StructPageTables& page, int ordinal);
    // The style part's number formats, fills, borders and one record per
    // format of the list, each entry once.
    struct StyleTables;
    static StyleTables BuildStyleTables(const std::vector<nsPDFData::CCellFmt>& formats);
    // The shared-strings part up to its first item.
    std::string SharedStringsHeadUtf8() const;
    // One-sheet output: the spooled tables one after another in one sheet
    // (or CSV file), as if merged into one table first.
    bool WriteOneSheet();
    // Its rows into `body`: each table's rows widened to `columns`, an empty
    // row between two tables. False when a spooled table cannot be read back.
    bool SpoolOneSheetRows(const std::vector<float>& columnPositions, int columns, bool xlsx, SpoolFile& body);
    bool Fail(std::wstring why);
    // The names of the workbook's sheets, in order (one at least).
    std::vector<std::wstring> SheetNames() const;

    StructExcelSettings settings_;
    TextMeasureHook textMeasureHook_{0, MeasureTextExtent};
    std::wstring packageFolder_;
    std::wstring programFolder_;
    std::wstring outputPath_;
    std::wstring placedPath_;
    OutputFolder csvFolder_;  // CSV jobs: the output folder, opened by the begin step
    // The items as UTF-8, spooled: a long document's strings run to
    // megabytes. Reading them back leaves the writer as it was.
    mutable SpoolFile sharedStrings_{"xlsx-strings-"};
    int pageCount_ = 0;
    int sharedStringCount_ = 0;
    std::vector<nsPDFData::CCellFmt> formats_;
    StructTableSpool pageTables_;            // one-sheet mode: the tables received so far
    std::vector<std::pair<int, int>> sheets_;  // per-page XLSX: {page ordinal, 1-based table of the page}
    bool emptySheetWritten_ = false;         // per-page XLSX without pages: one empty sheet
    std::wstring error_;
};

// The blanks that stand for a gap before a word: the gap over 0.8 times the
// width of a blank in the word's font (0.2 times its size when no width is
// measured, or no `measure`). No blanks for a gap below one unit or a unit of
// zero.
int GapBlankCount(TextMeasureCallback measure, float gap, const nsPDFData::CTextWord& word);

// The words of a line with the blanks before each: the gap from the previous
// word's right edge, or from `leftX` for the first word. Whether a gap
// between two words is a space at all follows the Word output's rule
// (GapSpaceCount, where `measure` is given): a space gets at least one blank,
// and a gap that is none gets no blank.
struct WordGap {
    const nsPDFData::CTextWord* word = nullptr;
    int blanks = 0;
};
std::vector<WordGap> WordGaps(TextMeasureCallback measure, const nsPDFData::CTextLine& line, float leftX);

// The whole 10-point steps from the bottom of the previous line of a piece
// (or from `top` for the first) down to the top of `line`; 0 when the line
// starts higher.
int LineGapTens(const nsPDFData::CTextLine* previous, const nsPDFData::CTextLine& line, float top);

// The name of a page's sheet or CSV file in per-page output: "Page" and the
// page ordinal for the page's own table, with "-" and the table number for
// the tables found on the page that follow it.
std::wstring StructPageTableName(int ordinal, int tableNumber);

// The CSV text of a table: records of quoted fields each followed by a comma,
// each record ended by a line feed; an empty table gives two quotes.
std::wstring BuildStructCsvText(TextMeasureCallback measure, const nsPDFData::CTable& table);
// One record of it: the fields of the row's slots.
std::wstring StructCsvRowText(TextMeasureCallback measure, const nsPDFData::CTable& table,
                             const std::vector<nsPDFData::CExcelCell>& row);

// The worksheet of a table without cells.
std::wstring EmptyWorksheetXml();
// The worksheet up to its rows: dimension, view, column widths (one per
// column), and the start of the sheet data.
std::wstring WorksheetHeadXml(int sheetNumber, int columns, std::size_t rows, const std::vector<float>& widths);
// The end of the sheet data and the rest of the worksheet.
std::wstring WorksheetTailXml();
// Every worksheet's relationships part.
const wchar_t* StructWorksheetRels();
// The sheet width of a column whose widest piece is `widest` points wide.
float StructColumnWidth(float widest, bool last);
// A cell's quoted field: the text of the lines of its source piece (a line
// feed between two where the page leaves 10 points or more), or of the piece
// itself when it holds no lines; a cell without a source gives two quotes.
std::wstring StructCsvCellField(TextMeasureCallback measure, const nsPDFData::CShowCell& cell, float leftX,
                               float topY);
std::wstring StructCsvSingleLineText(TextMeasureCallback measure, const nsPDFData::CShowCell& cell, float leftX);
std::wstring StructCsvMultiLineText(TextMeasureCallback measure, const nsPDFData::CShowCell& cell, float leftX,
                                   float topY);
// A line's words, one blank where the page shows a gap.
std::wstring StructCsvLineText(TextMeasureCallback measure, const nsPDFData::CTextLine& line, float leftX);
// A word's text with every quotation mark doubled.
std::wstring StructCsvWordText(const nsPDFData::CTextWord& word);
// What ends a record and parts the lines of a field.
std::wstring CsvLineFeed();

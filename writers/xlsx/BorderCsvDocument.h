// The CSV document of the border-table writer: walks each converted page as
// the XLSX document does and turns it into records. A table gives one record
// per table row with one field per grid column (a merged cell's value in its
// first position, empty fields after it); a text line outside the tables
// gives a record of one field; blank records separate tables and line groups.
// Every field ends in a comma, every record in a line feed. The files are
// written by EndDocument: "sheet.csv" for the whole document, or "Page" + n +
// ".csv" per page that reached the writer; until then the text waits in a
// spool file in the private temporary folder, so memory stays flat in the
// page count. Writer thread only.
#pragma once

#include "writers/common/OutputFolder.h"
#include "model/TextMeasureCallback.h"
#include "writers/common/SpoolFile.h"
#include "writers/xlsx/BorderRuns.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nsPDFData {
class CLogicTable;
class CTextLine;
class CTextPage;
class CTextWord;
}

// The CSV document's measure: the job's text measure with the switches of
// the workbook's runs, which the blank measures shared with the workbook
// read; a line's first word gets leading blanks only when the second is set.
struct CsvMeasureHolder : BorderMeasureHolder {};

class CBorderCsvDocument {
public:
    CBorderCsvDocument(const std::wstring& outputFolder, TextMeasureCallback measure, bool oneSheet,
                       bool perPageFiles, bool textOutsideTables, bool leadingBlanks);

    void AddPage(const nsPDFData::CTextPage& page);
    // False when a file cannot be written.
    bool EndDocument();

    std::wstring BlockText(const nsPDFData::CTextLine& block) const;
    // The records of a line group outside the tables.
    std::wstring LineGroupText(const nsPDFData::CTextLine& group) const;
    // A table cell's field: its lines joined by line feeds and quoted once.
    std::wstring CellField(const nsPDFData::CTextLine& content) const;
    // The line's words joined by blanks for their gaps.
    std::wstring LineText(const nsPDFData::CTextLine& line, float leftX) const;
    std::wstring TableText(const nsPDFData::CLogicTable& table) const;
    bool WriteCsvFile(int number, const std::wstring& text) const;

    // The text so far (one file for the whole document), read back.
    std::wstring DocumentText() const;
    // The text of the page at `index` (from 0; files per page); empty when
    // there is no such page.
    std::wstring PageText(std::size_t index) const;
    std::size_t PageCount() const { return pages_.size(); }

private:
    std::wstring CsvFileName(int number) const;

    std::wstring outputFolder_;
    // The job's folder, opened when the document begins: its files go there
    // whatever its path names later.
    OutputFolder folder_;
    CsvMeasureHolder holder_;
    bool perPageFiles_ = true;
    bool textOutsideTables_ = true;
    // Where each page's text (UTF-8, as its file gets it) lies in the spool;
    // `empty` when the page gave no text at all.
    struct PageSpan {
        std::uint64_t offset = 0;
        std::size_t size = 0;
        bool empty = true;
    };
    std::vector<PageSpan> pages_;
    // Reading it back changes nothing.
    mutable SpoolFile text_{"csv-text-"};
};

// A field of one line: empty, or the text quoted; a comma after it.
std::wstring CsvField(const std::wstring& text);
// An empty record.
std::wstring CsvBlankRecord();
// The width of one blank in the word's font.
float CsvMeasureBlank(const nsPDFData::CTextWord& word, const CsvMeasureHolder& holder);
// The blanks for a gap, as in the runs of a workbook.
std::wstring CsvGapBlanks(float x, float previousEnd, float blankWidth);
// Gap blanks (none before the line's first word or a `joined` one, see
// JoinedWords; all measured in the first word's font) and the word's text.
std::wstring CsvWordText(const nsPDFData::CTextWord& firstWord, const CsvMeasureHolder& holder,
                         const nsPDFData::CTextWord& word, float previousEnd, bool isFirst, bool joined = false);

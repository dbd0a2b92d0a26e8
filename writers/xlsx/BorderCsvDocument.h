// The CSV document of the border-table writer: walks each converted page as
// the XLSX document does and turns it into records. A table gives one record
// per table row with one field per grid column (a merged cell's value in its
// first position, empty fields after it); a text line outside the tables
// gives a record of one field; blank records separate tables and line groups.
// Every field ends in a comma, every record in a line feed. The files are
// written by EndDocument: "sheet.csv" for the whole document, or "Page" + n +
// ".csv" per page that reached the writer. Writer thread only.
#pragma once

#include "writers/common/OutputFolder.h"
#include "engine/model/TextMeasure.h"
#include "writers/xlsx/BorderRuns.h"

#include <string>
#include <vector>

namespace nsPDFData {
class CLogicTable;
class CTextLine;
class CTextPage;
class CTextWord;
}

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

    const std::wstring& DocumentText() const { return documentText_; }
    const std::vector<std::wstring>& PageTexts() const { return pageTexts_; }

private:
    std::wstring outputFolder_;
    // The job's folder, opened when the document begins: its files go there
    // whatever its path names later.
    OutputFolder folder_;
    BorderMeasureHolder holder_;
    bool perPageFiles_ = true;
    bool textOutsideTables_ = true;
    std::wstring documentText_;
    std::vector<std::wstring> pageTexts_;
};

// A field of one line: empty, or the text quoted; a comma after it.
std::wstring CsvField(const std::wstring& text);
// An empty record.
std::wstring CsvBlankRecord();
// The width of one blank in the word's font.
float CsvMeasureBlank(const nsPDFData::CTextWord& word, const BorderMeasureHolder& holder);
// The blanks for a gap, as in the runs of a workbook.
std::wstring CsvGapBlanks(float x, float previousEnd, float blankWidth);
// Gap blanks (none before the line's first word, all measured in the first
// word's font) and the word's text.
std::wstring CsvWordText(const nsPDFData::CTextWord& firstWord, const BorderMeasureHolder& holder,
                         const nsPDFData::CTextWord& word, float previousEnd, bool isFirst);

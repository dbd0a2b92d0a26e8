// The border-table spreadsheet writer: the record the conversion worker holds
// for XLSX and CSV jobs whose tables come from ruling lines. BeginDocument
// creates the job's document (CBorderXlsxDocument or CBorderCsvDocument); the
// pages and the finish step go to that document; Reset drops it. Worker
// thread only.
#pragma once

#include "model/TextMeasureCallback.h"
#include "writers/xlsx/BorderCsvDocument.h"
#include "writers/xlsx/BorderXlsxDocument.h"

#include <memory>
#include <string>

class CBorderExcelWriter {
public:
    // Replaces any document a cancelled job left behind. For FORMAT_XLSX the
    // package folder is prepared under `tempFolder`; for any other format the
    // output folder is made and a CSV document created. The last four values
    // are fixed by the caller: a cell's lines end in line breaks; a line's
    // first word gets no leading blanks; cells are left-aligned; and a flag
    // that, set, would give first words their blanks and keep the alignment
    // left. False when the output cannot be started (no package folder, no
    // template, no output folder).
    bool BeginDocument(int pageCount, const std::wstring& tempFolder, const std::wstring& programFolder,
                       const std::wstring& outputPath, TextMeasureCallback measure, bool oneSheet, bool perPageSheets,
                       bool keepFormatting, int format, bool textOutsideTables, bool breakAfterLines,
                       bool leadingBlanks, int cellAlignment, bool blanksBeforeFirstWords);
    // Deletes the XLSX document, then the CSV document.
    void Reset();

    CBorderXlsxDocument* XlsxDocument() const { return xlsx_.get(); }
    CBorderCsvDocument* CsvDocument() const { return csv_.get(); }
    int Format() const { return format_; }

private:
    std::unique_ptr<CBorderCsvDocument> csv_;
    std::unique_ptr<CBorderXlsxDocument> xlsx_;
    int format_ = 0;
};

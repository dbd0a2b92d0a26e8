/*
 * Starts a spreadsheet job by creating one of two documents, chosen by the format, and owns it
 * until the next start or Reset. The caller fetches that document and feeds it directly, so
 * BeginDocument must come first, and a pointer fetched earlier dies with the next call.
 */
#include "model/OutputFormat.h"
#include "writers/xlsx/BorderExcelWriter.h"

#include "model/FileHelpers.h"
#include "model/WriteFailure.h"

#include <filesystem>
#include <system_error>

bool CBorderExcelWriter::BeginDocument(int pageCount, const std::wstring& tempFolder,
                                       const std::wstring& programFolder, const std::wstring& outputPath,
                                       TextMeasureCallback measure, bool oneSheet, bool perPageSheets,
                                       bool keepFormatting, int format, bool textOutsideTables, bool breakAfterLines,
                                       bool leadingBlanks, int cellAlignment, bool blanksBeforeFirstWords)
{
    Reset();
    format_ = format;
    // Done before the format is looked at, so the flag overrides the caller's blanks for both
    // documents.
    if (blanksBeforeFirstWords) {
        leadingBlanks = true;
        cellAlignment = 1;
    }
    if (format == FORMAT_XLSX) {
        BorderXlsxSettings settings;
        settings.tempFolder = tempFolder;
        settings.programFolder = programFolder;
        settings.outputPath = outputPath;
        settings.measure = measure;
        settings.pageCount = pageCount;
        settings.oneSheet = oneSheet;
        settings.perPageSheets = perPageSheets;
        settings.keepFormatting = keepFormatting;
        settings.textOutsideTables = textOutsideTables;
        settings.breakAfterLines = breakAfterLines;
        settings.leadingBlanks = leadingBlanks;
        settings.cellAlignment = cellAlignment;
        xlsx_ = std::make_unique<CBorderXlsxDocument>(settings);
        // When this is false the document still exists, until Reset or the next start.
        return xlsx_->Ready();
    }
    std::error_code error;
    const std::filesystem::path folder = WidePathToFilesystem(outputPath);
    // A folder that is already there makes the call return false without an error, so the error
    // code is tested instead of the result. The folder has to be made before the document, whose
    // constructor opens it.
    if (std::filesystem::create_directories(folder, error); error)
        NoteWriteFailure(folder, error.value());
    csv_ = std::make_unique<CBorderCsvDocument>(outputPath, measure, oneSheet, perPageSheets, textOutsideTables,
                                                leadingBlanks);
    return !outputPath.empty() && std::filesystem::is_directory(folder, error);
}

void CBorderExcelWriter::Reset()
{
    xlsx_.reset();
    csv_.reset();
}

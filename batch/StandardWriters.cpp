#include "batch/StandardWriters.h"

#include "engine/model/FileHelpers.h"
#include "engine/model/TextPage.h"
#include "platform/TextMeasure.h"
#include "writers/docx/DocxWriter.h"
#include "writers/xlsx/BorderExcelWriter.h"

namespace {

enum class WordMode {
    Normal,  // DOCX without OCR
    Ocr,     // DOCX with OCR, and page images
    Text,    // TXT: the OCR-page object's text, written by the finish step
};

class WordDocumentWriter : public DocumentWriter {
public:
    explicit WordDocumentWriter(WordMode mode) : mode_(mode) {}

    bool Begin(const ConversionJob& job, int pageCount, const std::wstring& tempFolder,
               const std::wstring& programFolder) override
    {
        outputPath_ = job.outputPath;
        error_.clear();
        const bool begun =
            mode_ == WordMode::Normal
                ? writer_.BeginDocument(tempFolder, pageCount, job.format, job.wordLayoutMode, job.outputPath,
                                        programFolder, job.txtPageNumbers != 0)
                : writer_.BeginOcrDocument(tempFolder, pageCount, job.format, job.wordLayoutMode, job.outputPath,
                                           programFolder, job.txtPageNumbers != 0);
        if (!begun)
            error_ = L"the package folder cannot be made in the temporary folder";
        return begun;
    }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal) override
    {
        const bool added = mode_ == WordMode::Normal ? writer_.AddPage(page, ordinal)
                                                     : writer_.AddOcrPage(page, ordinal);
        if (!added)
            error_ = L"the page image cannot be put into the output folder";
        return added;
    }

    bool Finish() override
    {
        const bool ended = mode_ == WordMode::Normal ? writer_.EndDocument() : writer_.EndOcrDocument();
        if (!ended) {
            error_ = L"the package cannot be written to " + outputPath_;
            return false;
        }
        // A document without text still gives its (empty) text file.
        if (mode_ == WordMode::Text && !AppendUtf8FileWithBom(outputPath_, writer_.Body())) {
            error_ = L"the text file cannot be written to " + outputPath_;
            return false;
        }
        return true;
    }

    void Abandon() override
    {
        if (!writer_.TempFolder().empty())
            DeleteFolderTree(writer_.TempFolder());
    }

    std::wstring ErrorText() const override { return error_; }

private:
    WordMode mode_;
    CDocxWriter writer_;
    std::wstring outputPath_;
    std::wstring error_;
};

// XLSX and CSV jobs whose tables come from ruling lines.
class BorderSpreadsheetWriter : public DocumentWriter {
public:
    bool Begin(const ConversionJob& job, int pageCount, const std::wstring& tempFolder,
               const std::wstring& programFolder) override
    {
        error_.clear();
        const ExcelOptions& options = job.excelOptions;
        const bool begun = writer_.BeginDocument(pageCount, tempFolder, programFolder, job.outputPath,
                                                 MeasureTextExtent, options.oneSheet != 0, options.oneSheet == 0,
                                                 options.keepFormatting != 0, job.format, options.tableAreasOnly == 0,
                                                 true, false, 1, false);
        packageFolder_ = writer_.XlsxDocument() ? writer_.XlsxDocument()->PackageFolder() : std::wstring();
        if (!begun)
            error_ = writer_.XlsxDocument() ? L"the package folder or the spreadsheet template is missing"
                                            : L"the output folder cannot be made";
        return begun;
    }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal) override
    {
        if (CBorderXlsxDocument* xlsx = writer_.XlsxDocument()) {
            if (!xlsx->AddPage(page, ordinal)) {
                error_ = L"the sheet cannot be written into the package folder";
                return false;
            }
        } else if (CBorderCsvDocument* csv = writer_.CsvDocument()) {
            csv->AddPage(page);
        }
        return true;
    }

    bool Finish() override
    {
        bool ended = false;
        if (CBorderXlsxDocument* xlsx = writer_.XlsxDocument())
            ended = xlsx->EndDocument();
        else if (CBorderCsvDocument* csv = writer_.CsvDocument())
            ended = csv->EndDocument();
        writer_.Reset();
        if (!ended)
            error_ = L"the spreadsheet output cannot be written";
        return ended;
    }

    void Abandon() override
    {
        writer_.Reset();
        if (!packageFolder_.empty())
            DeleteFolderTree(packageFolder_);
        packageFolder_.clear();
    }

    std::wstring ErrorText() const override { return error_; }

private:
    CBorderExcelWriter writer_;
    std::wstring packageFolder_;
    std::wstring error_;
};

class StandardWriters : public WriterSet {
public:
    DocumentWriter* WriterFor(const ConversionJob& job) override
    {
        switch (job.format) {
        case FORMAT_DOCX: return job.ocr ? &ocrWord_ : &normalWord_;
        case FORMAT_IMAGE: return &ocrWord_;
        case FORMAT_TXT: return &text_;
        case FORMAT_XLSX:
        case FORMAT_CSV:
            return job.excelOptions.tableDetectMethod == TABLE_DETECT_BORDERS ? &borderSpreadsheet_ : nullptr;
        default: return nullptr;
        }
    }

private:
    WordDocumentWriter normalWord_{WordMode::Normal};
    WordDocumentWriter ocrWord_{WordMode::Ocr};
    WordDocumentWriter text_{WordMode::Text};
    BorderSpreadsheetWriter borderSpreadsheet_;
};

}  // namespace

std::unique_ptr<WriterSet> MakeStandardWriters()
{
    return std::make_unique<StandardWriters>();
}

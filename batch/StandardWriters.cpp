#include "batch/StandardWriters.h"

#include "engine/model/FileHelpers.h"
#include "engine/model/TextPage.h"
#include "writers/docx/DocxWriter.h"
#include "writers/pptx/PptxWriter.h"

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

// PPTX, with or without OCR: the page list goes to the writer, whose slide
// jumps need the position of every page.
class PresentationDocumentWriter : public DocumentWriter {
public:
    bool Begin(const ConversionJob& job, int, const std::wstring& tempFolder,
               const std::wstring& programFolder) override
    {
        outputPath_ = job.outputPath;
        error_.clear();
        const bool begun = writer_.BeginDocument(job.outputPath, job.pageList, programFolder, tempFolder);
        if (!begun)
            error_ = L"the package folder cannot be made from the presentation template";
        return begun;
    }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal) override
    {
        const bool added = writer_.AddPage(page, ordinal);
        if (!added)
            error_ = L"the slide cannot be written to the package folder";
        return added;
    }

    bool Finish() override
    {
        if (!writer_.EndDocument()) {
            error_ = L"the presentation cannot be written to " + outputPath_;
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
    CPptxWriter writer_;
    std::wstring outputPath_;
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
        case FORMAT_PPTX: return &presentation_;
        default: return nullptr;
        }
    }

private:
    WordDocumentWriter normalWord_{WordMode::Normal};
    WordDocumentWriter ocrWord_{WordMode::Ocr};
    WordDocumentWriter text_{WordMode::Text};
    PresentationDocumentWriter presentation_;
};

}  // namespace

std::unique_ptr<WriterSet> MakeStandardWriters()
{
    return std::make_unique<StandardWriters>();
}

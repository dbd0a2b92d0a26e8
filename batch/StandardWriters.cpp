/*
 * Adapts the format writers to the driver's DocumentWriter interface and picks the one that suits
 * a job's format, its OCR setting and, for spreadsheets, its table method. A job runs through
 * Begin, AddPage for its pages and then Finish, or Abandon when it is given up. The Word and
 * structure-table adapters can also do part of a page's work beforehand in PreparePage, whose
 * result AddPage takes back. The writer objects are members of the set and serve one job after
 * another, so state left by one job must not reach the next.
 */
#include "batch/StandardWriters.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/TextPage.h"
#include "model/WriteFailure.h"
#include "platform/TextMeasure.h"
#include "writers/docx/DocxWriter.h"
#include "writers/epub/EpubWriter.h"
#include "writers/image/PageImageWriter.h"
#include "writers/pptx/PptxWriter.h"
#include "writers/common/WriteFailureText.h"
#include "writers/rtf/RtfWriter.h"
#include "writers/txt/TxtWriter.h"
#include "writers/xlsx/BorderExcelWriter.h"
#include "writers/xlsx/StructExcelWriter.h"

#include <memory>
#include <optional>
#include <utility>

namespace {

// A converted DOCX page as its writer prepared it.
class PreparedDocxPage : public PreparedPage {
public:
    explicit PreparedDocxPage(DocxPreparedPage page) : page(std::move(page)) {}
    // Public because AddPage moves it out into the Word writer; the object left behind is an empty
    // shell that must not be added again.
    DocxPreparedPage page;
};

// DOCX jobs: one Word writer object for converted pages, one for recognised.
class WordDocumentWriter : public DocumentWriter {
public:
    explicit WordDocumentWriter(DocxPages pages) : pages_(pages) {}

    // Clears the last job's path and message first, as the same object serves every job of its
    // kind. The page list is handed over only once the package has begun.
    bool Begin(const ConversionJob& job, int pageCount, const std::wstring& tempFolder,
               const std::wstring& programFolder) override
    {
        outputPath_ = job.outputPath;
        placedPath_.clear();
        error_.clear();
        const bool begun =
            writer_.BeginDocument(tempFolder, pageCount, pages_, job.wordLayoutMode, job.outputPath, programFolder);
        if (!begun)
            error_ = CannotBeWritten(L"the package folder", outputPath_);
        else
            writer_.ExpectPages(job.pageList);
        return begun;
    }

    // Runs on page threads, possibly while the writer's thread adds other pages, so it must leave
    // the shared writer unchanged, hence const. An empty optional from the writer becomes a null
    // result.
    std::unique_ptr<PreparedPage> PreparePage(const nsPDFData::CTextPage& page, int ordinal,
                                              const std::function<bool()>* stopped) const override
    {
        std::optional<DocxPreparedPage> prepared = writer_.PreparePage(page, ordinal, stopped);
        return prepared ? std::make_unique<PreparedDocxPage>(std::move(*prepared)) : nullptr;
    }

    // A converted page's markup is built as it is added; recognised pages
    // spend their time in recognition, on the page thread already.
    bool HeavyPageWriting() const override { return pages_ == DocxPages::Converted; }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal, std::unique_ptr<PreparedPage> prepared) override
    {
        // A dynamic_cast of a null pointer gives null, so a page that was not prepared, or was
        // prepared as some other type, takes the AddPage route and is built in full here.
        auto* docx = dynamic_cast<PreparedDocxPage*>(prepared.get());
        const bool added =
            docx ? writer_.AddPreparedPage(page, ordinal, std::move(docx->page)) : writer_.AddPage(page, ordinal);
        if (!added)
            error_ = CannotBeWritten(L"the page", outputPath_);
        return added;
    }

    bool Finish() override
    {
        // The placed path is taken only after the package has ended well; after a failure it stays
        // empty, as Begin left it.
        if (!writer_.EndDocument()) {
            error_ = CannotBeWritten(L"the package", outputPath_);
            return false;
        }
        placedPath_ = writer_.PlacedPath();
        return true;
    }

    void Abandon() override { writer_.Discard(); }

    std::wstring ErrorText() const override { return error_; }
    // Empty means that the output stands at the job's own path, or that nothing has been placed
    // yet; only a different path is returned. This matches FileOutcome::placedOutput, which names
    // the place only when it is not the job's.
    std::wstring PlacedOutputPath() const override { return placedPath_ == outputPath_ ? std::wstring() : placedPath_; }

private:
    DocxPages pages_;
    CDocxWriter writer_;
    std::wstring outputPath_;
    std::wstring placedPath_;
    std::wstring error_;
};

// TXT jobs, with or without OCR: the text is written whole after the last page.
class TextDocumentWriter : public DocumentWriter {
public:
    bool Begin(const ConversionJob& job, int /*pageCount*/, const std::wstring& /*tempFolder*/,
               const std::wstring& /*programFolder*/) override
    {
        outputPath_ = job.outputPath;
        placedPath_.clear();
        error_.clear();
        // Jobs without OCR use the writer's Ocr calls too: this adapter has a single route for
        // both kinds of page, so a change to those calls reaches plain text jobs as well.
        return writer_.BeginOcrDocument(job.txtPageNumbers != 0);
    }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal, std::unique_ptr<PreparedPage> /*prepared*/) override
    {
        const bool added = writer_.AddOcrPage(page, ordinal);
        if (!added)
            error_ = CannotBeWritten(L"the text of the page", outputPath_);
        return added;
    }

    bool Finish() override
    {
        // The order matters: the document is ended, then written, and only then discarded.
        // Discarding sooner would drop the text that the callback is about to write.
        writer_.EndOcrDocument();
        // A document without text still gives its (empty) text file, written
        // whole and then claimed, like every output.
        placedPath_ =
            WriteNewOutputFile(outputPath_, [this](int fd) { return writer_.WriteTextWithByteOrderMark(fd); });
        // Runs whether or not the write succeeded, so the text of a large document is not held
        // until the next job. The outcome is still known afterwards, as it rests on placedPath_
        // alone: an empty path means that no file was placed.
        writer_.Discard();
        if (placedPath_.empty()) {
            error_ = CannotBeWritten(L"the text file", outputPath_);
            return false;
        }
        return true;
    }

    void Abandon() override { writer_.Discard(); }

    std::wstring ErrorText() const override { return error_; }
    std::wstring PlacedOutputPath() const override { return placedPath_ == outputPath_ ? std::wstring() : placedPath_; }

private:
    CTxtWriter writer_;
    std::wstring outputPath_;
    std::wstring placedPath_;
    std::wstring error_;
};

// JPEG-page jobs: each page's rendered image moves into the output folder.
class PageImageDocumentWriter : public DocumentWriter {
public:
    bool Begin(const ConversionJob& job, int /*pageCount*/, const std::wstring& /*tempFolder*/,
               const std::wstring& /*programFolder*/) override
    {
        outputPath_ = job.outputPath;
        error_.clear();
        const bool begun = writer_.BeginOcrDocument(job.outputPath);
        if (!begun)
            error_ = CannotBeWritten(L"the page images", outputPath_);
        return begun;
    }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal, std::unique_ptr<PreparedPage> /*prepared*/) override
    {
        const bool added = writer_.AddOcrPage(page, ordinal);
        if (!added)
            error_ = CannotBeWritten(L"the page image", outputPath_);
        return added;
    }

    bool Finish() override { return writer_.EndOcrDocument(); }
    void Abandon() override { writer_.Discard(); }
    std::wstring ErrorText() const override { return error_; }

private:
    CPageImageWriter writer_;
    std::wstring outputPath_;
    std::wstring error_;
};

// A page's tables as the structure writer's page step built them: they point
// into the page, which must reach the writer whole.
class PreparedStructPage : public PreparedPage {
public:
    explicit PreparedStructPage(std::unique_ptr<StructPageTables> tables) : tables(std::move(tables)) {}
    // A page cut down to its PreparedPageSummary would leave the tables pointing into a page model
    // that has been let go, so the full page has to stay alive until AddPage has returned.
    bool ReadsPage() const override { return true; }
    std::unique_ptr<StructPageTables> tables;
};

// XLSX and CSV jobs whose tables come from the structure of the text (every
// table method but the border one).
class StructExcelDocumentWriter : public DocumentWriter {
public:
    bool Begin(const ConversionJob& job, int pageCount, const std::wstring& tempFolder,
               const std::wstring& programFolder) override
    {
        // The program folder goes before the temp folder here, the reverse of Begin's own order.
        // Both are wide strings, so swapping them would still compile. The other writers in this
        // file order the two in their own ways; check each call when changing one.
        return writer_.BeginDocument(programFolder, tempFolder, pageCount, job.format, job.outputPath,
                                     job.excelOptions.oneSheet, job.excelOptions.keepFormatting);
    }

    // The page's tables are found on its page thread.
    std::unique_ptr<PreparedPage> PreparePage(const nsPDFData::CTextPage& page, int /*ordinal*/,
                                              const std::function<bool()>* stopped) const override
    {
        // Tests the pointer, then the function, then calls it: calling an empty std::function
        // would throw. The question is asked once, before the work starts; a stop that comes while
        // the tables are being built does not interrupt them here.
        if (stopped && *stopped && (*stopped)())
            return nullptr;
        return std::make_unique<PreparedStructPage>(BuildStructPageTables(page));
    }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal, std::unique_ptr<PreparedPage> prepared) override
    {
        // Tables found beforehand go straight to the writer. Without them, as after a null from
        // PreparePage, the writer gets the page itself.
        if (auto* tables = dynamic_cast<PreparedStructPage*>(prepared.get()))
            return writer_.AddPageTables(*tables->tables, ordinal);
        return writer_.AddPage(page, ordinal);
    }

    bool Finish() override { return writer_.EndDocument(); }

    void Abandon() override { writer_.Abandon(); }

    std::wstring ErrorText() const override { return writer_.ErrorText(); }
    std::wstring PlacedOutputPath() const override { return writer_.PlacedPath(); }

private:
    CStructExcelWriter writer_;
};

// EPUB jobs, with or without OCR. The adapter keeps no copy of the job's path: once Begin is over,
// its messages take the path from the writer.
class EpubDocumentWriter : public DocumentWriter {
public:
    bool Begin(const ConversionJob& job, int pageCount, const std::wstring& tempFolder,
               const std::wstring& /*programFolder*/) override
    {
        error_.clear();
        // BeginDocument answers with a string, not a bool, and an empty one means failure.
        const bool begun = !writer_.BeginDocument(job.title, pageCount, job.outputPath, tempFolder).empty();
        // Assigned for every job, before its first page, because the writer object is reused and
        // would otherwise keep the previous job's choice.
        writer_.blankLineBetweenParagraphs = job.epubOptions.blankLineBetweenParagraphs != 0;
        if (!begun)
            error_ = CannotBeWritten(L"the book folder", job.outputPath);
        return begun;
    }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal, std::unique_ptr<PreparedPage> /*prepared*/) override
    {
        if (writer_.AddPage(page, ordinal))
            return true;
        error_ = CannotBeWritten(L"a picture of the page", writer_.OutputPath());
        return false;
    }

    bool Finish() override
    {
        if (writer_.EndDocument())
            return true;
        error_ = CannotBeWritten(L"the book", writer_.OutputPath());
        return false;
    }

    // Deletes "EPubDir" with the pictures saved into it.
    void Abandon() override { writer_.AbandonDocument(); }

    std::wstring ErrorText() const override { return error_; }
    std::wstring PlacedOutputPath() const override { return writer_.PlacedPath(); }

private:
    CEpubWriter writer_;
    std::wstring error_;
};

// XLSX and CSV jobs whose tables come from ruling lines.
class BorderSpreadsheetWriter : public DocumentWriter {
public:
    bool Begin(const ConversionJob& job, int pageCount, const std::wstring& tempFolder,
               const std::wstring& programFolder) override
    {
        outputPath_ = job.outputPath;
        error_.clear();
        const ExcelOptions& options = job.excelOptions;
        // Several options change sense on the way. One setting gives two opposite flags: oneSheet
        // 1 passes true then false, oneSheet 0 passes false then true. The tableAreasOnly option
        // is inverted, so 1 passes false and 0 passes true.
        const bool begun = writer_.BeginDocument(pageCount, tempFolder, programFolder, job.outputPath,
                                                 MeasureTextExtent, options.oneSheet != 0, options.oneSheet == 0,
                                                 options.keepFormatting != 0, job.format, options.tableAreasOnly == 0,
                                                 true, false, 1, false);
        // Kept as a copy because Abandon needs the folder's name after it has reset the writer. A
        // CSV job has no XLSX document, so its name stays empty and Abandon deletes no package
        // folder.
        packageFolder_ = writer_.XlsxDocument() ? writer_.XlsxDocument()->PackageFolder() : std::wstring();
        // A recorded write failure gets the message built by CannotBeWritten; without one, the
        // fixed text names what is missing or could not be made. Whether an XLSX document exists
        // chooses between the package folder and the output folder in both cases.
        if (!begun && FirstWriteFailure())
            error_ = CannotBeWritten(writer_.XlsxDocument() ? L"the package folder" : L"the output folder", outputPath_);
        else if (!begun)
            error_ = writer_.XlsxDocument() ? L"the package folder or the spreadsheet template is missing"
                                            : L"the output folder cannot be made";
        return begun;
    }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal, std::unique_ptr<PreparedPage> /*prepared*/) override
    {
        // The writer holds either an XLSX or a CSV document, and the XLSX one is asked for first.
        // Only an XLSX page can fail at this point; a CSV job gets its verdict from EndDocument in
        // Finish.
        if (CBorderXlsxDocument* xlsx = writer_.XlsxDocument()) {
            if (!xlsx->AddPage(page, ordinal)) {
                error_ = CannotBeWritten(L"the sheet", outputPath_);
                return false;
            }
        } else if (CBorderCsvDocument* csv = writer_.CsvDocument()) {
            csv->AddPage(page);
        }
        return true;
    }

    bool Finish() override
    {
        // Starts as false so that a job with neither document ends as a failure instead of passing
        // for a finished one.
        bool ended = false;
        placedPath_.clear();
        if (CBorderXlsxDocument* xlsx = writer_.XlsxDocument()) {
            ended = xlsx->EndDocument();
            // Copied before the writer is reset below, as the document is reached only through
            // that writer. CSV jobs leave the path empty.
            placedPath_ = xlsx->PlacedPath();
        } else if (CBorderCsvDocument* csv = writer_.CsvDocument())
            ended = csv->EndDocument();
        writer_.Reset();
        if (!ended)
            error_ = CannotBeWritten(L"the spreadsheet", outputPath_);
        return ended;
    }

    void Abandon() override
    {
        writer_.Reset();
        // Deleted on a thread of its own: a cancel does not wait for a sheet
        // a page.
        if (!packageFolder_.empty())
            DiscardFolderTree(packageFolder_);
        // Forgets the name so that a second Abandon does not ask for the same folder to be deleted
        // again.
        packageFolder_.clear();
    }

    std::wstring ErrorText() const override { return error_; }
    std::wstring PlacedOutputPath() const override { return placedPath_; }

private:
    CBorderExcelWriter writer_;
    std::wstring outputPath_;
    std::wstring packageFolder_;
    std::wstring placedPath_;
    std::wstring error_;
};

// RTF and DOC jobs: one rich-text writer object for normal pages and one for
// OCR pages; the same RTF text under either extension.
class RtfDocumentWriter : public DocumentWriter {
public:
    explicit RtfDocumentWriter(RtfInstance instance) : writer_(instance) {}

    bool Begin(const ConversionJob& job, int /*pageCount*/, const std::wstring& /*tempFolder*/,
               const std::wstring& /*programFolder*/) override
    {
        outputPath_ = job.outputPath;
        // Both formats get the same RTF text, so the job's format matters here only for the
        // wording of the message.
        what_ = job.format == FORMAT_DOC ? L"the DOC document" : L"the RTF text";
        error_.clear();
        pagesAdded_ = 0;
        // Gives no result to check, so Begin cannot fail for these jobs; a failure shows in
        // Finish.
        writer_.BeginDocument(job.outputPath);
        return true;
    }

    // The writer heads its first page as the document's start and every
    // later one with a page break: it numbers the pages the document holds,
    // so a page of the list that failed before it leaves no empty page.
    bool AddPage(nsPDFData::CTextPage& page, int /*ordinal*/, std::unique_ptr<PreparedPage> /*prepared*/) override
    {
        // Counts the pages really added, not their places in the list. If the first of three pages
        // fails and never gets here, the second and third become numbers 1 and 2, and the document
        // still starts with a page numbered 1. Begin sets the count back to 0 for each job.
        const int number = ++pagesAdded_;
        // The kind of page was fixed when the writer was constructed. Finish asks the same
        // question, so the end call always matches the add calls.
        if (writer_.IsOcr())
            writer_.AddOcrPage(page, number);
        else
            writer_.AddPage(number, page);
        return true;
    }

    bool Finish() override
    {
        const bool ended = writer_.IsOcr() ? writer_.EndOcrDocument() : writer_.EndDocument();
        if (!ended)
            error_ = CannotBeWritten(what_, outputPath_);
        return ended;
    }

    void Abandon() override { writer_.AbandonDocument(); }

    std::wstring ErrorText() const override { return error_; }
    std::wstring PlacedOutputPath() const override
    {
        return writer_.PlacedPath() == outputPath_ ? std::wstring() : writer_.PlacedPath();
    }

private:
    CRtfWriter writer_;
    std::wstring outputPath_;
    std::wstring what_;  // the output the message names, as the user asked for it
    std::wstring error_;
    int pagesAdded_ = 0;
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
        // Takes the job's page list where the other writers take a page count, and the program
        // folder before the temp folder.
        const bool begun = writer_.BeginDocument(job.outputPath, job.pageList, programFolder, tempFolder);
        // As for border spreadsheets, a recorded write failure gives the message that names the
        // output path; otherwise the template is named as the cause.
        if (!begun && FirstWriteFailure())
            error_ = CannotBeWritten(L"the package folder", outputPath_);
        else if (!begun)
            error_ = L"the package folder cannot be made from the presentation template";
        return begun;
    }

    bool AddPage(nsPDFData::CTextPage& page, int ordinal, std::unique_ptr<PreparedPage> /*prepared*/) override
    {
        const bool added = writer_.AddPage(page, ordinal);
        if (!added)
            error_ = CannotBeWritten(L"the slide", outputPath_);
        return added;
    }

    bool Finish() override
    {
        if (!writer_.EndDocument()) {
            error_ = CannotBeWritten(L"the presentation", outputPath_);
            return false;
        }
        return true;
    }

    // An empty folder name means that there is nothing to delete.
    void Abandon() override
    {
        // Deleted on a thread of its own: a cancel does not wait for a slide
        // a page.
        if (!writer_.TempFolder().empty())
            DiscardFolderTree(writer_.TempFolder());
    }

    std::wstring ErrorText() const override { return error_; }
    std::wstring PlacedOutputPath() const override { return writer_.PlacedPath(); }

private:
    CPptxWriter writer_;
    std::wstring outputPath_;
    std::wstring error_;
};

// Owns one object for each kind of writer, built together with the set. Two jobs of the same kind
// get the same object, so within one set the first must be finished or abandoned before the next
// begins.
class StandardWriters : public WriterSet {
public:
    // The pointer is borrowed: it stays valid as long as the set does and must not be deleted.
    // Null means that the format has no writer.
    DocumentWriter* WriterFor(const ConversionJob& job) override
    {
        switch (FormatTraitsOf(job.format).writer) {
        case FormatWriter::Word: return job.ocr ? &ocrWord_ : &normalWord_;
        case FormatWriter::PageImages: return &pageImages_;
        case FormatWriter::Text: return &text_;
        case FormatWriter::Spreadsheet:
            // OCR does not change this choice: a recognised page goes to the structure writer too
            // unless the border method is set, and its ruled tables are found beforehand (see
            // JobDetectsTables).
            if (job.excelOptions.tableDetectMethod == TABLE_DETECT_BORDERS)
                return &borderSpreadsheet_;
            return &structExcel_;
        case FormatWriter::Epub: return &epub_;
        case FormatWriter::Rtf: return job.ocr ? &ocrRtf_ : &normalRtf_;
        case FormatWriter::Presentation: return &presentation_;
        case FormatWriter::None: return nullptr;
        }
        // Reached only by a value that matches no enumerator. With no default label in the switch,
        // a compiler that checks enum switches can point out an enumerator added later.
        return nullptr;
    }

    // The new set starts with fresh writers and takes nothing over from this one, so a file
    // converted ahead on another thread shares no writer state with the worker's own file.
    std::unique_ptr<WriterSet> MakeAnother() const override { return std::make_unique<StandardWriters>(); }

private:
    // The Word and RTF writers are told at construction which kind of page they serve, so each
    // needs two objects; WriterFor chooses between them by job.ocr.
    WordDocumentWriter normalWord_{DocxPages::Converted};
    WordDocumentWriter ocrWord_{DocxPages::Recognised};
    TextDocumentWriter text_;
    PageImageDocumentWriter pageImages_;
    StructExcelDocumentWriter structExcel_;
    EpubDocumentWriter epub_;
    BorderSpreadsheetWriter borderSpreadsheet_;
    RtfDocumentWriter normalRtf_{RtfInstance::Normal};
    RtfDocumentWriter ocrRtf_{RtfInstance::Ocr};
    PresentationDocumentWriter presentation_;
};

}  // namespace

// The caller owns the set, and destroying it destroys the writers that WriterFor handed out.
std::unique_ptr<WriterSet> MakeStandardWriters()
{
    return std::make_unique<StandardWriters>();
}

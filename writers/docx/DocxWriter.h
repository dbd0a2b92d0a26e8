// The Word document writer: one object per kind of page (converted or
// recognised by OCR) in the conversion worker, used by its thread
// (PreparePage alone may be called from others). A package is assembled in
// "TempCreateDir" under the temporary base folder handed to the begin step
// (the process's private temporary folder) and only the final zipping puts a
// file at the output path; any failure leaves nothing there. The document
// body goes to a file there page by page, so memory does not grow with the
// page count. Pages are only read. Plain text and page images have writers of
// their own (writers/txt/TxtWriter.h, writers/image/PageImageWriter.h).
#pragma once

#include "writers/docx/DocxPageAnchors.h"
#include "writers/docx/DocxPreparedPage.h"
#include "writers/common/StreamedPart.h"
#include "writers/common/PackageRelationship.h"
#include "platform/TextMeasure.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nsPDFData {
class CTextPage;
}

// What the pages of a document are: laid out from the PDF's content, or
// recognised by OCR. The two are built by different page-body writers.
enum class DocxPages { Converted, Recognised };

class CDocxWriter {
public:
    CDocxWriter() = default;
    ~CDocxWriter() = default;
    CDocxWriter(const CDocxWriter&) = delete;
    CDocxWriter& operator=(const CDocxWriter&) = delete;

    // Starts the package of a job whose pages are `pages`: resets the writer
    // and recreates the package folder from the templates under
    // `programFolder`. False without a temporary base folder, or when the
    // package folder cannot be made.
    bool BeginDocument(const std::wstring& tempBaseFolder, int pageCount, DocxPages pages, int wordLayoutMode,
                       const std::wstring& outputPath, const std::wstring& programFolder);
    // The begin step for recognised pages, by the name the OCR writer object
    // goes by.
    bool BeginOcrDocument(const std::wstring& tempBaseFolder, int pageCount, int wordLayoutMode,
                          const std::wstring& outputPath, const std::wstring& programFolder)
    {
        return BeginDocument(tempBaseFolder, pageCount, DocxPages::Recognised, wordLayoutMode, outputPath,
                             programFolder);
    }
    // Appends the body of the page at `position`, the 1-based place of the
    // page in the job's page list, built for the kind of pages begun. True
    // (nothing happens) before a begin step.
    bool AddPage(const nsPDFData::CTextPage& page, int position);
    bool AddOcrPage(const nsPDFData::CTextPage& page, int position) { return AddPage(page, position); }
    // Converted pages: builds the page for AddPreparedPage without touching
    // the writer's state, so that pages can be prepared on several threads
    // at once between the begin step and the end step. Nothing for
    // recognised pages, or before a begin step. `stopped`, when set, is
    // asked after each block of the page (a cancel): nothing comes back once
    // it answers true.
    std::optional<DocxPreparedPage> PreparePage(const nsPDFData::CTextPage& page, int position,
                                                const std::function<bool()>* stopped = nullptr) const;
    // As AddPage, with the page built by PreparePage: the same bytes.
    bool AddPreparedPage(const nsPDFData::CTextPage& page, int position, DocxPreparedPage prepared);
    // After the begin step: the job's page list, PDF page numbers in the
    // order of their positions. A link to a page not written yet is then
    // taken to land where its page first comes in the list (or on no page,
    // when the list lacks it), and the body behind it goes on to the
    // compressor at once instead of waiting for the page. Should a page of
    // the list not be written after all, the end step compresses the body
    // again from the start with the links as they turned out: the same bytes
    // either way.
    void ExpectPages(const PageList& pageList);
    // Writes document.xml and its relationships, zips the package to the
    // output path and deletes the package folder. True only when the complete
    // package stands at the output path; on false nothing is there.
    bool EndDocument();
    bool EndOcrDocument() { return EndDocument(); }
    // Deletes the package folder and the prepared pages' pictures of a job
    // that stops half-way.
    void Discard();

    // Package routines shared by both sets of operations.
    void CreateSubfolder(const std::wstring& name);
    void CreatePackageFolders();
    // Missing template files are skipped; always true.
    bool CopyTemplateFiles();
    // The page's rendered image over the package thumbnail; without an image
    // file the template's stays. Always true.
    bool CopyThumbnail(const nsPDFData::CTextPage& page);
    // Turns the body into the whole document part; a second call changes
    // nothing.
    void WrapDocumentBody();

    // The page bodies written so far (the whole document part once wrapped),
    // read back from the body file, which the end step deletes; links to
    // pages not yet written still pending. A decoded copy of the UTF-8 the
    // writer holds.
    std::wstring Body() const;
    const std::vector<PackageRelationship>& Relationships() const { return relationships_; }
    // The package folder; empty before a begin step.
    const std::wstring& TempFolder() const { return tempFolder_; }
    // Where the finished package went: the output path, or the next free
    // "name(N)" when another file took that name meanwhile. Empty until an
    // end step succeeds.
    const std::wstring& PlacedPath() const { return placedPath_; }

    // What the recognised pages' text is measured with when it is fitted to
    // its boxes: the platform's measure unless another is set.
    void SetTextMeasure(TextMeasureCallback measure) { textMeasureHook_.measure = measure; }
    TextMeasureCallback TextMeasure() const { return textMeasureHook_.measure; }

private:
    bool FinishDocxPackage();
    void AppendDocxPage(std::string page, bool pageLinks = true);
    // The package's document part; its body file is made beside it.
    std::filesystem::path DocumentPartPath() const;

    // The document part is streamed into `body_` as pages come (the
    // declaration and document start tag from the begin step on, the closing
    // tags when wrapped), links to pages not yet written held there until
    // their pages are settled. Body() starts at byte `bodyStart_`.
    PageAnchorTable pageAnchors_;  // positions of the pages written, for internal links
    StreamedPart body_{pageAnchors_};
    std::uint64_t bodyStart_ = 0;
    bool wrapped_ = false;
    std::wstring tempFolder_;
    std::wstring preparedFolder_;  // pictures of prepared pages, beside the package folder
    std::wstring programFolder_;
    std::wstring outputPath_;
    std::wstring placedPath_;
    int pageCount_ = 0;
    DocxPages pages_ = DocxPages::Converted;
    TextMeasureHook textMeasureHook_{0, MeasureTextExtent};
    std::vector<PackageRelationship> relationships_;
};

// The document.xml start: declaration, line feed and the w:document start tag
// with its namespaces and xml:space="preserve".
const std::wstring& DocxDocumentStart();

// The text of word/_rels/document.xml.rels: the six fixed relationships and
// one line per entry of `relationships`, numbered from 7. Link targets are
// escaped for an attribute; a web target without a scheme gets "http://" in
// front and a mail target without "mailto:" gets that prefix.
std::wstring BuildDocxDocumentRels(const std::vector<PackageRelationship>& relationships);

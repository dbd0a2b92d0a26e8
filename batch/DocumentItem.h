// The record of one imported PDF: paths, passwords, page range, per-format
// options, status and the areas, rotations and detection state of its pages.
// The record has no lock of its own: it is found through CDocumentList, whose
// lock its users take while they look at or change per-page data that another
// thread may read (the worker copies a page's areas under that lock).
// The record owns its areas and the engine it detects tables with; the
// windows own its preview layout and lend it to the record, which forwards
// the layout's questions. Nothing fails except allocation.
//
// Lock rule for the per-page data (areas, rotations, undetected bits): the
// page model is built and its tables detected outside the document list's
// lock; a page's area list is swapped or changed under CDocumentList::Lock(),
// held only for that. Every other change the windows make to a record's
// areas, rotations and undetected bits happens under that lock too, and the
// preview reads a page's areas for painting under it. The conversion worker
// copies a page's state under the same lock.
#pragma once

#include "batch/ConversionJob.h"
#include "batch/PreviewLayoutView.h"
#include "batch/SparsePages.h"
#include "model/PageRecords.h"
#include "model/OutputFormat.h"
#include "model/TextMeasureCallback.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CConversionEngine;
class CDocumentList;
class CPreviewLayout;

enum DocumentStatus : int {
    DOC_STATUS_READY = 1,
    DOC_STATUS_WAITING = 2,
    DOC_STATUS_SKIPPED = 3,
    DOC_STATUS_CONVERTING = 5,
    DOC_STATUS_DONE = 6,
    DOC_STATUS_FAILED = 7,
};

class CDocumentItem {
public:
    // `tableDetectMethod` is the stored "Table Detect Method" setting.
    explicit CDocumentItem(int tableDetectMethod = TABLE_DETECT_STRUCTURE);
    ~CDocumentItem();
    CDocumentItem(const CDocumentItem&) = delete;
    CDocumentItem& operator=(const CDocumentItem&) = delete;

    // Stores the path and, as output file name, the part after its last separator.
    void SetOutputPath(const std::wstring& path);
    // Stores the count; each page reads rotation 0, no areas and the
    // undetected bit until it is given its own, so the record costs what its
    // pages hold, never what the count declares. Called once per document
    // (again after a password: pages keep their state). `soundCount` is
    // GetPdfPageCount's: the count when it can spare the conversion's
    // engines a walk of the page tree, else -1.
    void SetPageCount(int count, int soundCount = -1);
    // The sound count given with the page count, or -1.
    int SoundPageCount() const { return soundPageCount; }
    // "1023 BYTE", "1 KB", "1.5 MB".
    void SetFileSizeText(std::int64_t size);
    // The text the status column shows for `status`; the caller sets `status`.
    void SetStatusText(DocumentStatus status);
    // The output file name, or its first 8 and last 10 characters joined by
    // "..." when it is longer than 18 characters.
    std::wstring GetShortOutputName() const;

    // Takes the area into the list of the page it carries; a table area also
    // marks that page detected. An area of a page the document lacks is deleted.
    void AddArea(std::unique_ptr<PageArea> area);
    void DeleteAllAreas();
    // The page at the preview's view centre (for a view this many pixels
    // high) is the model, as ApplyTableAreasOfPage takes it.
    void ApplyTableAreasToAllPages(float viewHeight);
    // The 1-based page is the model: every other page loses its table areas
    // and its undetected bit and reads copies of the model's table areas,
    // each cut to that page's box where the preview layout knows it
    // (ClipAreaToPage; a copy that would lie wholly off the page is not
    // made); image areas stay. The copies are the shared table areas of
    // `pageAreas`: a page takes its own copies once its areas are asked for
    // to be changed, so a document of any count costs one set. Nothing
    // without a preview layout or for a page out of range.
    void ApplyTableAreasOfPage(int sourcePage);

    // Copies of the record's texts.
    std::wstring GetInputPath() const { return inputPath; }
    std::wstring GetOutputPath() const { return outputPath; }
    std::wstring GetPageRangeText() const { return pageRangeText; }
    std::wstring GetFontName() const { return fontName; }

    // Makes the record's preview layout from these values (narrow passwords)
    // with the record as its owner; UI thread. The windows keep the layout
    // and lend it back with SetPreviewLayout. Defined with the layout
    // (ui/preview/PreviewLayout.cpp), which only the windows link.
    std::unique_ptr<CPreviewLayout> CreatePreviewLayout(const std::wstring& path, const std::string& userPassword,
                                                        const std::string& ownerPassword, TextMeasureCallback measure);
    // The preview layout the windows made for the record, borrowed (null to
    // let go of it); UI thread.
    void SetPreviewLayout(const PreviewLayoutView* layout) { previewLayout = layout; }
    const PreviewLayoutView* GetPreviewLayout() const { return previewLayout; }
    // Forwarded to the preview layout; zeros without one.
    void GetPreviewContentSize(float& width, float& height) const;
    void GetPreviewScrollPosPoints(float& x, float& y) const;
    void PreviewViewToPage(int viewX, int viewY, int page, float& x, float& y) const;

    // Table detection on the 1-based page: its table areas are replaced by
    // the detected ones, its image areas stay, its undetected bit is cleared.
    // The document is opened for the detection and closed after it; when it
    // no longer opens or the page does not load, nothing changes and the
    // result is false. `list`, when given, is the list holding the record,
    // whose lock guards the swap of the page's areas.
    bool DetectTablesOnPage(int page, TextMeasureCallback measure, const CDocumentList* list = nullptr);
    // Rebuilds the table of one of the record's table areas from its page
    // (by structure, by individual data, else by its borders). False, with
    // the area unchanged, when the document or page cannot be loaded.
    bool AnalyseArea(PageArea& area, bool byStructure, bool byData, const CDocumentList* list = nullptr,
                     TextMeasureCallback measure = nullptr);

    // A locked document can be opened only with one of its passwords.
    bool IsUsable() const { return !locked || !userPassword.empty() || !ownerPassword.empty(); }

    std::wstring inputPath;
    std::wstring fileName;
    std::wstring outputPath;
    std::wstring outputFileName;
    std::wstring userPassword;
    std::wstring ownerPassword;
    int pageCount = 0;
    std::wstring pageRangeText;
    std::wstring sizeText = L"Unknown";
    int index = 0;  // 1-based position in the file list
    DocumentStatus status = DOC_STATUS_WAITING;
    std::wstring statusText = L"Waiting...";
    int locked = 0;  // stays set once the passwords are accepted
    int format = FORMAT_DOCX;
    int wordLayoutMode = 1;
    ExcelOptions xlsxOptions;
    ExcelOptions csvOptions;
    EpubOptions epubOptions{1, 1, 1};
    int imageResolution = 96;
    int txtPageNumbers = 0;
    int ocr = 0;
    int ocrLanguageIndex = 1;
    std::wstring fontName;
    // Per page (index = page - 1), held only for pages that have some (see
    // SparsePages.h): the page's areas, owned.
    PageAreaLists pageAreas;
    // Set while the page's tables were neither detected nor edited.
    SparsePageValues<bool> undetectedPages{true};
    unsigned char autoDetect = 1;
    SparsePageValues<int> pageRotations{0};  // 0, 90, 180 or 270

private:
    int soundPageCount = -1;
    const PreviewLayoutView* previewLayout = nullptr;
    // The detection engine, opened on the record's file; null when it does
    // not open.
    CConversionEngine* OpenDetectionEngine(TextMeasureCallback measure);

    // Made on first use and kept; its document is open only during one
    // detection or analysis, so idle records hold no file.
    std::unique_ptr<CConversionEngine> detectionEngine;
    // The text measure of the detection pages, fixed when the engine is made.
    TextMeasureCallback detectionMeasure = nullptr;
};

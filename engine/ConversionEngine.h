// The conversion engine: the one object through which the rest of the program
// reaches the PDF library. It opens one document at a time in its own library
// context, holds the settings of the current conversion, helps turn pages into
// the page model (each page belongs to whoever asked for it) and releases
// everything when the document is closed.
// An engine is used by one thread at a time; engines on different threads are
// independent (each has its own context, the analysis state is per thread).
// Failures come back as the result codes below, never as exceptions. The
// library's own messages are silenced; a context that cannot be made and a
// page that cannot be loaded are also said on the error output, and a page
// image that cannot be recognised on standard output.
#pragma once

#include "engine/PageOptions.h"
#include "model/Geometry.h"
#include "model/PageSizeRuns.h"
#include "model/OutputFormat.h"
#include "model/TextMeasureCallback.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct fz_context;
struct fz_document;
struct ImageAreaRecord;
struct ImageRecord;
struct PageArea;
struct PathGroup;
struct RawPage;
struct StextSpan;
struct StextStyle;
class StextPage;
class CFontMap;
class CPageRenderer;
class PageEntryLookup;
class PageFailuresSaid;
class PageTreeIndex;
namespace nsPDFData {
class CTextPage;
class CTextWord;
}

// Results of opening a document.
enum : int {
    OPEN_NO_CONTEXT = -1,      // the library context could not be made
    OPEN_FILE_FAILED = -2,     // the file cannot be opened
    OPEN_PATH_TOO_LONG = -3,   // GetPdfPageCount only: the path does not fit
    OPEN_BAD_PASSWORD = -4,    // the password was rejected
    OPEN_LIBRARY_ERROR = -5,   // the library failed while opening
    OPEN_NOT_A_FILE = -6,      // the path names a folder, device, pipe or socket
    OPEN_CANCELLED = -7,       // the cancel question answered true while the page tree was counted
    OPEN_NO_MEMORY = -8,       // the library could not get the memory to open the file
    OPEN_TREE_TOO_DEEP = -9,   // the page tree goes deeper than kMostPageTreeDepth levels
};

// Results of recognising a page image.
enum : int {
    OCR_OK = 0,
    OCR_NO_LANGUAGE_DATA = -1,  // the OCR engine could not load the language's data
    OCR_FAILED = -2,            // the image could not be read or recognised
    OCR_CANCELLED = -3,         // the settings' `ocrCancelled` answered true: recognition stopped
    OCR_NOT_AVAILABLE = -4,     // the recognition module or the OCR library cannot be loaded
};

// The settings of the engine itself, given when it is made (or between
// documents, through Configure); a page's settings come with each page call
// as PageOptions, never through these.
struct EngineSettings {
    static constexpr size_t kDefaultStoreLimit = 256u << 20;
    // The folder holding "tessdata", with a trailing separator.
    std::string tessdataPath;
    // The most the library may keep of decoded fonts and pictures for reuse
    // between pages; engines converting side by side share a smaller budget.
    // Read when a document opens; it changes speed and memory, never results.
    size_t storeLimit = kDefaultStoreLimit;
    // Asked on the recognising thread while a page recognises (between
    // words): true stops recognition, and the page comes out empty. Asked
    // too, on any thread (RenderStop), while a page is interpreted, waits for
    // its raster or renders, and while a document's named destinations are
    // read (at open and before a page loads): true stops that, and the page
    // gives nothing. Null: never stops.
    std::function<bool()> ocrCancelled;
    // The page count of the file the engine opens next, as it was found
    // sound before (GetPdfPageCount's `soundCount` at import, or another
    // engine's SoundPageCount), or -1. Taken when the file still announces
    // as many pages and opens without repair: its page tree is then not
    // walked again, which would parse every page's objects into this
    // engine's own copy of the document and keep them until it closes. Any
    // other file's tree is walked as usual.
    int knownPageCount = -1;
    // What the pages of the file being converted have said on the error
    // output (engine/PageLoad.h), shared by every engine converting its
    // pages. Null: the engine keeps its own record for each document.
    std::shared_ptr<PageFailuresSaid> failuresSaid;
};

class CConversionEngine {
public:
    // With a font map: converting engines.
    explicit CConversionEngine(EngineSettings settings = {});
    ~CConversionEngine();
    CConversionEngine(const CConversionEngine&) = delete;
    CConversionEngine& operator=(const CConversionEngine&) = delete;

    // An engine without a font map, for page sizes and previews only.
    static std::unique_ptr<CConversionEngine> InitWithoutFontMap(EngineSettings settings = {});

    // Settings for the documents opened from now on (an engine that opens one
    // file after another takes each file's own).
    void Configure(EngineSettings settings);
    const EngineSettings& Settings() const { return settings; }

    // Opens the PDF at `path` (closing any document still open). Password A is
    // used when not empty, else password B. Returns the page count (0 or more,
    // at most kMostConvertiblePages) or one of the OPEN_ codes; the settings'
    // ocrCancelled is asked while the page tree is counted (OPEN_CANCELLED).
    int OpenDocument(const std::wstring& path, const std::string& passwordA, const std::string& passwordB);

    // The size of page `pageNumber` (1-based) in points; 0 x 0 when it cannot be loaded.
    void GetPageSize(int pageNumber, float& width, float& height);
    // The sizes in points of pages 1..`pageCount` of the open document, as
    // GetPageSize gives them, held as runs: the page tree is walked once,
    // each distinct page object measured once, and a node the tree shares
    // gives its run of sizes again wherever it stands, so the cost is the
    // tree's distinct nodes, never its pages. A page that cannot be measured
    // takes `fallback`. Asks the settings' ocrCancelled as it goes: nothing
    // when that answers true, or no document is open.
    std::optional<PageSizeRuns> MeasurePageSizes(int pageCount, PageSizeRuns::Size fallback);

    // Releases the document, the renderer, the page images and the anchors.
    // Safe to call on a closed engine and twice in a row.
    void CloseDocument();

    // Recognises the image named by the page's imagePath into words of
    // `page` (positioned raw lines, or for FORMAT_TXT blocks of paragraphs),
    // with this thread's OCR engine and the options' language from the
    // settings' tessdataPath. On failure `page` is replaced by an empty page
    // (whose deletion removes the old page and its image) and the result
    // says why; `error`, when given, gets the message. An image that cannot
    // be opened is also said on the error output, and a recognition that
    // fails on standard output.
    // `imageDpi` is the resolution the image was rendered at: 288, or lower
    // for a page too large to render at 288 dpi, whose words are scaled as
    // if it had been 288. `rulings`, when given, gets the ruling lines of
    // ruled tables found on the image, in points of the page (a box wider
    // than high is horizontal); they were painted out before recognition.
    int RunOcr(std::unique_ptr<nsPDFData::CTextPage>& page, const PageOptions& options, std::string* error = nullptr,
               float imageDpi = 288.0f, std::vector<RectF>* rulings = nullptr);

    // The size at which the word's text, measured in its font with `measure`,
    // best fills its box (6 to 72 points; the word's own size when none
    // fits); -1 when the first measurement fails or there is no measure.
    static float FitOcrWordSize(const nsPDFData::CTextWord& word, TextMeasureCallback measure);

    // Page-model steps that work on a loaded raw page alone; they are the
    // analysis' work and defined there (analysis/WordBuilding.cpp,
    // analysis/GraphicsImport.cpp), so this header names them without the
    // engine reaching into analysis.
    // Turns the raw page's text records into raw lines of words on `page`
    // (whose box, images and user image areas are set), leaving out
    // invisible, off-page, clipped-away, hidden and doubled text; vertical
    // text goes out of the flow. `pathGroups` are the filled thin rectangles
    // the analysis found that may hide text: sorted here by display node, as
    // are the page's images. Fonts are mapped with the raw page's font map,
    // or replaced by the options' userFont, and measured with the options'
    // measure.
    static void BuildWordsFromTextPage(const RawPage& raw, std::vector<PathGroup*>& pathGroups,
                                       nsPDFData::CTextPage& page, const PageOptions& options);
    // Appends a picture region per record of the analysis render, leaving
    // out those that overlap one of `userImageAreas` much.
    static void ImportImageAreas(std::vector<ImageAreaRecord> records, const std::vector<PageArea*>& userImageAreas,
                                 nsPDFData::CTextPage& page);

    // The page pipeline over an open engine, also analysis work defined there
    // (analysis/PagePipeline.cpp): the engine loads one page once into a raw
    // page (LoadRawPage), the analysis carries it in one pass through
    // graphics, words, tables, links and the format's layout, and the
    // pictures are cut from the load's renders; a scanned page takes the
    // recognition road instead. They reach the engine only through its
    // public interface; every setting of a page comes in `options`.
    // Failures give a null page, with the reason in `error` when the caller
    // asks for it, and leave the engine usable for the next page; nothing is
    // printed.
    //
    // Converts page `pageNumber` (1-based) of the engine's open document into
    // a page ready for the writer of the options' format: words, graphics,
    // pictures, tables, links and the format's layout. The caller owns the
    // page; it may point at the user's areas in the options and, for
    // page-image output, names an image the engine deletes when the document
    // closes. Null when the page cannot be loaded or run. `error`, when
    // given, gets the reason a page is null, or a recognised page came out
    // empty, and is emptied otherwise.
    static std::unique_ptr<nsPDFData::CTextPage> ConvertPage(CConversionEngine& engine, int pageNumber,
                                                             const PageOptions& options,
                                                             std::string* error = nullptr);
    // A page of words, graphics and rules at 72 dpi, without tables, links or
    // layout, for the analysis of one table area; the engine keeps nothing of
    // it. Null (the library's message in `error` when given) when the page
    // cannot be loaded or run. Of the options, the measure, the user font and
    // the image areas count.
    static std::unique_ptr<nsPDFData::CTextPage> LoadPageForAreaAnalysis(CConversionEngine& engine, int pageNumber,
                                                                         const PageOptions& options,
                                                                         std::string* error = nullptr);
    // The same page with the ruled tables the preview shows in its `tables`
    // (each area with its page number and table); the caller takes them out.
    static std::unique_ptr<nsPDFData::CTextPage> LoadPageWithTables(CConversionEngine& engine, int pageNumber,
                                                                    const PageOptions& options,
                                                                    std::string* error = nullptr);

    // Page `pageNumber` (1-based) of the engine's open document at `zoom`
    // dots per inch as a bottom-up 32-bit bitmap (blue, green, red, alpha;
    // the page's top row stored last). Null when no document is open or the
    // page cannot be loaded or drawn. Defined with the other page images
    // (engine/PageImages.cpp).
    static std::unique_ptr<ImageRecord> RenderPagePreview(CConversionEngine& engine, int pageNumber, float zoom);

    bool IsOpen() const { return document != nullptr; }
    fz_context* Context() const { return context; }
    fz_document* Document() const { return document; }
    // The open document's path, and the password that opened it.
    const std::wstring& SourcePath() const { return sourcePath; }
    const std::string& Password() const { return password; }
    // The font map; null in preview engines.
    CFontMap* Fonts() const { return fontMap.get(); }
    // The renderer of page images (OCR and page-image output), made when
    // first asked for and kept until the document closes.
    CPageRenderer& Renderer();
    // Where pages are found by the engine's numbering of the page tree, for
    // a tree the library's lookup numbers otherwise; null for any other.
    // Borrowed; lives until the document closes.
    const PageEntryLookup* PageEntries() const;
    // A temporary page image of the open document: deleted when it closes.
    void KeepPageImage(std::wstring path) { pageImageFiles.push_back(std::move(path)); }

    // The page count of the open document when its page tree was walked and
    // held every page it announces, or was taken from the settings'
    // knownPageCount, in a file that needed no repair; -1 when not (or when
    // no document is open).
    int SoundPageCount() const { return soundPageCount; }
    // The record of the page failures said on the error output that this
    // engine's pages add to: the settings' shared one, else the engine's own.
    PageFailuresSaid& FailuresSaid();
    // The pages the open document declares: its page tree's /Count, when
    // that is a whole number of at least 0 (pages declared beyond the tree's
    // last page cannot be found); kNoWholeCount when it is missing, negative
    // or a fraction, and the tree alone says how many pages there are; -1
    // when no document is open.
    static constexpr long long kNoWholeCount = -2;
    long long DeclaredPageCount() const { return declaredPageCount; }
    // The pages the open document's tree holds, every entry its walk finds
    // numbered in order (engine/PageTree): the page count OpenDocument gave, or more, past the
    // most pages a conversion can reach (kMostConvertiblePages, engine/PageTree.h).
    // -1 when no document is open.
    long long HeldPageCount() const { return heldPageCount; }
    // The most of the text budget the open document's pages hold with their
    // shares (TextMemory::FileBudgetBytes of its size and held pages), set as
    // it opens; SIZE_MAX when no document is open.
    std::size_t TextBudgetOfFile() const { return textBudgetOfFile; }

private:
    CConversionEngine(EngineSettings settings, bool withFontMap);
    friend void ForgetPageFailuresSaid(CConversionEngine& engine);

    EngineSettings settings;
    std::wstring sourcePath;
    std::string password;
    std::unique_ptr<CFontMap> fontMap;
    std::unique_ptr<CPageRenderer> renderer;
    std::shared_ptr<PageFailuresSaid> ownFailuresSaid;  // of the document open
    std::vector<std::wstring> pageImageFiles;
    fz_context* context = nullptr;    // owned
    fz_document* document = nullptr;  // owned
    FILE* file = nullptr;             // owned: the document reads from it while open
    int soundPageCount = -1;
    long long declaredPageCount = -1;
    long long heldPageCount = -1;
    std::size_t textBudgetOfFile = SIZE_MAX;
    std::shared_ptr<const PageTreeIndex> pageEntries;
};

// Opens `path` briefly in a context of its own and returns the number of
// pages the document really holds (never more than its page tree announces),
// (at most kMostConvertiblePages), or one of the OPEN_ codes (OPEN_PATH_TOO_LONG when the path does not fit
// the system's limit, OPEN_NOT_A_FILE for anything but a regular file).
// `soundCount`, when given, gets the count when it is as sound as an
// engine's SoundPageCount (the tree walked whole and holding every page it
// announces, in a file that needed no repair), else -1: an engine that
// opens the file later may take it as its known page count.
// `cancelled`, when set, is asked while the page tree is counted: true ends
// the count with OPEN_CANCELLED.
int GetPdfPageCount(const std::wstring& path, const std::string& passwordA, const std::string& passwordB,
                    int* soundCount = nullptr, const std::function<bool()>& cancelled = {});

// How many times this process has walked a document's page tree to count
// its pages (opening an engine or counting at import); for tests.
long long PageTreeWalkCount();

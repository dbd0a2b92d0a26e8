
#include "analysis/GraphicsConsolidation.h"
#include "analysis/GraphicsImport.h"
#include "analysis/LinkAttachment.h"
#include "analysis/PageModel.h"
#include "analysis/Rules.h"
#include "analysis/WordBuilding.h"
#include "analysis/layout/LayoutPipeline.h"
#include "analysis/tables/RulingRemoval.h"
#include "analysis/tables/TableDetection.h"
#include "analysis/tables/UserAreaDetection.h"
#include "engine/ConversionEngine.h"
#include "engine/PageImages.h"
#include "engine/PageLoad.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/RenderStop.h"
#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "model/TextPage.h"

#include <cmath>
#include <filesystem>
#include <list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr float kOcrDpi = 288.0f;
constexpr float kDefaultImageDpi = 150.0f;

void DeleteFile(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::remove(WidePathToFilesystem(path), ec);
}

constexpr const char* kNoSuchPage = "no such page";
constexpr const char* kNotRendered = "the page cannot be rendered";
constexpr const char* kOutOfMemory = "the page needs more memory than the program could take";

using PagePtr = std::unique_ptr<nsPDFData::CTextPage>;

// No page, and the reason for the caller when it asked.
PagePtr Failed(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return nullptr;
}

// No page, for a render that gave no image: the page cannot be loaded or
// its content run (each said as every format says it), cannot be rendered
// otherwise, or was and its image cannot be written.
PagePtr NotRendered(CConversionEngine& engine, std::string* error)
{
    const CPageRenderer& renderer = engine.Renderer();
    for (const std::string* reason : {&renderer.loadFailure, &renderer.drawFailure, &renderer.writeFailure}) {
        if (!reason->empty())
            return Failed(error, reason->c_str());
    }
    return Failed(error, kNotRendered);
}

// Page-image output: the page rendered whole, nothing of it analysed.
PagePtr ConvertToPageImage(CConversionEngine& engine, int pageNumber, const PageOptions& options, PagePtr page,
                           std::string* error)
{
    int pixelWidth = 0;
    int pixelHeight = 0;
    const float dpi = options.imageDpi > 0 ? static_cast<float>(options.imageDpi) : kDefaultImageDpi;
    page->imagePath = RenderPageImage(engine, pageNumber, dpi, 0, pixelWidth, pixelHeight, nullptr);
    if (page->imagePath.empty())
        return NotRendered(engine, error);
    static_cast<PageLeftOut&>(*page) = engine.Renderer();
    engine.KeepPageImage(page->imagePath);
    return page;
}

// The scanned page's road: rendered whole, recognised, its tables from the
// user's areas or the ruled grids of the image, then the format's layout.
PagePtr RecognisePage(CConversionEngine& engine, int pageNumber, const PageOptions& options, PagePtr page,
                      std::string* error)
{
    int pixelWidth = 0;
    int pixelHeight = 0;
    page->imagePath =
        RenderPageImage(engine, pageNumber, kOcrDpi, options.ocrRotation, pixelWidth, pixelHeight, page.get());
    if (page->imagePath.empty())
        return NotRendered(engine, error);
    page->picturesLeftOut = engine.Renderer().picturesLeftOut;
    page->picturesUndecodable = engine.Renderer().picturesUndecodable;
    page->picturesWithoutRoom = engine.Renderer().picturesWithoutRoom;
    page->shadingsLeftOut = engine.Renderer().shadingsLeftOut;
    page->coloursLeftOut = engine.Renderer().coloursLeftOut;
    page->picturesApproximated = engine.Renderer().picturesApproximated;
    page->picturesApproximatedRoughly = engine.Renderer().picturesApproximatedRoughly;
    page->drawingCut = engine.Renderer().drawingCut;
    page->drawingTimedOut = engine.Renderer().drawingTimedOut;
    page->textKept = engine.Renderer().textKept;
    page->drawingLeftOut = engine.Renderer().drawingLeftOut;
    // A page too large for the OCR resolution was rendered lower; the
    // recognised boxes are scaled back as if it had been 288 dpi.
    const float imageDpi = engine.Renderer().renderedDpi;
    page->simplified = imageDpi < kOcrDpi;
    const float pixelsPerPoint = page->simplified ? imageDpi / 72.0f : 4.0f;
    page->width = std::floor(static_cast<float>(pixelWidth) / pixelsPerPoint);
    page->height = std::floor(static_cast<float>(pixelHeight) / pixelsPerPoint);
    // A page that cannot be recognised comes out empty, with the reason.
    std::vector<RectF> rulings;
    engine.RunOcr(page, options, error, imageDpi, &rulings);
    DeleteFile(page->imagePath);
    // A recognised page has no graphics: its tables come from the user's
    // areas, drawn on the page as the user saw it turned, or else from the
    // ruled grids found on the page image.
    if (options.detectTables && !options.tableAreas.empty() && FormatTraitsOf(options.format).tables != FormatTables::None) {
        DetectTablesInRecognisedAreas(options.tableAreas, *page, rulings, options.ocrRotation);
    } else if (options.detectTables && DetectsTables(options.format, false)) {
        DetectTablesByImageRulings(rulings, *page, options.tablesByStructure, options.tablesByData,
                                   options.stopped);
    }
    // A layout the cancel question stopped leaves the page not laid out.
    RunFormatLayout(*page, options.format, true, options.wordLayoutMode, options.stopped);
    if (RenderStop::Asked(options.stopped))
        return Failed(error, RenderStop::kStoppedMessage);
    return page;
}

// What the first steps of every analysis find on a raw page: the rules and
// the filled rectangles, both borrowing path groups of the page.
struct PageRules {
    std::vector<PathGroup*> rules;
    std::vector<PathGroup*> filledRects;
};

// The raw page's box, paths, pictures (unless `withImages` is false) and
// words on `page`; the words leave out text that the filled rectangles the
// rules step finds hide. `preview` as CollectRules takes it.
PageRules ReadRawPage(RawPage& raw, const PageOptions& options, bool withImages, bool preview,
                      nsPDFData::CTextPage& page)
{
    SetPageBox(raw, page);
    ImportPathRecords(std::move(raw.paths), page);
    if (withImages)
        CConversionEngine::ImportImageAreas(std::move(raw.images), options.imageAreas, page);
    PageRules found;
    CollectRules(page, found.rules, found.filledRects, preview);
    CConversionEngine::BuildWordsFromTextPage(raw, found.filledRects, page, options);
    return found;
}

// The born-digital page's analysis in one pass over the raw page: words,
// graphics, rules, tables, links and the format's layout. False when the
// options' stop question stopped it between its steps (or inside one).
bool AnalyseRawPage(RawPage& raw, const PageOptions& options, nsPDFData::CTextPage& page)
{
    const int format = options.format;
    const bool book = FormatTraitsOf(format).pictures == FormatPictures::Book;
    PageRules found = ReadRawPage(raw, options, !book || options.epubKeepImages, false, page);
    if (RenderStop::Asked(options.stopped))
        return false;

    if (DetectsTables(format, options.epubTablesAsImages)) {
        ApplyRuleDecorations(false, found.filledRects, page, found.rules);
        if (RenderStop::Asked(options.stopped))
            return false;
        if (options.detectTables) {
            // The page's tables are copies of the user's areas, which stay
            // the document's.
            if (options.useAreaTables)
                DetectTablesInUserAreas(options.tableAreas, page, found.filledRects, 0);
            else
                DetectTablesByRulings(page, found.filledRects, options.tablesByStructure, options.tablesByData,
                                      options.stopped);
            CutTableRulingsFromPathGroups(page.pathGroups);
            if (RenderStop::Asked(options.stopped))
                return false;
        }
    }
    if (!book) {
        ConsolidatePageGraphics(page);
    } else if (options.epubKeepImages) {
        MergeOverlappingImages(page);
        page.images.sort(CompareImagesByY);
    }

    if (RenderStop::Asked(options.stopped))
        return false;

    AttachPageLinks(raw.links, page);

    RunFormatLayout(page, format, false, options.wordLayoutMode, options.stopped);
    return !RenderStop::Asked(options.stopped);
}

// The born-digital page's road: the page loaded once, analysed in one pass,
// then its pictures cut from the load's renders.
PagePtr ConvertBornDigitalPage(CConversionEngine& engine, int pageNumber, const PageOptions& options, PagePtr page,
                               std::string* error)
{
    // Pictures are cut from the analysis render: a format without them
    // never looks at its pixels.
    const bool pictures = FormatTraitsOf(options.format).pictures != FormatPictures::None;
    // A plot of a million marks would hold its drawing twice, recorded and
    // in the analysis' records: the recording goes as it is analysed, and
    // the rest of it before the model is built, unless the pictures are to
    // be painted from it.
    const bool paints = pictures && MayPaintPagePictures(options, *page);
    std::optional<RawPage> raw =
        LoadRawPage(engine, pageNumber, kConversionAnalysisDpi, true, error, pictures, paints, options.textAlone);
    if (!raw)
        return nullptr;
    if (!paints)
        raw->render->recording.reset();
    PageOptions analysis = options;
    analysis.stopped = &engine.Settings().ocrCancelled;
    if (!AnalyseRawPage(*raw, analysis, *page))
        return Failed(error, RenderStop::kStoppedMessage);
    if (pictures)
        CutPagePictures(engine, options, *raw->render, *page);
    return page;
}

}  // namespace

std::unique_ptr<nsPDFData::CTextPage> CConversionEngine::ConvertPage(CConversionEngine& engine, int pageNumber,
                                                                     const PageOptions& options, std::string* error)
{
    if (error)
        error->clear();
    if (!engine.IsOpen() || pageNumber < 1)
        return Failed(error, kNoSuchPage);
    // Memory that runs out anywhere in the page's steps costs the page
    // alone: what it held goes as the exception leaves, and the file goes on.
    try {
        PagePtr page = NewPageModel(pageNumber, options);
        if (options.ocr)
            return RecognisePage(engine, pageNumber, options, std::move(page), error);
        if (FormatTraitsOf(options.format).rendersPages)
            return ConvertToPageImage(engine, pageNumber, options, std::move(page), error);
        return ConvertBornDigitalPage(engine, pageNumber, options, std::move(page), error);
    } catch (const std::bad_alloc&) {
        return Failed(error, kOutOfMemory);
    }
}

namespace {

// The page as the area editor analyses it: words, graphics and rules at
// 72 dpi, without tables, links or layout.
std::unique_ptr<nsPDFData::CTextPage> LoadAnalysisPage(CConversionEngine& engine, int pageNumber,
                                                       const PageOptions& options, std::string* error)
{
    std::unique_ptr<nsPDFData::CTextPage> page = NewPageModel(pageNumber, options);
    std::optional<RawPage> raw = LoadRawPage(engine, pageNumber, kAreaAnalysisDpi, false, error);
    if (!raw)
        return nullptr;
    PageRules found = ReadRawPage(*raw, options, true, true, *page);
    ApplyRuleDecorations(true, found.filledRects, *page, found.rules);
    return page;
}

}  // namespace

std::unique_ptr<nsPDFData::CTextPage> CConversionEngine::LoadPageForAreaAnalysis(CConversionEngine& engine,
                                                                                 int pageNumber,
                                                                                 const PageOptions& options,
                                                                                 std::string* error)
{
    try {
        return LoadAnalysisPage(engine, pageNumber, options, error);
    } catch (const std::bad_alloc&) {
        return Failed(error, kOutOfMemory);
    }
}

std::unique_ptr<nsPDFData::CTextPage> CConversionEngine::LoadPageWithTables(CConversionEngine& engine,
                                                                            int pageNumber, const PageOptions& options,
                                                                            std::string* error)
{
    try {
        std::unique_ptr<nsPDFData::CTextPage> page = LoadAnalysisPage(engine, pageNumber, options, error);
        if (page)
            DetectTablesForPreview(*page);
        return page;
    } catch (const std::bad_alloc&) {
        return Failed(error, kOutOfMemory);
    }
}

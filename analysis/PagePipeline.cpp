#include "analysis/PagePipeline.h"

#include "analysis/layout/LayoutPipeline.h"
#include "analysis/tables/RulingRemoval.h"
#include "analysis/tables/TableDetection.h"
#include "analysis/tables/UserAreaDetection.h"
#include "engine/ConversionEngine.h"
#include "engine/GraphicsConsolidation.h"
#include "engine/GraphicsImport.h"
#include "engine/PageImages.h"
#include "engine/PageLinks.h"
#include "engine/PageLoad.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/Rules.h"
#include "engine/model/FileHelpers.h"
#include "engine/model/OutputFormat.h"
#include "engine/model/TextPage.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kOcrDpi = 288.0f;
constexpr float kDefaultImageDpi = 150.0f;
// Writers paint white backgrounds first by giving them the sequence number 1;
// every other item of a page numbers above it, whether its thread converted
// pages before or not, so a page comes out the same on any thread.
constexpr int kFirstItemSequence = 2;

void DeleteFile(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::remove(WidePathToFilesystem(path), ec);
}

}  // namespace

nsPDFData::CTextPage* ConvertPage(CConversionEngine& engine, int pageNumber, bool detectTables, bool byDataStructure,
                                  bool byIndividualData)
{
    g_analysisDpi = 120.0f;
    g_renderMode = RENDER_MODE_ANALYSIS;
    if (g_nodeSequenceCounter < kFirstItemSequence)
        g_nodeSequenceCounter = kFirstItemSequence;

    if (engine.deletePreviousPage)
        delete engine.currentPage;
    else if (engine.currentPage)
        engine.keptPages.push_back(engine.currentPage);
    engine.currentPage = nullptr;
    if (!engine.IsOpen() || pageNumber < 1)
        return nullptr;
    auto page = std::make_unique<nsPDFData::CTextPage>();
    page->measure = engine.measure;
    page->pageNumber = pageNumber;
    for (PageArea* area : engine.imageAreas)
        page->userImageAreas.push_back(area);

    if (engine.ocr || FormatTraitsOf(engine.format).rendersPages) {
        if (!engine.renderer)
            engine.renderer = new CPageRenderer();
        engine.renderer->rotation = engine.ocr ? engine.ocrRotation : 0;
        g_renderMode = RENDER_MODE_PAINT;
        int pixelWidth = 0;
        int pixelHeight = 0;
        const float dpi =
            engine.ocr ? kOcrDpi : (engine.imageDpi > 0 ? static_cast<float>(engine.imageDpi) : kDefaultImageDpi);
        page->imagePath = engine.renderer->RenderPageToJpeg(pageNumber, dpi, engine.Context(), engine.Document(),
                                                            pixelWidth, pixelHeight, engine.ocr ? page.get() : nullptr);
        if (page->imagePath.empty())
            return nullptr;  // the page could not be rendered
        if (!engine.ocr) {
            engine.pageImageFiles.push_back(page->imagePath);
            engine.currentPage = page.release();
            return engine.currentPage;
        }
        // A page too large for the OCR resolution was rendered lower; the
        // recognised boxes are scaled back as if it had been 288 dpi.
        engine.ocrImageDpi = engine.renderer->renderedDpi;
        page->simplified = engine.ocrImageDpi < kOcrDpi;
        const float pixelsPerPoint = page->simplified ? engine.ocrImageDpi / 72.0f : 4.0f;
        page->width = std::floor(static_cast<float>(pixelWidth) / pixelsPerPoint);
        page->height = std::floor(static_cast<float>(pixelHeight) / pixelsPerPoint);
        engine.currentPage = page.release();
        engine.RunOcr(*engine.currentPage);  // may replace the current page by an empty page
        DeleteFile(engine.currentPage->imagePath);
        // A recognised page has no graphics: its tables come from the
        // user's areas, drawn on the page as the user saw it turned, or else
        // from the ruled grids found on the page image.
        if (detectTables && !engine.tableAreas.empty() &&
            FormatTraitsOf(engine.format).tables != FormatTables::None) {
            std::vector<PathGroup*> noFilledRects;
            DetectTablesInUserAreas(engine.tableAreas, *engine.currentPage, noFilledRects, engine.ocrRotation);
        } else if (detectTables && DetectsTables(engine.format, false)) {
            DetectTablesByImageRulings(engine.ocrRulings, *engine.currentPage, byDataStructure, byIndividualData);
        }
        RunFormatLayout(*engine.currentPage, engine.format, true, engine.wordLayoutMode);
        return engine.currentPage;
    }

    std::string error;
    const std::unique_ptr<LoadedPage> loaded = LoadAndAnalysePage(engine, pageNumber, *page, &error);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }

    ImportPathRecords(std::move(loaded->paths), *page);
    if (FormatTraitsOf(engine.format).pictures != FormatPictures::Book || engine.epubKeepImages)
        ImportImageAreaRecords(std::move(loaded->images), engine.imageAreas, *page);
    // Both lists borrow path groups of the page.
    std::vector<PathGroup*> rules;
    std::vector<PathGroup*> filledRects;
    CollectRules(*page, rules, filledRects, false);
    engine.BuildWordsFromTextPage(*loaded->textPage, filledRects, *page);
    g_clippedGlyphs.clear();

    if (DetectsTables(engine.format, engine.epubTablesAsImages)) {
        ApplyRuleDecorations(false, filledRects, *page, rules);
        if (detectTables) {
            // The page's tables are copies of the user's areas, which stay
            // the document's.
            if (engine.useAreaTables)
                DetectTablesInUserAreas(engine.tableAreas, *page, filledRects, 0);
            else
                DetectTablesByRulings(*page, filledRects, byDataStructure, byIndividualData);
            CutTableRulingsFromPathGroups(page->pathGroups);
        }
    }
    if (FormatTraitsOf(engine.format).pictures != FormatPictures::Book) {
        ConsolidatePageGraphics(*page);
    } else if (engine.epubKeepImages) {
        MergeOverlappingImages(*page);
        page->images.sort(CompareImagesByY);
    }

    AttachPageLinks(engine.anchors, engine.anchorCounter, engine.Context(), loaded->libraryPage.get(), *page);
    AppendIncomingAnchors(engine.anchors, pageNumber, *page);

    RunFormatLayout(*page, engine.format, false, engine.wordLayoutMode);

    if (FormatTraitsOf(engine.format).pictures != FormatPictures::None) {
        SaveImageRecords(*page, engine.Context(), loaded->raster.get(), engine);
        // User image areas, EPUB tables as pictures and the EPUB cover come
        // from a second render that paints everything.
        const bool epub = FormatTraitsOf(engine.format).pictures == FormatPictures::Book;
        const bool tablesAsImages = epub && engine.epubTablesAsImages && !page->tables.empty();
        const bool cover = epub && pageNumber == 1;
        if (!page->userImageAreas.empty() || tablesAsImages || cover) {
            g_renderMode = RENDER_MODE_PAINT;
            const PixmapHandle painted = RenderPaintedRaster(engine.Context(), *loaded);
            if (painted) {
                if (!page->userImageAreas.empty())
                    SaveUserImageAreas(*page, engine.Context(), painted.get(), engine);
                if (tablesAsImages)
                    SaveTablesAsImages(*page, engine.Context(), painted.get(), engine);
                if (cover)
                    SaveCoverImage(*page, engine.Context(), painted.get(), engine);
            }
        }
    }

    engine.currentPage = page.release();
    return engine.currentPage;
}

namespace {

// The page as the area editor analyses it: words, graphics and rules at
// 72 dpi, without tables, links or layout.
std::unique_ptr<nsPDFData::CTextPage> LoadAnalysisPage(CConversionEngine& engine, int pageNumber)
{
    g_analysisDpi = 72.0f;
    g_renderMode = RENDER_MODE_ANALYSIS;
    auto page = std::make_unique<nsPDFData::CTextPage>();
    page->measure = engine.measure;
    std::string error;
    const std::unique_ptr<LoadedPage> loaded = LoadAndAnalysePage(engine, pageNumber, *page, &error);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    page->pageNumber = pageNumber;
    ImportPathRecords(std::move(loaded->paths), *page);
    ImportImageAreaRecords(std::move(loaded->images), engine.imageAreas, *page);
    std::vector<PathGroup*> rules;
    std::vector<PathGroup*> filledRects;
    CollectRules(*page, rules, filledRects, true);
    engine.BuildWordsFromTextPage(*loaded->textPage, filledRects, *page);
    g_clippedGlyphs.clear();
    ApplyRuleDecorations(true, filledRects, *page, rules);
    return page;
}

}  // namespace

std::unique_ptr<nsPDFData::CTextPage> LoadPageForAreaAnalysis(CConversionEngine& engine, int pageNumber)
{
    return LoadAnalysisPage(engine, pageNumber);
}

std::unique_ptr<nsPDFData::CTextPage> LoadPageWithTables(CConversionEngine& engine, int pageNumber)
{
    std::unique_ptr<nsPDFData::CTextPage> page = LoadAnalysisPage(engine, pageNumber);
    if (page)
        DetectTablesForPreview(*page);
    return page;
}

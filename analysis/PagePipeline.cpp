// The page conversion: one page interpreted once into a recording, replayed
// into the text device and the analysis render, and carried through graphics,
// words, tables, links and the format's layout. Defined here rather than in
// engine/ because it calls the layout and table analysis built on the engine.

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

void DeleteFile(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::remove(WidePathToFilesystem(path), ec);
}

// Formats whose pages get underlines, highlights and tables.
bool DetectsTables(int format, bool epubTablesAsImages)
{
    switch (format) {
    case FORMAT_DOCX:
    case FORMAT_PPTX:
    case FORMAT_XLSX:
    case FORMAT_CSV:
    case FORMAT_HTML:
    case FORMAT_RTF:
    case FORMAT_DOC:
        return true;
    case FORMAT_EPUB:
        return epubTablesAsImages;
    default:
        return false;
    }
}

}  // namespace

nsPDFData::CTextPage* CConversionEngine::ConvertPage(int pageNumber, bool detectTables, bool byDataStructure,
                                                     bool byIndividualData)
{
    g_analysisDpi = 120.0f;
    g_renderMode = RENDER_MODE_ANALYSIS;

    if (deletePreviousPage)
        delete currentPage;
    else if (currentPage)
        keptPages.push_back(currentPage);
    currentPage = nullptr;
    if (!context || !document || pageNumber < 1)
        return nullptr;
    auto page = std::make_unique<nsPDFData::CTextPage>();
    page->measure = measure;
    page->pageNumber = pageNumber;
    for (PageArea* area : imageAreas)
        page->userImageAreas.push_back(area);

    if (ocr || format == FORMAT_IMAGE) {
        if (!renderer)
            renderer = new CPageRenderer();
        renderer->rotation = ocr ? ocrRotation : 0;
        g_renderMode = RENDER_MODE_PAINT;
        int pixelWidth = 0;
        int pixelHeight = 0;
        const float dpi = ocr ? kOcrDpi : (imageDpi > 0 ? static_cast<float>(imageDpi) : kDefaultImageDpi);
        page->imagePath = renderer->RenderPageToJpeg(pageNumber, dpi, context, document, pixelWidth, pixelHeight,
                                                     ocr ? page.get() : nullptr);
        if (page->imagePath.empty())
            return nullptr;  // the page could not be rendered
        if (!ocr) {
            pageImageFiles.push_back(page->imagePath);
            currentPage = page.release();
            return currentPage;
        }
        // A page too large for the OCR resolution was rendered lower; the
        // recognised boxes are scaled back as if it had been 288 dpi.
        ocrImageDpi = renderer->renderedDpi;
        page->simplified = ocrImageDpi < kOcrDpi;
        const float pixelsPerPoint = page->simplified ? ocrImageDpi / 72.0f : 4.0f;
        page->width = std::floor(static_cast<float>(pixelWidth) / pixelsPerPoint);
        page->height = std::floor(static_cast<float>(pixelHeight) / pixelsPerPoint);
        currentPage = page.release();
        RunOcr(*currentPage);  // may replace currentPage by an empty page
        DeleteFile(currentPage->imagePath);
        // A recognised page has no graphics: its tables come only from the
        // user's areas, drawn on the page as the user saw it turned.
        if (detectTables && !tableAreas.empty() && format != FORMAT_TXT && format != FORMAT_IMAGE) {
            std::vector<PathGroup*> noFilledRects;
            DetectTablesInUserAreas(tableAreas, *currentPage, noFilledRects, ocrRotation);
        }
        RunFormatLayout(*currentPage, format, true, wordLayoutMode);
        return currentPage;
    }

    std::string error;
    const std::unique_ptr<LoadedPage> loaded = LoadAndAnalysePage(*this, pageNumber, *page, &error);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }

    ImportPathRecords(std::move(loaded->paths), *page);
    if (format != FORMAT_EPUB || epubKeepImages)
        ImportImageAreaRecords(std::move(loaded->images), imageAreas, *page);
    // Both lists borrow path groups of the page.
    std::vector<PathGroup*> rules;
    std::vector<PathGroup*> filledRects;
    CollectRules(*page, rules, filledRects, false);
    BuildWordsFromTextPage(*loaded->textPage, filledRects, *page);
    g_clippedGlyphs.clear();

    if (DetectsTables(format, epubTablesAsImages)) {
        ApplyRuleDecorations(false, filledRects, *page, rules);
        if (detectTables) {
            // The page's tables are copies of the user's areas, which stay
            // the document's.
            if (useAreaTables)
                DetectTablesInUserAreas(tableAreas, *page, filledRects, 0);
            else
                DetectTablesByRulings(*page, filledRects, byDataStructure, byIndividualData);
            CutTableRulingsFromPathGroups(page->pathGroups);
        }
    }
    if (format != FORMAT_EPUB) {
        ConsolidatePageGraphics(*page);
    } else if (epubKeepImages) {
        MergeOverlappingImages(*page);
        page->images.sort(CompareImagesByY);
    }

    AttachPageLinks(anchors, anchorCounter, context, loaded->libraryPage.get(), *page);
    AppendIncomingAnchors(anchors, pageNumber, *page);

    RunFormatLayout(*page, format, false, wordLayoutMode);

    if (format != FORMAT_XLSX && format != FORMAT_CSV && format != FORMAT_TXT) {
        SaveImageRecords(*page, context, loaded->raster.get(), *this);
        // User image areas, EPUB tables as pictures and the EPUB cover come
        // from a second render that paints everything.
        const bool epub = format == FORMAT_EPUB;
        const bool tablesAsImages = epub && epubTablesAsImages && !page->tables.empty();
        const bool cover = epub && pageNumber == 1;
        if (!page->userImageAreas.empty() || tablesAsImages || cover) {
            g_renderMode = RENDER_MODE_PAINT;
            const PixmapHandle painted = RenderPaintedRaster(context, *loaded);
            if (painted) {
                if (!page->userImageAreas.empty())
                    SaveUserImageAreas(*page, context, painted.get(), *this);
                if (tablesAsImages)
                    SaveTablesAsImages(*page, context, painted.get(), *this);
                if (cover)
                    SaveCoverImage(*page, context, painted.get(), *this);
            }
        }
    }

    currentPage = page.release();
    return currentPage;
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

std::unique_ptr<nsPDFData::CTextPage> CConversionEngine::LoadPageForAreaAnalysis(int pageNumber)
{
    return LoadAnalysisPage(*this, pageNumber);
}

std::unique_ptr<nsPDFData::CTextPage> CConversionEngine::LoadPageWithTables(int pageNumber)
{
    std::unique_ptr<nsPDFData::CTextPage> page = LoadAnalysisPage(*this, pageNumber);
    if (page)
        DetectTablesForPreview(*page);
    return page;
}

#include "analysis/PagePipeline.h"

#include "analysis/GraphicsConsolidation.h"
#include "analysis/Rules.h"
#include "analysis/layout/LayoutPipeline.h"
#include "analysis/tables/RulingRemoval.h"
#include "analysis/tables/TableDetection.h"
#include "analysis/tables/UserAreaDetection.h"
#include "engine/ConversionEngine.h"
#include "engine/GraphicsImport.h"
#include "engine/PageImages.h"
#include "engine/PageLinks.h"
#include "engine/PageLoad.h"
#include "engine/devices/PageRenderer.h"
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

void DeleteFile(const std::wstring& path)
{
    std::error_code ec;
    std::filesystem::remove(WidePathToFilesystem(path), ec);
}

}  // namespace

namespace {

// The engine's last page makes way for the next one: deleted, or kept until
// the document closes.
void ReleasePreviousPage(CConversionEngine& engine, const PageOptions& options)
{
    if (options.deletePreviousPage)
        delete engine.currentPage;
    else if (engine.currentPage)
        engine.keptPages.push_back(engine.currentPage);
    engine.currentPage = nullptr;
}

nsPDFData::CTextPage* MakeCurrentPage(CConversionEngine& engine, std::unique_ptr<nsPDFData::CTextPage> page)
{
    engine.currentPage = page.release();
    return engine.currentPage;
}

// Page-image output: the page rendered whole, nothing of it analysed.
nsPDFData::CTextPage* ConvertToPageImage(CConversionEngine& engine, int pageNumber, const PageOptions& options,
                                         std::unique_ptr<nsPDFData::CTextPage> page)
{
    int pixelWidth = 0;
    int pixelHeight = 0;
    const float dpi = options.imageDpi > 0 ? static_cast<float>(options.imageDpi) : kDefaultImageDpi;
    page->imagePath = RenderPageImage(engine, pageNumber, dpi, 0, pixelWidth, pixelHeight, nullptr);
    if (page->imagePath.empty())
        return nullptr;  // the page could not be rendered
    engine.pageImageFiles.push_back(page->imagePath);
    return MakeCurrentPage(engine, std::move(page));
}

// The scanned page's road: rendered whole, recognised, its tables from the
// user's areas or the ruled grids of the image, then the format's layout.
nsPDFData::CTextPage* RecognisePage(CConversionEngine& engine, int pageNumber, const PageOptions& options,
                                    std::unique_ptr<nsPDFData::CTextPage> page)
{
    int pixelWidth = 0;
    int pixelHeight = 0;
    page->imagePath =
        RenderPageImage(engine, pageNumber, kOcrDpi, options.ocrRotation, pixelWidth, pixelHeight, page.get());
    if (page->imagePath.empty())
        return nullptr;  // the page could not be rendered
    // A page too large for the OCR resolution was rendered lower; the
    // recognised boxes are scaled back as if it had been 288 dpi.
    engine.ocrImageDpi = engine.renderer->renderedDpi;
    page->simplified = engine.ocrImageDpi < kOcrDpi;
    const float pixelsPerPoint = page->simplified ? engine.ocrImageDpi / 72.0f : 4.0f;
    page->width = std::floor(static_cast<float>(pixelWidth) / pixelsPerPoint);
    page->height = std::floor(static_cast<float>(pixelHeight) / pixelsPerPoint);
    MakeCurrentPage(engine, std::move(page));
    engine.RunOcr(*engine.currentPage, options);  // may replace the current page by an empty page
    DeleteFile(engine.currentPage->imagePath);
    // A recognised page has no graphics: its tables come from the user's
    // areas, drawn on the page as the user saw it turned, or else from the
    // ruled grids found on the page image.
    if (options.detectTables && !options.tableAreas.empty() && FormatTraitsOf(options.format).tables != FormatTables::None) {
        std::vector<PathGroup*> noFilledRects;
        DetectTablesInUserAreas(options.tableAreas, *engine.currentPage, noFilledRects, options.ocrRotation);
    } else if (options.detectTables && DetectsTables(options.format, false)) {
        DetectTablesByImageRulings(engine.ocrRulings, *engine.currentPage, options.tablesByStructure,
                                   options.tablesByData);
    }
    RunFormatLayout(*engine.currentPage, options.format, true, options.wordLayoutMode);
    return engine.currentPage;
}

// Pictures cut from the analysis render, and from a second render that
// paints everything: user image areas, EPUB tables as pictures and the EPUB
// cover.
void SavePagePictures(CConversionEngine& engine, const PageOptions& options, const LoadedPage& loaded,
                      nsPDFData::CTextPage& page)
{
    const bool epub = FormatTraitsOf(options.format).pictures == FormatPictures::Book;
    SaveImageRecords(page, engine.Context(), loaded.raster.get(), epub);
    const bool tablesAsImages = epub && options.epubTablesAsImages && !page.tables.empty();
    const bool cover = epub && page.pageNumber == 1;
    if (page.userImageAreas.empty() && !tablesAsImages && !cover)
        return;
    const PixmapHandle painted = RenderPaintedRaster(engine.Context(), loaded);
    if (!painted)
        return;
    if (!page.userImageAreas.empty())
        SaveUserImageAreas(page, engine.Context(), painted.get(), epub);
    if (tablesAsImages)
        SaveTablesAsImages(page, engine.Context(), painted.get());
    if (cover)
        SaveCoverImage(page, engine.Context(), painted.get());
}

// The born-digital page's road: words, graphics, rules, tables, links and
// the format's layout from the page's own content, then its pictures.
nsPDFData::CTextPage* ConvertBornDigitalPage(CConversionEngine& engine, int pageNumber, const PageOptions& options,
                                             std::unique_ptr<nsPDFData::CTextPage> page)
{
    std::string error;
    const std::unique_ptr<LoadedPage> loaded = LoadAndAnalysePage(engine, pageNumber, *page, &error);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }

    const int format = options.format;
    ImportPathRecords(std::move(loaded->paths), *page);
    if (FormatTraitsOf(format).pictures != FormatPictures::Book || options.epubKeepImages)
        ImportImageAreaRecords(std::move(loaded->images), options.imageAreas, *page);
    // Both lists borrow path groups of the page.
    std::vector<PathGroup*> rules;
    std::vector<PathGroup*> filledRects;
    CollectRules(*page, rules, filledRects, false);
    engine.BuildWordsFromTextPage(*loaded->textPage, filledRects, *page, options);

    if (DetectsTables(format, options.epubTablesAsImages)) {
        ApplyRuleDecorations(false, filledRects, *page, rules);
        if (options.detectTables) {
            // The page's tables are copies of the user's areas, which stay
            // the document's.
            if (options.useAreaTables)
                DetectTablesInUserAreas(options.tableAreas, *page, filledRects, 0);
            else
                DetectTablesByRulings(*page, filledRects, options.tablesByStructure, options.tablesByData);
            CutTableRulingsFromPathGroups(page->pathGroups);
        }
    }
    if (FormatTraitsOf(format).pictures != FormatPictures::Book) {
        ConsolidatePageGraphics(*page);
    } else if (options.epubKeepImages) {
        MergeOverlappingImages(*page);
        page->images.sort(CompareImagesByY);
    }

    AttachPageLinks(engine.Context(), loaded->libraryPage.get(), *page);

    RunFormatLayout(*page, format, false, options.wordLayoutMode);

    if (FormatTraitsOf(format).pictures != FormatPictures::None)
        SavePagePictures(engine, options, *loaded, *page);
    return MakeCurrentPage(engine, std::move(page));
}

}  // namespace

nsPDFData::CTextPage* ConvertPage(CConversionEngine& engine, int pageNumber, const PageOptions& options)
{
    BeginPageWork(kConversionAnalysisDpi, true);
    ReleasePreviousPage(engine, options);
    if (!engine.IsOpen() || pageNumber < 1)
        return nullptr;
    std::unique_ptr<nsPDFData::CTextPage> page = NewPageModel(pageNumber, options);
    if (options.ocr)
        return RecognisePage(engine, pageNumber, options, std::move(page));
    if (FormatTraitsOf(options.format).rendersPages)
        return ConvertToPageImage(engine, pageNumber, options, std::move(page));
    return ConvertBornDigitalPage(engine, pageNumber, options, std::move(page));
}

namespace {

// The page as the area editor analyses it: words, graphics and rules at
// 72 dpi, without tables, links or layout.
std::unique_ptr<nsPDFData::CTextPage> LoadAnalysisPage(CConversionEngine& engine, int pageNumber,
                                                       const PageOptions& options)
{
    BeginPageWork(kAreaAnalysisDpi, false);
    std::unique_ptr<nsPDFData::CTextPage> page = NewPageModel(pageNumber, options);
    std::string error;
    const std::unique_ptr<LoadedPage> loaded = LoadAndAnalysePage(engine, pageNumber, *page, &error);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return nullptr;
    }
    ImportPathRecords(std::move(loaded->paths), *page);
    ImportImageAreaRecords(std::move(loaded->images), options.imageAreas, *page);
    std::vector<PathGroup*> rules;
    std::vector<PathGroup*> filledRects;
    CollectRules(*page, rules, filledRects, true);
    engine.BuildWordsFromTextPage(*loaded->textPage, filledRects, *page, options);
    ApplyRuleDecorations(true, filledRects, *page, rules);
    return page;
}

}  // namespace

std::unique_ptr<nsPDFData::CTextPage> LoadPageForAreaAnalysis(CConversionEngine& engine, int pageNumber,
                                                              const PageOptions& options)
{
    return LoadAnalysisPage(engine, pageNumber, options);
}

std::unique_ptr<nsPDFData::CTextPage> LoadPageWithTables(CConversionEngine& engine, int pageNumber,
                                                         const PageOptions& options)
{
    std::unique_ptr<nsPDFData::CTextPage> page = LoadAnalysisPage(engine, pageNumber, options);
    if (page)
        DetectTablesForPreview(*page);
    return page;
}

// The first steps of every page conversion: the library page loaded and
// recorded once, replayed into the structured-text device, and replayed again
// into the analysis render at g_analysisDpi. What they leave is a LoadedPage,
// from which the page conversion and the inspection loads go on.
// Runs on the engine's thread. A page the library cannot load or run gives
// null and, when asked, the library's message; nothing is thrown.
#pragma once

#include "engine/PageOptions.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/AnalysisRecords.h"
#include "engine/devices/FitzHandle.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/StextPage.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CConversionEngine;
namespace nsPDFData {
class CTextPage;
}

struct LoadedPage {
    LoadedPage() = default;
    // Gives the raster's memory back to the process for the next page, when
    // nothing else holds the raster.
    ~LoadedPage();
    LoadedPage(const LoadedPage&) = delete;
    LoadedPage& operator=(const LoadedPage&) = delete;

    // The page's share of the raster budget; let go after everything below.
    RasterMemory::Reservation reservation;
    PageHandle libraryPage;
    std::unique_ptr<PageRecording> recording;
    std::unique_ptr<StextPage> textPage;
    fz_rect bounds = fz_empty_rect;
    // The analysis render: its raster (pictures are cropped from it), the
    // matrix it was made with, and the records it collected.
    PixmapHandle raster;
    std::size_t rasterCapacity = 0;  // of its block of the process's raster memory
    fz_matrix matrix = fz_identity;
    std::vector<PathRecord> paths;
    std::vector<ImageAreaRecord> images;
    // The analysis ran below the asked resolution to keep the raster bounded.
    bool simplified = false;
};

// Resolutions of the analysis render: of a page that is converted, and of a
// page the area editor analyses.
constexpr float kConversionAnalysisDpi = 120.0f;
constexpr float kAreaAnalysisDpi = 72.0f;

// Readies this thread's working state of the devices for a new page: the
// analysis render at `analysisDpi` and, for a page that goes to a writer
// (`converting`), item sequence numbers above the writers' background. The
// one place where a page's settings reach the devices' thread-local state.
void BeginPageWork(float analysisDpi, bool converting);

// An empty page model for page `pageNumber` with the options' text measure
// and the user's image areas (borrowed from the options).
std::unique_ptr<nsPDFData::CTextPage> NewPageModel(int pageNumber, const PageOptions& options);

// Loads page `pageNumber` (1-based) of the engine's document, records it,
// builds its text page, sets `page`'s box (x, y the page's left and top;
// width and height its right and bottom edges, which the word extraction
// compares text with) and runs the analysis render. Empties g_filledAreas
// and g_clippedGlyphs before the render, as the word extraction expects.
std::unique_ptr<LoadedPage> LoadAndAnalysePage(CConversionEngine& engine, int pageNumber, nsPDFData::CTextPage& page,
                                               std::string* error = nullptr);

// Readies the process's raster memory for a first page of A4 or Letter size
// at the resolution a page starts with, from a thread that converts none.
void PrepareAnalysisRaster();

// Replays the recording once more in paint mode over the analysis raster's
// box; null when the library fails. Leaves the devices in paint mode.
PixmapHandle RenderPaintedRaster(fz_context* ctx, const LoadedPage& loaded);

// The page rendered whole into a temporary JPEG at `dpi`, turned by
// `rotation` degrees, with the engine's renderer (made at first use); for
// OCR, `ocrPage` gets the page's box. The path, or empty when the page cannot
// be rendered; the devices are left in paint mode.
std::wstring RenderPageImage(CConversionEngine& engine, int pageNumber, float dpi, int rotation, int& pixelWidth,
                             int& pixelHeight, nsPDFData::CTextPage* ocrPage);

// A page with its words and links only: the first steps, the word extraction
// and the links, without graphics import, tables or layout. For inspecting
// the extraction on its own; the caller owns the page.
std::unique_ptr<nsPDFData::CTextPage> LoadPageModel(CConversionEngine& engine, int pageNumber,
                                                    const PageOptions& options, std::string* error = nullptr);

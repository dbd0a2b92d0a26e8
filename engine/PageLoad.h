// The one load of a page: the library page loaded and recorded once,
// replayed into the structured-text device and into the analysis render, its
// links read; what the analysis needs comes back as one RawPage value, and
// the library objects the picture step still needs stay behind its narrow
// PageRender handle. The page's settings come as arguments: LoadRawPage is
// the one place where they reach the devices' thread-local state.
// Runs on the engine's thread. A page the library cannot load or run gives
// no page and, when asked, the library's message; nothing is thrown.
#pragma once

#include "engine/PageLinks.h"
#include "engine/PageOptions.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/AnalysisRecords.h"
#include "engine/devices/FitzHandle.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/StextPage.h"
#include "engine/devices/TextMemory.h"
#include "model/PageLeftOut.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CConversionEngine;
namespace nsPDFData {
class CTextPage;
}

class CFontMap;

// The library objects of a loaded page that only the picture step needs: the
// library page, its recording and the analysis render. Move-only; lets the
// raster's memory go back to the process when it goes.
struct PageRender {
    PageRender() = default;
    // Gives the raster's memory back to the process for the next page, when
    // nothing else holds the raster.
    ~PageRender();
    PageRender(const PageRender&) = delete;
    PageRender& operator=(const PageRender&) = delete;

    // The page's share of the raster budget; let go after everything below.
    RasterMemory::Reservation reservation;
    PageHandle libraryPage;
    std::unique_ptr<PageRecording> recording;
    // The analysis render: its raster (pictures are cropped from it) and the
    // matrix it was made with.
    PixmapHandle raster;
    std::size_t rasterCapacity = 0;  // of its block of the process's raster memory
    fz_matrix matrix = fz_identity;
};

// Everything the analysis reads of one page, from one call of LoadRawPage:
// with what its load left out of it, cut short or mended (PageLeftOut).
// A value the caller owns; the font map is the engine's, borrowed.
struct RawPage : PageLeftOut {
    // The page's box: left and top edges, and the right and bottom edges,
    // which the word extraction compares text with.
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    // The analysis ran below the asked resolution to keep the raster bounded.
    bool simplified = false;
    // The page's share of the text budget (TextMemory), held while the page
    // is analysed, let go after everything below; empty when the thread's
    // TextMemory::PageScope holds it instead.
    MemoryBudget::Share textShare;
    std::unique_ptr<PageRender> render;
    // The text records of the structured-text device, and the glyphs the clip
    // of the analysis render cut from them, in replay order.
    std::unique_ptr<StextPage> text;
    std::vector<ClippedGlyphEntry> clippedGlyphs;
    // The drawn paths and pictures the analysis render collected.
    PathRecords paths;
    std::vector<ImageAreaRecord> images;
    std::vector<SourceLink> links;  // in annotation order
    CFontMap* fonts = nullptr;      // the engine's font map; null in preview engines
};

// Resolutions of the analysis render: of a page that is converted, and of a
// page the area editor analyses.
constexpr float kConversionAnalysisDpi = 120.0f;
constexpr float kAreaAnalysisDpi = 72.0f;

// Loads page `pageNumber` (1-based) of the engine's document once: records
// it, builds its text records, runs the analysis render at `analysisDpi`
// (lower for a page too large, or one whose render with the library's
// buffers would need more than the largest share of the raster budget) and reads its links. The engine's
// cancel question stops it at any step. A page that goes to a
// writer (`converting`) numbers its items above the writers' background.
// Without `smoothRaster` the raster is painted without anti-aliasing, which
// is much faster: for a page whose pixels nothing cuts pictures from; what
// the render collects is the same either way. Empty, with the message in
// `error` when asked, when the page cannot be loaded or run. Without
// `keepRecording` the render's recording lets its drawing go as the
// analysis render takes it (ConsumeRecording): for a page whose pictures
// are not painted again. With `textAlone` the page is read for its text
// alone, its drawing left out (drawingGivenUp).
std::optional<RawPage> LoadRawPage(CConversionEngine& engine, int pageNumber, float analysisDpi, bool converting,
                                   std::string* error = nullptr, bool smoothRaster = true,
                                   bool keepRecording = true, bool textAlone = false);

// A page that cannot be loaded or run is said on the error output with the
// library's word for it ("cannot load page N", "cannot run page N: why")
// only for the first such page of each kind in one conversion of a file: a
// file can number millions of pages that all fail, and every page lost is
// said in the file's message. What was said is kept here. A conversion of a
// file shares one record among the engines that convert its pages (the
// engine settings' `failuresSaid`); an engine given none keeps its own for
// each document it opens, so that a preview or any other use of an engine
// neither says a conversion's line nor keeps it from being said.
// Thread-safe.
enum class PageFailure { Load, Run };

class PageFailuresSaid {
public:
    // True the first time only, for each kind: the line is to be said.
    bool First(PageFailure kind)
    {
        return !said_[kind == PageFailure::Load ? 0 : 1].exchange(true, std::memory_order_relaxed);
    }

private:
    std::atomic<bool> said_[2] = {false, false};
};

// The engine's own record starts again: its next failing page of each kind
// is said, as the first of a file. The engine calls it as a document opens;
// a record its settings share is left alone.
void ForgetPageFailuresSaid(CConversionEngine& engine);

// Whether `reason`, a page's message from LoadRawPage, refuses the page for
// the text it holds (kMostLinesPerPage; the words of kConvertedPageText's
// limits too, though a page past those is cut rather than refused): the
// page is too large to convert, which says nothing of damage in its file.
bool IsTooMuchTextReason(const std::string& reason);

// Whether `reason`, a page's message from LoadRawPage or a render, says that
// memory ran out for the page at some step: the page was too large for the
// machine, which says nothing of damage in its file.
bool IsNotEnoughMemoryReason(const std::string& reason);

// Readies the process's raster memory for a first page of A4 or Letter size
// at the resolution a page starts with, from a thread that converts none.
void PrepareAnalysisRaster();

// Replays the recording once more in paint mode over the analysis raster's
// box; null when the library fails or `stopped` (borrowed, may be null)
// stops it. Leaves the devices in paint mode.
PixmapHandle RenderPaintedRaster(fz_context* ctx, const PageRender& render,
                                 const std::function<bool()>* stopped = nullptr);

// The same painting made over the analysis raster itself, for when nothing
// reads the analysis render any more: a page's painted render then costs no
// second raster beside its model. False when the library fails or `stopped`
// stops it, the raster then part painted. Leaves the devices in paint mode.
bool PaintOverAnalysisRaster(fz_context* ctx, PageRender& render, const std::function<bool()>* stopped = nullptr);

// The page rendered whole into a temporary JPEG at `dpi`, turned by
// `rotation` degrees, with the engine's renderer (made at first use), for a
// page that goes to a writer; for OCR, `ocrPage` gets the page's box, and the
// render is kept to kMaxOcrPixels. The path, or empty when the page cannot be
// rendered; the devices are left in paint mode.
std::wstring RenderPageImage(CConversionEngine& engine, int pageNumber, float dpi, int rotation, int& pixelWidth,
                             int& pixelHeight, nsPDFData::CTextPage* ocrPage);

// The recognition module (OcrModule.h): the engine objects of the OCR
// library, one per thread, and the recognition of one page image with them.
// Built into libpagewright_ocr.so with OcrImage.cpp and OcrTableCells.cpp;
// only the entry function at the end is seen from outside.
#include "engine/LeptonicaHandles.h"
#include "engine/OcrImage.h"
#include "engine/OcrModule.h"
#include "engine/OcrTableCells.h"

#include <allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// ---- The OCR engine ----

namespace {

// The library's switch for its own table search during layout analysis.
constexpr const char* kFindTablesVariable = "textord_tabfind_find_tables";

size_t RulingGridCellCount(const std::vector<ImageRuling>& rulings, float pixelsPerPoint)
{
    size_t count = 0;
    for (const RulingGrid& grid : RulingGrids(rulings, pixelsPerPoint))
        count += grid.cells.size();
    return count;
}

// One engine object per thread: the worker and a preview thread may both
// recognise at once, and an engine object is not safe to share.
thread_local std::unique_ptr<tesseract::TessBaseAPI> g_sharedOcrApi;

tesseract::TessBaseAPI& GetSharedOcrApi()
{
    if (!g_sharedOcrApi) {
        // Every thread that recognises has its own engine object, and pages
        // convert on several threads: the library's own OpenMP teams would
        // only contend with those, and on a busy machine their spinning
        // costs more than it gives (a page took several times as long as on
        // one thread). OMP_THREAD_LIMIT cannot do this from inside the
        // program, as the runtime reads it once while it is loaded; no
        // active level makes every parallel region of this thread run on
        // the thread itself.
        omp_set_max_active_levels(0);
        g_sharedOcrApi = std::make_unique<tesseract::TessBaseAPI>();
        // The library writes what it notices on every page ("Detected N
        // diacritics") and its own load errors to its debug file, the
        // terminal unless one is named. Our own messages say what went
        // wrong; the library's lines go nowhere. The setting is one for the
        // whole library, so it is made once, before any page recognises.
        static std::once_flag silenced;
        std::call_once(silenced, [] { g_sharedOcrApi->SetVariable("debug_file", "/dev/null"); });
    }
    return *g_sharedOcrApi;
}

// Ends this thread's engine object when there is one: its models go, the
// object stays for the next Init.
void EndSharedOcrApi()
{
    if (g_sharedOcrApi)
        g_sharedOcrApi->End();
}
std::string TextOf(char* text)
{
    std::string out = text ? text : "";
    delete[] text;
    return out;
}

std::vector<OcrWord> ReadWords(tesseract::TessBaseAPI& api)
{
    using tesseract::PageIteratorLevel;
    std::vector<OcrWord> words;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_BLOCK))
        return words;
    do {
        if (it->Empty(tesseract::RIL_WORD))
            continue;
        OcrWord word;
        word.beginsBlock = it->IsAtBeginningOf(tesseract::RIL_BLOCK);
        word.beginsParagraph = it->IsAtBeginningOf(tesseract::RIL_PARA);
        word.beginsLine = it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
        it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
        bool bold = false, italic = false, underlined = false, monospace = false, serif = false, smallCaps = false;
        int pointSize = 0;
        int fontId = 0;
        const char* font = it->WordFontAttributes(&bold, &italic, &underlined, &monospace, &serif, &smallCaps,
                                                  &pointSize, &fontId);
        word.fontName = font ? font : "";
        word.italic = font && italic;
        word.pointSize = pointSize;
        word.text = TextOf(it->GetUTF8Text(tesseract::RIL_WORD));
        words.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
    return words;
}

// Recognises the image the api holds, or the rectangle set on it; false when
// recognition fails or is cancelled. The library asks its monitor between
// words whether to go on.
bool RecogniseImage(tesseract::TessBaseAPI& api, const std::function<bool()>& cancelled)
{
    tesseract::ETEXT_DESC monitor;
    if (cancelled) {
        monitor.cancel = [](void* stop, int) { return (*static_cast<const std::function<bool()>*>(stop))(); };
        monitor.cancel_this = const_cast<std::function<bool()>*>(&cancelled);
    }
    return api.Recognize(&monitor) == 0;
}

// The words of one cell: a plain cell read as a rectangle of the image the
// api holds, any other from a copy of its box with its neighbours' pieces
// white. Null when recognition fails or is cancelled.
std::optional<std::vector<OcrWord>> RecogniseCell(tesseract::TessBaseAPI& api, Pix* gray, const GridCell& cell,
                                                  const std::function<bool()>& cancelled)
{
    if (cell.parts.empty()) {
        api.SetRectangle(cell.box.left, cell.box.top, cell.box.right - cell.box.left, cell.box.bottom - cell.box.top);
        if (!RecogniseImage(api, cancelled))
            return std::nullopt;
        return ReadWords(api);
    }
    const PixHandle space(CellSpaceImage(gray, cell));
    if (!space)
        return std::vector<OcrWord>();
    api.SetImage(space.get());
    api.SetSourceResolution(72);
    const bool recognised = RecogniseImage(api, cancelled);
    std::vector<OcrWord> words = recognised ? ReadWords(api) : std::vector<OcrWord>();
    // The next plain cell reads from the whole image again.
    api.SetImage(gray);
    api.SetSourceResolution(72);
    if (!recognised)
        return std::nullopt;
    for (OcrWord& word : words) {
        word.left += cell.box.left;
        word.right += cell.box.left;
        word.top += cell.box.top;
        word.bottom += cell.box.top;
    }
    return words;
}

// Replaces the page's words inside each ruled grid by the words of its cells,
// each cell recognised on its own as one block of a gray copy of the image
// (the rulings painted out) with the grain of its paper taken away; empty
// cells are left alone. The cancel is looked at before each cell. False when
// recognition fails or is cancelled.
bool RecogniseGridCells(tesseract::TessBaseAPI& api, Pix* image, const std::vector<ImageRuling>& rulings,
                        float pixelsPerPoint, const std::function<bool()>& cancelled, std::vector<OcrWord>& words)
{
    std::vector<RulingGrid> grids = RulingGrids(rulings, pixelsPerPoint);
    const PixHandle gray(grids.empty() ? nullptr : pixConvertTo8(image, 0));
    if (!gray)
        return true;
    for (RulingGrid& grid : grids)
        std::erase_if(grid.cells,
                      [&](const GridCell& cell) { return !PrepareCellImage(gray.get(), cell, pixelsPerPoint); });
    api.SetImage(gray.get());
    api.SetSourceResolution(72);
    const tesseract::PageSegMode pageMode = api.GetPageSegMode();
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    const bool recognised = ReadGridCells(
        grids, [&](const GridCell& cell) { return RecogniseCell(api, gray.get(), cell, cancelled); }, cancelled,
        words);
    api.SetPageSegMode(pageMode);
    api.Clear();
    return recognised;
}

// Recognises the image file; false when it cannot be opened (said on the
// error output, as the OCR library says it) or recognition fails. An image
// the reader cannot decode gives no words and true. The image is straightened
// and its table rulings painted out first (`rulings` gets them, in pixels of
// the image the words are measured on).
bool ProcessImageFile(tesseract::TessBaseAPI& api, const std::string& path, float pixelsPerPoint,
                      const std::function<bool()>& cancelled, std::vector<OcrWord>& words,
                      std::vector<ImageRuling>& rulings)
{
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
    } else {
        std::fprintf(stderr, "Image file %s cannot be opened!\n", path.c_str());
        return false;
    }
    PixHandle image(pixRead(path.c_str()));
    if (!image)
        return true;
    // Each step takes a moment on a page this size: a cancel is looked at
    // between them, as the library looks at it between words.
    auto stopped = [&cancelled] { return cancelled && cancelled(); };
    if (stopped())
        return false;
    if (Pix* straight = StraightenedOcrImage(image.get()))
        image.reset(straight);
    if (stopped())
        return false;
    rulings = RemoveTableRulings(image.get(), pixelsPerPoint);
    if (stopped())
        return false;
    api.SetInputName(path.c_str());
    api.SetImage(image.get());
    // Sizes come back in pixels of the 288-dpi image, as if it were 72 dpi.
    api.SetSourceResolution(72);
    // The library's own search for tables, over a page of thousands of
    // ruled cells, took minutes before a word was read, and nothing stops
    // it. Those rulings are known: the page is read without that search.
    const bool denseGrid = RulingGridCellCount(rulings, pixelsPerPoint) > kMaxRecognisedCells;
    bool findsTables = true;
    api.GetBoolVariable(kFindTablesVariable, &findsTables);
    if (denseGrid)
        api.SetVariable(kFindTablesVariable, "0");
    bool recognised = RecogniseImage(api, cancelled);
    if (denseGrid)
        api.SetVariable(kFindTablesVariable, findsTables ? "1" : "0");
    if (recognised)
        words = ReadWords(api);
    if (recognised && !rulings.empty())
        recognised = RecogniseGridCells(api, image.get(), rulings, pixelsPerPoint, cancelled, words);
    api.Clear();
    return recognised;
}


// ---- The module's table ----

void ReleaseThread()
{
    g_sharedOcrApi.reset();
    // The word lists of a language are shared by every engine that loaded
    // it and outlive them all, in a cache of the library's own; those no
    // engine uses any more go too (a live engine keeps its own).
    tesseract::TessBaseAPI::ClearPersistentCache();
}

int RecognisePage(const ocrmodule::PageRequest& request, ocrmodule::PageResult& result)
{
    tesseract::TessBaseAPI& api = GetSharedOcrApi();
    // Init keeps the loaded models when the data folder, language and mode
    // are those of the last page (loading them took about as long as
    // recognising a page); what the engine learnt from earlier pages is
    // forgotten below, so each page recognises as with a fresh engine.
    if (api.Init(request.dataFolder, request.language, tesseract::OEM_DEFAULT) != 0) {
        // A failed load leaves the library's engine half made while it still
        // remembers the last language that loaded: without this, asking for
        // that language again would reuse the broken engine.
        EndSharedOcrApi();
        return ocrmodule::kNoLanguageData;
    }
    api.ClearAdaptiveClassifier();
    if (api.GetPageSegMode() == tesseract::PSM_SINGLE_BLOCK)
        api.SetPageSegMode(tesseract::PSM_AUTO);
    if (request.loadOnly)
        return ocrmodule::kRecognised;
    std::function<bool()> cancelled;
    if (request.cancelled)
        cancelled = [&request] { return request.cancelled(request.cancelContext); };
    const bool recognised = ProcessImageFile(api, request.imagePath, request.pixelsPerPoint, cancelled,
                                             result.words, result.rulings);
    return recognised ? ocrmodule::kRecognised : ocrmodule::kFailed;
}

const ocrmodule::Functions kFunctions{ocrmodule::kVersion, RecognisePage, ReleaseThread};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ocrmodule::Functions* PagewrightOcrFunctions()
{
    return &kFunctions;
}

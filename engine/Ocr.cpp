#include "engine/Ocr.h"

#include "engine/ConversionEngine.h"
#include "engine/LeptonicaHandles.h"
#include "engine/OcrImage.h"
#include "engine/OcrTableCells.h"
#include "engine/WordExtraction.h"
#include "engine/model/Encoding.h"
#include "engine/model/FontNames.h"
#include "engine/model/TextPage.h"
#include "platform/ProcessMemory.h"
#include "platform/ProgramFolder.h"

#include <allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

// ---- Results into the page model ----

int OcrWordSize(int pointSize)
{
    return std::max(pointSize / 4, 5);
}

bool IsBlankOcrText(const std::string& utf8)
{
    return utf8.find_first_not_of(' ') == std::string::npos;
}

namespace {

std::unique_ptr<CTextLine> NewLine(int kind)
{
    auto line = std::make_unique<CTextLine>(kind);
    line->firstWordOrder = -1;
    return line;
}

std::unique_ptr<CTextWord> PositionedWord(const OcrWord& source, int order)
{
    auto word = std::make_unique<CTextWord>();
    word->x = source.left * 0.25f;
    word->y = source.top * 0.25f;
    word->width = (source.right - source.left) * 0.25f;
    word->height = (source.bottom - source.top) * 0.25f;
    word->text = Utf8ToWString(source.text);
    word->style.fontName = Utf8ToWString(source.fontName);
    word->style.size = static_cast<float>(OcrWordSize(source.pointSize));
    word->red = word->green = word->blue = 0;
    word->alpha = 255;
    word->order = order;
    word->style.italic = source.italic || IsItalicFontName(source.fontName);
    return word;
}

// A large initial followed by text less than a quarter of its height stands
// out of the flow on its own, so that the line's layout follows the text.
void SplitDropCap(CTextLine& rawLine, const CTextWord& next, nsPDFData::CTextPage& page)
{
    nsPDFData::CTextBase* first = rawLine.children.front();
    if (!(next.height * 4 < first->height))
        return;
    rawLine.children.pop_front();
    auto holder = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_RAW_LINE);
    holder->firstWordOrder = -1;
    holder->SetBox(first->Box());
    holder->children.push_back(first);
    auto item = std::make_unique<OutOfFlowItem>();
    item->angle = 0;
    item->x = first->x;
    item->y = first->y;
    item->width = first->width;
    item->height = first->height;
    item->item = holder.release();
    page.outOfFlow.push_back(item.release());
}

}  // namespace

void CollectLinesIntoPage(const std::vector<OcrWord>& words, nsPDFData::CTextPage& page)
{
    std::unique_ptr<CTextLine> rawLine;
    bool dropCapTested = false;
    int counter = 0;
    for (const OcrWord& source : words) {
        if (source.beginsLine || !rawLine) {
            if (rawLine && !rawLine->children.empty())
                AppendRawLineAsBlock(std::move(rawLine), page);
            rawLine = NewLine(nsPDFData::TEXT_KIND_RAW_LINE);
            dropCapTested = false;
        }
        if (IsBlankOcrText(source.text))
            continue;
        std::unique_ptr<CTextWord> word = PositionedWord(source, counter++);
        if (rawLine->firstWordOrder < 0)
            rawLine->firstWordOrder = word->order;
        if (!rawLine->children.empty() && !dropCapTested) {
            SplitDropCap(*rawLine, *word, page);
            dropCapTested = true;
        }
        rawLine->children.push_back(word.release());
    }
    if (rawLine && !rawLine->children.empty())
        AppendRawLineAsBlock(std::move(rawLine), page);
}

namespace {

struct BlockBuilder {
    std::unique_ptr<CTextLine> block;
    std::unique_ptr<CTextLine> paragraph;
    std::unique_ptr<CTextLine> rawLine;

    void CloseLine()
    {
        if (rawLine && !rawLine->children.empty()) {
            if (!paragraph)
                paragraph = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_LINE);
            paragraph->childLines.push_back(rawLine.release());
        }
        rawLine.reset();
    }
    void CloseParagraph()
    {
        CloseLine();
        if (paragraph && !paragraph->childLines.empty()) {
            if (!block)
                block = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_BLOCK);
            block->childLines.push_back(paragraph.release());
        }
        paragraph.reset();
    }
    void CloseBlock(nsPDFData::CTextPage& page)
    {
        CloseParagraph();
        if (block && !block->childLines.empty())
            page.blocks.push_back(block.release());
        block.reset();
    }
};

}  // namespace

void CollectBlocksIntoPage(const std::vector<OcrWord>& words, nsPDFData::CTextPage& page)
{
    BlockBuilder builder;
    for (const OcrWord& source : words) {
        if (source.beginsBlock)
            builder.CloseBlock(page);
        else if (source.beginsParagraph)
            builder.CloseParagraph();
        else if (source.beginsLine)
            builder.CloseLine();
        if (!builder.block)
            builder.block = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_BLOCK);
        if (!builder.paragraph)
            builder.paragraph = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_LINE);
        if (!builder.rawLine)
            builder.rawLine = NewLine(nsPDFData::TEXT_KIND_RAW_LINE);
        if (IsBlankOcrText(source.text))
            continue;
        auto word = std::make_unique<CTextWord>();
        word->text = Utf8ToWString(source.text);
        builder.rawLine->children.push_back(word.release());
    }
    builder.CloseBlock(page);
}

// ---- The OCR engine ----

namespace {

// One engine object per thread: the worker and a preview thread may both
// recognise at once, and an engine object is not safe to share.
thread_local std::unique_ptr<tesseract::TessBaseAPI> t_ocrApi;

tesseract::TessBaseAPI& ThreadOcrApi()
{
    if (!t_ocrApi) {
        // Every thread that recognises has its own engine object, and pages
        // convert on several threads: the library's own OpenMP teams would
        // only contend with those, and on a busy machine their spinning
        // costs more than it gives (a page took several times as long as on
        // one thread). OMP_THREAD_LIMIT cannot do this from inside the
        // program, as the runtime reads it once while it is loaded; no
        // active level makes every parallel region of this thread run on
        // the thread itself.
        omp_set_max_active_levels(0);
        t_ocrApi = std::make_unique<tesseract::TessBaseAPI>();
        // The library writes what it notices on every page ("Detected N
        // diacritics") and its own load errors to its debug file, the
        // terminal unless one is named. Our own messages say what went
        // wrong; the library's lines go nowhere. The setting is one for the
        // whole library, so it is made once, before any page recognises.
        static std::once_flag silenced;
        std::call_once(silenced, [] { t_ocrApi->SetVariable("debug_file", "/dev/null"); });
    }
    return *t_ocrApi;
}

// The language code names files in the data folder: only letters, digits,
// '_' and '+' (several languages), so that it cannot point elsewhere.
bool IsSafeLanguageCode(const std::string& language)
{
    if (language.empty())
        return false;
    return std::all_of(language.begin(), language.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '+';
    });
}

std::string DataFolder(const std::string& root)
{
    if (root.empty())
        return (ProgramFolder() / "tessdata").string();
    if (root.back() == '/')
        return root + "tessdata";
    return root + "/tessdata";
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

// Replaces the page's words inside each ruled grid by the words of its cells,
// each cell recognised on its own as one block of a gray copy of the image
// (the rulings painted out) with the grain of its paper taken away; empty
// cells are left alone. False when recognition fails or is cancelled.
bool RecogniseGridCells(tesseract::TessBaseAPI& api, Pix* image, const std::vector<ImageRuling>& rulings,
                        float pixelsPerPoint, const std::function<bool()>& cancelled, std::vector<OcrWord>& words)
{
    std::vector<RulingGrid> grids = RulingGrids(rulings, pixelsPerPoint);
    const PixHandle gray(grids.empty() ? nullptr : pixConvertTo8(image, 0));
    if (!gray)
        return true;
    for (RulingGrid& grid : grids)
        std::erase_if(grid.cells,
                      [&](const ImageBox& cell) { return !PrepareCellImage(gray.get(), cell, pixelsPerPoint); });
    api.SetImage(gray.get());
    api.SetSourceResolution(72);
    const tesseract::PageSegMode pageMode = api.GetPageSegMode();
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    bool recognised = true;
    for (const RulingGrid& grid : grids) {
        std::vector<CellWords> cells;
        for (const ImageBox& cell : grid.cells) {
            api.SetRectangle(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
            recognised = RecogniseImage(api, cancelled);
            if (!recognised)
                break;
            cells.push_back(CellWords{cell, ReadWords(api)});
        }
        if (!recognised)
            break;
        words = WordsWithGridCells(words, grid.box, std::move(cells));
    }
    api.SetPageSegMode(pageMode);
    api.Clear();
    return recognised;
}

// Recognises the image file; false when it cannot be opened (`error` says
// so) or recognition fails. An image the reader cannot decode gives no words
// and true. The image is straightened and its table rulings painted out
// first (`rulings` gets them, in pixels of the image the words are measured
// on).
bool ProcessImageFile(tesseract::TessBaseAPI& api, const std::string& path, float pixelsPerPoint,
                      const std::function<bool()>& cancelled, std::vector<OcrWord>& words,
                      std::vector<ImageRuling>& rulings, std::string& error)
{
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
    } else {
        error = "the page image " + path + " cannot be opened";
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
    bool recognised = RecogniseImage(api, cancelled);
    if (recognised)
        words = ReadWords(api);
    if (recognised && !rulings.empty())
        recognised = RecogniseGridCells(api, image.get(), rulings, pixelsPerPoint, cancelled, words);
    api.Clear();
    return recognised;
}

// Boxes and sizes read from an image rendered below 288 dpi, in the pixels
// of a 288-dpi image.
void ScaleToOcrResolution(std::vector<OcrWord>& words, float factor)
{
    auto scaled = [factor](int value) { return static_cast<int>(std::lround(value * factor)); };
    for (OcrWord& word : words) {
        word.left = scaled(word.left);
        word.top = scaled(word.top);
        word.right = scaled(word.right);
        word.bottom = scaled(word.bottom);
        word.pointSize = scaled(word.pointSize);
    }
}

bool LaysOutWords(int format)
{
    return FormatTraitsOf(format).ocrText == FormatOcrText::LaidOutLines;
}

bool CollectsLines(int format)
{
    return LaysOutWords(format) || FormatTraitsOf(format).ocrText == FormatOcrText::Lines;
}

}  // namespace

void ReleaseThreadOcrApi()
{
    t_ocrApi.reset();
    // The word lists of a language are shared by every engine that loaded
    // it and outlive them all, in a cache of the library's own; those no
    // engine uses any more go too (a live engine keeps its own).
    tesseract::TessBaseAPI::ClearPersistentCache();
    // The models are many small blocks, which the allocator would keep for
    // reuse; the recognisers of page threads that have ended left theirs too.
    ReturnFreeHeapToSystem();
}

int CConversionEngine::RunOcr(nsPDFData::CTextPage& page, const PageOptions& options, std::string* error)
{
    const int format = options.format;
    const std::string& ocrLanguage = options.ocrLanguage;
    const std::string imagePath = WideToPathBytes(page.imagePath);
    ocrRulings.clear();
    tesseract::TessBaseAPI& api = ThreadOcrApi();
    // Init keeps the loaded models when the data folder, language and mode
    // are those of the last page (loading them took about as long as
    // recognising a page); what the engine learnt from earlier pages is
    // forgotten below, so each page recognises as with a fresh engine.
    int result = OCR_OK;
    if (!IsSafeLanguageCode(ocrLanguage) ||
        api.Init(DataFolder(tessdataPath).c_str(), ocrLanguage.c_str(), tesseract::OEM_DEFAULT) != 0) {
        if (error)
            *error = "OCR data for the language \"" + ocrLanguage + "\" cannot be loaded";
        // A failed load leaves the library's engine half made while it still
        // remembers the last language that loaded: without this, asking for
        // that language again would reuse the broken engine.
        api.End();
        result = OCR_NO_LANGUAGE_DATA;
    } else {
        api.ClearAdaptiveClassifier();
        if (api.GetPageSegMode() == tesseract::PSM_SINGLE_BLOCK)
            api.SetPageSegMode(tesseract::PSM_AUTO);
        if (!CollectsLines(format) && FormatTraitsOf(format).ocrText != FormatOcrText::Blocks)
            return OCR_OK;
        std::vector<OcrWord> words;
        std::vector<ImageRuling> rulings;
        const float imageDpi = ocrImageDpi > 0.0f && ocrImageDpi < 288.0f ? ocrImageDpi : 288.0f;
        std::string unread;
        const bool recognised =
            ProcessImageFile(api, imagePath, imageDpi / 72.0f, ocrCancelled, words, rulings, unread);
        if (imageDpi < 288.0f)
            ScaleToOcrResolution(words, 288.0f / imageDpi);
        for (const ImageRuling& ruling : rulings)
            ocrRulings.push_back(RectF{ruling.left * 72.0f / imageDpi, ruling.top * 72.0f / imageDpi,
                                       (ruling.right - ruling.left) * 72.0f / imageDpi,
                                       (ruling.bottom - ruling.top) * 72.0f / imageDpi});
        if (!recognised && ocrCancelled && ocrCancelled()) {
            result = OCR_CANCELLED;
        } else if (!recognised) {
            if (error)
                *error = unread.empty() ? "the page image cannot be recognised" : unread;
            result = OCR_FAILED;
        } else if (FormatTraitsOf(format).ocrText == FormatOcrText::Blocks) {
            CollectBlocksIntoPage(words, page);
        } else {
            CollectLinesIntoPage(words, page);
        }
    }
    if (result != OCR_OK) {
        // An empty page, never one that looks converted.
        if (&page == currentPage) {
            delete currentPage;
            currentPage = new nsPDFData::CTextPage();
            currentPage->measure = options.measure;
        }
        return result;
    }
    if (page.blocks.empty() || !LaysOutWords(format))
        return OCR_OK;
    for (nsPDFData::CTextBase* block : page.blocks)
        for (nsPDFData::CTextBase* line : static_cast<CTextLine*>(block)->childLines)
            for (nsPDFData::CTextBase* raw : static_cast<CTextLine*>(line)->childLines)
                for (nsPDFData::CTextBase* child : static_cast<CTextLine*>(raw)->children) {
                    auto* word = static_cast<CTextWord*>(child);
                    word->style.fontName = L"Times New Roman";
                    const float size = FitOcrWordSize(*word, options.measure);
                    if (size > 0)
                        word->style.size = size;
                }
    return OCR_OK;
}

float CConversionEngine::FitOcrWordSize(const nsPDFData::CTextWord& word, TextMeasureCallback measure)
{
    if (!measure)
        return -1.0f;
    const TextStyle& style = word.style;
    const float target = word.width;
    auto widthAt = [&](float size, float& width) {
        float height = 0.0f;
        return measure(word.text, style.fontName, size, style.bold, style.italic, width, height);
    };
    const float start = style.size;
    float width = 0.0f;
    if (!widthAt(start, width))
        return -1.0f;
    if (width == target)
        return start;
    if (width > target) {
        for (float size = start - 1;; size -= 1) {
            if (!widthAt(size, width))
                return size + 1;
            if (width < target)
                return size;
            if (size < 6)
                return start;
            if (width == target)
                return size;
        }
    }
    for (float size = start + 1;; size += 1) {
        if (!widthAt(size, width))
            return size - 1;
        if (width > target)
            return size - 1;
        if (size > 72)
            return start;
        if (width == target)
            return size;
    }
}

// What the engine does with a page to recognise: it asks the recognition
// module (OcrModule.h) for the page image's words and turns them into the
// page model. Nothing here calls the OCR library.
#include "engine/Ocr.h"

#include "engine/ConversionEngine.h"
#include "engine/OcrModule.h"
#include "engine/OcrRecognitionThread.h"
#include "engine/OcrShare.h"
#include "model/Encoding.h"
#include "model/FontNames.h"
#include "model/Geometry.h"
#include "model/TextPage.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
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

RectF UnionOfWordBoxes(const CTextLine& rawLine)
{
    return UnionOfChildBoxes(rawLine);
}

namespace {

// A collected raw line with words takes the box of its words and is wrapped
// as a block, as the word extraction wraps its lines.
void AppendWordLine(std::unique_ptr<CTextLine> rawLine, nsPDFData::CTextPage& page)
{
    rawLine->SetBox(UnionOfWordBoxes(*rawLine));
    WrapRawLineAsBlock(std::move(rawLine), page);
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
                AppendWordLine(std::move(rawLine), page);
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
        AppendWordLine(std::move(rawLine), page);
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

// ---- Recognition through the module ----

namespace {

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

bool ImageOpens(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

// The image's rulings, found in pixels of an image at `imageDpi`, in points
// of the page.
std::vector<RectF> RulingsInPoints(const std::vector<ImageRuling>& found, float imageDpi)
{
    std::vector<RectF> rulings;
    rulings.reserve(found.size());
    for (const ImageRuling& ruling : found)
        rulings.push_back(RectF{ruling.left * 72.0f / imageDpi, ruling.top * 72.0f / imageDpi,
                                (ruling.right - ruling.left) * 72.0f / imageDpi,
                                (ruling.bottom - ruling.top) * 72.0f / imageDpi});
    return rulings;
}

}  // namespace

void ReleaseThreadOcrApi()
{
    // A thread that never recognised has nothing to let go, and loads nothing.
    EndOcrThread();
    if (const ocrmodule::Functions* module = OcrModuleIfLoaded())
        module->releaseThread();
}

namespace {

// The page image recognised on the recognition thread, or the language only
// loaded for a request that takes no words. The library's copies of the page
// image count in the raster budget while it recognises; a cancel gives up the
// wait. The recognition runs on a thread of its own, which the library's
// layout analysis may hold for minutes without asking the cancel: this thread
// asks it, and a cancel ends the page at once.
int RecognisePageImage(const LoadedOcrModule& module, const ocrmodule::PageRequest& request,
                       const std::string& language, const std::function<bool()>& cancelled,
                       ocrmodule::PageResult& found)
{
    const RasterMemory::Reservation share =
        request.loadOnly ? RasterMemory::Reservation() : ReserveOcrShare(request.imagePath, &cancelled);
    return !module.functions                ? ocrmodule::kFailed
           : !IsSafeLanguageCode(language) ? ocrmodule::kNoLanguageData
           : share.Refused()               ? ocrmodule::kFailed
                                           : RecogniseOnOcrThread(*module.functions, request, found, cancelled);
}

// OCR_NOT_AVAILABLE or OCR_NO_LANGUAGE_DATA with its reason when the module or
// the language's data could not be loaded; else OCR_OK.
int LoadFailure(const LoadedOcrModule& module, int status, const std::string& language, std::string* error)
{
    if (!module.functions) {
        if (error)
            *error = "OCR is not available: " + module.error;
        return OCR_NOT_AVAILABLE;
    }
    if (status == ocrmodule::kNoLanguageData) {
        if (error)
            *error = "OCR data for the language \"" + language + "\" cannot be loaded";
        return OCR_NO_LANGUAGE_DATA;
    }
    return OCR_OK;
}

// Why a recognition that ran gave no words: a cancel, or an image that could
// not be recognised or opened.
int RecognitionFailure(const std::function<bool()>& cancelled, const std::string& imagePath, std::string* error)
{
    if (cancelled && cancelled())
        return OCR_CANCELLED;
    std::fputs("Error during processing.\n", stdout);
    if (error)
        *error = ImageOpens(imagePath) ? "the page image cannot be recognised"
                                       : "the page image " + imagePath + " cannot be opened";
    return OCR_FAILED;
}

// Recognised words are set in Times New Roman at the size whose width comes
// nearest the word's box.
void FitRecognisedWordSizes(nsPDFData::CTextPage& page, TextMeasureCallback measure)
{
    for (nsPDFData::CTextBase* block : page.blocks)
        for (nsPDFData::CTextBase* line : static_cast<CTextLine*>(block)->childLines)
            for (nsPDFData::CTextBase* raw : static_cast<CTextLine*>(line)->childLines)
                for (nsPDFData::CTextBase* child : static_cast<CTextLine*>(raw)->children) {
                    auto* word = static_cast<CTextWord*>(child);
                    word->style.fontName = L"Times New Roman";
                    const float size = CConversionEngine::FitOcrWordSize(*word, measure);
                    if (size > 0)
                        word->style.size = size;
                }
}

}  // namespace

int CConversionEngine::RunOcr(std::unique_ptr<nsPDFData::CTextPage>& recognised, const PageOptions& options,
                              std::string* error, float renderedDpi, std::vector<RectF>* rulings)
{
    nsPDFData::CTextPage& page = *recognised;
    const int format = options.format;
    const std::string imagePath = WideToPathBytes(page.imagePath);
    if (rulings)
        rulings->clear();
    const LoadedOcrModule& module = TheOcrModule();
    const std::string dataFolder = DataFolder(settings.tessdataPath);
    const float imageDpi = renderedDpi > 0.0f && renderedDpi < 288.0f ? renderedDpi : 288.0f;
    ocrmodule::PageRequest request;
    request.dataFolder = dataFolder.c_str();
    request.language = options.ocrLanguage.c_str();
    request.imagePath = imagePath.c_str();
    request.pixelsPerPoint = imageDpi / 72.0f;
    // Formats that take no recognised text only load the language.
    request.loadOnly = !CollectsLines(format) && FormatTraitsOf(format).ocrText != FormatOcrText::Blocks;
    ocrmodule::PageResult found;
    const int status = RecognisePageImage(module, request, options.ocrLanguage, settings.ocrCancelled, found);

    int result = LoadFailure(module, status, options.ocrLanguage, error);
    if (result == OCR_OK && request.loadOnly)
        return OCR_OK;
    if (result == OCR_OK) {
        if (imageDpi < 288.0f)
            ScaleToOcrResolution(found.words, 288.0f / imageDpi);
        if (rulings)
            *rulings = RulingsInPoints(found.rulings, imageDpi);
        if (status != ocrmodule::kRecognised)
            result = RecognitionFailure(settings.ocrCancelled, imagePath, error);
        else if (FormatTraitsOf(format).ocrText == FormatOcrText::Blocks)
            CollectBlocksIntoPage(found.words, page);
        else
            CollectLinesIntoPage(found.words, page);
    }
    if (result != OCR_OK) {
        // An empty page, never one that looks converted.
        recognised = std::make_unique<nsPDFData::CTextPage>();
        recognised->measure = options.measure;
        return result;
    }
    if (!page.blocks.empty() && LaysOutWords(format))
        FitRecognisedWordSizes(page, options.measure);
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

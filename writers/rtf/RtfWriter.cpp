/*
 * Builds the document page by page in the shared state and hands the finished text to
 * CRtfDocument. Both page entry points end in AppendPage, which records the page's size and
 * number, has BuildPageText compose the drawings and the flow, and appends the result to the body.
 * The kind of instance, fixed at construction, selects the normal or the OCR routines throughout.
 * A document must be begun before pages are added; without one, pages are ignored and the end
 * steps return false.
 */
#include "writers/rtf/RtfWriter.h"

#include "model/Numbers.h"
#include "model/TextPage.h"
#include "platform/TextMeasure.h"
#include "writers/rtf/RtfFlow.h"
#include "writers/rtf/RtfOcrFlow.h"
#include "writers/rtf/RtfShapes.h"
#include "writers/rtf/RtfTables.h"
#include "writers/rtf/RtfText.h"

namespace {

constexpr unsigned kShapeIdSeed = 1;
// A paragraph of exactly 14 twips (a negative "\sl" means exact height), so closing the drawings
// takes hardly any room on the page.
constexpr const char* kOcrDrawingsEnd = "\\pard\\sl-14\\slmult0\\par";

const nsPDFData::CTextLine* AsLine(const nsPDFData::CTextBase* object)
{
    return dynamic_cast<const nsPDFData::CTextLine*>(object);
}

}  // namespace

void CRtfWriter::BeginDocument(const std::wstring& outputPath)
{
    const bool ocr = state_.ocr;
    // Replacing the whole state clears the previous job's page position, run state and document.
    // The OCR flag is saved beforehand and the back pointer set again, since both must outlive the
    // reset. A measure callback set earlier is lost here, so SetMeasure has to be called after
    // this method.
    state_ = RtfWriteState{};
    state_.writer = this;
    state_.ocr = ocr;
    state_.document = std::make_unique<CRtfDocument>();
    state_.document->outputPath = outputPath;
    state_.measure = MeasureTextExtent;
    state_.shapeIds.seed(kShapeIdSeed);
}

void CRtfWriter::AbandonDocument()
{
    state_.document.reset();
    state_.runState = RtfRunState{};
    // The pointer is borrowed from a page, which may be gone once the document is dropped.
    state_.nextLine = nullptr;
}

bool CRtfWriter::EndDocument()
{
    const bool saved = state_.document && state_.document->Save();
    // The path must be copied before AbandonDocument destroys the document that holds it. A failed
    // save, or no document at all, clears the path of an earlier success.
    placedPath_ = saved ? state_.document->placedPath : std::wstring();
    AbandonDocument();
    return saved;
}

bool CRtfWriter::EndOcrDocument()
{
    const bool saved = state_.document && state_.document->SaveOcr();
    placedPath_ = saved ? state_.document->placedPath : std::wstring();
    AbandonDocument();
    return saved;
}

int CRtfWriter::RegisterFont(const nsPDFData::CTextWord& word)
{
    return RegisterRtfFont(state_, word);
}

int CRtfWriter::RegisterColour(bool normalised, double red, double green, double blue)
{
    return RegisterRtfColour(state_, normalised, red, green, blue);
}

int CRtfWriter::RegisterOcrColour(bool normalised, double red, double green, double blue)
{
    return RegisterRtfColour(state_, normalised, red, green, blue);
}

// The paper goes to the document settings with the first page.
void CRtfWriter::WriteDocumentPaper(const nsPDFData::CTextPage& page, int number)
{
    // Paper size is a document-wide setting, so later pages of another size do not change it here.
    if (number != 1 || !state_.document)
        return;
    state_.document->AppendDocumentSettings("\\margl0\\margr0\\margt0\\margb0\\paperw" +
                                            RtfNumber(RtfTwips(state_, page.width)) + "\\paperh" +
                                            RtfNumber(RtfTwips(state_, page.height)));
}

// OCR documents measure the paper in their own twips (RtfTwips).
void CRtfWriter::WriteOcrDocumentPaper(const nsPDFData::CTextPage& page, int number)
{
    WriteDocumentPaper(page, number);
}

void CRtfWriter::AddPage(int number, const nsPDFData::CTextPage& page)
{
    AppendPage(page, number);
}

void CRtfWriter::AddOcrPage(const nsPDFData::CTextPage& page, int number)
{
    AppendPage(page, number);
}

// The page's text onto the body; the instance decides the paper and the flow.
void CRtfWriter::AppendPage(const nsPDFData::CTextPage& page, int number)
{
    if (!state_.document)
        return;
    // These fields must be set before the text is built: BuildPageText reads the page number from
    // the state, not from a parameter.
    state_.pageHeight = page.height;
    state_.pageWidth = page.width;
    state_.pageNumber = number;
    if (IsOcr())
        WriteOcrDocumentPaper(page, number);
    else
        WriteDocumentPaper(page, number);
    std::string text = BuildPageText(page);
    // Reset only after the page's text is complete, so that no rounding remainder or run
    // formatting from this page reaches the next one.
    state_.carriedFraction = 0.0f;
    state_.document->AppendBody(std::move(text));
    state_.runState = RtfRunState{};
}

std::string CRtfWriter::OutOfFlowContent(const OutOfFlowItem& item)
{
    // Tables are tried first, then lines. A null object or another type yields empty content, yet
    // BuildPageText still writes a frame for the item.
    const nsPDFData::CTextBase* object = item.item;
    if (!object)
        return std::string();
    if (const auto* table = dynamic_cast<const nsPDFData::CLogicTable*>(object)) {
        if (IsOcr()) {
            // The call requires somewhere to store the last top border, but nothing in a frame
            // uses the value.
            int border = 0;
            return WriteOcrTable(*table, true, item.x, item.y, border);
        }
        return WriteTable(*table, true, item.x, item.y);
    }
    const nsPDFData::CTextLine* line = AsLine(object);
    if (!line)
        return std::string();
    if (IsOcr()) {
        if (line->kind == nsPDFData::TEXT_KIND_RAW_LINE)
            return WriteOcrFloatingLine(*line, item);
        // The frame is treated as a lone block: count 1, index 0 and no next block. Its lines are
        // placed between the item's top and bottom edges.
        return WriteOcrParagraphs(*line, nullptr, 1, 0, item.y, item.x, item.width - (line->x + line->width), 0,
                                  false, item.y + item.height);
    }
    // A raw line (vertical text, a drop cap) is one paragraph of its words.
    if (line->kind == nsPDFData::TEXT_KIND_RAW_LINE)
        return "\\pard " + WriteLine(*line) + "\\par";
    return WriteParagraphs(false, true, *line);
}

// Composes drawings in a fixed order: paths, pictures, then out-of-flow frames. The text flow is
// built after them and the drawings are then inserted into it.
std::string CRtfWriter::BuildPageText(const nsPDFData::CTextPage& page)
{
    std::string drawings;
    if (!page.pathGroups.empty())
        drawings += WritePathShapes(page.pathGroups);

    // Numbering continues after the path groups: with three groups, the first picture written gets
    // 3 and the next shape 4. Skipped pictures use up no number.
    int shapeNumber = static_cast<int>(page.pathGroups.size());
    for (const ImageRecord* record : page.images) {
        // A picture without bytes would be an empty frame.
        if (!record || !record->data || record->dataSize <= 0)
            continue;
        drawings += MakeTextBoxShape(state_, 0, record->x, record->y, record->x + record->width,
                                     record->y + record->height, MakeRtfPicture(state_, *record), false,
                                     shapeNumber++);
    }
    for (const OutOfFlowItem* item : page.outOfFlow) {
        if (!item)
            continue;
        const std::string content = OutOfFlowContent(*item);
        drawings += MakeTextBoxShape(state_, item->angle, item->x, item->y, item->x + item->width,
                                     item->y + item->height, content, item->angle > 0, shapeNumber++);
    }

    const int pageNumber = state_.pageNumber;
    if (!page.blocks.empty()) {
        std::string text = IsOcr() ? WriteOcrTextFlow(pageNumber, page) : WriteTextFlow(pageNumber, page);
        // Appended even when the page has no drawings, so an OCR page with blocks contains this
        // thin paragraph in any case.
        if (IsOcr())
            drawings += kOcrDrawingsEnd;
        // The drawings belong directly behind the section break word, inside the page's own
        // section. Only the first match counts, so a page with several sections carries its
        // drawings in the first one where the marker stands. For page 2, "A\sbkpageB" becomes
        // "A\sbkpage", the drawings, then "B". If the marker is absent, the drawings go in front
        // of the text.
        const std::string marker = pageNumber == 1 ? "\\sbknone" : "\\sbkpage";
        const std::size_t at = text.find(marker);
        if (at != std::string::npos)
            text.insert(at + marker.size(), drawings);
        else
            text = drawings + text;
        return text;
    }
    // Without blocks no flow runs, so the section header has to be written here.
    const std::string header = IsOcr() ? FormatOcrSectionHeader(pageNumber, page.width, page.height)
                                       : FormatSectionHeader(pageNumber, page.width, page.height);
    if (!drawings.empty())
        return header + drawings;
    // An empty page still gets one paragraph, which gives its section some content and keeps the
    // page in the document.
    return header + "\\pard\\par";
}

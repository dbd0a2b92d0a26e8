#include "writers/rtf/RtfWriter.h"

#include "model/Numbers.h"
#include "model/TextPage.h"
#include "platform/TextMeasure.h"
#include "writers/rtf/RtfText.h"

namespace {

constexpr unsigned kShapeIdSeed = 1;
constexpr const char* kOcrDrawingsEnd = "\\pard\\sl-14\\slmult0\\par";

const nsPDFData::CTextLine* AsLine(const nsPDFData::CTextBase* object)
{
    return dynamic_cast<const nsPDFData::CTextLine*>(object);
}

}  // namespace

void CRtfWriter::BeginDocument(const std::wstring& outputPath)
{
    document_ = std::make_unique<CRtfDocument>();
    document_->outputPath = outputPath;
    measure_ = MeasureTextExtent;
    shapeIds_.seed(kShapeIdSeed);
    runState.reset();
    nextLine = nullptr;
    pageHeight = 0.0f;
    pageWidth = 0.0f;
    pageNumber = 0;
    blockBottom = 0.0f;
    carriedFraction = 0.0f;
    columnsOpen = false;
}

void CRtfWriter::AbandonDocument()
{
    document_.reset();
    runState.reset();
    nextLine = nullptr;
}

bool CRtfWriter::EndDocument()
{
    const bool saved = document_ && document_->Save(false);
    placedPath_ = saved ? document_->placedPath : std::wstring();
    AbandonDocument();
    return saved;
}

bool CRtfWriter::EndOcrDocument()
{
    const bool saved = document_ && document_->SaveOcr();
    placedPath_ = saved ? document_->placedPath : std::wstring();
    AbandonDocument();
    return saved;
}

int CRtfWriter::Twips(float points) const
{
    return IsOcr() ? PlainTwips(points) : PointsToTwips(points);
}

int CRtfWriter::RegisterFont(const nsPDFData::CTextWord& word)
{
    if (!document_)
        return 0;
    const CRtfDocument::FontResult found = document_->FindOrAddFont(word.style.fontName);
    if (!found.existed)
        document_->AddFontTableEntry("{\\f" + RtfNumber(found.index) + "\\fnil\\fcharset0 " +
                                     EscapeRtfFontName(word.style.fontName) + ";}");
    return found.index;
}

int CRtfWriter::RegisterAnyColour(bool normalised, double red, double green, double blue)
{
    if (!document_)
        return 0;
    const CRtfDocument::FontResult found = document_->FindOrAddColour(normalised, red, green, blue);
    if (!found.existed) {
        const double scale = normalised ? 255.0 : 1.0;
        document_->AddColourTableEntry("\\red" + RtfNumber(TruncateToInt(red * scale)) + "\\green" +
                                       RtfNumber(TruncateToInt(green * scale)) + "\\blue" +
                                       RtfNumber(TruncateToInt(blue * scale)) + ";");
    }
    return found.index;
}

int CRtfWriter::RegisterColour(bool normalised, double red, double green, double blue)
{
    return RegisterAnyColour(normalised, red, green, blue);
}

int CRtfWriter::RegisterOcrColour(bool normalised, double red, double green, double blue)
{
    return RegisterAnyColour(normalised, red, green, blue);
}

void CRtfWriter::WriteDocumentPaper(const nsPDFData::CTextPage& page, int number)
{
    if (number != 1 || !document_)
        return;
    document_->AppendDocumentSettings("\\margl0\\margr0\\margt0\\margb0\\paperw" +
                                      RtfNumber(PointsToTwips(page.width)) + "\\paperh" +
                                      RtfNumber(PointsToTwips(page.height)));
}

void CRtfWriter::WriteOcrDocumentPaper(const nsPDFData::CTextPage& page, int number)
{
    if (number != 1 || !document_)
        return;
    document_->AppendDocumentSettings("\\margl0\\margr0\\margt0\\margb0\\paperw" + RtfNumber(PlainTwips(page.width)) +
                                      "\\paperh" + RtfNumber(PlainTwips(page.height)));
}

void CRtfWriter::EnsureRunState()
{
    if (!runState)
        runState = std::make_unique<RtfRunState>();
}

int CRtfWriter::NextShapeId()
{
    return static_cast<int>(shapeIds_() % 65535u);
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
    if (!document_)
        return;
    pageHeight = page.height;
    pageWidth = page.width;
    pageNumber = number;
    if (IsOcr())
        WriteOcrDocumentPaper(page, number);
    else
        WriteDocumentPaper(page, number);
    std::string text = BuildPageText(page);
    carriedFraction = 0.0f;
    document_->AppendBody(std::move(text));
    runState.reset();
}

std::string CRtfWriter::OutOfFlowContent(const OutOfFlowItem& item)
{
    const nsPDFData::CTextBase* object = item.item;
    if (!object)
        return std::string();
    if (const auto* table = dynamic_cast<const nsPDFData::CLogicTable*>(object)) {
        if (IsOcr()) {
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
        return WriteOcrParagraphs(*line, nullptr, 1, 0, item.y, item.x, item.width - (line->x + line->width), 0,
                                  false, item.y + item.height);
    }
    // A raw line (vertical text, a drop cap) is one paragraph of its words.
    if (line->kind == nsPDFData::TEXT_KIND_RAW_LINE)
        return "\\pard " + WriteLine(*line) + "\\par";
    return WriteParagraphs(false, true, *line);
}

std::string CRtfWriter::BuildPageText(const nsPDFData::CTextPage& page)
{
    std::string drawings;
    if (!page.pathGroups.empty())
        drawings += WritePathShapes(page.pathGroups);

    int shapeNumber = static_cast<int>(page.pathGroups.size());
    for (const ImageRecord* record : page.images) {
        // A picture without bytes would be an empty frame.
        if (!record || !record->data || record->dataSize <= 0)
            continue;
        drawings += MakeTextBoxShape(0, record->x, record->y, record->x + record->width, record->y + record->height,
                                     MakeRtfPicture(*record), false, shapeNumber++);
    }
    for (const OutOfFlowItem* item : page.outOfFlow) {
        if (!item)
            continue;
        EnsureRunState();
        const std::string content = OutOfFlowContent(*item);
        drawings += MakeTextBoxShape(item->angle, item->x, item->y, item->x + item->width, item->y + item->height,
                                     content, item->angle > 0, shapeNumber++);
    }

    if (!page.blocks.empty()) {
        EnsureRunState();
        std::string text = IsOcr() ? WriteOcrTextFlow(pageNumber, page) : WriteTextFlow(pageNumber, page);
        if (IsOcr())
            drawings += kOcrDrawingsEnd;
        const std::string marker = pageNumber == 1 ? "\\sbknone" : "\\sbkpage";
        const std::size_t at = text.find(marker);
        if (at != std::string::npos)
            text.insert(at + marker.size(), drawings);
        else
            text = drawings + text;
        return text;
    }
    const std::string header = IsOcr() ? FormatOcrSectionHeader(pageNumber, page.width, page.height)
                                       : FormatSectionHeader(pageNumber, page.width, page.height);
    if (!drawings.empty())
        return header + drawings;
    return header + "\\pard\\par";
}

// The rich-text writer behind the ".rtf" and ".doc" outputs (both get the same
// RTF text). The conversion worker holds two objects: the normal instance for
// jobs without OCR and the OCR instance for OCR jobs; each holds one document
// at a time. BeginDocument starts a document, every page of the job's list
// follows in order (AddPage / AddOcrPage), and the end step writes the file
// and drops the document; AbandonDocument drops a begun document without
// writing anything. Used by the worker thread only; pages are only read.
#pragma once

#include "model/LinkKind.h"
#include "model/TextMeasure.h"
#include "writers/rtf/RtfDocument.h"

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

struct ImageRecord;
struct LogicTableCell;
struct OutOfFlowItem;
struct PathGroup;
struct ShapeSegment;

namespace nsPDFData {
class CLogicTable;
class CTextBase;
class CTextLine;
class CTextPage;
class CTextWord;
}

enum class RtfInstance { Normal, Ocr };

// The formatting a run left behind, for the next run of the same line.
struct RtfRunAttributes {
    int fontIndex = 0;
    std::wstring linkTarget;
    float size = 0.0f;
    int colourIndex = 0;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool link = false;
    bool underline = false;
    int strikeKind = 0;
    int underlineKind = 0;
    int underlineColour = 0;   // colour-table number (index + 1)
    bool highlight = false;
    int highlightColour = 0;   // colour-table number (index + 1)

    bool operator==(const RtfRunAttributes&) const = default;
};

// Run state of one page; reset at the end of every line.
struct RtfRunState {
    std::optional<RtfRunAttributes> last;
    int runNumber = 1;
    bool fresh = false;
    bool lineStart = true;
    float previousRight = -1.0f;
    bool spacePending = false;
    float pendingSpace = 0.0f;
    int openGroups = 0;  // braces the line's runs opened and have not closed
    // Twips of the tab stops the runs of the paragraph being written used;
    // the paragraph writes them with its properties.
    std::vector<int> tabStops;
};

// What one OCR line's runs measured.
struct RtfOcrLine {
    std::string runs;
    float width = 0.0f;        // words and gaps
    float firstOffset = 0.0f;  // first word x - x origin
    float tallest = 0.0f;      // tallest measured word height
    float tallestSize = 0.0f;  // that word's font size
    std::vector<int> tabStops; // twips of the stops the runs' tabs go to
};

class CRtfWriter {
public:
    explicit CRtfWriter(RtfInstance instance = RtfInstance::Normal) : instance_(instance) {}
    CRtfWriter(const CRtfWriter&) = delete;
    CRtfWriter& operator=(const CRtfWriter&) = delete;

    bool IsOcr() const { return instance_ == RtfInstance::Ocr; }

    // Drops any earlier document and starts a new one for `outputPath`.
    void BeginDocument(const std::wstring& outputPath);
    // `pageNumber` is the page's 1-based position in the job's page list.
    void AddPage(int pageNumber, const nsPDFData::CTextPage& page);
    void AddOcrPage(const nsPDFData::CTextPage& page, int pageNumber);
    // Write the file and drop the document. True only when the complete file
    // stands at the output path; on false nothing is there.
    bool EndDocument();
    bool EndOcrDocument();
    // Drops a begun document; nothing is written. Safe without a document.
    void AbandonDocument();

    // The measure callback used from the next page on (BeginDocument installs
    // the program's own).
    void SetMeasure(TextMeasureCallback measure) { measure_ = measure; }
    // The open document, null when none.
    const CRtfDocument* Document() const { return document_.get(); }
    // Where the last successful end step put the file: the output path, or
    // the next free "name(N)" when another file took it meanwhile.
    const std::wstring& PlacedPath() const { return placedPath_; }

    int RegisterFont(const nsPDFData::CTextWord& word);
    int RegisterColour(bool normalised, double red, double green, double blue);
    int RegisterOcrColour(bool normalised, double red, double green, double blue);
    void WriteDocumentPaper(const nsPDFData::CTextPage& page, int pageNumber);
    void WriteOcrDocumentPaper(const nsPDFData::CTextPage& page, int pageNumber);

    // The text a page appends to the body.
    std::string BuildPageText(const nsPDFData::CTextPage& page);

    // Page flow of normal pages.
    std::string WriteTextFlow(int pageNumber, const nsPDFData::CTextPage& page);
    std::string WriteBlock(const nsPDFData::CTextLine& block);
    std::string WriteParagraphs(bool inTable, bool inFrame, const nsPDFData::CTextLine& container);
    std::string WriteParagraph(bool inTable, bool inFrame, const nsPDFData::CTextLine& paragraph, bool lastChild);
    // A right-to-left line's words go out in reading order (see MakeLineWordOrder).
    std::string WriteLine(const nsPDFData::CTextLine& line, bool rightToLeft = false);

    // Runs.
    // The word's run followed by the gap (blanks or tab) after `gapOwner` on
    // the page: the word's own gap unless the line goes out in reading order.
    std::string WriteWord(int lineWordCount, const nsPDFData::CTextWord& word);
    std::string WriteWord(int lineWordCount, const nsPDFData::CTextWord& word, const nsPDFData::CTextWord& gapOwner);
    std::string WriteOcrWord(int lineWordCount, const nsPDFData::CTextWord& word,
                             const nsPDFData::CTextWord& previous, float xOrigin, float& measuredWidth,
                             float& measuredHeight, float& gapWidth);
    struct Measured {
        bool ok = false;
        float width = 0.0f;
        float height = 0.0f;
    };
    Measured MeasureWord(const nsPDFData::CTextWord& word, bool spaceOnly) const;
    // The groups still open at a line's end, closed; then a fresh run state
    // for the next line.
    std::string ResetRunState();

    // Tables.
    std::string WriteTable(const nsPDFData::CLogicTable& table, bool inFrame, float xOrigin, float yOrigin);
    std::string WriteOcrTable(const nsPDFData::CLogicTable& table, bool inFrame, float xOrigin, float yOrigin,
                              int& lastTopBorder);

    // Shapes and pictures.
    std::string WritePathShapes(const std::vector<PathGroup*>& groups);
    std::string MakeTextBoxShape(int angle, float left, float top, float right, float bottom,
                                 const std::string& content, bool vertical, int shapeNumber);
    std::string MakeRtfPicture(const ImageRecord& record) const;

    // OCR placement.
    std::string WriteOcrTextFlow(int pageNumber, const nsPDFData::CTextPage& page);
    std::string WriteOcrBlock(int blockCount, int blockIndex, const nsPDFData::CTextLine& block,
                              const nsPDFData::CTextBase* nextBlock);
    std::string WriteOcrParagraphs(const nsPDFData::CTextLine& container, const nsPDFData::CTextBase* nextBlock,
                                   int blockCount, int blockIndex, float top, float xOrigin, float freeWidth,
                                   int columnIndex, bool inTable, float bottom);
    std::string WriteOcrParagraph(bool inTable, const nsPDFData::CTextLine& line,
                                  const nsPDFData::CTextLine& container, float distance, float xOrigin,
                                  float freeWidth, int columnIndex, bool lastChild);
    RtfOcrLine WriteOcrLine(const nsPDFData::CTextLine& line, float xOrigin);
    std::string WriteOcrFloatingLine(const nsPDFData::CTextLine& line, const OutOfFlowItem& item);
    std::string WriteOcrGapAfterTable(const nsPDFData::CTextBase& nextLine, float distance, float tableHeight,
                                      const nsPDFData::CTextBase& tableLine, bool lastChild);
    // `tabStops`: the stops the line's runs go to (twips), written with the
    // properties so that every reader applies them.
    std::string FormatOcrParagraphProperties(bool multiple, float spacing, float indent, int scale, float origin,
                                             bool inTable, const std::vector<int>& tabStops = {});
    std::string FormatOcrVerticalGap(float target, float current, float carried, bool inTable);
    std::string FormatOcrGapBelow(float lineY, float distance, float spacing, float carried, bool inTable);
    std::string FormatOcrVerticalFill(float height, float carried);
    std::string FormatOcrPendingSpace();

    // State, readable for tests.
    float pageHeight = 0.0f;
    float pageWidth = 0.0f;
    bool columnsOpen = false;
    int pageNumber = 0;
    float blockBottom = 0.0f;
    float carriedFraction = 0.0f;
    const nsPDFData::CTextBase* nextLine = nullptr;
    std::unique_ptr<RtfRunState> runState;

private:
    struct RunInput;
    RunInput RunInputOf(int lineWordCount, const nsPDFData::CTextWord& word);
    void AppendPage(const nsPDFData::CTextPage& page, int pageNumber);
    // The column count's control word and the columns-open flag of a block.
    std::string OpenColumns(int count);
    std::string WriteRun(const RunInput& input);
    std::string WriteOcrRun(const RunInput& input, float wordX, float wordWidth, float spaceWidth, float xOrigin,
                            float& gapWidth);
    std::string RunPrefixAndGroups(const RtfRunAttributes& run, LinkKind linkKind, int lineWordCount, std::string& body,
                                   std::string& suffix, bool& wroteControl);
    std::string WriteTableCommon(const nsPDFData::CLogicTable& table, bool inFrame, float xOrigin,
                                 int* lastTopBorder);
    struct CellSpan {
        int firstRow = 1;
        int lastRow = 1;
        int firstColumn = 1;
        int lastColumn = 1;
    };
    std::string CellContent(const nsPDFData::CLogicTable& table, const nsPDFData::CTextBase* content,
                            const CellSpan& span, float topBorder, bool inFrame, int* lastTopBorder);
    std::string NestedTableParagraphs(const nsPDFData::CLogicTable& table, bool inFrame);
    std::string OutOfFlowContent(const OutOfFlowItem& item);
    std::string PathShapeClosed(bool closed, const PathGroup& group);
    std::string PathShapesOpen(int groupIndex, const PathGroup& group);
    int NextShapeId();
    std::string MakeRtfShapeHeaderText(float left, float top, float right, float bottom, int id, int z) const;
    std::string FreeformProperties(int fill, int line, float width, float height, float lineWidth, int dash,
                                   bool stroked) const;
    std::string VertexList(const std::vector<std::pair<float, float>>& points) const;
    int Twips(float points) const;
    int RegisterAnyColour(bool normalised, double red, double green, double blue);
    void EnsureRunState();

    RtfInstance instance_;
    TextMeasureCallback measure_ = nullptr;
    std::unique_ptr<CRtfDocument> document_;
    std::wstring placedPath_;
    // Shape ids: seeded with the same value for every document, so that the
    // same pages always give the same file.
    std::minstd_rand shapeIds_;
};

// Section and column pieces shared by both instances (page numbers are
// positions in the job's page list; widths in points).
std::string FormatSectionHeader(int pageNumber, float pageWidth, float pageHeight);
std::string FormatOcrSectionHeader(int pageNumber, float pageWidth, float pageHeight);
std::string FormatColumnCount(int count);
std::string FormatColumnDefinition(int index, float width, float spaceBefore);
std::string FormatOcrColumnDefinition(int index, float width);
// The reset to one column after a multi-column block; updates `columnsOpen`.
std::string FormatSingleColumnReset(int pageNumber, int columnCount, float pageWidth, bool& columnsOpen);
// A right-to-left paragraph is marked so, for readers to lay it out from the right.
std::string FormatParagraphProperties(const nsPDFData::CTextLine& paragraph, bool inTable, bool rightToLeft = false);
std::string LineSpacingMultiplier(int mode);
std::string FormatSpacerParagraph(const nsPDFData::CTextLine& paragraph, bool inTable);

// Run pieces.
std::string FormatHyperlinkFieldStart(LinkKind linkKind, const std::wstring& target);
std::string FormatUnderlineOpen(int underlineColour, int kind);
std::string FormatStrikeOpen(int kind);
std::string FormatHighlightOpen(int highlightColour);
std::string FormatCharacterSpacing(float spacing, int scale);
// "\tx" + twips for every stop, in ascending order, each once.
std::string FormatTabStops(std::vector<int> stops);
std::string FormatTrailingSpaces(int count, float spacing, int scale);
// "\up" or "\dn" with the shift in half-points (as the DOCX position), or
// nothing for text on the baseline.
std::string FormatBaselineShift(float shift);
// The text in a group of its own with its shift, or unchanged on the baseline.
std::string ShiftedRunText(float shift, const std::string& text);

// (spacing in points, multiple) of an OCR line.
struct OcrLineHeightResult {
    float spacing = 0.0f;
    bool multiple = false;
};
OcrLineHeightResult OcrLineHeight(float distance, float tallest, float size);
// Scale in percent that fits `width` into `room`: 100 when it fits, otherwise
// trunc(room / width x 100) kept within 1..100.
int OcrFitScale(float room, float width);

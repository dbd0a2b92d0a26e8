// The rich-text writer behind the ".rtf" and ".doc" outputs (both get the same
// RTF text). The conversion worker holds two objects: the normal instance for
// jobs without OCR and the OCR instance for OCR jobs; each holds one document
// at a time. BeginDocument starts a document, every page of the job's list
// follows in order (AddPage / AddOcrPage), and the end step writes the file
// and drops the document; AbandonDocument drops a begun document without
// writing anything. Used by the worker thread only; pages are only read.
//
// The writer owns the document and the page loop: each page's drawings
// (RtfShapes.h), out-of-flow frames and flow (RtfFlow.h for normal pages,
// RtfOcrFlow.h for OCR pages), which share the state of RtfWriteState.h.
#pragma once

#include "model/TextMeasureCallback.h"
#include "writers/rtf/RtfDocument.h"
#include "writers/rtf/RtfOcrFlow.h"
#include "writers/rtf/RtfRuns.h"
#include "writers/rtf/RtfWriteState.h"

#include <string>
#include <vector>

struct OutOfFlowItem;
struct PathGroup;
struct RtfRunInput;

namespace nsPDFData {
class CLogicTable;
class CTextBase;
class CTextLine;
class CTextPage;
class CTextWord;
}

enum class RtfInstance { Normal, Ocr };

class CRtfWriter {
public:
    explicit CRtfWriter(RtfInstance instance = RtfInstance::Normal)
    {
        state_.writer = this;
        state_.ocr = instance == RtfInstance::Ocr;
    }
    CRtfWriter(const CRtfWriter&) = delete;
    CRtfWriter& operator=(const CRtfWriter&) = delete;

    bool IsOcr() const { return state_.ocr; }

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
    void SetMeasure(TextMeasureCallback measure) { state_.measure = measure; }
    // The open document, null when none.
    const CRtfDocument* Document() const { return state_.document.get(); }
    // Where the last successful end step put the file: the output path, or
    // the next free "name(N)" when another file took it meanwhile.
    const std::wstring& PlacedPath() const { return placedPath_; }

    int RegisterFont(const nsPDFData::CTextWord& word);
    int RegisterColour(bool normalised, double red, double green, double blue);
    int RegisterOcrColour(bool normalised, double red, double green, double blue);

    // The text a page appends to the body.
    std::string BuildPageText(const nsPDFData::CTextPage& page);

    // The parts of a page, each defined in the file of its concern over the
    // shared state. Normal pages (RtfFlow.cpp): the sections of the page's
    // blocks (page numbers are positions in the job's page list); one block's
    // columns; the paragraphs of a column, a table cell or a text frame; one
    // paragraph (a cell's last gets no paragraph mark); a line's runs, a
    // right-to-left line's words in reading order (see MakeLineWordOrder).
    std::string WriteTextFlow(int pageNumber, const nsPDFData::CTextPage& page);
    std::string WriteBlock(const nsPDFData::CTextLine& block);
    std::string WriteParagraphs(bool inTable, bool inFrame, const nsPDFData::CTextLine& container);
    std::string WriteParagraph(bool inTable, bool inFrame, const nsPDFData::CTextLine& paragraph, bool lastChild);
    std::string WriteLine(const nsPDFData::CTextLine& line, bool rightToLeft = false);
    // OCR pages (RtfOcrFlow.cpp): the sections of the page's blocks; one
    // block's columns and the fill below them; the lines of a column, a
    // table cell or a text frame, each placed below `top` by its distance to
    // the next line (or to `bottom` for the last); one line as a paragraph
    // (`lastChild`: the container's last entry, which in a cell gets no
    // paragraph mark and in open columns no gap below); the gap below a
    // table; one line's runs; a raw line standing out of the flow, in its
    // frame.
    std::string WriteOcrTextFlow(int pageNumber, const nsPDFData::CTextPage& page);
    std::string WriteOcrBlock(int blockCount, int blockIndex, const nsPDFData::CTextLine& block,
                              const nsPDFData::CTextBase* nextBlock);
    std::string WriteOcrParagraphs(const nsPDFData::CTextLine& container, const nsPDFData::CTextBase* nextBlock,
                                   int blockCount, int blockIndex, float top, float xOrigin, float freeWidth,
                                   int columnIndex, bool inTable, float bottom);
    std::string WriteOcrParagraph(bool inTable, const nsPDFData::CTextLine& line,
                                  const nsPDFData::CTextLine& container, float distance, float xOrigin,
                                  float freeWidth, int columnIndex, bool lastChild);
    std::string WriteOcrGapAfterTable(const nsPDFData::CTextBase& nextLine, float distance, float tableHeight,
                                      const nsPDFData::CTextBase& tableLine, bool lastChild);
    RtfOcrLine WriteOcrLine(const nsPDFData::CTextLine& line, float xOrigin);
    std::string WriteOcrFloatingLine(const nsPDFData::CTextLine& line, const OutOfFlowItem& item);
    // Runs (RtfRuns.cpp). The word's run followed by the gap (blanks or tab)
    // after `gapOwner` on the page: the word's own gap unless the line goes
    // out in reading order.
    std::string WriteWord(int lineWordCount, const nsPDFData::CTextWord& word, const nsPDFData::CTextWord& gapOwner);
    // The run of a recognised word after the gap to the previous word of the
    // line (blanks, or a tab whose stop goes to the run state); the word's
    // measured size and the gap's width come back.
    std::string WriteOcrWord(int lineWordCount, const nsPDFData::CTextWord& word, const nsPDFData::CTextWord& previous,
                             float xOrigin, float& measuredWidth, float& measuredHeight, float& gapWidth);
    // The word (or one blank in its font) through the measure callback; not
    // ok without one.
    RtfMeasured MeasureWord(const nsPDFData::CTextWord& word, bool spaceOnly) const;
    // Tables (RtfTables.cpp): the rows of the table, ending with "\pard"; a
    // table without a grid gives its cells' paragraphs instead. `inFrame`:
    // inside a text frame, where the rows take no left offset. The OCR
    // instance's `lastTopBorder` receives the top border width of the last
    // cell written.
    std::string WriteTable(const nsPDFData::CLogicTable& table, bool inFrame, float xOrigin, float yOrigin);
    std::string WriteOcrTable(const nsPDFData::CLogicTable& table, bool inFrame, float xOrigin, float yOrigin,
                              int& lastTopBorder);
    // Drawings (RtfShapes.cpp): the freeform shapes of the page's path groups
    // (curves sampled on their cubic curves); an open path gives one shape
    // per straight segment or run of curves.
    std::string WritePathShapes(const std::vector<PathGroup*>& groups);
    // What the parts share; tests set the page's place in it.
    RtfWriteState& State() { return state_; }

private:
    void AppendPage(const nsPDFData::CTextPage& page, int pageNumber);
    // The paper size, set by the first page of the document.
    void WriteDocumentPaper(const nsPDFData::CTextPage& page, int pageNumber);
    void WriteOcrDocumentPaper(const nsPDFData::CTextPage& page, int pageNumber);
    std::string OutOfFlowContent(const OutOfFlowItem& item);
    // One word's run after the previous run of the line (RtfRuns.cpp); the
    // OCR run starts with the gap to the previous word and gives its width.
    std::string WriteRun(const RtfRunInput& input);
    std::string WriteOcrRun(const RtfRunInput& input, float wordX, float wordWidth, float spaceWidth, float xOrigin,
                            float& gapWidth);

    RtfWriteState state_;
    std::wstring placedPath_;
};

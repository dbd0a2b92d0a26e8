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
#include "writers/rtf/RtfWriteState.h"

#include <string>

struct OutOfFlowItem;

namespace nsPDFData {
class CTextPage;
class CTextWord;
}

enum class RtfInstance { Normal, Ocr };

class CRtfWriter {
public:
    explicit CRtfWriter(RtfInstance instance = RtfInstance::Normal) { state_.ocr = instance == RtfInstance::Ocr; }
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

    // What the parts share; tests set the page's place in it.
    RtfWriteState& State() { return state_; }

private:
    void AppendPage(const nsPDFData::CTextPage& page, int pageNumber);
    void WriteDocumentPaper(const nsPDFData::CTextPage& page, int pageNumber);
    std::string OutOfFlowContent(const OutOfFlowItem& item);

    RtfWriteState state_;
    std::wstring placedPath_;
};

// The plain-text output: the text of every page of a job, collected page by
// page and written whole by the caller after the last page (a job without
// text still gives its empty text file). One object per job at a time, used
// by the thread that began it; the pages are only read. Nothing here fails.
#pragma once

#include <string>
#include <vector>

namespace nsPDFData {
class CTextPage;
}

class CTxtWriter {
public:
    // Starts a new text, dropping what an earlier job left. `pageHeaders`: a
    // header line with the page's position before each page's text.
    bool BeginOcrDocument(bool pageHeaders);
    // Appends the text of the page at `position` (1-based, in the job's page
    // list; see BuildTxtPageText).
    bool AddOcrPage(const nsPDFData::CTextPage& page, int position);
    // Nothing to finish: the text stays for the caller to write.
    bool EndOcrDocument() { return true; }
    // Drops the text of a job that stops half-way.
    void Discard();

    // A decoded copy of the text of every page so far.
    std::wstring Body() const;
    // A UTF-8 byte-order mark and the text of every page so far, as held,
    // without a decoded copy of a long document.
    std::string TextWithByteOrderMark() const;

private:
    std::vector<std::string> parts_;  // UTF-8, one part per page
    bool pageHeaders_ = false;
};

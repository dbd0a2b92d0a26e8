// The plain-text output: the text of every page of a job, collected page by
// page and written whole by the caller after the last page (a job without
// text still gives its empty text file). A long text waits in a spool file
// in the private temporary folder, so that memory does not grow with the
// number of pages. One object per job at a time, used by the thread that
// began it; the pages are only read. Only the spool can fail (a full disk):
// AddOcrPage says so and Failed() holds from then on.
#pragma once

#include "writers/common/SpoolFile.h"

#include <cstddef>
#include <string>

namespace nsPDFData {
class CTextPage;
}

class CTxtWriter {
public:
    // Starts a new text, dropping what an earlier job left. `pageHeaders`: a
    // header line with the page's position before each page's text.
    bool BeginOcrDocument(bool pageHeaders);
    // Appends the text of the page at `position` (1-based, in the job's page
    // list; see BuildTxtPageText); false when the spool cannot take it.
    bool AddOcrPage(const nsPDFData::CTextPage& page, int position);
    // Nothing to finish: the text stays for the caller to write.
    bool EndOcrDocument() { return true; }
    // Drops the text of a job that stops half-way.
    void Discard();
    bool Failed() const { return spool_.Failed(); }

    // A decoded copy of the text of every page so far.
    std::wstring Body();
    // A UTF-8 byte-order mark and the text of every page so far: for tests
    // and short texts.
    std::string TextWithByteOrderMark();
    // Writes the byte-order mark and the text to the descriptor, from the
    // spool without a copy in memory; false when a write or read fails.
    bool WriteTextWithByteOrderMark(int fd);

private:
    // The text a job holds in memory before it goes to the spool.
    static constexpr std::size_t kHeldTextBytes = 16u << 20;

    std::string held_;                  // UTF-8, the text after what the spool holds
    SpoolFile spool_{"txt-text-"};      // UTF-8, the text of the pages before
    bool pageHeaders_ = false;
};

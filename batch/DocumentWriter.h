// The writers as the driver sees them: begin a document, one call per page,
// finish, or abandon a begun document. A writer object serves every file in
// turn on the worker thread; Begin resets it. The set that hands out writers
// owns them for as long as the worker lives.
#pragma once

#include "batch/ConversionJob.h"

#include <functional>
#include <memory>
#include <string>

namespace nsPDFData {
class CTextPage;
}

// What a writer builds of a page ahead of the page's turn (see PreparePage).
class PreparedPage {
public:
    virtual ~PreparedPage() = default;
    // Whether it still points into the page, which must then reach AddPage
    // whole rather than as the summary a page whose output is built leaves.
    virtual bool ReadsPage() const { return false; }
};

class DocumentWriter {
public:
    virtual ~DocumentWriter() = default;

    // Resets the writer and starts the job's output: `pageCount` pages will
    // follow. `tempFolder` (ending with '/') holds the writer's package
    // folders, `programFolder` the templates. False when the output cannot be
    // started; ErrorText() says why.
    virtual bool Begin(const ConversionJob& job, int pageCount, const std::wstring& tempFolder,
                       const std::wstring& programFolder) = 0;
    // Builds what of page `ordinal` does not depend on the pages before it,
    // so that the page threads can take that work off the writer's thread.
    // Called on any thread, for several pages at once, between a successful
    // Begin and the Finish or Abandon that follows; reads only the page and
    // what Begin set. Null: nothing prepared, AddPage does all the work.
    // `stopped`, when set, is asked as the work goes (a cancel); once it
    // answers true the work stops and null comes back.
    virtual std::unique_ptr<PreparedPage> PreparePage(const nsPDFData::CTextPage& /*page*/, int /*ordinal*/,
                                                      const std::function<bool()>* /*stopped*/ = nullptr) const
    {
        return nullptr;
    }
    // Whether writing a page (AddPage without a prepared page) costs enough
    // that, with one page thread, converting the next pages on a thread of
    // their own beside the writer pays for opening the document twice. The
    // output is the same either way.
    virtual bool HeavyPageWriting() const { return false; }
    // `ordinal` is the page's 1-based position in the job's page list;
    // `prepared`, when not null, what PreparePage gave for this page, which
    // has not changed since. The output is the same with or without it.
    virtual bool AddPage(nsPDFData::CTextPage& page, int ordinal, std::unique_ptr<PreparedPage> prepared) = 0;
    // Writes the finished output to the job's output path.
    virtual bool Finish() = 0;
    // Drops a begun document and its temporary files; the writer is ready for
    // the next Begin. Safe when nothing is begun.
    virtual void Abandon() = 0;
    virtual std::wstring ErrorText() const { return {}; }
    // After a successful Finish: where the output went, when that is not the
    // job's output path (another file took the name meanwhile); empty when it
    // went to the job's output path.
    virtual std::wstring PlacedOutputPath() const { return {}; }
};

class WriterSet {
public:
    virtual ~WriterSet() = default;
    // The writer of a job (by format, OCR flag and, for spreadsheets, the
    // table detection method), borrowed; null when this build has none.
    virtual DocumentWriter* WriterFor(const ConversionJob& job) = 0;
    // A new set of the same writers, for a file that converts on a thread of
    // its own beside the others; callable from any thread. Null when the set
    // has no twin.
    virtual std::unique_ptr<WriterSet> MakeAnother() const { return nullptr; }
};

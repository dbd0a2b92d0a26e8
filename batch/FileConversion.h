// One file's conversion, step by step: Open (the page threads start, the
// document opens), Begin (the output), ConvertPages (progress and cancel
// between pages), Finish (the output is written and takes its name) and
// Report (the message about pages lost, simplified or missing a picture). Run takes them in
// that order. Lives on the thread that converts the file (the worker's, or a
// file's own when it converts ahead), for one file; borrows the run and the
// job, which must outlive it. A step that fails or is cancelled leaves
// nothing behind (no package in the temporary folder, no open document, no
// partial output) and gives the file's result: CONVERT_FAILED with a message
// or CONVERT_CANCELLED. Internal to the worker's sources.
#pragma once

#include "batch/ConversionScheduler.h"
#include "batch/PageRanges.h"
#include "batch/WorkerFiles.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A page of the file and the page source's reason about it.
struct PageReason {
    int page = 0;
    std::string reason;
};

// The reasons pages gave: the first few kept with their pages, the others
// counted, so that a file of millions of failing pages keeps a few.
struct PageReasons {
    static constexpr size_t kShown = 3;
    std::vector<PageReason> first;
    long long count = 0;

    void Add(PageReason reason)
    {
        if (first.size() < kShown)
            first.push_back(std::move(reason));
        ++count;
    }
};

class CFileConversion {
public:
    CFileConversion(FileRun& run, const ConversionJob& job);
    ~CFileConversion();
    CFileConversion(const CFileConversion&) = delete;
    CFileConversion& operator=(const CFileConversion&) = delete;

    // CONVERT_DONE, CONVERT_FAILED (with `message`) or CONVERT_CANCELLED;
    // what the file gave besides goes to the run's outcome. Call once.
    int Run(std::wstring& message);

private:
    // Each step: nothing when the file goes on, else the file's result.
    std::optional<int> Open();
    std::optional<int> Begin();
    std::optional<int> ConvertPages();
    // A page's step: taken (converted here or on the page threads), then
    // written, with its reason and notes kept for the file's message.
    std::optional<int> ConvertPage(size_t i);
    ConvertedPage TakePage(size_t i);
    std::optional<int> WritePage(size_t i, ConvertedPage& taken);
    // Keeps the page source's reason for a page lost, or converted empty.
    void NoteReason(int page, bool converted, std::string reason);
    // Reports `step` of the file's two steps a page; the file's result when
    // it is stopped there.
    std::optional<int> Progress(size_t step);
    std::optional<int> Finish();
    int Report();

    // The document did not open or the output could not start.
    int Fail(std::wstring why);
    // A file that stops half-way, once its output has begun.
    int Abandon(int result, std::wstring why);
    // The writer's message, naming the output the user asked for where the
    // writer knows only the hidden folder it builds in.
    std::wstring WriterErrorText() const;
    void StopPages();
    CConversionEngine& Engine() { return *run_.engine; }
    // A page was given up with the engine lent to its page thread: the file
    // goes on with a fresh engine, which opens the document again. The
    // glyph-name rule of the pages taken, once it has; nothing when it does
    // not, and the pages left are lost with the engine's reason.
    std::optional<GlyphNameRule> GoOnWithAFreshEngine();
    // Lends the file's engine to a page thread from entry `next` on.
    void LendTheEngineFrom(size_t next, GlyphNameRule rule);
    // Entry `i`, given up inside one call of the library, read again on this
    // thread for its text alone, with `rule`, where its format reads text.
    void KeepTextOfPageGivenUp(size_t i, GlyphNameRule rule, ConvertedPage& taken);
    // Entry `i` converted on this thread with the file's engine (for its
    // text alone with `textAlone`).
    ConvertedPage ConvertHere(size_t i, bool textAlone);

    FileRun& run_;
    const ConversionJob& job_;
    EngineSettings settings_;  // the file's, as Open gave them to the engine
    const size_t n_;
    const bool detectTables_;
    DocumentWriter* const writer_;
    std::wstring message_;
    bool suspectedScanned_;

    // This file's pages may have started converting while the file before it
    // ended; they go before the engine they borrow.
    std::unique_ptr<CConversionScheduler::NextPages> started_;
    std::atomic<bool> begun_ = false;  // the page threads read it
    // The page threads, when the pages convert on threads of their own.
    std::unique_ptr<CParallelPages> parallel_;
    bool lent_ = false;  // parallel_ is one page thread with the file's engine
    ConversionJob writerJob_;  // the job as the writer sees it
    // A folder output is written into a folder of this job's own, made
    // exclusively beside its output path; its name is claimed at the end,
    // and what it brought there is all a removal of it may take.
    std::wstring building_;
    // One thread: the user's areas each page converted here may point at, kept until the document closes.
    std::vector<PageSnapshot> kept_;
    int lostPages_ = 0;
    // Pages the document declares past its last page, which its tree lacks.
    long long missingPages_ = 0;
    // What the document's count says beyond the pages converted, when the
    // job reaches its last page: a count that is no whole number, or pages
    // past the most a conversion can reach.
    std::wstring countNotes_;
    PageRuns failedPages_;
    // Why pages were lost, or came out empty, as the page source said.
    PageReasons lostReasons_;
    PageReasons emptyReasons_;
    PageRuns emptyPages_;
    // Every page lost had a reason, and it was the text it holds.
    bool lostOnlyForText_ = true;
    // Every page lost had a reason, the text it holds or want of memory.
    bool lostForSize_ = true;
    // Every page lost or empty gave the same reason.
    std::string firstReason_;
    bool oneReason_ = true;
    PageRuns simplifiedPages_;
    PageRuns leftOutPages_;     // a picture too large to decode was left out of each
    PageRuns undecodablePages_; // a picture that cannot be decoded was left out of each
    PageRuns withoutRoomPages_; // a picture that did not fit in memory was left out of each
    PageRuns damagedFontPages_; // a font that cannot be read was replaced on each
    PageRuns undrawnFontPages_; // a font's glyphs cannot be read on each: drawn without them
    PageRuns mendedWidthPages_; // a font's widths could not place its glyphs on each: others given
    PageRuns selfPaintingPages_; // a pattern painted with itself on each: left out inside itself
    PageRuns shadingLeftOutPages_; // a shading too large to compute was left out of each
    PageRuns colourLeftOutPages_;  // a colour too large to compute was left out of each
    PageRuns approximatedPages_;   // a picture of too many colours to compute was drawn close to them on each
    PageRuns roughlyApproximatedPages_;  // ... drawn in approximated colours, maybe far from them, on each
    PageRuns cutPages_;         // each drew too much and was cut short
    PageRuns cutTextKeptPages_; // each drew too much and was cut short, its text kept
    PageRuns slowPages_;        // each took too long to draw and was cut short
    PageRuns slowTextKeptPages_; // each took too long to draw and was cut short, its text kept
    PageRuns leftOutDrawingPages_;  // each saved its graphics state too deep: its text kept alone
    PageRuns givenUpPages_;     // each was given up inside the library: its text kept alone
    PageRuns textCutPages_;     // each held too many pieces of text and was cut short
    PageRuns glyphsCutPages_;   // each held too many characters of text and was cut short
    // The runs above, with what a page carries to join each and how the
    // message says it.
    struct PageNote;
    static const PageNote kPageNotes[];
    std::wstring placedElsewhere_;
};

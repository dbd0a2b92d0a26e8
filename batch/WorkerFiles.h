// The worker's records of one file's conversion: what a file converts with
// and gives back (FileRun, FileOutcome), how one page converts with the
// user's areas (PageConverter), and the engine settings a job's pages take.
// Internal to the worker's sources.
#pragma once

#include "batch/ConversionWorker.h"
#include "engine/PageOptions.h"

#include <functional>
#include <memory>
#include <string>

class CConversionScheduler;
class CPageThread;

// What a file's conversion gave besides its result and message.
struct FileOutcome {
    int pagesWritten = 0;
    int pagesFailed = 0;
    int pageThreadsUsed = 0;
    std::wstring placedOutput;      // after CONVERT_DONE: where the output went, when not the job's path
    bool suspectedScanned = false;  // after CONVERT_DONE: no page showed text
};

// Removes the claimed output file at `placed`, when a regular file stands
// there; anything else is left alone.
void RemovePlacedFile(const std::wstring& placed);

// A folder output (CSV files, page images) is built under a hidden name and
// claimed whole once complete, yet its folder is there from the moment its
// job is built: a job that fails or is cancelled keeps it, empty, as what it
// wrote went with the failure or the cancel. Nothing is made where anything
// of that name stands.
void KeepUnfinishedOutputFolder(const ConversionJob& job);

// What a helper engine needs of the worker's own engine to convert pages
// exactly as it would: the recognition data.
EngineSettings HelperSettings(const CConversionEngine& from);
// The page count an engine of `job` takes as known: the one its import found
// sound, else `owner`'s own when it holds this very file open; -1 when none.
int FileKnownPageCount(const CConversionEngine& owner, const ConversionJob& job);
// Whether a job's pages look for tables: its format's rule, with EPUB's
// tables-as-pictures option and the spreadsheet's table method.
bool JobDetectsTables(const ConversionJob& job);
// The settings every page of a job converts with; the user's areas of each
// page are added per page.
PageOptions JobPageOptions(const ConversionJob& job, bool detectTables);
// Whether a converted page shows text (a null page does not).
bool HasText(const nsPDFData::CTextPage* page);
// What the writer's thread still reads of a page whose output was built on
// its page thread.
std::unique_ptr<nsPDFData::CTextPage> PreparedPageSummary(const nsPDFData::CTextPage& page);

// Converts one page of a job through the page source, with the user's areas
// of that page as the document list holds them. Both are borrowed for the
// worker's life; safe on several threads at once, each with its own engine.
class PageConverter {
public:
    // `pages` null: this build has no page conversion; `documents` null: no areas.
    PageConverter(PageSource* pages, const CDocumentList* documents) : pages_(pages), documents_(documents) {}

    // Converts `page` with `engine`; `state` receives the user's areas the
    // page may point at until it is written, `error` the page source's reason
    // for a page that is null or came out empty. With `textAlone`, the
    // page's text alone (PageOptions::textAlone).
    std::unique_ptr<nsPDFData::CTextPage> Convert(CConversionEngine& engine, const ConversionJob& job, int page,
                                                  bool detectTables, PageSnapshot& state, std::string& error,
                                                  bool textAlone = false) const;
    bool CanConvert() const { return pages_ != nullptr; }

private:
    PageSource* pages_;
    const CDocumentList* documents_;
};

struct FileRun {
    // The engine the file converts with: a page given up with it leaves it
    // to that page's thread, and the file puts a fresh one here.
    std::shared_ptr<CConversionEngine>& engine;
    WriterSet* writers;             // null: this build has none
    const std::wstring& tempFolder;  // the writers' package folders go here; ends with '/'
    // Where the progress goes, on the converting thread.
    std::function<void(const ConversionStatus&)> report;
    // Asked between steps on the converting thread: true stops the file.
    std::function<bool()> stop;
    // Asked by the page threads too: true stops them.
    std::function<bool()> cancelled;
    // Where the file's pages convert, and with what.
    CConversionScheduler& scheduler;
    const std::wstring& programFolder;  // the writers' templates
    // The worker's own run of a file in its turn: with one page thread, its
    // pages may convert on a thread beside its writer, which goes on with the
    // next file's pages once its own are done. A file converted ahead runs
    // on its thread alone: other files keep the other cores busy.
    bool inTurn = true;
    // Where a file converting ahead converts its pages with its engine lent
    // (CConversionScheduler::MakeLentPageThread); null in its turn.
    std::unique_ptr<CPageThread>* pageThread = nullptr;

    FileOutcome outcome{};  // what the file gave
};

// The worker's records of one file's conversion: what the driver converts it
// with and gives back (FileRun), and a file converted ahead of its turn on a
// thread of its own (AheadFile). Internal to the worker's sources.
#pragma once

#include "batch/ConversionWorker.h"
#include "batch/ParallelPages.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

struct CConversionWorker::FileRun {
    CConversionEngine& engine;
    WriterSet* writers;             // null: this build has none
    const std::wstring& tempFolder;  // the writers' package folders go here; ends with '/'
    // Where the progress goes, on the converting thread.
    std::function<void(const ConversionStatus&)> report;
    // Asked between steps on the converting thread: true stops the file.
    std::function<bool()> stop;
    // Asked by the page threads too: true stops them.
    std::function<bool()> cancelled;
    // The worker's own run of a file in its turn: with one page thread, its
    // pages may convert on a thread beside its writer, which goes on with the
    // next file's pages once its own are done. A file converted ahead runs
    // on its thread alone: other files keep the other cores busy.
    bool inTurn = true;

    FileOutcome outcome{};  // what the file gave
};

struct CConversionWorker::NextPages {
    ConversionJob job;  // as the batch offered it: no output path
    // Set once the file's output has begun: from then on the last page of
    // the last file offered is built on the page thread, as in its turn.
    std::atomic<bool> begun = false;
    std::unique_ptr<CParallelPages> pages;  // borrows `job` and `begun`
};

struct CConversionWorker::AheadFile {
    ConversionJob job;       // as the batch gave it: no output path
    std::wstring output;     // the hidden file the output goes to
    std::wstring tempFolder;  // the writers' own, under the worker's; ends with '/'
    std::atomic<bool> dropped = false;

    // The converting thread's until `done`, then the worker thread's.
    std::vector<ConversionStatus> progress;
    int result = CONVERT_FAILED;
    std::wstring message;
    FileOutcome outcome;

    bool done = false;  // under the worker's aheadMutex_
    std::thread thread;
};

// One batch over the document list: builds one job at a time, hands it to the
// worker, records each file's result and goes on with the next file, as the
// main window does around the worker. It observes the worker and forwards
// every status to its client. Start runs on the owning thread; the status
// handling runs where the worker reports (the worker thread, or the thread an
// adapter hands the status to) while the worker waits.
#pragma once

#include "batch/ConversionJob.h"
#include "batch/ConversionObserver.h"

#include <functional>
#include <string>

class CConversionWorker;
class CDocumentItem;
class CDocumentList;

// The job of one document: a unique output path in `outputFolder` (created
// for folder outputs and stored in the record), the page list of its range,
// its passwords when it is locked, and the options of its format.
ConversionJob BuildConversionJob(CDocumentItem& item, const std::wstring& outputFolder);

class CConversionBatch : public ConversionObserver {
public:
    // All borrowed; `client` (may be null) sees every status after the batch
    // has acted on it, `onFinished` (may be empty) runs once the batch ends.
    CConversionBatch(CDocumentList& documents, CConversionWorker& worker, std::wstring outputFolder,
                     ConversionObserver* client, std::function<void()> onFinished);

    // Marks every document waiting, starts a new batch on the worker and
    // submits the first usable document's job. A document keeps "Waiting..."
    // until its file is done, failed or skipped; after a cancel the cancelled
    // document and every later one still wait.
    void Start();
    // Submits the job of the document with `index`, skipping locked
    // documents without passwords; ends the batch past the last document.
    void StartNextConversion(int index);
    void OnConversionStatus(const ConversionStatus& status) override;

    // Runs with the 1-based index of each file whose job is handed to the
    // worker, just before it is handed on (may be empty).
    void SetFileStartedHandler(std::function<void(int index)> handler) { onFileStarted_ = std::move(handler); }
    // Runs with the 1-based index of each file skipped in its turn, once its
    // status says so, before the batch goes on or ends (may be empty).
    void SetFileSkippedHandler(std::function<void(int index)> handler) { onFileSkipped_ = std::move(handler); }
    // The threads each file's pages convert on (the jobs' pageThreads): 0,
    // the default, for every core within the memory bound; 1 for one thread.
    void SetPageThreads(int threads) { pageThreads_ = threads; }

private:
    void FinishBatch();

    CDocumentList& documents_;
    CConversionWorker& worker_;
    std::wstring outputFolder_;
    ConversionObserver* client_;
    std::function<void()> onFinished_;
    std::function<void(int index)> onFileStarted_;
    std::function<void(int index)> onFileSkipped_;
    int current_ = 0;
    int pageThreads_ = 0;
};

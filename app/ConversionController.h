// The main window's conversion driving: owns the conversion worker and the
// adapter that hands the worker's reports to the UI thread, runs one batch at
// a time over the document list, follows the current file's progress, keeps
// the reason each failed file gave, and stops the worker when the window
// closes. It shows nothing itself: ConversionView, which the window
// implements, shows what it reports.
// UI thread only, except CStatusAdapter::OnConversionStatus, which the worker
// calls on its own thread and which hands each report on to the UI thread.
#pragma once

#include "batch/ConversionObserver.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CConversionBatch;
class CConversionController;
class CConversionWorker;
class StopWatchdog;
class CDocumentList;

// What the conversion asks of the window it runs in; every call comes on the
// UI thread.
class ConversionView {
public:
    virtual ~ConversionView() = default;
    // A batch began or ended: the controls follow.
    virtual void OnConvertingChanged() = 0;
    // The progress bar's position, 0 to 100.
    virtual void ShowProgress(int position) = 0;
    // One row (0-based) from its record.
    virtual void RefreshRow(int row) = 0;
    // Every row's status from the records.
    virtual void RefreshStatusColumn() = 0;
    // The file with this 1-based index has its turn: it converts now (called
    // once the worker has its job, and not after the batch has ended), or it
    // was skipped (called at once, also when the batch ends with it).
    virtual void ShowConvertingFile(int index) = 0;
    // The files of a finished, not cancelled, batch that look scanned; called
    // after the report that ended the batch has returned to the worker.
    virtual void ShowScannedNotice(const std::vector<std::wstring>& files) = 0;
    // The worker stopped on its own thread after BeginStop.
    virtual void OnWorkerStopped() = 0;
};

// Hands the worker's status reports to the controller on the UI thread and
// waits until each is handled; once stopping has begun it returns at once
// without handing anything on.
class CStatusAdapter : public QObject, public ConversionObserver {
    Q_OBJECT
public:
    explicit CStatusAdapter(CConversionController& controller);
    void OnConversionStatus(const ConversionStatus& status) override;
    void SetClosing() { closing = true; }
    bool IsClosing() const { return closing; }
    // True while a report is on its way to the controller or being handled.
    bool IsDelivering() const { return delivering > 0; }

private:
    CConversionController& controller;
    std::atomic<bool> closing = false;
    std::atomic<int> delivering = 0;
};

class CConversionController : public QObject, private ConversionObserver {
public:
    // Both borrowed; they outlive the controller.
    CConversionController(CDocumentList& documents, ConversionView& view);
    // Stops the worker, waiting for it.
    ~CConversionController() override;
    CConversionController(const CConversionController&) = delete;
    CConversionController& operator=(const CConversionController&) = delete;

    // Starts the worker's thread with the engine and the standard writers.
    void StartWorker(const std::wstring& programFolder);
    // The worker; null before StartWorker and once stopped.
    CConversionWorker* Worker() const { return worker_.get(); }

    // Converts every document into `outputFolder` (which exists), each file's
    // pages on `pageThreads` threads (0: every core). Nothing happens while a
    // batch runs or without a worker.
    void Start(const std::wstring& outputFolder, int pageThreads);
    // Asks the worker to give up the batch; the batch ends when it has.
    void Cancel();
    bool IsConverting() const { return converting_; }
    // A worker's report is on its way to the UI thread or being handled.
    bool IsReporting() const { return adapter_->IsDelivering(); }

    // Why the file with this 1-based index failed in the last batch, as the
    // worker said; empty when it did not fail.
    QString FailureReason(int index) const { return failureReasons_.value(index); }
    // The list's rows were renumbered or removed.
    void ForgetFailureReasons() { failureReasons_.clear(); }

    // Starts stopping the worker on a thread of its own and returns at once;
    // the view's OnWorkerStopped follows on this thread once it has stopped,
    // unless Stop has waited for it first. Reports that arrive meanwhile are
    // dropped.
    void BeginStop();
    // Stops the worker and waits, keeping this thread's queue turning.
    void Stop();

private:
    friend class CStatusAdapter;

    // A report handed on by the adapter, for the batch.
    void OnWorkerStatus(const ConversionStatus& status);
    // The batch's client: progress and results, after the batch acted on them.
    void OnConversionStatus(const ConversionStatus& status) override;
    void OnFileStarted(int index);
    void OnFileSkipped(int index);
    void OnBatchFinished();
    void OnStopped();

    CDocumentList& documents_;
    ConversionView& view_;
    std::unique_ptr<CStatusAdapter> adapter_;
    std::unique_ptr<CConversionWorker> worker_;
    std::unique_ptr<CConversionBatch> batch_;
    bool converting_ = false;
    bool cancelled_ = false;
    bool stopping_ = false;
    int currentFileIndex_ = 1;
    QMap<int, QString> failureReasons_;  // by 1-based file index
    std::thread stopper_;
    std::atomic<bool> workerStopped_ = false;
    // Armed when the window closes during a conversion; made before the
    // stopper starts and kept until the controller goes.
    std::unique_ptr<StopWatchdog> stopWatchdog_;
};

#include "app/ConversionController.h"

#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/PageSource.h"
#include "batch/StandardWriters.h"
#include "platform/StopWatchdog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

CStatusAdapter::CStatusAdapter(CConversionController& controller_) : controller(controller_) {}

void CStatusAdapter::OnConversionStatus(const ConversionStatus& status)
{
    if (closing)
        return;
    ++delivering;
    // Runs on the worker's thread: the controller handles the status on its
    // own thread while this one waits, as with a sent message.
    QMetaObject::invokeMethod(
        this,
        [this, status] {
            if (!closing)
                controller.OnWorkerStatus(status);
        },
        Qt::BlockingQueuedConnection);
    --delivering;
}

CConversionController::CConversionController(CDocumentList& documents, ConversionView& view)
    : documents_(documents), view_(view), adapter_(std::make_unique<CStatusAdapter>(*this))
{
}

CConversionController::~CConversionController()
{
    Stop();
}

void CConversionController::StartWorker(const std::wstring& programFolder)
{
    worker_ = std::make_unique<CConversionWorker>(MakeEnginePageSource(), MakeStandardWriters());
    worker_->Start(adapter_.get(), &documents_, programFolder);
}

void CConversionController::Start(const std::wstring& outputFolder, int pageThreads)
{
    if (converting_ || !worker_)
        return;
    converting_ = true;
    cancelled_ = false;
    failureReasons_.clear();
    ConversionObserver* client = this;
    batch_ = std::make_unique<CConversionBatch>(documents_, *worker_, outputFolder, client,
                                                [this] { OnBatchFinished(); });
    batch_->SetFileStartedHandler([this](int index) { OnFileStarted(index); });
    batch_->SetFileSkippedHandler([this](int index) { OnFileSkipped(index); });
    batch_->SetPageThreads(pageThreads);
    view_.OnConvertingChanged();
    batch_->Start();
    view_.RefreshStatusColumn();
}

void CConversionController::Cancel()
{
    if (converting_ && worker_)
        worker_->Cancel();
}

void CConversionController::OnWorkerStatus(const ConversionStatus& status)
{
    if (batch_ && !stopping_)
        batch_->OnConversionStatus(status);
}

void CConversionController::OnFileStarted(int index)
{
    currentFileIndex_ = index;
    view_.ShowProgress(0);
    // Rows skipped on the way show "Skipped".
    view_.RefreshStatusColumn();
    // Showing the document renders a page: after the worker has its job.
    QTimer::singleShot(0, this, [this, index] {
        if (!stopping_ && converting_)
            view_.ShowConvertingFile(index);
    });
}

void CConversionController::OnFileSkipped(int index)
{
    // A skipped file renders nothing and holds up no job: its row is shown
    // at once, so that a batch ending on skipped rows ends on the last.
    if (stopping_)
        return;
    view_.RefreshRow(index - 1);
    view_.ShowConvertingFile(index);
}

void CConversionController::OnConversionStatus(const ConversionStatus& status)
{
    switch (status.kind) {
    case CONVERT_PROGRESS:
        if (status.fileIndex == currentFileIndex_) {
            const int position = static_cast<int>(status.fraction * 100.0f);
            if (position >= 0 && position <= 100)
                view_.ShowProgress(position);
        }
        break;
    case CONVERT_DONE:
    case CONVERT_FAILED:
        view_.ShowProgress(100);
        if (status.kind == CONVERT_FAILED)
            failureReasons_[status.fileIndex] = QString::fromStdWString(status.message);
        view_.RefreshRow(status.fileIndex - 1);
        break;
    case CONVERT_CANCELLED:
        cancelled_ = true;
        break;
    default:
        break;
    }
}

void CConversionController::OnBatchFinished()
{
    converting_ = false;
    view_.RefreshStatusColumn();
    std::vector<std::wstring> scanned;
    if (!cancelled_ && worker_)
        scanned = worker_->SuspectedScanned();
    view_.OnConvertingChanged();
    if (scanned.empty())
        return;
    // Shown after the status handler has returned: the worker is not held by
    // the notice, and a close meanwhile does not wait for it.
    QTimer::singleShot(0, this, [this, scanned] {
        if (!stopping_)
            view_.ShowScannedNotice(scanned);
    });
}

void CConversionController::BeginStop()
{
    // Whatever was queued for later (a row to show, a notice) and runs
    // meanwhile finds the conversion stopping and does nothing.
    stopping_ = true;
    if (!worker_ || stopper_.joinable())
        return;
    adapter_->SetClosing();
    worker_->Cancel();
    // A page thread inside one long call of the library answers the cancel
    // only when the call returns, minutes later maybe: a window closed
    // during a conversion ends the program within the watchdog's grace all
    // the same, with what the conversion made removed, as a close does.
    if (converting_ && StopWatchdog::WindowStopWatched()) {
        stopWatchdog_ = std::make_unique<StopWatchdog>(0);
        stopWatchdog_->Arm();
    }
    // Stop() joins the worker's thread, which may be waiting inside a
    // blocking queued call to this thread: it runs elsewhere, and this
    // thread only joins the stopper once Stop() has returned.
    CConversionWorker* worker = worker_.get();
    stopper_ = std::thread([this, worker] {
        worker->Stop();
        if (stopWatchdog_)
            stopWatchdog_->Disarm();
        workerStopped_ = true;
        QMetaObject::invokeMethod(adapter_.get(), [this] { OnStopped(); }, Qt::QueuedConnection);
    });
}

void CConversionController::OnStopped()
{
    if (!stopper_.joinable())
        return;
    stopper_.join();
    batch_.reset();
    worker_.reset();
    view_.OnWorkerStopped();
}

void CConversionController::Stop()
{
    BeginStop();
    while (stopper_.joinable() && !workerStopped_)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (stopper_.joinable())
        stopper_.join();
    batch_.reset();
    worker_.reset();
}

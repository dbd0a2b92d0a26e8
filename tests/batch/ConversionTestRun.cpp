/*
 * Runs real conversions for the end-to-end tests, either as a plain series of jobs or as a full
 * batch over a document list. The first way gives the jobs straight to a worker and counts result
 * statuses; the second puts the batch driver between worker and observer and waits for its end
 * callback. Each run makes a worker of its own and stops it before returning, so no thread
 * outlives the objects it reports to. The waits are bounded, and running out of time is told
 * through the return value.
 */
#include "tests/batch/ConversionTestRun.h"

#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/OutputNaming.h"
#include "batch/StandardWriters.h"
#include "platform/ProgramFolder.h"
#include "tests/batch/BatchFakes.h"
#include "tests/support/OfficeSuite.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace e2etest {

namespace fs = std::filesystem;

std::unique_ptr<CDocumentItem> ImportForTest(const fs::path& path, int format, int index)
{
    auto item = std::make_unique<CDocumentItem>();
    item->inputPath = batchtest::Wide(path);
    item->fileName = FileNameOfPath(item->inputPath);
    item->pageRangeText = L"All Pages";
    item->index = index;
    item->format = format;
    const int count = GetPdfPageCount(item->inputPath, "", "");
    // A file that does not open gives a negative count, and its record stays without pages.
    if (count >= 0)
        item->SetPageCount(count);
    return item;
}

std::vector<ConversionStatus> ConvertJobs(const std::vector<ConversionJob>& jobs)
{
    return ConvertJobsInList(nullptr, jobs);
}

ConversionStatus ConvertOne(const fs::path& pdf, int format, const fs::path& out, bool ocr)
{
    fs::create_directories(out);
    const std::unique_ptr<CDocumentItem> item = ImportForTest(pdf, format, 1);
    if (ocr) {
        item->ocr = 1;
        item->ocrLanguageIndex = OcrLanguageIndex("eng");
    }
    // The job is submitted without a list, so the item is needed just for building it.
    const std::vector<ConversionStatus> results = ConvertJobs({BuildConversionJob(*item, Utf8ToWString(out.string()))});
    if (results.size() == 1)
        return results[0];
    // Fails the running test but still returns a status, so that the caller can go on reading one.
    ADD_FAILURE() << "the worker gave " << results.size() << " statuses for one job";
    return ConversionStatus{0, CONVERT_FAILED, 0.0f, L"the worker did not finish"};
}

std::vector<ConversionStatus> ConvertJobsInList(const CDocumentList* list, const std::vector<ConversionJob>& jobs)
{
    CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
    batchtest::RecordingObserver observer;
    // No batch driver here: the observer hears the worker directly, and the list may be null.
    worker.Start(&observer, list, ProgramFolderW());
    worker.BeginBatch();
    worker.SubmitJobs(jobs);
    const bool finished = observer.WaitForResults(jobs.size(), std::chrono::seconds(600));
    // The observer is destroyed before the worker, being declared after it, so the thread must
    // have ended by then.
    worker.Stop();
    // Results of an incomplete run are dropped: the caller gets one status for each job or none at
    // all.
    return finished ? observer.Results() : std::vector<ConversionStatus>();
}

bool RunRealBatch(CDocumentList& list, const fs::path& out, ConversionObserver& observer,
                  std::unique_ptr<PageSource> pages)
{
    CConversionWorker worker(pages ? std::move(pages) : MakeEnginePageSource(), MakeStandardWriters());
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    // Only sets the flag and wakes the wait below; it refers to locals of this function, which is
    // why the worker is stopped before returning.
    CConversionBatch batch(list, worker, batchtest::Wide(out), &observer, [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        changed.notify_all();
    });
    worker.Start(&batch, &list, ProgramFolderW());
    batch.Start();
    bool finished = false;
    {
        // The limit only guards against a hang, generous for a busy machine.
        std::unique_lock<std::mutex> lock(mutex);
        // Testing the flag also covers a batch that ended before the wait began.
        finished = changed.wait_for(lock, std::chrono::minutes(10), [&] { return ended; });
    }
    worker.Stop();
    return finished;
}

std::vector<ConversionStatus> ConvertToFormats(const fs::path& pdf, const std::vector<int>& formats,
                                               const fs::path& out)
{
    CDocumentList list;
    std::vector<ConversionJob> jobs;
    for (int format : formats) {
        // Each format gets a record of its own, numbered by its place in the list: two formats
        // give indexes 1 and 2.
        std::unique_ptr<CDocumentItem> item = ImportForTest(pdf, format, list.Count() + 1);
        // Built while the item is still held here; the next line moves it into the list.
        jobs.push_back(BuildConversionJob(*item, Utf8ToWString(out.string())));
        list.Append(std::move(item));
    }
    return ConvertJobsInList(&list, jobs);
}

fs::path OfficeConvert(const fs::path& package, const std::string& format, const fs::path& work)
{
    pwtest::RunOfficeSuite({package}, format, work / format, work);
    // The format doubles as folder and extension: "a.docx" saved as "pdf" is looked for at
    // pdf/a.pdf under `work`. Whether that file exists is the sign of success.
    const fs::path converted = work / format / (package.stem().string() + "." + format);
    return fs::is_regular_file(converted) ? converted : fs::path();
}

}  // namespace e2etest

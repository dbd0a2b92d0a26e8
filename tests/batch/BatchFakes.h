// Stand-ins for the page pipeline and the writers, and an observer that
// records every status, so that the worker and driver can be tested alone.
// The fakes are called on the worker thread; tests read them after the
// batch has ended (the end is signalled under the observer's mutex).
#pragma once

#include "batch/ConversionObserver.h"
#include "batch/DocumentWriter.h"
#include "batch/PageSource.h"
#include "engine/ConversionEngine.h"
#include "model/TextPage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace batchtest {

std::filesystem::path FsPath(const std::wstring& wide);
std::wstring Wide(const std::filesystem::path& path);

// The whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);
// What a shell command writes to its standard output.
std::string CommandOutput(const std::string& command);
// What of a package may not differ between runs: each entry's name, method,
// sizes and checksum, as `unzip -v` lists them (without the archive's name
// and the dates).
std::string PackageListing(const std::filesystem::path& path);

// A page with one block, column, raw line and word; no block at all when
// `text` is empty.
std::unique_ptr<nsPDFData::CTextPage> MakeTextPage(const std::wstring& text);

struct PageCall {
    int page = 0;
    bool detectTables = false;
    bool useAreaTables = false;
    int pagesAlive = 0;  // pages of the source not yet freed when the call came
    int ocrRotation = 0;
    size_t tableAreas = 0;
    size_t imageAreas = 0;
};

class FakePageSource : public PageSource {
public:
    std::unique_ptr<nsPDFData::CTextPage> ConvertPage(CConversionEngine& engine, int pageNumber,
                                                      const PageOptions& options, std::string& error) override;

    std::vector<PageCall> calls;
    std::wstring text = L"Hello";              // empty: pages without text
    std::function<void(int page)> onPage;       // runs before the page is made
    std::map<int, std::string> lost;            // pages given as null, with their reasons
    std::map<int, std::string> emptied;         // pages given with a reason they came out empty
    // The pages it gave that their owner has not freed yet.
    std::shared_ptr<std::atomic<int>> alive = std::make_shared<std::atomic<int>>(0);
};

class FakeWriter : public DocumentWriter {
public:
    bool Begin(const ConversionJob& job, int pageCount, const std::wstring& tempFolder,
               const std::wstring& programFolder) override;
    bool AddPage(nsPDFData::CTextPage& page, int ordinal, std::unique_ptr<PreparedPage> prepared) override;
    bool Finish() override;
    void Abandon() override;
    std::wstring ErrorText() const override { return L"fake failure"; }

    std::vector<std::string> log;   // "begin 3", "page 1", "finish", "abandon"
    bool failFinish = false;
    bool skipOutput = false;        // succeeds without writing anything
    std::function<void()> onPage;   // runs as each page is added

private:
    ConversionJob job_;
    std::string text_;  // a file output's lines until the finish step
};

class FakeWriterSet : public WriterSet {
public:
    DocumentWriter* WriterFor(const ConversionJob& job) override
    {
        return job.format == FORMAT_PPTX ? nullptr : &writer;
    }
    FakeWriter writer;
};

class RecordingObserver : public ConversionObserver {
public:
    void OnConversionStatus(const ConversionStatus& status) override;
    // Waits until `count` results (non-progress statuses) have arrived; the
    // limit only guards against a hang, generous for a busy machine.
    bool WaitForResults(size_t count, std::chrono::seconds limit = std::chrono::minutes(5));
    std::vector<ConversionStatus> Statuses();
    std::vector<ConversionStatus> Results();

    std::function<void(const ConversionStatus&)> hook;  // runs inside the call

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ConversionStatus> statuses_;
};

}  // namespace batchtest

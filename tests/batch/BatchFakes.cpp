/*
 * Supplies the worker tests with a page source that builds tiny pages in memory, a writer that
 * logs its steps and writes a few lines, and an observer that keeps the statuses it is sent. The
 * worker drives source and writer; both run their test hook at a fixed point of the call, so a
 * test can cancel, throw or measure there. Pages share one counter with their source, which tells
 * how many are still alive. The statuses are the state guarded by a mutex here; calls and logs are
 * plain members.
 */
#include "tests/batch/BatchFakes.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"

#include <cstdio>
#include <sstream>

namespace batchtest {

std::filesystem::path FsPath(const std::wstring& wide)
{
    return WidePathToFilesystem(wide);
}

std::wstring Wide(const std::filesystem::path& path)
{
    // The narrow path is read as UTF-8, which is what Linux file names normally hold.
    return Utf8ToWString(path.string());
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string CommandOutput(const std::string& command)
{
    std::string output;
    // A pipe that cannot be opened gives an empty string, the same as a command that prints
    // nothing; the exit status is dropped too.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

std::string PackageListing(const std::filesystem::path& path)
{
    // `tail` drops the line naming the archive. The columns kept are length, method, packed size,
    // checksum and name; ratio, date and time (4 to 6) are left out.
    return CommandOutput("unzip -v '" + path.string() + "' | tail -n +2 | awk '{ print $1, $2, $3, $7, $8 }'");
}

namespace {

// A page that counts itself among the pages of its source still alive.
class CountedPage final : public nsPDFData::CTextPage {
public:
    explicit CountedPage(std::shared_ptr<std::atomic<int>> alive) : alive_(std::move(alive)) { ++*alive_; }
    ~CountedPage() override { --*alive_; }

private:
    // Shared rather than borrowed, so a page that outlives its source still has a counter to
    // decrease.
    std::shared_ptr<std::atomic<int>> alive_;
};

void FillTextPage(nsPDFData::CTextPage* page, const std::wstring& text)
{
    page->width = 612;
    page->height = 792;
    // Empty text leaves the page without a block, which the worker takes for a page without text.
    if (text.empty())
        return;
    auto word = new nsPDFData::CTextWord();
    word->text = text;
    word->x = 72;
    word->y = 72;
    word->width = 40;
    word->height = 12;
    word->style.fontName = L"Arial";
    word->style.size = 12;
    auto raw = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
    raw->SetBox(word->Box());
    // The word goes into `children`, while the line levels nest through `childLines`; all of them
    // share the word's box.
    raw->children.push_back(word);
    auto column = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_LINE);
    column->SetBox(word->Box());
    column->childLines.push_back(raw);
    auto block = new nsPDFData::CTextLine(nsPDFData::TEXT_KIND_BLOCK);
    block->SetBox(word->Box());
    block->childLines.push_back(column);
    page->blocks.push_back(block);
}

}  // namespace

std::unique_ptr<nsPDFData::CTextPage> MakeTextPage(const std::wstring& text)
{
    auto page = std::make_unique<nsPDFData::CTextPage>();
    FillTextPage(page.get(), text);
    return page;
}

std::unique_ptr<nsPDFData::CTextPage> FakePageSource::ConvertPage(CConversionEngine&, int pageNumber,
                                                                  const PageOptions& options, std::string& error)
{
    // The hook runs before the call is recorded: during page 2 of a job, `calls` still holds one
    // entry.
    if (onPage)
        onPage(pageNumber);
    // The counter is read before this page exists, so 0 means that every earlier page has been
    // freed.
    calls.push_back(PageCall{pageNumber, options.detectTables, options.useAreaTables, alive->load(),
                             options.ocrRotation, options.tableAreas.size(), options.imageAreas.size()});
    // A page listed in both maps is lost, since this test comes first.
    if (const auto reason = lost.find(pageNumber); reason != lost.end()) {
        error = reason->second;
        return nullptr;
    }
    // Here the error goes with a page that is still returned, and filled with `text` as usual.
    if (const auto reason = emptied.find(pageNumber); reason != emptied.end())
        error = reason->second;
    auto page = std::make_unique<CountedPage>(alive);
    FillTextPage(page.get(), text);
    return page;
}

bool FakeWriter::Begin(const ConversionJob& job, int pageCount, const std::wstring&, const std::wstring&)
{
    job_ = job;
    text_.clear();
    // The log is not cleared, so it runs on over several jobs unless the test empties it.
    log.push_back("begin " + std::to_string(pageCount));
    return true;
}

bool FakeWriter::AddPage(nsPDFData::CTextPage&, int ordinal, std::unique_ptr<PreparedPage>)
{
    log.push_back("page " + std::to_string(ordinal));
    if (onPage)
        onPage();
    // Folder outputs get their pages as they come, as page images and CSV
    // files do; a file output is written whole by the finish step.
    if (skipOutput)
        return true;
    if (IsFolderOutput(job_.format))
        std::ofstream(FsPath(job_.outputPath) / (std::to_string(ordinal) + ".jpeg")) << "page";
    else
        text_ += "page " + std::to_string(ordinal) + "\n";
    return true;
}

bool FakeWriter::Finish()
{
    log.push_back("finish");
    // With both flags set the finish fails; `skipOutput` alone reports success with no file behind
    // it.
    if (failFinish || skipOutput)
        return !failFinish;
    if (!IsFolderOutput(job_.format))
        return !WriteNewOutputFile(job_.outputPath, text_ + "end\n").empty();
    return true;
}

void FakeWriter::Abandon()
{
    log.push_back("abandon");
}

void RecordingObserver::OnConversionStatus(const ConversionStatus& status)
{
    // Called before the lock is taken, so a hook may read the statuses without a deadlock, and a
    // waiter cannot see this status until the hook has returned.
    if (hook)
        hook(status);
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_.push_back(status);
    changed_.notify_all();
}

bool RecordingObserver::WaitForResults(size_t count, std::chrono::seconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        size_t results = 0;
        for (const auto& s : statuses_)
            results += s.kind != CONVERT_PROGRESS;
        return results >= count;
    });
}

std::vector<ConversionStatus> RecordingObserver::Statuses()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
}

std::vector<ConversionStatus> RecordingObserver::Results()
{
    // Goes through Statuses() for the lock; holding the mutex here as well would deadlock, as it
    // is not recursive.
    std::vector<ConversionStatus> results;
    for (const auto& s : Statuses())
        if (s.kind != CONVERT_PROGRESS)
            results.push_back(s);
    return results;
}

}  // namespace batchtest

#include "engine/OcrRecognitionThread.h"

#include "platform/ProcessMemory.h"
#include "platform/TempFolder.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// How often the waiting caller asks its cancel, and how long the library
// gets to stop by itself between words before its thread is left.
constexpr std::chrono::milliseconds kCancelPoll{20};
constexpr std::chrono::milliseconds kStopGrace{1000};

std::atomic<size_t> g_held{0};

std::mutex g_leftMutex;
std::condition_variable g_leftEnded;
size_t g_left = 0;

// A thread left inside the library goes on using the library's own static
// objects (its shared word lists among them), the heap's and ours until it
// ends. A process that ends through exit() with one still running (a test
// program's main, which does not call EndProcessIfOcrThreadsLeft) would run
// the destructors of those objects under it and corrupt the heap: from the
// first thread left, exit() waits for every left thread first. The handler
// runs before the destructors of every object made before it, the library's
// included.
void WaitAtExitForThreadsLeft()
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(WaitForOcrThreadsLeftRunning); });
}

// One page to recognise, shared by the caller and the recognition thread,
// which may outlive the caller's wait.
struct Job {
    std::string dataFolder;
    std::string language;
    std::string imagePath;
    ocrmodule::PageRequest request;
    ocrmodule::PageResult result;
    int status = ocrmodule::kFailed;
    bool done = false;
    std::atomic<bool> stop{false};

    explicit Job(const ocrmodule::PageRequest& from)
        : dataFolder(from.dataFolder ? from.dataFolder : ""),
          language(from.language ? from.language : ""),
          imagePath(from.imagePath ? from.imagePath : ""),
          request(from)
    {
        request.dataFolder = dataFolder.c_str();
        request.language = language.c_str();
        request.imagePath = imagePath.c_str();
        request.cancelled = [](void* job) { return static_cast<Job*>(job)->stop.load(); };
        request.cancelContext = this;
    }
};

// What the caller and its recognition thread share.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;  // a job or the end for the thread
    std::condition_variable done;  // a job done, for the caller
    std::shared_ptr<Job> job;
    bool end = false;
    bool left = false;  // the caller left it to finish alone
};

class RecognitionThread {
public:
    explicit RecognitionThread(const ocrmodule::Functions& module)
        : module_(module), shared_(std::make_shared<Shared>())
    {
        ++g_held;
        try {
            thread_ = std::thread([shared = shared_, functions = &module] { Run(*shared, *functions); });
        } catch (...) {
            --g_held;
            throw;
        }
    }
    ~RecognitionThread()
    {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->end = true;
        }
        shared_->wake.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    RecognitionThread(const RecognitionThread&) = delete;
    RecognitionThread& operator=(const RecognitionThread&) = delete;

    const ocrmodule::Functions& Module() const { return module_; }

    // The job's status, or nothing when the caller's cancel came first and
    // the library did not stop: the thread is then left to finish alone.
    std::optional<int> Recognise(const std::shared_ptr<Job>& job, const std::function<bool()>& cancelled)
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->job = job;
        shared_->wake.notify_all();
        while (!job->done) {
            if (!job->stop && cancelled && cancelled())
                job->stop = true;
            if (job->stop) {
                if (shared_->done.wait_for(lock, kStopGrace, [&] { return job->done; }))
                    break;
                shared_->left = true;
                shared_->end = true;
                WaitAtExitForThreadsLeft();
                {
                    std::lock_guard<std::mutex> left(g_leftMutex);
                    ++g_left;
                }
                thread_.detach();
                return std::nullopt;
            }
            shared_->done.wait_for(lock, kCancelPoll, [&] { return job->done; });
        }
        return job->status;
    }

private:
    static void Run(Shared& shared, const ocrmodule::Functions& module)
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                shared.wake.wait(lock, [&] { return shared.job || shared.end; });
                if (!shared.job)
                    break;
                job = shared.job;
            }
            const int status = module.recognisePage(job->request, job->result);
            std::lock_guard<std::mutex> lock(shared.mutex);
            job->status = status;
            job->done = true;
            shared.job.reset();
            shared.done.notify_all();
            if (shared.left)
                break;
        }
        module.releaseThread();
        --g_held;
        // The engine's models and the page images lived in this thread's
        // heap arena: the next trim of the heap reaches it through a key.
        LeaveHeapKey();
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.left) {
            std::lock_guard<std::mutex> left(g_leftMutex);
            --g_left;
            g_leftEnded.notify_all();
        }
    }

    const ocrmodule::Functions& module_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

thread_local std::unique_ptr<RecognitionThread> t_thread;

}  // namespace

int RecogniseOnOcrThread(const ocrmodule::Functions& module, const ocrmodule::PageRequest& request,
                         ocrmodule::PageResult& result, const std::function<bool()>& cancelled)
{
    if (t_thread && &t_thread->Module() != &module)
        t_thread.reset();
    if (!t_thread)
        t_thread = std::make_unique<RecognitionThread>(module);
    auto job = std::make_shared<Job>(request);
    const std::optional<int> status = t_thread->Recognise(job, cancelled);
    if (!status) {
        // Its thread goes on alone, with what it shares; the object that
        // owned it is spent.
        t_thread.reset();
        return ocrmodule::kFailed;
    }
    result = std::move(job->result);
    return *status;
}

void EndOcrThread()
{
    t_thread.reset();
}

size_t OcrThreadsHeld()
{
    return g_held.load();
}

size_t OcrThreadsLeftRunning()
{
    std::lock_guard<std::mutex> lock(g_leftMutex);
    return g_left;
}

void WaitForOcrThreadsLeftRunning()
{
    std::unique_lock<std::mutex> lock(g_leftMutex);
    g_leftEnded.wait(lock, [] { return g_left == 0; });
}

void EndProcessIfOcrThreadsLeft(int status)
{
    if (OcrThreadsLeftRunning() == 0)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    RemovePrivateTempFolderNow();
    _exit(status);
}

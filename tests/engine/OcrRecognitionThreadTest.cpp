// Recognition runs on a thread of its own per calling thread: a cancel ends
// the caller's wait even while the library never asks its cancel, and the
// thread that was left ends on its own once the library returns. A fake
// module stands in for the library, so each case waits on events only.
#include "engine/OcrRecognitionThread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

// What the fake library does with a page: answer at once, run until its
// cancel says stop, or run until the test lets it go, asking nothing.
enum class Library { Answers, HonoursCancel, IgnoresCancel };

struct FakeLibrary {
    std::mutex mutex;
    std::condition_variable changed;
    Library mode = Library::Answers;
    int entered = 0;
    bool letGo = false;
    int released = 0;
    std::set<std::thread::id> threads;
};

FakeLibrary* g_fake = nullptr;

int FakeRecognise(const ocrmodule::PageRequest& request, ocrmodule::PageResult& result)
{
    FakeLibrary& fake = *g_fake;
    std::unique_lock<std::mutex> lock(fake.mutex);
    ++fake.entered;
    fake.threads.insert(std::this_thread::get_id());
    fake.changed.notify_all();
    if (fake.mode == Library::IgnoresCancel)
        fake.changed.wait(lock, [&] { return fake.letGo; });
    if (fake.mode == Library::HonoursCancel) {
        lock.unlock();
        while (!request.cancelled(request.cancelContext))
            std::this_thread::yield();
        return ocrmodule::kFailed;
    }
    OcrWord word;
    word.text = request.imagePath;
    result.words.push_back(word);
    return ocrmodule::kRecognised;
}

void FakeRelease()
{
    std::lock_guard<std::mutex> lock(g_fake->mutex);
    ++g_fake->released;
    g_fake->changed.notify_all();
}

const ocrmodule::Functions kFake{ocrmodule::kVersion, FakeRecognise, FakeRelease};

class OcrRecognitionThread : public ::testing::Test {
protected:
    void SetUp() override { g_fake = &fake; }
    void TearDown() override
    {
        EndOcrThread();
        WaitForOcrThreadsLeftRunning();
        g_fake = nullptr;
    }

    // Cancelled once the fake library has been entered `count` times.
    std::function<bool()> CancelAfterEntering(int count)
    {
        return [this, count] {
            std::lock_guard<std::mutex> lock(fake.mutex);
            return fake.entered >= count;
        };
    }

    int Recognise(const char* image, ocrmodule::PageResult& result, const std::function<bool()>& cancelled = {})
    {
        ocrmodule::PageRequest request;
        request.dataFolder = "data";
        request.language = "eng";
        request.imagePath = image;
        return RecogniseOnOcrThread(kFake, request, result, cancelled);
    }

    FakeLibrary fake;
};

// Pages of one caller are read on one thread of their own, which keeps the
// engine (and its models) from page to page and lets it go at the end.
TEST_F(OcrRecognitionThread, PagesOfOneCallerShareOneThreadOfTheirOwn)
{
    for (const char* image : {"a.png", "b.png"}) {
        ocrmodule::PageResult result;
        EXPECT_EQ(Recognise(image, result), ocrmodule::kRecognised);
        ASSERT_EQ(result.words.size(), 1u);
        EXPECT_EQ(result.words[0].text, image) << "the request's strings reach the library";
    }
    EXPECT_EQ(fake.threads.size(), 1u);
    EXPECT_EQ(fake.threads.count(std::this_thread::get_id()), 0u);
    EndOcrThread();
    EXPECT_EQ(fake.released, 1);
}

// A cancel reaches the library between words, and the thread stays for the
// next page.
TEST_F(OcrRecognitionThread, ACancelTheLibraryAsksEndsThePageAndKeepsTheThread)
{
    fake.mode = Library::HonoursCancel;
    ocrmodule::PageResult result;
    EXPECT_EQ(Recognise("a.png", result, CancelAfterEntering(1)), ocrmodule::kFailed);
    EXPECT_EQ(OcrThreadsLeftRunning(), 0u);
    fake.mode = Library::Answers;
    EXPECT_EQ(Recognise("b.png", result), ocrmodule::kRecognised);
    EXPECT_EQ(fake.threads.size(), 1u);
    EXPECT_EQ(fake.released, 0);
}

// The library's layout analysis never asks the cancel: the caller's wait ends
// all the same, while the library still runs; the next page gets a new
// thread, and the thread left behind lets its engine go once the library
// returns.
TEST_F(OcrRecognitionThread, ACancelEndsThePageWhileTheLibraryGoesOn)
{
    fake.mode = Library::IgnoresCancel;
    ocrmodule::PageResult result;
    EXPECT_EQ(Recognise("a.png", result, CancelAfterEntering(1)), ocrmodule::kFailed);
    EXPECT_TRUE(result.words.empty());
    EXPECT_EQ(OcrThreadsLeftRunning(), 1u);
    {
        std::lock_guard<std::mutex> lock(fake.mutex);
        EXPECT_EQ(fake.released, 0) << "the library is still at work";
        fake.mode = Library::Answers;
    }
    EXPECT_EQ(Recognise("b.png", result), ocrmodule::kRecognised);
    EXPECT_EQ(fake.threads.size(), 2u);
    {
        std::lock_guard<std::mutex> lock(fake.mutex);
        fake.letGo = true;
    }
    fake.changed.notify_all();
    WaitForOcrThreadsLeftRunning();
    EXPECT_EQ(fake.released, 1) << "the thread left behind let its engine go";
    EXPECT_EQ(OcrThreadsLeftRunning(), 0u);
}

// What the library's own static objects stand for in the process that ends
// below: made before any thread is left, their end is an exit handler run
// in the order of static destructors.
struct ExitOrder {
    std::mutex mutex;
    std::condition_variable changed;
    bool exiting = false;
    bool destroyed = false;
    bool released = false;
};

ExitOrder* g_exit = nullptr;

// Whether the thread `tid` of this process sleeps.
bool Sleeps(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

// Leaves a recognition thread inside the fake library and ends the process
// through exit(). The library lets the thread go only once exit() has begun
// and the main thread waits in it: on the left thread, or, past the end of
// the library's objects, in their destructor; the thread's release of its
// engine then finds them whole, or ends the process with status 3.
[[noreturn]] void EndWithAThreadLeftInTheLibrary()
{
    static FakeLibrary library;
    static ExitOrder order;
    g_fake = &library;
    g_exit = &order;
    library.mode = Library::IgnoresCancel;
    // The library's objects end after every handler registered later.
    std::atexit([] {
        std::unique_lock<std::mutex> lock(g_exit->mutex);
        g_exit->destroyed = true;
        g_exit->changed.wait(lock, [] { return g_exit->released; });
    });
    const ocrmodule::Functions fake{
        ocrmodule::kVersion, FakeRecognise, [] {
            std::lock_guard<std::mutex> lock(g_exit->mutex);
            if (g_exit->destroyed)
                _exit(3);
            g_exit->released = true;
            g_exit->changed.notify_all();
        }};
    static const ocrmodule::Functions module = fake;
    ocrmodule::PageRequest request;
    request.imagePath = "a.png";
    ocrmodule::PageResult result;
    const int status = RecogniseOnOcrThread(module, request, result, [] {
        std::lock_guard<std::mutex> lock(g_fake->mutex);
        return g_fake->entered >= 1;
    });
    if (status != ocrmodule::kFailed || OcrThreadsLeftRunning() != 1)
        _exit(4);
    // Lets the library go once the main thread sleeps inside exit().
    const pid_t mainThread = gettid();
    std::thread([mainThread] {
        {
            std::unique_lock<std::mutex> lock(g_exit->mutex);
            g_exit->changed.wait(lock, [] { return g_exit->exiting; });
        }
        while (!Sleeps(mainThread))
            std::this_thread::yield();
        std::lock_guard<std::mutex> lock(g_fake->mutex);
        g_fake->letGo = true;
        g_fake->changed.notify_all();
    }).detach();
    std::atexit([] {
        std::lock_guard<std::mutex> lock(g_exit->mutex);
        g_exit->exiting = true;
        g_exit->changed.notify_all();
    });
    std::exit(0);
}

// A process whose recognition thread was left inside the library, and that
// then ends through exit() (a test program's main): the library's static
// objects outlive that thread's last call into it.
TEST(OcrRecognitionThreadExit, ExitWaitsForAThreadLeftInTheLibraryBeforeItsObjectsEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndWithAThreadLeftInTheLibrary(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

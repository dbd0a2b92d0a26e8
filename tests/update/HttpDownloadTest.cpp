/*
 * Tests the download engine below the dialogs: the manager's events, the verdict on a finished
 * file, the receive buffer, deletion during a stall, the address rule and the limits for each kind
 * of download. Most tests script a loopback server, add a task to a RecordingManager and run the
 * event loop until that task's verdict appears. The manager reports a connected status first and a
 * finish later, and the finish drains the last bytes into a file before judging it. Tests about
 * limits and deletion also look at the server's Expired(), which tells a download that ended by
 * itself from one that waited for the server.
 */
#include "update/DownloadAddress.h"
#include "update/HttpDownload.h"

#include "model/Encoding.h"
#include "platform/TempFolder.h"
#include "tests/update/LoopbackServer.h"

#include <QObject>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

// A manager that behaves as a dialog does: drains into a data file of its
// own, and on the finished event judges the file.
class RecordingManager : public FCHttpDownloadManager {
public:
    // The temporary file exists and is empty from here on, so Data() can read it even when nothing
    // was received.
    RecordingManager() : m_dataFile(MakeTempFileName()) {}
    ~RecordingManager() override
    {
        // With an error code, remove() reports a failure there and does not throw, which a
        // destructor must not do.
        std::error_code ec;
        std::filesystem::remove(WideToPathBytes(m_dataFile), ec);
    }

    // Also called when no connection came about; the status is 0 then.
    void OnConnected(FCHttpDownload& download) override { connectedStatus[download.TaskId()] = download.HttpStatus(); }
    // The bytes still in the buffer go to the file before the verdict, which compares the file's
    // size with the announced length. Judged first, a complete download could look short.
    void OnFinished(FCHttpDownload& download) override
    {
        Drain(download);
        verdict[download.TaskId()] = JudgeDownloadResult(download, m_dataFile);
        finishedAt = std::chrono::steady_clock::now();
    }
    // Appends, because one download may be drained several times. The stream closes at the end of
    // the function, so the bytes are in the file before anyone measures it.
    void Drain(FCHttpDownload& download)
    {
        const std::vector<char> bytes = download.TakeReceivedData();
        std::ofstream out(WideToPathBytes(m_dataFile), std::ios::binary | std::ios::app);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Data() const
    {
        std::ifstream in(WideToPathBytes(m_dataFile), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Keyed by task id. Tests wait with count(), as operator[] would create an entry with status 0
    // or an empty verdict, and an empty verdict means success.
    std::map<int, int> connectedStatus;
    std::map<int, std::wstring> verdict;
    std::optional<std::chrono::steady_clock::time_point> finishedAt;

private:
    std::wstring m_dataFile;
};

// Builds a description task and replaces its limits, so that a test can choose them freely. The
// defaults are 1,048,576 bytes and 10 seconds; a totalMs of 0 is the value that installers get.
DownloadTaskInfo Task(const std::wstring& url, int64_t maxBytes = 1 << 20, int64_t totalMs = 10000)
{
    DownloadTaskInfo task = DownloadTaskInfo::ForKind(DownloadKind::Description, url, L"5.2.0.0");
    task.maxBytes = maxBytes;
    task.totalTimeoutMs = totalMs;
    return task;
}

// One row of the outcome table: the script of the server, the limits of the task and what the
// manager must have recorded.
struct ServerCase {
    const char* what;
    std::function<ScriptedAnswer(const std::string& path)> script;
    int64_t maxBytes;
    int64_t totalMs;
    std::wstring verdict;    // empty = good
    int status;              // at the connected event
    std::string data;        // what reached the file, when checked
};

// Runs every row with a server and a manager of its own, from good answers over HTTP errors,
// redirects and size limits to a server that never answers.
TEST(HttpDownload, OutcomesAgainstTheLoopbackServer)
{
    const std::string body = "<Update><Version>9.9.9.9</Version></Update>";
    // Built without a length so that a false one can be added by hand: 1000 bytes announced, 500
    // sent, then the connection closes. The 500 bytes still reach the file, but the verdict is
    // "Read Error".
    ScriptedAnswer shortRead = ScriptedAnswer::Ok(std::string(500, 'a'), false);
    shortRead.head += "\r\nContent-Length: 1000";
    ScriptedAnswer stall;
    stall.stall = true;
    // A body of 3000 bytes against a limit of 2000 must fail both with a Content-Length, where the
    // excess is known early, and without one, where it shows only while reading.
    const ServerCase cases[] = {
        {"200 with Content-Length", [&](const std::string&) { return ScriptedAnswer::Ok(body); }, 1 << 20, 10000,
         L"", 200, body},
        {"200 without Content-Length", [&](const std::string&) { return ScriptedAnswer::Ok(body, false); }, 1 << 20,
         10000, L"", 200, body},
        {"Content-Length 1000, 500 bytes, closed", [&](const std::string&) { return shortRead; }, 1 << 20, 10000,
         L"Read Error", 200, std::string(500, 'a')},
        {"403", [](const std::string&) { return ScriptedAnswer::Status(403, "Forbidden"); }, 1 << 20, 10000,
         L"403 error : Forbidden", 403, ""},
        {"404 with a body", [](const std::string&) { return ScriptedAnswer::Status(404, "Not Found", "gone"); },
         1 << 20, 10000, L"404 error : Not Found", 404, "gone"},
        {"407", [](const std::string&) { return ScriptedAnswer::Status(407, "Proxy Authentication Required"); },
         1 << 20, 10000, L"407 error : Proxy Authentication Required", 407, ""},
        {"500", [](const std::string&) { return ScriptedAnswer::Status(500, "Internal Server Error"); }, 1 << 20,
         10000, L"Download Error, status code : 500", 500, ""},
        {"302 to another loopback path",
         [&](const std::string& path) {
             // The second request asks for "/moved/file" and gets the body, so the status at the
             // connected event is the final 200 and not the 302.
             return path == "/file" ? ScriptedAnswer::Redirect("/moved/file") : ScriptedAnswer::Ok(body);
         },
         1 << 20, 10000, L"", 200, body},
        {"302 to a file: address",
         [](const std::string&) { return ScriptedAnswer::Redirect("file:///etc/passwd"); }, 1 << 20, 10000,
         L"Download Error, status code : 302", 302, ""},
        {"a body above the size limit, with its length",
         [](const std::string&) { return ScriptedAnswer::Ok(std::string(3000, 'b')); }, 2000, 10000,
         L"Read Error", 200, ""},
        {"a body above the size limit, without a length",
         [](const std::string&) { return ScriptedAnswer::Ok(std::string(3000, 'b'), false); }, 2000, 10000,
         L"Read Error", 200, ""},
        {"accepts and never answers, limit 1 s", [&](const std::string&) { return stall; }, 1 << 20, 1000,
         L"Download Error, status code : 0", 0, ""},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(c.script, 4, std::chrono::minutes(2));
        // Declared after the server and so destroyed before it, which ends a download before its
        // server goes away.
        RecordingManager manager;
        // A new manager in every round also means an empty data file, so bytes of one row cannot
        // count for the next.
        const int id = manager.AddDownload(Task(server.WUrl("/file"), c.maxBytes, c.totalMs));
        ASSERT_TRUE(WaitUntil([&] { return manager.verdict.count(id) == 1; }));
        EXPECT_EQ(manager.verdict[id], c.verdict);
        EXPECT_EQ(manager.connectedStatus[id], c.status);
        // An empty expectation means "not checked", so rows such as the size limits say nothing
        // about what was written before the failure.
        if (!c.data.empty()) {
            EXPECT_EQ(manager.Data(), c.data);
        }
        EXPECT_EQ(manager.GetDownloadCount(), 0) << "the manager drops a finished download";
        // Only the row of the silent server uses 1000 ms. That server would hold on for two
        // minutes, so a verdict before then comes from the task's limit.
        if (c.totalMs == 1000) {
            // Its own limit ended it, not the server's end.
            EXPECT_FALSE(server.Expired()) << "the download waited for the stalled server";
        }
    }
}

// The rule for addresses applies to the target of a redirect as well as to the first address.
TEST(HttpDownload, RedirectsAreJudgedBeforeTheyAreFollowed)
{
    // A redirect to plain http on another host is refused without reaching
    // it (the name is reserved and never resolves, and is not asked for).
    LoopbackServer server([](const std::string&) { return ScriptedAnswer::Redirect("http://update.example/x"); },
                          4, std::chrono::minutes(2));
    RecordingManager manager;
    const int id = manager.AddDownload(Task(server.WUrl("/file")));
    ASSERT_TRUE(WaitUntil([&] { return manager.verdict.count(id) == 1; }));
    EXPECT_FALSE(manager.verdict[id].empty());
    // The first request was made and the redirect was not followed back to this server either.
    EXPECT_EQ(server.Paths(), std::vector<std::string>{"/file"});
}

// A refused connection still produces both events, so a dialog that waits for the finish is not
// left hanging.
TEST(HttpDownload, NothingListeningIsStatusZeroAtConnect)
{
    RecordingManager manager;
    const int port = LoopbackServer::UnusedPort();
    const int id = manager.AddDownload(Task(L"http://127.0.0.1:" + std::to_wstring(port) + L"/x"));
    ASSERT_TRUE(WaitUntil([&] { return manager.verdict.count(id) == 1; }));
    // at() throws when the connected event never came; operator[] would make up the very 0 that is
    // expected here.
    EXPECT_EQ(manager.connectedStatus.at(id), 0);
    EXPECT_EQ(manager.verdict[id], L"Download Error, status code : 0");
}

TEST(HttpDownload, AddressesOutsideTheRuleStartNoConnection)
{
    // A non-loopback http address fails inside the engine as well, before any
    // connection (protocol refused), so no other host is reached.
    RecordingManager manager;
    // AddDownload() still gives out an id, and the refusal arrives through the usual events.
    const int id = manager.AddDownload(Task(L"file:///etc/hostname"));
    ASSERT_TRUE(WaitUntil([&] { return manager.verdict.count(id) == 1; }));
    EXPECT_EQ(manager.connectedStatus.at(id), 0);
    EXPECT_TRUE(manager.Data().empty());
}

// Deletes a download at two points where its receiver is blocked: before any answer, and inside a
// read after part of the body. In both the delete must interrupt the wait and not sit it out.
TEST(HttpDownload, DeletingAStalledDownloadReturnsWhileItStalls)
{
    ScriptedAnswer beforeAnswer;
    beforeAnswer.stall = true;
    // Ten bytes of an announced thousand, after which the connection stays open, so the client
    // keeps waiting for the other 990.
    ScriptedAnswer inRead = ScriptedAnswer::Ok(std::string(10, 'r'), false);
    inRead.head += "\r\nContent-Length: 1000";
    inRead.stallAfterBody = true;
    for (const ScriptedAnswer& answer : {beforeAnswer, inRead}) {
        SCOPED_TRACE(answer.stall ? "before the answer" : "in a read");
        LoopbackServer server([&](const std::string&) { return answer; }, 2, std::chrono::minutes(2));
        RecordingManager manager;
        // With a total limit of 0 instead of a short one, no timeout of the task can end the stall
        // in place of the delete.
        const int id = manager.AddDownload(Task(server.WUrl("/stall"), 1 << 20, 0));
        ASSERT_TRUE(WaitUntil([&] { return !server.Paths().empty(); }));
        if (answer.stallAfterBody) {
            ASSERT_TRUE(WaitUntil([&] { return manager.connectedStatus.count(id) == 1; }));
            EXPECT_EQ(manager.connectedStatus[id], 200);
            // Ten bytes counted means that the receiver has taken all there is and is waiting for
            // more.
            ASSERT_TRUE(WaitUntil([&] { return manager.FindDownload(id)->ReadSpeed().totalBytes == 10; }));
        }
        // RemoveAt() takes a position in the list, not a task id, so the id is translated first.
        manager.RemoveAt(manager.FindByTaskId(id));
        EXPECT_FALSE(server.Expired()) << "the delete waited for the stall to end";
        EXPECT_EQ(manager.GetDownloadCount(), 0);
    }
}

// Nothing drains this download before it finishes, as RecordingManager takes data only in
// OnFinished(). The receiver must therefore stop at the buffer limit and go on once the test
// itself takes the data.
TEST(HttpDownload, AnUndrainedBodyNeverHoldsMoreThanTheBufferLimit)
{
    ScriptedAnswer big = ScriptedAnswer::Ok("", false);
    // 64 MiB on offer against a size limit of 512 MiB, so the transfer stops because of the buffer
    // and not because of the task's limit.
    big.generatedBytes = int64_t{64} << 20;
    LoopbackServer server([&](const std::string&) { return big; }, 2, std::chrono::minutes(2));
    RecordingManager manager;
    const int id = manager.AddDownload(Task(server.WUrl("/big"), int64_t{512} << 20, 0));
    // The download belongs to the manager, so this pointer must not be used after DeleteAll().
    FCHttpDownload* download = manager.FindDownload(id);
    ASSERT_NE(download, nullptr);
    // Fills up to the bound and stays there.
    ASSERT_TRUE(WaitUntil([&] { return download->BufferHighWater() + 64 * 1024 >= kReceiveBufferLimit; }));
    ASSERT_TRUE(WaitUntil([&] { return download->IsWaitingForRoom(); })) << "the receiver waits for a take";
    EXPECT_LE(download->BufferHighWater(), kReceiveBufferLimit);
    // As nothing has been taken yet, all bytes received so far are still in the buffer and the
    // total cannot exceed the limit.
    EXPECT_LE(download->ReadSpeed().totalBytes, static_cast<int64_t>(kReceiveBufferLimit));
    // A take makes room again.
    EXPECT_GT(download->TakeReceivedData().size(), kReceiveBufferLimit / 2);
    // A total above the limit is possible only if the receiver went on after the take.
    ASSERT_TRUE(WaitUntil([&] { return download->ReadSpeed().totalBytes > static_cast<int64_t>(kReceiveBufferLimit); }));
    // Deletes in the middle of the transfer, with the server still sending.
    manager.DeleteAll();
    EXPECT_FALSE(server.Expired()) << "the delete waited for the server to end";
}

// Two managers number their tasks independently from 1, so an id means something only together
// with its manager.
TEST(HttpDownload, TaskIdsCountPerManager)
{
    LoopbackServer server([](const std::string&) { return ScriptedAnswer::Ok("x"); }, 4, std::chrono::minutes(2));
    RecordingManager first;
    EXPECT_EQ(first.AddDownload(Task(server.WUrl("/a"))), 1);
    EXPECT_EQ(first.AddDownload(Task(server.WUrl("/b"))), 2);
    RecordingManager second;
    EXPECT_EQ(second.AddDownload(Task(server.WUrl("/c"))), 1);
    // Waits for all three, so that each request has been answered before the managers and the
    // server are destroyed.
    ASSERT_TRUE(WaitUntil([&] { return first.verdict.size() == 2 && second.verdict.size() == 1; }));
}

TEST(HttpDownload, TheRequestCarriesTheProgramsUserAgent)
{
    LoopbackServer server([](const std::string&) { return ScriptedAnswer::Ok("x"); }, 2, std::chrono::minutes(2));
    RecordingManager manager;
    const int id = manager.AddDownload(Task(server.WUrl("/ua")));
    ASSERT_TRUE(WaitUntil([&] { return manager.verdict.count(id) == 1; }));
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(server.Requests().size(), 1u);
    // The trailing line break is part of the search, so nothing may follow "(Linux)" in the
    // header.
    EXPECT_NE(server.Requests()[0].find("User-Agent: Pagewright/5.2.0.0 (Linux)\r\n"), std::string::npos);
}

TEST(HttpDownload, AMonitorAsksItsContextToDrainEveryHalfSecond)
{
    QObject context;
    std::vector<int> calls;
    // Declared before it is filled, because the handler captures it in order to delete it.
    std::unique_ptr<CDownloadMonitor> monitor;
    monitor = std::make_unique<CDownloadMonitor>(7, &context, [&](int id) {
        // Recorded before the reset: the handler may be destroyed together with the monitor, and
        // its captures must not be used after that.
        calls.push_back(id);
        monitor.reset();  // a handler may delete its monitor
    });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return !calls.empty(); }));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 470ms) << "no drain before half a second";
    // Exactly one call with the id given at the start: a second tick after the reset would add
    // another 7.
    EXPECT_EQ(calls, std::vector<int>{7});
    EXPECT_EQ(monitor, nullptr) << "the deleted monitor asks no more";
}

// Feeds the verdict function with plain numbers. With a length above 0 the file size decides, so
// 10 of 10 bytes is good even when the transfer reported a failure, and 9 of 10 is a "Read Error"
// even when it reported success. A length of 0 means unknown, and the transfer's own result
// decides.
TEST(DownloadVerdict, TableOfStatusLengthAndFile)
{
    struct Case {
        int status;
        int64_t length;
        bool result;
        int64_t fileSize;
        std::wstring verdict;
    };
    // 5 << 30 is 5,368,709,120. Less 2^32 that is 1,073,741,824, which has the same low 32 bits,
    // so a comparison cut to 32 bits would take the short file for complete.
    const int64_t big = int64_t{5} << 30;  // above 32 bits
    const Case cases[] = {
        {200, 10, false, 10, L""},
        {206, 10, true, 10, L""},
        {200, 10, true, 9, L"Read Error"},
        {200, 0, true, 123, L""},
        {200, 0, false, 123, L"Read Error"},
        {200, big, true, big, L""},
        {200, big, true, big - (int64_t{1} << 32), L"Read Error"},
        {403, 0, true, 0, L"403 error : Forbidden"},
        {404, 4, true, 4, L"404 error : Not Found"},
        {407, 0, true, 0, L"407 error : Proxy Authentication Required"},
        {0, 0, false, 0, L"Download Error, status code : 0"},
        {302, 0, false, 0, L"Download Error, status code : 302"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeDownloadResult(c.status, c.length, c.result, c.fileSize), c.verdict)
            << c.status << " " << c.length << " " << c.fileSize;
}

TEST(DownloadAddress, HttpsAnywhereHttpOnlyToThisMachine)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://www.pagewright.example/xml/Pagewright_Win.xml", true},
        {"HTTPS://www.pagewright.example/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:99/x", true},
        {"http://www.pagewright.example/xml/Pagewright_Win.xml", false},
        {"http://127.0.0.1@evil.example/x", false},
        {"http://127.0.0.2/x", false},
        {"file:///etc/passwd", false},
        {"ftp://127.0.0.1/x", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
        {"https://a.example/ x", false},
        {"/relative/path", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(IsAllowedDownloadAddress(std::string(url)), allowed) << url;
}

// Pins the limits of each kind: 262,144 bytes in 30 seconds for a description, 4,194,304 in 60
// seconds for a picture and 536,870,912 for an installer, whose total time is 0.
TEST(DownloadTaskInfo, LimitsByKind)
{
    const auto description = DownloadTaskInfo::ForKind(DownloadKind::Description, L"https://a.example/", L"5.2.0.0");
    const auto picture = DownloadTaskInfo::ForKind(DownloadKind::Picture, L"https://a.example/", L"5.2.0.0");
    const auto installer = DownloadTaskInfo::ForKind(DownloadKind::Installer, L"https://a.example/", L"5.2.0.0");
    EXPECT_EQ(description.maxBytes, 256 * 1024);
    EXPECT_EQ(description.totalTimeoutMs, 30000);
    EXPECT_EQ(picture.maxBytes, 4 * 1024 * 1024);
    EXPECT_EQ(picture.totalTimeoutMs, 60000);
    EXPECT_EQ(installer.maxBytes, int64_t{512} * 1024 * 1024);
    EXPECT_EQ(installer.totalTimeoutMs, 0);
    EXPECT_EQ(installer.userAgent, L"Pagewright/5.2.0.0 (Linux)");
}

// The file is created together with its name, so the name is taken from then on. Both files exist
// at the same time here, which makes the comparison of the names meaningful.
TEST(MakeTempFileName, NewEmptyPrivateFiles)
{
    const std::wstring first = MakeTempFileName();
    const std::wstring second = MakeTempFileName();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    const std::filesystem::path path(WideToPathBytes(first));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(path.parent_path(), PrivateTempFolder());
    // The caller has to remove such files; nothing else in the test does.
    std::filesystem::remove(path);
    std::filesystem::remove(WideToPathBytes(second));
}

}  // namespace

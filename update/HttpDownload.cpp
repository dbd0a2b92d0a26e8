/*
 * Runs each HTTP transfer on a thread of its own and reports its progress through polled flags and
 * a message queue. The thread fills a bounded buffer, sets m_connected once the final answer's
 * headers are known and m_finished when it ends. Two watchers look at these flags one after the
 * other and post CONNECTED, then FINISHED, to the manager. Its queue calls OnConnected and
 * OnFinished and removes the download after the second. Whoever takes the received bytes also
 * makes room for more: a full buffer holds the transfer thread back.
 */
#include "update/HttpDownload.h"

#include "model/Encoding.h"
#include "platform/TempFolder.h"
#include "update/DownloadAddress.h"

#include <QMetaObject>
#include <QObject>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

// Both watchers use this interval in turn, so even a download that ends at once takes about 400
// ms, plus the pump's 50, to be reported as finished.
constexpr int kWatchMs = 200;
constexpr int kPumpMs = 50;
// The longest sleep of the transfer loop before it looks at the stop flag again.
constexpr int kPollMs = 100;
// Given to libcurl and also used by OnHeader, so both agree on which redirect is the last one
// followed. It is a long because curl_easy_setopt reads a long from its variable arguments.
constexpr long kMaxRedirects = 5;

void InitCurlOnce()
{
    // Not thread-safe itself: the first download is made on the UI thread.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but white space becomes an empty string.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// A Location value resolved against the address that answered with it.
std::string ResolveLocation(const char* base, const std::string& location)
{
    std::string resolved;
    CURLU* handle = curl_url();
    if (!handle)
        return resolved;
    // The base goes in first: libcurl resolves a second address against the one already in the
    // handle, so "c" after the path "/a/b" becomes "/a/c". A failure leaves the result empty,
    // which IsAllowedDownloadAddress refuses.
    if (curl_url_set(handle, CURLUPART_URL, base, 0) == CURLUE_OK &&
        curl_url_set(handle, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* url = nullptr;
        if (curl_url_get(handle, CURLUPART_URL, &url, 0) == CURLUE_OK && url)
            resolved = url;
        curl_free(url);
    }
    curl_url_cleanup(handle);
    return resolved;
}

}  // namespace

std::wstring DownloadUserAgent(const std::wstring& version)
{
    return L"Pagewright/" + version + L" (Linux)";
}

DownloadTaskInfo DownloadTaskInfo::ForKind(DownloadKind kind, const std::wstring& url, const std::wstring& version)
{
    DownloadTaskInfo task;
    task.url = url;
    task.userAgent = DownloadUserAgent(version);
    switch (kind) {
    case DownloadKind::Description:
        // 262144 bytes. Run gives this limit to libcurl, and OnBody counts against it as well.
        task.maxBytes = 256 << 10;
        task.totalTimeoutMs = 30000;
        break;
    case DownloadKind::Picture:
        task.maxBytes = 4 << 20;
        task.totalTimeoutMs = 60000;
        break;
    case DownloadKind::Installer:
        task.maxBytes = int64_t{512} << 20;
        // 0 means no overall limit, since a large file may take long on a slow line. The
        // connection and low-speed settings still apply.
        task.totalTimeoutMs = 0;
        break;
    }
    return task;
}

// ---- statistics -------------------------------------------------------------

FCHttpDownload::CCalculateSpeed::CCalculateSpeed()
{
    m_startTick = NowMs();
    m_lastTick = m_startTick;
    StartTimer(1000);
}

int64_t FCHttpDownload::CCalculateSpeed::NowMs()
{
    // The steady clock does not jump when the system time is changed, so intervals cannot turn
    // negative.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FCHttpDownload::CCalculateSpeed::AddBytes(int64_t count)
{
    // The transfer thread adds bytes while the timer and Read use the same counters, hence the
    // lock.
    std::lock_guard lock(m_lock);
    m_bytesSinceLastTick += count;
    m_totalBytes += count;
}

void FCHttpDownload::CCalculateSpeed::OnTimer()
{
    bool ended = false;
    {
        std::lock_guard lock(m_lock);
        // −1 means that the transfer is still running; MarkFinished puts the end time here.
        if (m_endTick == -1) {
            const int64_t now = NowMs();
            int64_t elapsed = now - m_lastTick;
            // Avoids a division by zero by assuming 100 ms.
            if (elapsed == 0)
                elapsed = 100;
            // Bytes per second over the last interval only, not an average: 30000 bytes in 1500 ms
            // give 20000.
            m_currentSpeed = m_bytesSinceLastTick * 1000 / elapsed;
            m_lastTick = now;
            m_bytesSinceLastTick = 0;
        } else {
            ended = true;
        }
    }
    // The timer is stopped here and not in MarkFinished, which runs on the transfer thread. The
    // lock is already released at this point.
    if (ended)
        StopTimer();
}

void FCHttpDownload::CCalculateSpeed::MarkFinished()
{
    std::lock_guard lock(m_lock);
    const int64_t now = NowMs();
    m_endTick = now;
    // A transfer shorter than the first tick has no measured speed yet, so it is worked out from
    // what has arrived: 2000 bytes in 400 ms give 5000. A speed already measured is kept as the
    // final one.
    if (m_currentSpeed == 0) {
        int64_t elapsed = now - m_lastTick;
        if (elapsed == 0)
            elapsed = 100;
        m_currentSpeed = m_bytesSinceLastTick * 1000 / elapsed;
    }
}

FCHttpDownload::SpeedReading FCHttpDownload::CCalculateSpeed::Read() const
{
    std::lock_guard lock(m_lock);
    return {m_currentSpeed, m_totalBytes};
}

// ---- receive buffer ---------------------------------------------------------

bool FCHttpDownload::CReceiveBuffer::Append(const char* data, size_t count, const std::atomic<bool>& stop)
{
    std::unique_lock lock(m_lock);
    // Set and cleared under the lock, which is given up only during a real wait. Another thread
    // therefore sees true only while the transfer is blocked.
    m_waiting = true;
    // An empty buffer accepts a block of any size. Otherwise a block larger than the limit would
    // wait for ever.
    m_room.wait(lock, [&] {
        return stop.load() || m_data.empty() || m_data.size() + count <= kReceiveBufferLimit;
    });
    m_waiting = false;
    // Stop wins even when there is room. The block is dropped, and OnBody then makes libcurl end
    // the transfer.
    if (stop.load())
        return false;
    m_data.insert(m_data.end(), data, data + count);
    m_highWater = std::max(m_highWater, m_data.size());
    return true;
}

std::vector<char> FCHttpDownload::CReceiveBuffer::Take()
{
    std::vector<char> taken;
    {
        std::lock_guard lock(m_lock);
        // The swap keeps the lock short: the caller can write the bytes to disk while the transfer
        // goes on filling the emptied buffer.
        taken.swap(m_data);
    }
    m_room.notify_all();
    return taken;
}

// The stop flag is set without this lock, so the lock is taken and released once before notifying.
// A waiter has then either not tested its condition yet and will see the flag, or is already
// asleep and gets the signal. Without this the signal could fall between its test and its sleep
// and be lost. Set the flag before calling.
void FCHttpDownload::CReceiveBuffer::Wake()
{
    { std::lock_guard lock(m_lock); }
    m_room.notify_all();
}

bool FCHttpDownload::CReceiveBuffer::IsWaitingForRoom() const
{
    std::lock_guard lock(m_lock);
    return m_waiting;
}

size_t FCHttpDownload::CReceiveBuffer::HighWater() const
{
    std::lock_guard lock(m_lock);
    return m_highWater;
}

// ---- one download -----------------------------------------------------------

// The thread's view of the transfer; lives on the thread's stack.
struct FCHttpDownload::Transfer {
    CURL* easy = nullptr;
    // Body bytes accepted into the buffer so far, compared with maxBytes.
    int64_t received = 0;
    bool sawLocation = false;      // the current response named a redirect
    // Counts the redirects let through, so that OnHeader can tell an intermediate answer from the
    // final one.
    int redirectsSeen = 0;
    bool refused = false;           // a redirect broke the address rule, or too large
};

FCHttpDownload::FCHttpDownload(int taskId, const DownloadTaskInfo& task, FCHttpDownloadManager* owner)
    : m_taskId(taskId), m_task(task), m_owner(owner)
{
    InitCurlOnce();
    // Made here and not on the thread, so that the destructor has a handle to wake the thread
    // with. If it is null, Run makes no transfer and reports a failure.
    m_multi = curl_multi_init();
    m_connectWatcher.StartTimer(kWatchMs);
    // Started last, because Run uses m_multi at once.
    m_thread = std::thread([this] { Run(); });
}

FCHttpDownload::~FCHttpDownload()
{
    // The order matters. The watchers stop first so that nothing more is posted for this download.
    // The stop flag is set before both wake-ups, since a woken thread tests it and would otherwise
    // go back to sleep; one wake-up ends the poll in Run, the other a wait in Append.
    m_connectWatcher.StopTimer();
    m_finishWatcher.StopTimer();
    m_stop.store(true);
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    m_buffer.Wake();
    if (m_thread.joinable())
        m_thread.join();
    // Only after the join, because the thread uses this handle until it ends.
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

void FCHttpDownload::MarkConnected(int status, int64_t contentLength)
{
    // The first call wins, so Run can call this again at the end without harm to the real values.
    if (m_connected.load())
        return;
    m_httpStatus.store(status);
    // libcurl's −1 for an unknown length becomes 0, which JudgeDownloadResult reads as no length
    // given.
    m_contentLength.store(std::max<int64_t>(contentLength, 0));
    // Set last: whoever sees it true also finds the status and the length.
    m_connected.store(true);
}

size_t FCHttpDownload::HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    // The pair lives on Run's stack and is valid for as long as the transfer handle is in use.
    auto* self = static_cast<std::pair<FCHttpDownload*, Transfer*>*>(user);
    return self->first->OnHeader(data, size * count, *self->second);
}

size_t FCHttpDownload::WriteCallback(char* data, size_t size, size_t count, void* user)
{
    auto* self = static_cast<std::pair<FCHttpDownload*, Transfer*>*>(user);
    return self->first->OnBody(data, size * count, *self->second);
}

size_t FCHttpDownload::OnHeader(const char* data, size_t count, Transfer& transfer)
{
    // Taking fewer bytes than offered makes libcurl abort the transfer; the returns of 0 below and
    // in OnBody work the same way.
    if (m_stop.load())
        return 0;
    const std::string_view line(data, count);
    // A status line begins each new answer, so the Location of the previous one no longer counts.
    if (StartsWithNoCase(line, "HTTP/")) {
        transfer.sawLocation = false;
        return count;
    }
    long code = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
    const bool redirectCode = code >= 300 && code < 400;
    if (redirectCode && StartsWithNoCase(line, "Location:")) {
        // Judged before the library follows it: only https, or http to
        // this machine, may be reached by a redirect.
        char* current = nullptr;
        curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &current);
        // 9 is the length of "Location:". The value may be relative, so it is resolved before it
        // is judged.
        const std::string target = ResolveLocation(current ? current : "", Trim(line.substr(9)));
        if (!IsAllowedDownloadAddress(target)) {
            transfer.refused = true;
            return 0;
        }
        transfer.sawLocation = true;
        return count;
    }
    // The blank line ends an answer's headers. Interim 1xx answers are passed over, as is a
    // redirect that will be followed. With five redirects already followed, a sixth counts as the
    // final answer and its 3xx status is reported, as is a 3xx without a Location.
    if (line == "\r\n" || line == "\n") {
        if (code >= 100 && code < 200)
            return count;
        if (redirectCode && transfer.sawLocation && transfer.redirectsSeen < kMaxRedirects) {
            ++transfer.redirectsSeen;
            return count;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        MarkConnected(static_cast<int>(code), length);
    }
    return count;
}

size_t FCHttpDownload::OnBody(const char* data, size_t count, Transfer& transfer)
{
    if (m_stop.load())
        return 0;
    // Checked before the bytes are stored, so the buffer never receives more than the limit in
    // total; exactly maxBytes still passes. This also covers a body that arrives without an
    // announced length.
    if (m_task.maxBytes > 0 && transfer.received + static_cast<int64_t>(count) > m_task.maxBytes) {
        transfer.refused = true;
        return 0;
    }
    // May block the transfer thread until the buffer is emptied, which slows the sender down
    // instead of using more memory.
    if (!m_buffer.Append(data, count, m_stop))
        return 0;
    transfer.received += static_cast<int64_t>(count);
    m_speed.AddBytes(static_cast<int64_t>(count));
    return count;
}

void FCHttpDownload::Run()
{
    CURLM* multi = static_cast<CURLM*>(m_multi);
    Transfer transfer;
    transfer.easy = curl_easy_init();
    std::pair<FCHttpDownload*, Transfer*> self{this, &transfer};
    // Stays in place when a handle could not be made, so that the download ends as failed.
    CURLcode result = CURLE_FAILED_INIT;

    if (multi && transfer.easy) {
        const std::string url = WStringToUtf8(m_task.url);
        const std::string agent = WStringToUtf8(m_task.userAgent);
        // Plain http only ever for this machine, which the tests use.
        const char* protocols = IsLoopbackHttpAddress(url) ? "http,https" : "https";
        CURL* easy = transfer.easy;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
        // For an https start this is stricter than OnHeader: a redirect to plain http is refused
        // even to this machine. For a start on this machine http is allowed here, and OnHeader
        // keeps it to this machine.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps libcurl from using signals for its timeouts, which would not suit a program with
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // This machine is never reached through a proxy from the environment.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_task.connectTimeoutMs));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_task.lowSpeedBytesPerSecond));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_task.lowSpeedSeconds));
        if (m_task.totalTimeoutMs > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_task.totalTimeoutMs));
        if (m_task.maxBytes > 0)
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_task.maxBytes));
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &FCHttpDownload::HeaderCallback);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &self);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &FCHttpDownload::WriteCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &self);

        if (curl_multi_add_handle(multi, easy) == CURLM_OK) {
            // The result if the loop ends without a completion message, for instance because of a
            // stop.
            result = CURLE_ABORTED_BY_CALLBACK;
            while (!m_stop.load()) {
                int running = 0;
                if (curl_multi_perform(multi, &running) != CURLM_OK)
                    break;
                int queued = 0;
                bool done = false;
                while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                    if (message->msg == CURLMSG_DONE) {
                        result = message->data.result;
                        done = true;
                    }
                }
                if (done || running == 0)
                    break;
                // Sleeps until there is network activity or the time is up; the destructor's
                // curl_multi_wakeup ends it early.
                curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
            }
            // No final headers came, for instance after a failed connection or a refused redirect.
            // The last status libcurl knows is reported, 0 if no answer arrived.
            if (!m_connected.load()) {
                long code = 0;
                curl_off_t length = -1;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
                curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                MarkConnected(static_cast<int>(code), length);
            }
            // An easy handle has to leave the multi handle before it is cleaned up below.
            curl_multi_remove_handle(multi, easy);
        }
    }
    if (transfer.easy)
        curl_easy_cleanup(transfer.easy);
    // Has an effect only if nothing was marked above, as when a handle was missing. Without it the
    // finish watcher would never start and FINISHED would never be posted.
    MarkConnected(0, 0);
    m_speed.MarkFinished();
    m_transferOk.store(result == CURLE_OK && !transfer.refused && !m_stop.load());
    // The thread's last step: the result must already be stored when OnReceiveThreadDone sees this
    // flag.
    m_finished.store(true);
}

void FCHttpDownload::OnConnectThreadDone()
{
    if (!m_connected.load())
        return;
    m_connectWatcher.StopTimer();
    m_owner->PostDownloadMessage(DOWNLOAD_EVENT_CONNECTED, m_taskId);
    // Started only now, so FINISHED cannot be posted before CONNECTED, even if the transfer is
    // long over.
    m_finishWatcher.StartTimer(kWatchMs);
}

void FCHttpDownload::OnReceiveThreadDone()
{
    if (!m_finished.load())
        return;
    // The wait is short, as the thread sets m_finished at its very end.
    if (m_thread.joinable())
        m_thread.join();
    m_receiveResult = m_transferOk.load();
    m_finishWatcher.StopTimer();
    m_owner->PostDownloadMessage(DOWNLOAD_EVENT_FINISHED, m_taskId);
}

// ---- events -----------------------------------------------------------------

FIDownloadMessageQueue::FIDownloadMessageQueue() = default;
FIDownloadMessageQueue::~FIDownloadMessageQueue() = default;

void FIDownloadMessageQueue::PostDownloadMessage(int event, int taskId)
{
    m_queue.emplace_back(event, taskId);
    // A running pump is left alone, so messages posted close together are delivered in one go.
    if (!m_pump.IsTimerRunning())
        m_pump.StartTimer(kPumpMs);
}

void FIDownloadMessageQueue::CTimerGetMessage::OnTimer()
{
    // Stopped before the dispatch, so that the timer fires once and a later message can start it
    // again.
    StopTimer();
    m_queue->DispatchMessages();
}

void FIDownloadMessageQueue::DispatchMessages()
{
    // A handler that runs an event loop of its own can lead back here. The inner call returns, and
    // the outer loop delivers the waiting messages in order.
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (!m_queue.empty()) {
        // Copied and removed before the handler runs, because the handler may post further
        // messages; the loop delivers those too.
        const auto [event, taskId] = m_queue.front();
        m_queue.pop_front();
        OnDownloadMessage(event, taskId);
    }
    m_dispatching = false;
}

FCHttpDownloadManager::FCHttpDownloadManager() = default;

FCHttpDownloadManager::~FCHttpDownloadManager()
{
    // Done here, while the queue that the downloads post to still exists. Deleting a download
    // waits for its thread.
    m_downloads.DeleteAll();
}

int FCHttpDownloadManager::AddDownload(const DownloadTaskInfo& task)
{
    // Numbers go up and are not reused, so a late message for a removed download cannot reach a
    // newer one.
    ++m_taskCounter;
    m_downloads.PCL_PushObj(std::make_unique<FCHttpDownload>(m_taskCounter, task, this));
    return m_taskCounter;
}

int FCHttpDownloadManager::FindByTaskId(int taskId) const
{
    for (int i = 0; i < m_downloads.PCL_GetObjCount(); ++i)
        if (m_downloads.PCL_GetObj(i)->TaskId() == taskId)
            return i;
    return -1;
}

FCHttpDownload* FCHttpDownloadManager::FindDownload(int taskId) const
{
    const int index = FindByTaskId(taskId);
    return index < 0 ? nullptr : m_downloads.PCL_GetObj(index);
}

int FCHttpDownloadManager::OnDownloadMessage(int event, int taskId)
{
    FCHttpDownload* download = FindDownload(taskId);
    // The download was removed while its message was waiting.
    if (!download)
        return -1;
    if (event == DOWNLOAD_EVENT_CONNECTED) {
        OnConnected(*download);
    } else if (event == DOWNLOAD_EVENT_FINISHED) {
        // The download stays in the list during the handler, which can still read its status and
        // take its last bytes; references to it must not be kept afterwards. It is looked up again
        // by number because the handler may have changed the list.
        OnFinished(*download);
        // The handler may have dropped it already.
        RemoveAt(FindByTaskId(taskId));
    }
    return 0;
}

void FCHttpDownloadManager::OnConnected(FCHttpDownload&) {}
void FCHttpDownloadManager::OnFinished(FCHttpDownload&) {}

// ---- monitor, verdict, data file -------------------------------------------

CDownloadMonitor::CDownloadMonitor(int taskId, QObject* context, std::function<void(int)> onProgress)
    : m_taskId(taskId), m_context(context),
      m_onProgress(std::make_shared<std::function<void(int)>>(std::move(onProgress)))
{
    StartTimer(500);
}

// The monitor holds the handler, and a queued call has only a weak reference. Locking it keeps the
// handler alive to its end even if it deletes the monitor.
void CDownloadMonitor::OnTimer()
{
    // Queued, as a posted message: the handler may delete this monitor.
    // A call still queued when the monitor goes is dropped.
    QMetaObject::invokeMethod(
        m_context,
        [weak = std::weak_ptr<std::function<void(int)>>(m_onProgress), id = m_taskId] {
            if (const auto handler = weak.lock())
                (*handler)(id);
        },
        Qt::QueuedConnection);
}

std::wstring JudgeDownloadResult(int httpStatus, int64_t contentLength, bool receiveResult, int64_t fileSize)
{
    switch (httpStatus) {
    case 200:
    case 206:
        // Empty text means success. A stated length decides alone: 1000 announced and 1000 in the
        // file is good, 900 is a read error. Without a length the transfer's own result decides.
        if ((contentLength != 0 && contentLength == fileSize) || (contentLength == 0 && receiveResult))
            return {};
        return L"Read Error";
    case 403:
        return L"403 error : Forbidden";
    case 404:
        return L"404 error : Not Found";
    case 407:
        return L"407 error : Proxy Authentication Required";
    default:
        // Also the answer for status 0, when no server replied, and for a redirect that was not
        // followed.
        return L"Download Error, status code : " + std::to_wstring(httpStatus);
    }
}

std::wstring JudgeDownloadResult(const FCHttpDownload& download, const std::wstring& dataFile)
{
    std::error_code ec;
    // All received bytes must be in the file by now. A file that cannot be measured counts as 0
    // bytes, so any stated length then fails.
    const auto size = std::filesystem::file_size(std::filesystem::path(WideToPathBytes(dataFile)), ec);
    const int64_t fileSize = ec ? 0 : static_cast<int64_t>(size);
    return JudgeDownloadResult(download.HttpStatus(), download.ContentLength(), download.ReceiveResult(), fileSize);
}

bool AppendReceivedDataToFile(FCHttpDownload& download, const std::filesystem::path& file)
{
    // Taking empties the buffer, so these bytes exist only here and a failed write cannot be
    // repeated by calling again.
    const std::vector<char> bytes = download.TakeReceivedData();
    if (bytes.empty())
        return true;
    // Appends, so calls must come in the order of arrival and the file must start out empty for
    // each new download.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::wstring MakeTempFileName()
{
    return CreateUniqueTempFileW(L"t", L"");
}

// The engine under both update dialogs: one HTTP GET per FCHttpDownload on a
// thread of its own (libcurl's multi interface), watched from the UI thread by
// 200 ms timers; a manager that numbers its downloads, owns them and delivers
// their events through a queue pumped on the UI thread; a monitor that asks
// its dialog every 500 ms to drain the received bytes.
//
// Threads: everything here is created, called and destroyed on the UI thread
// (the thread running the Qt event loop), except the download's own thread,
// which shares only the statistics and the receive buffer, each under its own
// lock. Deleting a download stops its thread within a second whatever the
// network does. Sizes and counters are 64-bit.
#pragma once

#include "update/TimerNotify.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QObject;
class FCHttpDownloadManager;

// What is fetched decides how long and how large it may be.
enum class DownloadKind { Description, Picture, Installer };

// The request, copied into the download. The limits are fields so that
// tests can shorten them; ForKind fills the program's values.
struct DownloadTaskInfo {
    std::wstring url;
    std::wstring userAgent;
    int64_t maxBytes = 0;          // refused past this many body bytes; 0 = no limit
    int64_t totalTimeoutMs = 0;    // the whole transfer; 0 = none beyond the low-speed rule
    int64_t connectTimeoutMs = 10000;
    int64_t lowSpeedBytesPerSecond = 1;
    int64_t lowSpeedSeconds = 30;

    static DownloadTaskInfo ForKind(DownloadKind kind, const std::wstring& url, const std::wstring& version);
};

// "Pagewright/" + version + " (Linux)".
std::wstring DownloadUserAgent(const std::wstring& version);

// The most bytes a download holds before its owner takes them: past this the
// download's thread waits for a take (or a stop) instead of growing.
constexpr size_t kReceiveBufferLimit = 8u << 20;

enum DownloadEvent { DOWNLOAD_EVENT_CONNECTED = 0, DOWNLOAD_EVENT_FINISHED = 1 };

// Owns a list of objects by pointer; destroying it deletes them all.
template <class T>
class PCL_Interface_Composite {
public:
    int PCL_GetObjCount() const { return static_cast<int>(m_objects.size()); }
    T* PCL_GetObj(int index) const { return m_objects[static_cast<size_t>(index)].get(); }
    void PCL_PushObj(std::unique_ptr<T> object) { m_objects.push_back(std::move(object)); }
    void RemoveAt(int index)
    {
        if (index < 0 || index >= PCL_GetObjCount())
            return;
        // Taken out of the list first: a destructor that reaches back into
        // the list finds it consistent.
        std::unique_ptr<T> gone = std::move(m_objects[static_cast<size_t>(index)]);
        m_objects.erase(m_objects.begin() + index);
    }
    void DeleteAll()
    {
        std::deque<std::unique_ptr<T>> gone;
        gone.swap(m_objects);
    }

private:
    std::deque<std::unique_ptr<T>> m_objects;
};

class FCHttpDownload {
public:
    // Bytes per second and the total received, read together under the lock.
    struct SpeedReading {
        int64_t bytesPerSecond = 0;
        int64_t totalBytes = 0;
    };

    // Transfer statistics: counted by the download's thread, measured once a
    // second on the UI thread.
    class CCalculateSpeed : public FCTimerNotify {
    public:
        CCalculateSpeed();
        void AddBytes(int64_t count);
        void MarkFinished();
        SpeedReading Read() const;
        void OnTimer() override;

    private:
        static int64_t NowMs();
        mutable std::mutex m_lock;
        int64_t m_currentSpeed = 0;
        int64_t m_bytesSinceLastTick = 0;
        int64_t m_totalBytes = 0;
        int64_t m_startTick = 0;
        int64_t m_endTick = -1;
        int64_t m_lastTick = 0;
    };

    // Received bytes not yet taken by the owner, at most kReceiveBufferLimit.
    class CReceiveBuffer {
    public:
        // Waits while the bytes would not fit and something is held, until a
        // take or a stop; false when stopped.
        bool Append(const char* data, size_t count, const std::atomic<bool>& stop);
        std::vector<char> Take();
        void Wake();
        size_t HighWater() const;
        // True while an append waits for room.
        bool IsWaitingForRoom() const;

    private:
        mutable std::mutex m_lock;
        std::condition_variable m_room;
        std::vector<char> m_data;
        size_t m_highWater = 0;
        bool m_waiting = false;
    };

    FCHttpDownload(int taskId, const DownloadTaskInfo& task, FCHttpDownloadManager* owner);
    ~FCHttpDownload();

    FCHttpDownload(const FCHttpDownload&) = delete;
    FCHttpDownload& operator=(const FCHttpDownload&) = delete;

    int TaskId() const { return m_taskId; }
    const DownloadTaskInfo& Task() const { return m_task; }
    // 0 until known, and when no connection was made.
    int HttpStatus() const { return m_httpStatus.load(); }
    // The response's Content-Length, 0 when it had none.
    int64_t ContentLength() const { return m_contentLength.load(); }
    // True only when the transfer ended without any error.
    bool ReceiveResult() const { return m_receiveResult; }

    std::vector<char> TakeReceivedData() { return m_buffer.Take(); }
    SpeedReading ReadSpeed() const { return m_speed.Read(); }
    size_t BufferHighWater() const { return m_buffer.HighWater(); }
    bool IsWaitingForRoom() const { return m_buffer.IsWaitingForRoom(); }

    // The watchers' ticks (UI thread).
    void OnConnectThreadDone();
    void OnReceiveThreadDone();

private:
    class CTimerConnected : public FCTimerNotify {
    public:
        explicit CTimerConnected(FCHttpDownload* download) : m_download(download) {}
        void OnTimer() override { m_download->OnConnectThreadDone(); }

    private:
        FCHttpDownload* m_download;
    };
    class CTimerFinish : public FCTimerNotify {
    public:
        explicit CTimerFinish(FCHttpDownload* download) : m_download(download) {}
        void OnTimer() override { m_download->OnReceiveThreadDone(); }

    private:
        FCHttpDownload* m_download;
    };

    struct Transfer;
    void Run();
    void MarkConnected(int status, int64_t contentLength);
    size_t OnHeader(const char* data, size_t count, Transfer& transfer);
    size_t OnBody(const char* data, size_t count, Transfer& transfer);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* user);

    const int m_taskId;
    const DownloadTaskInfo m_task;
    std::atomic<int> m_httpStatus{0};
    std::atomic<int64_t> m_contentLength{0};
    bool m_receiveResult = false;
    CCalculateSpeed m_speed;
    CReceiveBuffer m_buffer;
    FCHttpDownloadManager* m_owner;
    CTimerConnected m_connectWatcher{this};
    CTimerFinish m_finishWatcher{this};

    void* m_multi = nullptr;  // CURLM*, made before the thread so a stop can wake it
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_transferOk{false};
    std::thread m_thread;
};

// Events of the downloads, queued and delivered 50 ms later on the UI thread.
class FIDownloadMessageQueue {
public:
    FIDownloadMessageQueue();
    virtual ~FIDownloadMessageQueue();

    FIDownloadMessageQueue(const FIDownloadMessageQueue&) = delete;
    FIDownloadMessageQueue& operator=(const FIDownloadMessageQueue&) = delete;

    virtual int OnDownloadMessage(int event, int taskId) = 0;

    void PostDownloadMessage(int event, int taskId);
    // A handler that runs a nested event loop (a message box) cannot start a
    // second dispatch: the flag keeps the queue's order.
    void DispatchMessages();

private:
    class CTimerGetMessage : public FCTimerNotify {
    public:
        explicit CTimerGetMessage(FIDownloadMessageQueue* queue) : m_queue(queue) {}
        void OnTimer() override;

    private:
        FIDownloadMessageQueue* m_queue;
    };

    CTimerGetMessage m_pump{this};
    bool m_dispatching = false;
    std::deque<std::pair<int, int>> m_queue;
};

class FCHttpDownloadManager : public FIDownloadMessageQueue {
public:
    FCHttpDownloadManager();
    ~FCHttpDownloadManager() override;

    // Starts a download; returns its task id (1, 2, 3 ... per manager).
    int AddDownload(const DownloadTaskInfo& task);
    int FindByTaskId(int taskId) const;
    FCHttpDownload* FindDownload(int taskId) const;
    int GetDownloadCount() const { return m_downloads.PCL_GetObjCount(); }
    void RemoveAt(int index) { m_downloads.RemoveAt(index); }
    void DeleteAll() { m_downloads.DeleteAll(); }

    int OnDownloadMessage(int event, int taskId) override;
    virtual void OnConnected(FCHttpDownload& download);
    virtual void OnFinished(FCHttpDownload& download);

private:
    int m_taskCounter = 0;
    PCL_Interface_Composite<FCHttpDownload> m_downloads;
};

// Asks its dialog to drain a download's bytes every 500 ms: a queued call to
// the handler in the context object's thread, as a posted message would be.
// The dialog deletes the monitor from that handler, never from OnTimer; a
// call still queued when the monitor is deleted is dropped.
class CDownloadMonitor : public FCTimerNotify {
public:
    CDownloadMonitor(int taskId, QObject* context, std::function<void(int)> onProgress);
    void OnTimer() override;
    int TaskId() const { return m_taskId; }

private:
    int m_taskId;
    QObject* m_context;
    std::shared_ptr<std::function<void(int)>> m_onProgress;
};

// The verdict on a finished download whose data are in the file: empty when
// good, else the error text the installer panel shows.
std::wstring JudgeDownloadResult(const FCHttpDownload& download, const std::wstring& dataFile);
std::wstring JudgeDownloadResult(int httpStatus, int64_t contentLength, bool receiveResult, int64_t fileSize);

// Takes the download's received bytes and writes them at the end of the
// file; false when they could not all be written.
bool AppendReceivedDataToFile(FCHttpDownload& download, const std::filesystem::path& file);

// A new, empty file of its own in the program's private temporary folder;
// empty when none could be made.
std::wstring MakeTempFileName();

#include "tests/update/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Longest single poll in milliseconds, and so roughly how late a wait notices that the server's
// time is up.
constexpr int kTurnMs = 50;

// Returns a listening socket and sets `port`, or returns -1 and leaves `port` as it was.
int OpenListener(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so tests can run side by side; getsockname() below
    // tells which it was.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// The head is left without its closing blank line, so a test can append more header lines before
// Answer() ends it.
ScriptedAnswer ScriptedAnswer::Ok(const std::string& body, bool withLength)
{
    ScriptedAnswer answer;
    answer.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream";
    if (withLength)
        answer.head += "\r\nContent-Length: " + std::to_string(body.size());
    answer.body = body;
    return answer;
}

ScriptedAnswer ScriptedAnswer::Status(int code, const std::string& reason, const std::string& body)
{
    ScriptedAnswer answer;
    answer.head = "HTTP/1.1 " + std::to_string(code) + " " + reason +
                  "\r\nContent-Length: " + std::to_string(body.size());
    answer.body = body;
    return answer;
}

ScriptedAnswer ScriptedAnswer::Redirect(const std::string& location)
{
    ScriptedAnswer answer;
    // The length 5 is that of "moved" and has to change with it.
    answer.head = "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 5";
    answer.body = "moved";
    return answer;
}

LoopbackServer::LoopbackServer(Script script, int maxRequests, std::chrono::milliseconds lifetime)
    : m_script(std::move(script)), m_maxRequests(maxRequests),
      m_deadline(std::chrono::steady_clock::now() + lifetime)
{
    // The socket and the port are set before the thread starts, so the thread reads them without a
    // lock. Without a listener no thread is started.
    m_listener = OpenListener(m_port);
    if (m_listener >= 0)
        m_thread = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer()
{
    // The flag comes first, so that the thread leaves its loops; the listener is closed only after
    // the join, as the thread still polls it until then.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        close(m_listener);
}

std::string LoopbackServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::wstring LoopbackServer::WUrl(const std::string& path) const
{
    const std::string url = Url(path);
    // Widening char by char is right only for ASCII, which these addresses are.
    return std::wstring(url.begin(), url.end());
}

std::vector<std::string> LoopbackServer::Paths() const
{
    std::lock_guard lock(m_lock);
    return m_paths;
}

std::vector<std::string> LoopbackServer::Requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

// Opens a listener to get a free port and closes it again, so a connection to the returned port
// finds nobody listening.
int LoopbackServer::UnusedPort()
{
    int port = 0;
    const int fd = OpenListener(port);
    if (fd >= 0)
        close(fd);
    return port;
}

// Also true once the destructor has begun, so a stalled connection does not hold up the end of a
// test.
bool LoopbackServer::Expired() const
{
    return m_stop.load() || std::chrono::steady_clock::now() >= m_deadline;
}

// Sends all bytes, or returns false when the time is up or the client has gone. send() may take
// only a part, so the rest is tried again from where it stopped.
bool LoopbackServer::SendAll(int client, const char* data, size_t size)
{
    while (size > 0) {
        if (Expired())
            return false;
        pollfd watch{client, POLLOUT, 0};
        if (poll(&watch, 1, kTurnMs) <= 0)
            continue;
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test program.
        const ssize_t sent = send(client, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

namespace {

// Holds the connection until the client gives up or the server's time ends.
void Hold(int client, const std::function<bool()>& expired)
{
    while (!expired()) {
        pollfd watch{client, POLLIN, 0};
        if (poll(&watch, 1, kTurnMs) > 0) {
            char scratch[512];
            if (recv(client, scratch, sizeof(scratch), 0) <= 0)
                return;
        }
    }
}

}  // namespace

// Plays one answer: a stall sends nothing at all, otherwise head, body and generated bytes follow
// in that order, and stallAfterBody then keeps the connection open.
void LoopbackServer::Answer(int client, const ScriptedAnswer& answer)
{
    const auto expired = [this] { return Expired(); };
    if (answer.stall) {
        Hold(client, expired);
        return;
    }
    // The client learns that the connection will close, which marks the end of a body sent without
    // a length.
    const std::string head = answer.head + "\r\nConnection: close\r\n\r\n";
    if (!SendAll(client, head.data(), head.size()) || !SendAll(client, answer.body.data(), answer.body.size()))
        return;
    std::string chunk(64 * 1024, 'x');
    for (int64_t left = answer.generatedBytes; left > 0;) {
        // The last piece may be smaller: 100,000 bytes go out as 65,536 and 34,464.
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        if (!SendAll(client, chunk.data(), n))
            return;
        left -= static_cast<int64_t>(n);
    }
    if (answer.stallAfterBody)
        Hold(client, expired);
}

void LoopbackServer::Serve()
{
    // Only accepted connections count towards the maximum; a poll that times out does not.
    for (int served = 0; served < m_maxRequests && !Expired();) {
        pollfd watch{m_listener, POLLIN, 0};
        if (poll(&watch, 1, kTurnMs) <= 0)
            continue;
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++served;
        std::string request;
        // Reads until the blank line that ends the head. The size bound stops a client that never
        // sends one.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384 && !Expired()) {
            pollfd in{client, POLLIN, 0};
            if (poll(&in, 1, kTurnMs) <= 0)
                continue;
            char buffer[2048];
            const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<size_t>(got));
        }
        std::string path;
        const auto firstSpace = request.find(' ');
        if (firstSpace != std::string::npos) {
            const auto secondSpace = request.find(' ', firstSpace + 1);
            // "GET /file HTTP/1.1" gives "/file". Without a second space the rest of the request
            // is taken.
            path = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        }
        {
            // Recorded before the answer, so a test can see that a request has arrived even while
            // it stalls. The lock is released first, as an answer may take minutes.
            std::lock_guard lock(m_lock);
            m_paths.push_back(path);
            m_requests.push_back(request);
        }
        Answer(client, m_script(path));
        shutdown(client, SHUT_RDWR);
        close(client);
    }
}

/*
 * Runs a program through posix_spawn, gathers its standard output from a pipe and reaps it. The
 * constructor leaves in output_ a descriptor that Fill polls and reads into buffer_; ReadLine cuts
 * lines from that buffer, and Wait drains until Fill has set ended_, then collects the status.
 * pid_ is positive only while there is a child to reap, which is what Signal, WaitForCpuSeconds
 * and the destructor test. With a stalled output the polled descriptor is a pidfd, so the same
 * loop waits for the exit.
 */
#include "tests/support/ChildProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pwtest {

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& errorPath, bool stalledOutput)
{
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, while the dup2 copy on its standard output
    // stays open. O_NONBLOCK makes the filling loop end with a failed write on a full pipe instead
    // of blocking.
    if (pipe2(fds, O_CLOEXEC | (stalledOutput ? O_NONBLOCK : 0)) != 0)
        throw std::runtime_error("pipe failed");
    if (stalledOutput) {
        static const char kChunk[4096] = {};
        while (write(fds[1], kChunk, sizeof kChunk) > 0) {
        }
        // Full: the program's next write waits for room.
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) & ~O_NONBLOCK);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, the read end would not report the end of the output
    // after the child's exit.
    close(fds[1]);
    output_ = fds[0];
    if (spawned == 0 && stalledOutput) {
        // Readable once the program has ended; a read of it fails, which
        // Fill takes for the output's end.
        stalled_ = output_;
        output_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    }
    if (spawned != 0 || output_ < 0) {
        if (output_ >= 0)
            close(output_);
        if (stalled_ >= 0)
            close(stalled_);
        // The child runs but has no pidfd. A constructor that throws gets no destructor call, so
        // the child is killed and reaped here.
        if (spawned == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

ChildProgram::~ChildProgram()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0)
        close(output_);
    if (stalled_ >= 0)
        close(stalled_);
}

// Reads what the program has written by the deadline; false when nothing
// more will come (its output ended) or the deadline passed.
bool ChildProgram::Fill(Clock::time_point deadline)
{
    if (ended_)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{output_, POLLIN, 0};
    // Less than a whole millisecond left counts as passed. A timeout leaves ended_ false, by which
    // Wait tells it from the output's end.
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0)
        return false;
    char chunk[4096];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(got));
    return true;
}

bool ChildProgram::WaitForCpuSeconds(double seconds, Clock::time_point deadline)
{
    clockid_t clock{};
    if (pid_ <= 0 || clock_getcpuclockid(pid_, &clock) != 0)
        return false;
    for (;;) {
        timespec spent{};
        if (clock_gettime(clock, &spent) != 0)
            return false;
        if (static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9 >= seconds)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<std::string> ChildProgram::ReadLine(Clock::time_point deadline)
{
    for (;;) {
        // The buffer is searched before reading, so lines that came in one chunk are given out
        // even past the deadline. Text without a final line end stays in buffer_.
        const size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (!Fill(deadline))
            return std::nullopt;
    }
}

void ChildProgram::Signal(int signal)
{
    if (pid_ > 0)
        kill(pid_, signal);
}

std::optional<int> ChildProgram::Wait(Clock::time_point deadline)
{
    while (Fill(deadline)) {
    }
    if (!ended_ || pid_ <= 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid_, &status, 0);
    // Once reaped, the id may be given to another process, so Signal and the destructor must not
    // use it again.
    pid_ = -1;
    return status;
}

}  // namespace pwtest

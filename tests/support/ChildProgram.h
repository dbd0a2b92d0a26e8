// One of the project's programs run by a test: its standard output read line
// by line as it comes, signals sent to it, its end awaited, each wait bounded
// by a deadline. Standard error goes to `errorPath` (made or emptied), by
// default /dev/null. A program still running
// when the object goes is killed. Used by one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pwtest {

class ChildProgram {
public:
    using Clock = std::chrono::steady_clock;

    // Starts `program` with `arguments`; throws std::runtime_error when it
    // cannot. With `stalledOutput` its standard output is a pipe already
    // full that nobody reads (ReadLine gives nothing), and Wait waits for
    // the program's end itself.
    ChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& errorPath = "/dev/null", bool stalledOutput = false);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The next line of its output, without the line end; empty when the
    // output ended or the deadline passed first.
    std::optional<std::string> ReadLine(Clock::time_point deadline);
    void Signal(int signal);
    // Waits until the program has spent `seconds` of CPU time, its work well
    // under way, reading its CPU clock every few milliseconds; false when
    // the deadline passed first (it ended, or never worked that long).
    bool WaitForCpuSeconds(double seconds, Clock::time_point deadline);
    // Reads the rest of its output, then reaps it: its wait status, or empty
    // when it has not ended by the deadline (it is killed then).
    std::optional<int> Wait(Clock::time_point deadline);

private:
    bool Fill(Clock::time_point deadline);

    pid_t pid_ = -1;
    int output_ = -1;  // its output, or with a stalled output a descriptor of the process
    int stalled_ = -1;  // the end nobody reads of a stalled output
    std::string buffer_;
    bool ended_ = false;
};

}  // namespace pwtest

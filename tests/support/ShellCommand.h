// Shell commands run by tests: a command's standard output and wait status,
// and a path quoted for the shell. Used on the calling thread.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace pwtest {

// Runs a shell command; returns its standard output and sets `status` (its
// wait status, -1 when it could not be started).
inline std::string RunCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), count);
    status = pclose(pipe);
    return output;
}

// The path in single quotes, each quote in it escaped.
inline std::string Quote(const std::filesystem::path& path)
{
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace pwtest

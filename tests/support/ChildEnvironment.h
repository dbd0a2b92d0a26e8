// The environment of the programs a test starts: variables set while an
// object lives, each given its value before again when it goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pwtest {

class EnvironmentOfChildren {
public:
    EnvironmentOfChildren() = default;
    ~EnvironmentOfChildren()
    {
        for (auto it = before_.rbegin(); it != before_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    EnvironmentOfChildren(const EnvironmentOfChildren&) = delete;
    EnvironmentOfChildren& operator=(const EnvironmentOfChildren&) = delete;

    void Set(const char* name, const std::string& value)
    {
        const char* before = std::getenv(name);
        before_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }

    // Preloads `shim`, the decoder that holds the first thread to read a
    // picture's rows inside it for good (tests/support/shims), and has it
    // make `mark` then; `spin`: the thread spends its time there rather
    // than waiting. The sanitizers are told their runtime is not loaded
    // first, and the thread sanitizer that the thread left is no leak.
    void HoldInsideTheLibrary(const std::string& shim, const std::filesystem::path& mark, bool spin = false)
    {
        Set("LD_PRELOAD", shim);
        const char* asan = std::getenv("ASAN_OPTIONS");
        Set("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
        const char* tsan = std::getenv("TSAN_OPTIONS");
        Set("TSAN_OPTIONS", std::string(tsan ? tsan : "") + " report_thread_leaks=0");
        Set("PW_STUCK_IN_LIBRARY_MARK", mark.string());
        if (spin)
            Set("PW_STUCK_IN_LIBRARY_SPIN", "1");
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

}  // namespace pwtest

// The shared libraries this process has loaded, for tests of what a program
// loads and when.
#pragma once

#include <link.h>

#include <string>
#include <utility>

namespace pwtest {

// The path of a loaded shared library whose path holds `part`; empty when
// none is loaded.
inline std::string LoadedLibrary(const std::string& part)
{
    std::string found;
    std::pair<const std::string*, std::string*> wanted(&part, &found);
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* sought = static_cast<std::pair<const std::string*, std::string*>*>(data);
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find(*sought->first) == std::string::npos)
                return 0;
            *sought->second = name;
            return 1;
        },
        &wanted);
    return found;
}

}  // namespace pwtest

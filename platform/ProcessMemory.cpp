#include "platform/ProcessMemory.h"

#include <malloc.h>

#include <fstream>
#include <sstream>
#include <string>

std::size_t AvailableMemoryBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(13));
        unsigned long long kilobytes = 0;
        if (fields >> kilobytes)
            return static_cast<std::size_t>(kilobytes) * 1024u;
        return 0;
    }
    return 0;
}

void ReturnFreeHeapToSystem()
{
    malloc_trim(0);
}

void ShareOneHeapAmongThreads()
{
    mallopt(M_ARENA_MAX, 1);
}

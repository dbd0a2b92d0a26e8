// What the system can still give this process: read from the kernel on each
// call, from any thread. Nothing fails: an unknown amount is 0.
#pragma once

#include <cstddef>

// The memory the system can give without swapping (MemAvailable of
// /proc/meminfo), in bytes; 0 when it cannot be read.
std::size_t AvailableMemoryBytes();

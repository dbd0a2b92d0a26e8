// The bytes the C library's heap has handed out and not had back: a check
// that a structure holds what it should, whatever the system's page
// accounting. Nothing under the sanitizers, whose allocator keeps its own.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <optional>

namespace pwtest {

inline std::optional<std::size_t> HeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return std::nullopt;
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace pwtest

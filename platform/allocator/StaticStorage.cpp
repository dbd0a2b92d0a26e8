// The programs' allocator makes its page heap resident through this, from
// the hook that hands it its heap (HugePageHeap.cpp).
#include "platform/allocator/StaticStorage.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

struct ZeroFilledSearch {
    std::uintptr_t inside = 0;
    std::uintptr_t start = 0;  // the zero-filled part of the segment found
    std::uintptr_t end = 0;
};

int FindZeroFilledPart(dl_phdr_info* info, std::size_t, void* data)
{
    auto& search = *static_cast<ZeroFilledSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (search.inside < begin || search.inside - begin >= segment.p_memsz)
            continue;
        // Past the bytes the file holds, the segment is zero-filled memory.
        search.start = begin + segment.p_filesz;
        search.end = begin + segment.p_memsz;
        return 1;
    }
    return 0;
}

}  // namespace

void MakeStaticStorageResident(const void* inside)
{
    ZeroFilledSearch search;
    search.inside = reinterpret_cast<std::uintptr_t>(inside);
    if (dl_iterate_phdr(FindZeroFilledPart, &search) == 0)
        return;
    // The page that holds the last bytes from the file is the file's; the
    // pages after it are anonymous memory the kernel fills with zeros.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = (search.start + page - 1) / page * page;
    const std::uintptr_t end = (search.end + page - 1) / page * page;
    if (start < end)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

#include "platform/ProcessMemory.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The memory /proc/meminfo says the system can give; nothing when it cannot be read.
std::optional<std::size_t> MeminfoAvailable(const std::filesystem::path& meminfo)
{
    std::ifstream in(meminfo);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(13));
        unsigned long long kilobytes = 0;
        if (fields >> kilobytes)
            return static_cast<std::size_t>(kilobytes) * 1024u;
        return std::nullopt;
    }
    return std::nullopt;
}

// The number a control group's file holds; nothing for "max" (no limit),
// for no file or for one that cannot be read.
std::optional<unsigned long long> GroupCount(const std::filesystem::path& file)
{
    std::ifstream in(file);
    unsigned long long count = 0;
    if (in >> count)
        return count;
    return std::nullopt;
}

// The room the memory limits of the group `own` of the hierarchy mounted at
// `mount`, which shows the hierarchy's group `top` there, and of every group
// above it up to the mount, leave: the least of each limit less its usage;
// SIZE_MAX where nothing limits. A group outside what the mount shows (a
// container's namespace names its own group from its top), or with no
// folder there, is read at the mount's top.
std::size_t GroupRoom(const std::filesystem::path& mount, const std::string& top, const std::string& own,
                      const char* limitFile, const char* usageFile)
{
    namespace fs = std::filesystem;
    const fs::path relative = fs::path(own).lexically_relative(top);
    const bool outside = relative.empty() || *relative.begin() == "..";
    std::error_code error;
    fs::path group = outside || relative == "." ? mount : mount / relative;
    if (!fs::is_directory(group, error))
        group = mount;
    std::size_t room = SIZE_MAX;
    for (;;) {
        const std::optional<unsigned long long> limit = GroupCount(group / limitFile);
        const std::optional<unsigned long long> usage = GroupCount(group / usageFile);
        if (limit && usage)
            room = static_cast<std::size_t>(std::min<unsigned long long>(room, *limit > *usage ? *limit - *usage : 0));
        if (group == mount || !group.has_relative_path())
            return room;
        group = group.parent_path();
    }
}

// A path of /proc/self/mountinfo with the octal escapes of its spaces, tabs,
// newlines and backslashes undone.
std::string MountPath(const std::string& field)
{
    const auto octal = [&field](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// A control group hierarchy mounted: which of its groups the mount shows
// (`top`), and where.
struct GroupMount {
    std::string top;
    std::filesystem::path at;
};

// The first mount `mountinfo` lists of the version-2 hierarchy, or of the
// version-1 one that holds the memory controller; none when it lists
// neither. Each line: "id parent major:minor top mount-point options
// [optional fields...] - type source super-options".
std::optional<GroupMount> FindGroupMount(const std::filesystem::path& mountinfo, bool version2)
{
    std::ifstream in(mountinfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, top, at, field;
        if (!(fields >> id >> parent >> device >> top >> at))
            continue;
        while (fields >> field && field != "-") {
        }
        std::string type, source, options;
        if (!(fields >> type >> source >> options))
            continue;
        const bool memory = ("," + options + ",").find(",memory,") != std::string::npos;
        if (version2 ? type == "cgroup2" : type == "cgroup" && memory)
            return GroupMount{MountPath(top), MountPath(at)};
    }
    return std::nullopt;
}

}  // namespace

std::size_t SystemMemoryBytesFrom(const std::filesystem::path& root)
{
    // Each line of the process's groups: "id:controllers:path", the id 0
    // and no controllers for the v2 hierarchy. Each hierarchy is read where
    // the process's mounts show it.
    std::size_t room = SIZE_MAX;
    std::ifstream in(root / "proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        const std::string own = line.substr(second + 1);
        const bool version2 = line.compare(0, first, "0") == 0 && controllers == ",,";
        if (!version2 && controllers.find(",memory,") == std::string::npos)
            continue;
        const std::optional<GroupMount> mount = FindGroupMount(root / "proc/self/mountinfo", version2);
        if (!mount)
            continue;
        const std::filesystem::path at = root / mount->at.relative_path();
        room = std::min(room, version2 ? GroupRoom(at, mount->top, own, "memory.max", "memory.current")
                                       : GroupRoom(at, mount->top, own, "memory.limit_in_bytes",
                                                   "memory.usage_in_bytes"));
    }
    const std::optional<std::size_t> available = MeminfoAvailable(root / "proc/meminfo");
    if (room == SIZE_MAX)
        return available.value_or(0);
    return std::max<std::size_t>(1, std::min(room, available.value_or(SIZE_MAX)));
}

std::size_t LimitedMemoryBytes()
{
    // Each limit less what the process counts against it now, from its
    // status, read once: "VmSize:" and "VmData:", in kB.
    struct Limit {
        int resource;
        const char* counted;
        rlim_t most = RLIM_INFINITY;
        unsigned long long kilobytes = 0;
    };
    Limit limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
    bool limited = false;
    for (Limit& l : limits) {
        rlimit limit{};
        if (getrlimit(l.resource, &limit) == 0)
            l.most = limit.rlim_cur;
        limited = limited || l.most != RLIM_INFINITY;
    }
    if (!limited)
        return SIZE_MAX;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        for (Limit& l : limits)
            if (line.rfind(l.counted, 0) == 0)
                std::istringstream(line.substr(std::strlen(l.counted))) >> l.kilobytes;
    std::size_t room = SIZE_MAX;
    for (const Limit& l : limits) {
        const unsigned long long used = l.kilobytes * 1024u;
        if (l.most != RLIM_INFINITY)
            room = std::min<std::size_t>(room, l.most > used ? l.most - used : 0);
    }
    return room;
}

std::size_t SystemMemoryBytes()
{
    return SystemMemoryBytesFrom("/");
}

std::size_t AvailableMemoryBytes()
{
    const std::size_t system = SystemMemoryBytes();
    const std::size_t limited = LimitedMemoryBytes();
    if (limited == SIZE_MAX)
        return system;
    return std::max<std::size_t>(1, system == 0 ? limited : std::min(system, limited));
}

// The programs' thread-caching allocator (platform/allocator), when it is
// linked in: it gives its free pages back on this call alone.
extern "C" void MallocExtension_ReleaseFreeMemory(void) __attribute__((weak));
extern "C" void MallocExtension_ReleaseToSystem(std::size_t bytes) __attribute__((weak));
extern "C" std::size_t MallocExtension_GetAllocatedSize(const void* block) __attribute__((weak));
extern "C" int MallocExtension_GetNumericProperty(const char* property, std::size_t* value) __attribute__((weak));

namespace {

// The heap of a thread other than the main one gives the free memory at its
// end back only when a block of its own is freed, and then only what goes
// beyond the trim threshold, which the allocator raises up to 64 MB as large
// blocks come and go; malloc_trim frees the free blocks inside every heap but
// leaves those ends alone. A freed block of 64 KB or more makes the allocator
// look at its heap's end, whichever thread frees it.
constexpr std::size_t kHeapKeyBytes = 64u << 10;
// Far more than the arenas that page threads use (the allocator makes at
// most eight a core), so that every arena recently used keeps a key.
constexpr std::size_t kMaxHeapKeys = 128;
// The bounds while threads convert, where the allocator's own raising of them
// ends once large blocks have come and gone (as page images do): a block
// below 32 MB comes from the heap, and a heap's end is given back only once
// it is twice that, so that page threads do not give back and fault in the
// same memory page after page. Setting one bound ends that raising for the
// process, so both are set.
constexpr int kBusyMmapBytes = 32 << 20;
constexpr int kBusyTrimBytes = 2 * kBusyMmapBytes;

struct HeapKeys {
    std::mutex mutex;
    std::deque<void*> keys;
};

// Never destroyed: threads may leave keys while the process ends.
HeapKeys& TheHeapKeys()
{
    static HeapKeys* keys = new HeapKeys();
    return *keys;
}

}  // namespace

void LeaveHeapKey()
{
    void* key = std::malloc(kHeapKeyBytes);
    if (!key)
        return;
    void* oldest = nullptr;
    {
        HeapKeys& keys = TheHeapKeys();
        std::lock_guard<std::mutex> lock(keys.mutex);
        keys.keys.push_back(key);
        if (keys.keys.size() > kMaxHeapKeys) {
            oldest = keys.keys.front();
            keys.keys.pop_front();
        }
    }
    std::free(oldest);
}

void ReturnFreeHeapToSystem()
{
    std::deque<void*> keys;
    {
        HeapKeys& held = TheHeapKeys();
        std::lock_guard<std::mutex> lock(held.mutex);
        keys.swap(held.keys);
    }
    // For the time of these frees each heap gives back all of its free end;
    // the calling thread's own heap too. The bounds go back up at once, so
    // that threads converting meanwhile keep their pace (a fixed low bound
    // made recognition, and with it a cancel, slower).
    keys.push_back(std::malloc(kHeapKeyBytes));
    mallopt(M_TRIM_THRESHOLD, 0);
    for (void* key : keys)
        std::free(key);
    mallopt(M_MMAP_THRESHOLD, kBusyMmapBytes);
    mallopt(M_TRIM_THRESHOLD, kBusyTrimBytes);
    // The free blocks inside every heap.
    malloc_trim(0);
    if (MallocExtension_ReleaseFreeMemory)
        MallocExtension_ReleaseFreeMemory();
}

namespace {

std::size_t BlockBytes(void* block)
{
    if (!block)
        return 0;
    return MallocExtension_GetAllocatedSize ? MallocExtension_GetAllocatedSize(block) : malloc_usable_size(block);
}

// The programs' allocator keeps the pages of a freed block until asked for
// them; without it (the tests, the sanitizer builds) the block is only freed,
// and the system's allocator gives back those above its mapping threshold.
// Of what it keeps free, kKeptFreeBytes stay, so that blocks of the sizes
// just freed are made again without the system faulting their pages in anew.
void GiveBack(std::size_t bytes)
{
    if (bytes < kReturnedBlockBytes || !MallocExtension_ReleaseToSystem || !MallocExtension_GetNumericProperty)
        return;
    std::size_t free = 0;
    if (MallocExtension_GetNumericProperty("tcmalloc.pageheap_free_bytes", &free) && free > kKeptFreeBytes)
        MallocExtension_ReleaseToSystem(free - kKeptFreeBytes);
}

}  // namespace

void FreeBlock(void* block)
{
    const std::size_t bytes = BlockBytes(block);
    std::free(block);
    GiveBack(bytes);
}

void* ResizeBlock(void* block, std::size_t bytes, std::size_t most)
{
    const std::size_t old = BlockBytes(block);
    if (block && bytes <= old && bytes > old - old / 4)
        return block;
    std::size_t asked = bytes;
    if (block && bytes > old && bytes - old < old / 4)
        asked = std::max(bytes, std::min(old + old / 4, most));
    void* resized = std::realloc(block, asked);
    if (!resized && asked != bytes)
        resized = std::realloc(block, bytes);
    if (resized && resized != block)
        GiveBack(old);
    return resized;
}

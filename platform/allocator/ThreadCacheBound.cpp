// Linked into the programs, with the thread-caching allocator they use (not
// into the tests, nor into the sanitizer builds, which bring their own).
//
// Page threads make and drop megabytes page after page. The system's
// allocator gives each thread a heap of its own, where what a page leaves
// behind (a cached font, a parsed object) splits the room that the next
// page's blocks need: every heap grows to several pages' worth, and the
// process with the document's length. The thread-caching allocator serves
// every thread from one page heap, and each thread keeps only a small cache
// of freed blocks; bounded here, what all threads keep together stays a few
// megabytes however many pages convert.
#include <gperftools/malloc_extension_c.h>

#include <cstddef>

namespace {

constexpr std::size_t kThreadCachesBytes = 8u << 20;

struct ThreadCacheBound {
    ThreadCacheBound()
    {
        MallocExtension_SetNumericProperty("tcmalloc.max_total_thread_cache_bytes", kThreadCachesBytes);
    }
};

const ThreadCacheBound g_bound;

}  // namespace

// Fuzz target of the page-range texts a user types or a command gives: the
// first two bytes are the document's page count, the rest the text as UTF-8.
// A text that passes the test must expand into rising pages within the
// document; any text must expand into pages within it and never exhaust
// memory. A broken rule stops the run.
#include "batch/PageRanges.h"
#include "model/Encoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int pageCount = data[0] | (data[1] << 8);
    const std::wstring text = Utf8ToWString(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    const bool valid = IsPageRangeValid(text, pageCount);
    std::vector<int> pages;
    ParsePageRange(pageCount, text, pages);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i] < 1 || pages[i] > pageCount)
            std::abort();
        if (valid && i > 0 && pages[i] <= pages[i - 1])
            std::abort();
    }
    return 0;
}

// Fuzz target of the passwords a user types: any bytes as the typed text.
// The candidates to try are at most four (two encodings of the text and of
// its composed form), all different, the typed bytes among them, and an
// empty password gives one empty candidate. A broken rule stops the run.
#include "engine/Passwords.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string typed(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> candidates = PasswordCandidates(typed);
    if (candidates.empty() || candidates.size() > 4)
        std::abort();
    if (std::find(candidates.begin(), candidates.end(), typed) == candidates.end())
        std::abort();
    if (typed.empty() && (candidates.size() != 1 || !candidates[0].empty()))
        std::abort();
    for (size_t i = 1; i < candidates.size(); ++i)
        if (std::find(candidates.begin(), candidates.begin() + i, candidates[i]) != candidates.begin() + i)
            std::abort();
    return 0;
}

// The text of a structured-text page in reading order, one byte a
// character ('?' for any outside ASCII): enough for tests that look for
// words they wrote.
#pragma once

#include "engine/devices/StextPage.h"

#include <string>

namespace pwtest {

inline std::string TextOf(const StextPage& page)
{
    std::string text;
    for (const StextBlock& block : page.blocks)
        for (const StextLine& line : block.lines)
            for (const StextSpan& span : line.spans)
                for (const StextChar& c : span.chars)
                    text += c.c < 128 ? static_cast<char>(c.c) : '?';
    return text;
}

}  // namespace pwtest

/*
 * Adds a fixed share of the size per character, so results depend on the text and size alone.
 */
#include "tests/support/FakeMeasure.h"

#include <type_traits>

// Stops the build if the signature departs from the callback type.
static_assert(std::is_same_v<decltype(&pwtest::FakeMeasure), TextMeasureCallback>);

namespace pwtest {

bool FakeMeasure(const std::wstring& text, const std::wstring& /*family*/, float size, bool /*bold*/,
                 bool /*italic*/, float& width, float& height)
{
    float units = 0;
    for (const wchar_t c : text)
        units += c == L' ' ? 0.25f : 0.5f;
    width = units * size;
    height = 1.2f * size;
    return true;
}

}  // namespace pwtest

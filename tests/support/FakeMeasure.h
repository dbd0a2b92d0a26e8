// A text measurer for layout tests whose numbers must not depend on the fonts
// installed. The rule, for any family, style and size s in points: a space
// (U+0020) is 0.25 x s wide, every other character 0.5 x s; the height is
// 1.2 x s. So at 12 points "ab c" is 6 + 6 + 3 + 6 = 21 points wide and 14.4
// high. Always returns true. Pure, safe from any thread.
#pragma once

#include "model/TextMeasureCallback.h"

#include <string>

namespace pwtest {

bool FakeMeasure(const std::wstring& text, const std::wstring& family, float size, bool bold, bool italic,
                 float& width, float& height);

}  // namespace pwtest

// The question the layout steps ask between their steps and inside their long
// loops: whether the page's conversion was cancelled. Borrowed from the
// page's options, asked on the thread laying out the page; null or empty
// never stops. A stopped step leaves the page whole (every object still owned
// once) but not laid out: its caller drops the page.
#pragma once

#include <functional>

using LayoutStop = const std::function<bool()>*;

inline bool LayoutStopAsked(LayoutStop stopped)
{
    return stopped != nullptr && *stopped && (*stopped)();
}

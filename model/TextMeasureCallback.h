// The text measurement callback that the worker hands to the engine, layout
// and writers.
#pragma once

#include <string>

// Measures `text` in the font family at `size` points; width and height come
// back in points. Returns false only when nothing could be measured. Must be
// safe to call from any thread.
using TextMeasureCallback = bool (*)(const std::wstring& text, const std::wstring& family, float size,
                                     bool bold, bool italic, float& width, float& height);

// The text measurement callback that the worker hands to the engine, layout
// and writers, and the record through which a writer's text fitting reaches
// it.
#pragma once

#include <string>

// Measures `text` in the font family at `size` points; width and height come
// back in points. Returns false only when nothing could be measured. Must be
// safe to call from any thread.
using TextMeasureCallback = bool (*)(const std::wstring& text, const std::wstring& family, float size,
                                     bool bold, bool italic, float& width, float& height);

// What a writer's text fitting measures with: the callback its begin step
// installs and the job's word layout mode. Each writer holds its own, so
// writers on different threads never share one.
struct TextMeasureHook {
    int wordLayoutMode = 0;
    TextMeasureCallback measure = nullptr;
};

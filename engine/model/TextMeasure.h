// Types shared by the engine, layout and writers: the output format codes and
// the text measurement callback that the worker hands to the engine and writers.
#pragma once

#include <string>

enum OutputFormat {
    FORMAT_DOCX = 1,
    FORMAT_PPTX = 2,
    FORMAT_XLSX = 3,
    FORMAT_CSV = 4,
    FORMAT_TXT = 5,
    FORMAT_EPUB = 6,
    FORMAT_HTML = 7,  // has no writer
    FORMAT_IMAGE = 8,
    FORMAT_RTF = 9,
    FORMAT_DOC = 10,
};

// Measures `text` in the font family at `size` points; width and height come
// back in points. Returns false only when nothing could be measured. Must be
// safe to call from any thread.
using TextMeasureCallback = bool (*)(const std::wstring& text, const std::wstring& family, float size,
                                     bool bold, bool italic, float& width, float& height);

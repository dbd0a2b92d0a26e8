#include "writers/common/TextMeasureHook.h"

TextMeasureHook* g_textMeasureHook = nullptr;

TextMeasureHook& EnsureTextMeasureHook()
{
    static TextMeasureHook record;
    if (!g_textMeasureHook)
        g_textMeasureHook = &record;
    return *g_textMeasureHook;
}

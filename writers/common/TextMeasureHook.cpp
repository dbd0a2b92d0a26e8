/*
 * Points each thread's hook at a record of its own on first use.
 */
#include "writers/common/TextMeasureHook.h"

thread_local TextMeasureHook* g_textMeasureHook = nullptr;

TextMeasureHook& EnsureTextMeasureHook()
{
    thread_local TextMeasureHook record;
    if (!g_textMeasureHook)
        g_textMeasureHook = &record;
    return *g_textMeasureHook;
}

// The text-measure hook of the writers' text fitting, one for each thread:
// written by a writer's begin step and read by the fitting code of the pages
// it adds, on the thread that began it. Files converted side by side each
// begin and write on a thread of their own.
#pragma once

#include "model/TextMeasure.h"

// The measure callback and Word layout mode of the writer begun last.
struct TextMeasureHook {
    int wordLayoutMode = 0;
    TextMeasureCallback measure = nullptr;
};

// Null until a writer's begin step (or the run writer) creates it on this
// thread; the record lives as long as the thread.
extern thread_local TextMeasureHook* g_textMeasureHook;

// Creates the record on first use and returns it.
TextMeasureHook& EnsureTextMeasureHook();

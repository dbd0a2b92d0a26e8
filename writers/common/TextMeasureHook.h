// The process-wide text-measure hook of the writers' text fitting. Written
// only by the writers' begin steps, all on the conversion worker thread; read
// by the fitting code on that thread.
#pragma once

#include "engine/model/TextMeasure.h"

// The measure callback and Word layout mode of the writer begun last.
struct TextMeasureHook {
    int wordLayoutMode = 0;
    TextMeasureCallback measure = nullptr;
};

// Null until a writer's begin step (or the run writer) creates it; the record
// lives as long as the process.
extern TextMeasureHook* g_textMeasureHook;

// Creates the record on first use and returns it.
TextMeasureHook& EnsureTextMeasureHook();

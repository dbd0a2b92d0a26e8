// The analysis render: a device that paints a page into a pixmap through the
// library's draw device and, while g_renderMode is RENDER_MODE_ANALYSIS, leaves
// glyphs out of the picture and collects path records, image areas, clipped
// glyphs and filled areas (engine/devices/AnalysisState.h). In
// RENDER_MODE_PAINT it paints everything and collects nothing.
// One device serves one render on one thread with one library context. The
// caller owns the device (fz_close_device, then fz_drop_device) and the pixmap,
// which must outlive it. The library's errors reach the caller of the replay
// as library errors; what was collected before them stays on the device.
#pragma once

#include "engine/devices/Fitz.h"
#include "engine/devices/AnalysisRecords.h"
#include "engine/devices/FontSideTable.h"

#include <vector>

// Null when the device cannot be made. `fonts`, the page's, borrowed and may
// be null, tells the fonts whose glyphs cannot be read (see TestGlyphs).
fz_device* NewAnalysisDrawDevice(fz_context* ctx, fz_pixmap* dest, const FontSideTable* fonts = nullptr);

// Hand the collected records over in painting order and leave the device's
// lists empty. Empty for any other device.
PathRecords TakePathRecords(fz_device* dev);
std::vector<ImageAreaRecord> TakeImageAreaRecords(fz_device* dev);

// The settings one page converts with, as one value that travels with each
// page call (the batch driver, the window's detection and the inspection
// tools fill it; nothing of it stays in the engine between calls). A plain
// value: copy it freely to every thread that converts pages of the job. The
// areas are borrowed and must outlive the call that reads them.
#pragma once

#include "model/OutputFormat.h"
#include "model/TextMeasureCallback.h"

#include <functional>
#include <string>
#include <vector>

struct PageArea;

// Word placement in flowing output: flowing lines or exact positions.
enum : int {
    WORD_LAYOUT_FLOW = 1,
    WORD_LAYOUT_EXACT = 3,
};

struct PageOptions {
    int format = FORMAT_DOCX;  // one of FORMAT_*: decides the layout, tables and pictures
    int wordLayoutMode = WORD_LAYOUT_FLOW;
    TextMeasureCallback measure = nullptr;  // the page's text measurement; null measures nothing
    std::wstring userFont;                  // replaces every mapped font when not empty

    // Tables: looked for at all, and how.
    bool detectTables = true;
    bool tablesByStructure = false;
    bool tablesByData = false;
    // Tables from the user's table areas, else from the page's rulings.
    bool useAreaTables = false;
    std::vector<PageArea*> imageAreas;  // borrowed: the user's image areas of the page
    std::vector<PageArea*> tableAreas;  // borrowed: the user's table areas of the page

    // Recognition of the page image instead of its text.
    bool ocr = false;
    int ocrRotation = 0;  // degrees the page is turned for recognition
    std::string ocrLanguage = "eng";

    // Asked now and then during a page's analysis (on the thread converting
    // it): true stops the page, which then gives nothing. Borrowed; the page
    // pipeline points it at its engine's cancel question. Null never stops.
    const std::function<bool()>* stopped = nullptr;

    // The page's text alone, its drawing left out (drawingGivenUp): for a
    // page given up inside one call of the library.
    bool textAlone = false;

    int imageDpi = 0;  // page-image output; 0 takes the default
    bool epubKeepImages = false;
    bool epubTablesAsImages = false;
};

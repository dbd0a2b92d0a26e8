// Tables in table areas the user drew or kept, tables found for the preview's
// area editor, and the re-analysis of one area by a chosen method. The page
// owns the areas added to its `tables` (with their tables) until a caller
// takes them out; the document's own areas are only read by the conversion
// entry and changed in place by AnalyzeTableArea. One thread per page model;
// nothing fails: a damaged page gives no table, never an error.
#pragma once

#include "analysis/tables/Rulings.h"
#include "model/TextPage.h"

#include <vector>

// A box in whole points.
struct IntBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const IntBox&) const = default;
};

// During conversion: a table for each of the user's table areas (not
// changed: the page gets copies), with the text moved into its cells and the
// page rulings it covers marked. `rotation` (0, 90, 180, 270) maps areas drawn
// on a rotated page onto the page.
void DetectTablesInUserAreas(const std::vector<PageArea*>& areas, nsPDFData::CTextPage& page,
                             std::vector<PathGroup*>& filledRects, int rotation);

// The same on a recognised page, whose rulings are those found on its image
// (`imageRulings`, points). An area that holds no ruling but its borders (the
// area editor saw neither text nor lines on the page image) is analysed on
// the recognised page first, by the rulings inside it or else by the
// structure of its text, so that its words keep their rows and columns.
void DetectTablesInRecognisedAreas(const std::vector<PageArea*>& areas, nsPDFData::CTextPage& page,
                                   const std::vector<RectF>& imageRulings, int rotation);

// On a page loaded for the area editor: appends the areas of ruled tables that
// pass as tables to the page's `tables`, each with its table and page number;
// the page's text and graphics stay as they are.
void DetectTablesForPreview(nsPDFData::CTextPage& page);

// Rebuilds one of the document's areas from the page's rulings inside it and
// builds its table: from individual data when `byIndividualData`, else from
// the structure of the text when `byDataStructure`, else from its rulings.
// The area's earlier rulings and table are deleted; it may end without table.
void AnalyzeTableArea(PageArea& area, nsPDFData::CTextPage& page, bool byDataStructure, bool byIndividualData);

// Collects the page's rulings into its cache once per page model.
void EnsurePageRulings(nsPDFData::CTextPage& page);

// Gives the area its four border rulings and copies of the page rulings that
// lie in it (cut at its edges where they cross them).
void CopyPageRulingsIntoArea(PageArea& area, const RulingList& horizontal, const RulingList& vertical);

// The box lies within 4 pt of the area's top or bottom edge (left or right).
bool IsAtAreaTopOrBottom(const PageArea& area, const RectF& box);
bool IsAtAreaLeftOrRight(const PageArea& area, const RectF& box);

// Maps the area and its rulings from a page rotated by `rotation` onto the
// page box; for 90 and 270 the two ruling lists (and the borders) trade places.
void RotateTableArea(PageArea& area, const RectF& pageBox, int rotation);

// The box of `rect` (corners truncated to whole points) turned with the page.
IntBox RotateRectForPage(const RectF& box, int rotation, const RectF& rect);

// Automatic detection of tables drawn with ruling lines, during a page's
// conversion. Accepted table areas go to the page's `tables` (the page owns
// them, each with its table); the text of their cells moves out of the page's
// flow into the cells; the page rulings they cover are marked for
// CutTableRulingsFromPathGroups. Rejected candidates are freed here. Runs on
// the page's thread; a damaged page gets no table, never an error.
#pragma once

#include "analysis/layout/LayoutStop.h"
#include "analysis/tables/FillColorMap.h"
#include "analysis/tables/Rulings.h"
#include "model/TextPage.h"

#include <memory>
#include <vector>

// The conversion entry point. `filledRects` are the page's filled rectangles
// (reordered here). The two flags choose the table builder of each grid: from
// individual data when `byIndividualData`, else from the structure of the
// text when `byDataStructure`, else from the grid's rulings.
// `stopped` is asked before each candidate grid and for each cell filled: a
// yes ends the detection there. The tables accepted so far stay the page's
// (a table stopped among its cells keeps them, the rest empty) and the page
// stays whole, every word owned once, but its caller should drop it.
void DetectTablesByRulings(nsPDFData::CTextPage& page, std::vector<PathGroup*>& filledRects,
                           bool byDataStructure, bool byIndividualData, LayoutStop stopped = nullptr);

// The same for a recognised page, from the ruling lines found on its image
// (boxes in points, a box wider than high lying horizontal). The rulings
// stand in for the page's graphics while the grids are found and are gone
// afterwards: a recognised page draws none. `stopped` as above.
void DetectTablesByImageRulings(const std::vector<RectF>& rulings, nsPDFData::CTextPage& page,
                                bool byDataStructure, bool byIndividualData, LayoutStop stopped = nullptr);

// Appends a copy of every top-level text item of the page that lies mostly
// (more than half in both directions) inside `box`.
void CollectLinesInRect(const nsPDFData::CTextPage& page, const RectF& box, LineCopyList& lines);

// Appends the page rulings that come within 4 pt of the area across their
// direction to the area's attached lists (not owned).
void AttachRulingsToArea(PageArea& area, const RulingList& horizontal, const RulingList& vertical);

// -1 for a cell covering more than 70% of the table both ways, 1 for a cell
// holding text (a line mostly inside it), 0 otherwise. `lines` sorted by y.
int CellTextScore(const LogicTableCell& cell, const nsPDFData::CLogicTable& table, const LineCopyList& lines);

// Whether a built table passes as a real table: at least two rows and two
// columns, and two cells with text before any cell that covers most of it.
// `lines` sorted by y.
bool IsAcceptedTable(const nsPDFData::CLogicTable& table, const LineCopyList& lines);

// Fills every cell of the table with its text, borders and fill.
// What one detection run over a page works with; all borrowed.
struct DetectionRun {
    nsPDFData::CTextPage& page;
    std::vector<PathGroup*>& filledRects;
    const RulingList& horizontal;
    const RulingList& vertical;
    const FillColorMap* colourMap;
    const FillColorTable& colourTable;
    LayoutStop stopped = nullptr;
    // Set once `stopped` said yes, which is asked no more.
    bool halted = false;
};

// Gives the page the area (and with it its table), moves the text inside the
// area into the table's cells and out of the page's flow, and marks the page
// rulings the table covers.
void AcceptArea(DetectionRun& run, std::unique_ptr<PageArea> area);

// `stopped` is asked before each cell; after a yes the cells left keep no
// text, borders or fill (their text stays the page's). True when stopped.
bool FillTableCells(nsPDFData::CLogicTable& table, LineCopyList& lines, const PageArea& area,
                    std::vector<PathGroup*>& filledRects, const FillColorMap* colourMap,
                    const FillColorTable& colourTable, LayoutStop stopped = nullptr);

// Deletes the line copies, then takes the words moved into cells out of the
// page's text tree (deleting those dropped as repeats) and removes what is
// left empty.
void RemoveTableTextFromPage(LineCopyList& lineCopies, std::list<nsPDFData::CTextBase*>& pageBlocks);

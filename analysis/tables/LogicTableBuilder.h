// Logic tables from a table area's own rulings: row and column positions from
// the rulings, and a grid of cells where neighbouring slots merge wherever no
// ruling separates them. The tables returned belong to the caller until stored
// in an area. Works on the area handed in; one thread at a time.
#pragma once

#include "analysis/tables/Rulings.h"
#include "model/PageRecords.h"

#include <memory>
#include <vector>

// A table with the area's row and column positions and no cells; null when
// either of the area's ruling lists is empty (no positions can be taken).
// Expects the lists sorted (horizontal by y, vertical by x).
// Positions of the rulings in list order, each taken when it differs by more
// than 4 pt from the ruling before it (taken or not), so a chain of close
// rulings gives only its first position.
std::vector<float> ExistingRulingPositions(const RulingList& rulings, bool horizontal);

std::unique_ptr<nsPDFData::CLogicTable> BuildLogicTableFromRulings(const PageArea& area);

// Creates all cells of a table that has none yet; sorts the area's lists.
void BuildLogicTableCells(nsPDFData::CLogicTable& table, PageArea& area);

// One bit per slot (row-major, rows x columns): set when a cell covers it.
struct CoverageMatrix {
    CoverageMatrix(int rows, int columns);
    bool Covered(int row, int column) const;  // 1-based
    void Cover(int row, int column);          // 1-based

    int rows;
    int columns;
    std::vector<bool> bits;
};

// Creates the cell whose top-left slot is (row, column) (1-based), as far down
// and right as no ruling separates, and marks its slots.
void AddMergedCell(nsPDFData::CLogicTable& table, CoverageMatrix& coverage, int row, int column,
                   const PageArea& area);

// True when the horizontal band [bandTop, bandBottom] holds a ruling and none
// of them separates the span [left, right].
bool CanMergeAcrossRow(const PageArea& area, float bandTop, float bandBottom, float left, float right);
// The same for the vertical band [bandLeft, bandRight] and the span [top, bottom].
bool CanMergeAcrossColumn(const PageArea& area, float top, float bottom, float bandLeft, float bandRight);

// Closes the area's rulings, then builds the table and its cells; null when
// the area has no rulings left in one direction.
std::unique_ptr<nsPDFData::CLogicTable> BuildTableByBorders(PageArea& area);

// Tables of a table area that treat every line of text as a datum of its own:
// a row line between every two neighbouring rows of text and a column line in
// every band of width empty in all rows, each across the whole area. Reuses
// and stretches the area's rulings near those places and adds the missing
// ones (the area owns them). The table returned belongs to the caller; the
// line copies stay the caller's. One thread per area; nothing fails (an area
// left with no line in one direction gets no table).
#pragma once

#include "analysis/tables/StructureTable.h"

#include <memory>

std::unique_ptr<nsPDFData::CLogicTable> BuildTableByIndividualData(LineCopyList& lines, PageArea& area,
                                                                   const nsPDFData::CTextPage& page);

// A pair for every row and the row after it, and the item gaps common to all
// rows (appended to the two lists).
void CollectRowPairsAndCommonGaps(LineCopyList& rows, const PageArea& area, RowPairList& pairs,
                                  GapList& commonGaps);

// The table with row and column positions (no cells yet); changes the area's
// rulings. Null when no position results in one direction.
std::unique_ptr<nsPDFData::CLogicTable> BuildLogicTableFromIndividualData(LineCopyList& rows, PageArea& area,
                                                                          const RowPairList& pairs,
                                                                          const GapList& commonGaps);

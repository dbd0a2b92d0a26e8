// The tables of a one-sheet structure document while its pages come in: each
// page's tables are written to a spool file in the private temporary folder
// with copies of what their cells show (the pieces' boxes, lines and words
// with the fields the sheet and CSV writers read), so the pages themselves
// can go and memory holds only a few numbers per table. The end step loads
// the tables back one at a time, in the order they were added. Writer thread
// only.
#pragma once

#include "analysis/tables/StructCellModel.h"
#include "writers/common/SpoolFile.h"

#include <cstdint>
#include <memory>
#include <vector>

class StructTableSpool {
public:
    // What the merge needs of a table without loading it.
    struct Summary {
        std::vector<float> columnPositions;
        // The widest piece shown in each grid column (0 when none).
        std::vector<float> widestInColumn;
        std::size_t rows = 0;
        std::size_t cells = 0;
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };

    // A loaded table: its cells' sources point into `pieces`.
    struct Loaded {
        nsPDFData::CTable table;
        std::vector<std::unique_ptr<nsPDFData::CTextLine>> pieces;
    };

    void Add(const nsPDFData::CTable& table);
    const std::vector<Summary>& Tables() const { return tables_; }
    // False when the table cannot be read back (the spool failed).
    bool Load(std::size_t index, Loaded& loaded);
    bool Failed() const { return spool_.Failed(); }
    void Reset();

private:
    SpoolFile spool_{"xlsx-tables-"};
    std::vector<Summary> tables_;
};

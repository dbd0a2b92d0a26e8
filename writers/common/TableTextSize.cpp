/*
 * Walks the cells of a table, adds up the text length per font size in an ordered map, and picks
 * the size with the highest total. CountTable and CountItem call each other, so nested tables add
 * to the same totals.
 */
#include "writers/common/TableTextSize.h"

#include "model/PageRecords.h"
#include "model/PdfData.h"

#include <map>

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

using SizeCounts = std::map<float, std::size_t>;

void CountTable(const CLogicTable& table, SizeCounts& counts);

void CountItem(const CTextBase* item, SizeCounts& counts)
{
    if (!item)
        return;
    // Words without a positive size are left out. Sizes are matched as exact floats, so 9.96 and
    // 10 are counted apart.
    if (const auto* word = dynamic_cast<const CTextWord*>(item)) {
        if (word->style.size > 0.0f)
            counts[word->style.size] += word->text.size();
        return;
    }
    if (const auto* table = dynamic_cast<const CLogicTable*>(item)) {
        CountTable(*table, counts);
        return;
    }
    if (const auto* line = dynamic_cast<const CTextLine*>(item)) {
        for (const CTextBase* child : line->children)
            CountItem(child, counts);
        for (const CTextBase* child : line->childLines)
            CountItem(child, counts);
    }
}

void CountTable(const CLogicTable& table, SizeCounts& counts)
{
    for (const LogicTableCell* cell : table.cells)
        if (cell)
            CountItem(cell->content, counts);
}

}  // namespace

std::optional<float> TableTextSize(const CLogicTable& table)
{
    SizeCounts counts;
    CountTable(table, counts);
    std::optional<float> size;
    std::size_t most = 0;
    // Ascending sizes: a later size takes over only with strictly more.
    for (const auto& [points, characters] : counts) {
        // With 40 characters each in 10 and 12 points, 10 is met first and stays. Starting from 0
        // also means that words with empty text yield no size.
        if (characters > most) {
            most = characters;
            size = points;
        }
    }
    return size;
}

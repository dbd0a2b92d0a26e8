// The text size a table's cells are written in: the size that most of the
// table's characters have. A cell without words of its own is given this size
// by the writers, so that an empty cell is no taller than its neighbours.
// Pure function over the page model; any thread.
#pragma once

#include <optional>

namespace nsPDFData {
class CLogicTable;
}

// The font size (points) carried by the most characters in the table's cells,
// nested tables included; of sizes carried equally often, the smaller. None
// when no cell holds a word.
std::optional<float> TableTextSize(const nsPDFData::CLogicTable& table);

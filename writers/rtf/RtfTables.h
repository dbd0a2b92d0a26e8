// Tables of the rich-text writer as RTF rows: every cell's properties followed
// at once by its text (paragraphs of the normal flow, or lines placed by the
// OCR flow in an OCR document). A cell over several columns is one wide cell;
// over several rows, one cell per row joined by vertical-merge marks. Border
// and fill colours go to the document's colour table. Worker thread only.
#pragma once

#include "writers/rtf/RtfWriteState.h"

#include <string>

namespace nsPDFData {
class CLogicTable;
}

// The writer's tables (CRtfWriter::WriteTable, WriteOcrTable) are defined in
// RtfTables.cpp.
// A table that cannot stand as one (inside a cell): its cells' text as
// paragraphs.
std::string WriteRtfNestedTableParagraphs(RtfWriteState& state, const nsPDFData::CLogicTable& table, bool inFrame);

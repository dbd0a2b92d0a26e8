// The flow of normal pages in the rich-text writer: every block a section,
// multi-column blocks as column sections, paragraphs with the spacing and
// indents layout gave them, their lines as runs (RtfRuns.h) and their tables
// (RtfTables.h). Builders over the writer's state; worker thread only.
#pragma once

#include "writers/rtf/RtfWriteState.h"

#include <string>

namespace nsPDFData {
class CTextLine;
class CTextPage;
}

// The writer's text flow, blocks, paragraphs and lines (CRtfWriter::
// WriteTextFlow, WriteBlock, WriteParagraphs, WriteParagraph, WriteLine) are
// defined in RtfFlow.cpp.
// The column count's control word and the columns-open flag of a block.
std::string OpenRtfColumns(RtfWriteState& state, int count);

// Section and column pieces shared by both kinds of document (page numbers
// are positions in the job's page list; widths in points).
std::string FormatSectionHeader(int pageNumber, float pageWidth, float pageHeight);
std::string FormatOcrSectionHeader(int pageNumber, float pageWidth, float pageHeight);
std::string FormatColumnCount(int count);
std::string FormatColumnDefinition(int index, float width, float spaceBefore);
std::string FormatOcrColumnDefinition(int index, float width);
// The reset to one column after a multi-column block; updates `columnsOpen`.
std::string FormatSingleColumnReset(int pageNumber, int columnCount, float pageWidth, bool& columnsOpen);
// A right-to-left paragraph is marked so, for readers to lay it out from the right.
std::string FormatParagraphProperties(const nsPDFData::CTextLine& paragraph, bool inTable, bool rightToLeft = false);
std::string LineSpacingMultiplier(int mode);
std::string FormatSpacerParagraph(const nsPDFData::CTextLine& paragraph, bool inTable);

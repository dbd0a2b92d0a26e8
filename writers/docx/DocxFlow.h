// The flowing text of a DOCX page: blocks as sections with their columns,
// paragraphs with spacing, indents, tab stops and column breaks, tables (via
// DocxTables.h), the paragraphs of table cells and text boxes, spacer
// sections and the page end with its bookmark. Pure string builders, except
// that runs of linked words append their relationships. Any thread, for a
// relationship vector of its own; nothing fails.
//
// A column's entries are paragraphs (kind 2) holding raw lines, spacer
// paragraphs, or paragraphs whose single line is a table; a raw line or a
// table standing directly in a column is taken as a paragraph of its own.
#pragma once

#include "writers/common/PackageRelationship.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Within a block, and among a page's drawings, the text built so far is
// handed on at the end of an entry once it holds this many characters
// (32 KB): a page whose text stands in one block, or that draws thousands of
// shapes, is then never held whole, four bytes a character, and the one
// handed it may stop the building between its entries.
constexpr std::size_t kHandOnChars = 8u << 10;

namespace nsPDFData {
class CTextBase;
class CTextLine;
}

// The paragraphs of the block followed by its section break; "" for a block
// without columns. `notLastOfDocument` is false only for the last block of
// the last page, whose section properties then end the body.
std::wstring BuildDocxBlock(bool notLastOfDocument, int position, const nsPDFData::CTextLine& block,
                            bool notFirstOfPage, std::vector<PackageRelationship>& relationships, float pageWidth,
                            float pageHeight);
// The same, appended to `out`: a page's blocks go into one string.
// `flush`, when given, is handed `out` between the block's paragraphs once
// it holds some tens of kilobytes (see BuildDocxPageBody): the text written
// so far is final there. When it answers false the block stops there,
// incomplete, and the answer is false.
bool AppendDocxBlock(std::wstring& out, bool notLastOfDocument, int position, const nsPDFData::CTextLine& block,
                     bool notFirstOfPage, std::vector<PackageRelationship>& relationships, float pageWidth,
                     float pageHeight, const std::function<bool(std::wstring&)>& flush = {});

// The section properties that close a block: continuous unless the block is
// the first of its page; page size, zero margins, and unequal columns when
// the block has two or more. With `afterTable` the paragraph that carries
// them (not the last of the document) is one twip high: after a table it
// would otherwise add a line of its own.
std::wstring BuildDocxBlockSectionBreak(const nsPDFData::CTextLine& block, bool notFirstOfPage,
                                        bool notLastOfDocument, float pageWidth, float pageHeight,
                                        bool afterTable = false);

// The spacing element of a layout paragraph that takes exactly one twip.
const std::wstring& DocxOneTwipSpacing();

// True when the last element of the text is a table rather than a paragraph.
bool EndsWithDocxTable(std::wstring_view text);

// A spacer block: one empty paragraph of exact height and a section break.
std::wstring BuildDocxSpacerSection(float lineHeight, float leftIndent, bool notFirstOfPage, float pageWidth,
                                    float pageHeight);

// The paragraphs of one column. Every column but the first opens with a
// column break. `noIndent` is set inside text boxes (tables get no indent).
std::wstring BuildDocxColumnParagraphs(const nsPDFData::CTextLine& column, bool multiColumn, bool firstColumn,
                                       int position, bool noIndent, std::vector<PackageRelationship>& relationships);

// One empty paragraph of exact height, optionally opening a new column.
std::wstring BuildDocxSpacerParagraph(float lineHeight, float leftIndent, bool columnBreak);

// One paragraph with its spacing, indents, tab stops and runs, or the w:tbl
// of a table paragraph; "" for a paragraph without lines.
std::wstring BuildDocxParagraph(int position, const nsPDFData::CTextLine& paragraph, bool columnBreak,
                                bool firstColumn, bool noIndent, std::vector<PackageRelationship>& relationships);

// The paragraphs of a table cell; "<w:p><w:pPr/></w:p>" without content. The
// text always ends with a paragraph, as a cell must.
std::wstring BuildDocxCellParagraphs(const nsPDFData::CTextBase* content, int position,
                                     std::vector<PackageRelationship>& relationships);

// The text with "<w:p><w:pPr/></w:p>" appended when it is empty or ends with a
// table: cells and text boxes must end with a paragraph.
std::wstring EnsureEndsWithParagraph(std::wstring text);

// The paragraphs of a vertical text box: one per entry of the container.
std::wstring BuildDocxTextBoxParagraphs(const nsPDFData::CTextLine& container,
                                        std::vector<PackageRelationship>& relationships);
// One such paragraph (never a table, never a column break).
std::wstring BuildDocxTextBoxParagraph(const nsPDFData::CTextLine& paragraph,
                                       std::vector<PackageRelationship>& relationships);

// The bookmark paragraph "PageMark<position>" and the page's section
// properties, wrapped in a paragraph unless this is the last page.
std::wstring BuildDocxPageEnd(int position, float pageWidth, float pageHeight, bool notLastPage);

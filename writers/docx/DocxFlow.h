// The flowing text of a DOCX page: blocks with their section breaks, spacer
// sections and the page end with its bookmark. Pure string builders, except
// that runs of linked words append their relationships. Writer thread only.
#pragma once

#include "writers/docx/PackageRelationship.h"

#include <string>
#include <vector>

namespace nsPDFData {
class CTextLine;
}

// The paragraphs of the block followed by its section break; "" for a block
// without columns. `notLastOfDocument` is false only for the last block of
// the last page, whose section properties then end the body.
std::wstring BuildDocxBlock(bool notLastOfDocument, int position, const nsPDFData::CTextLine& block,
                            bool notFirstOfPage, std::vector<PackageRelationship>& relationships, float pageWidth,
                            float pageHeight);

// The section properties that close a block: continuous unless the block is
// the first of its page; page size, zero margins, and unequal columns when
// the block has two or more.
std::wstring BuildDocxBlockSectionBreak(const nsPDFData::CTextLine& block, bool notFirstOfPage,
                                        bool notLastOfDocument, float pageWidth, float pageHeight);

// A spacer block: one empty paragraph of exact height and a section break.
std::wstring BuildDocxSpacerSection(float lineHeight, float leftIndent, bool notFirstOfPage, float pageWidth,
                                    float pageHeight);

// The bookmark paragraph "PageMark<position>" and the page's section
// properties, wrapped in a paragraph unless this is the last page.
std::wstring BuildDocxPageEnd(int position, float pageWidth, float pageHeight, bool notLastPage);

// The two outputs without a package: the plain text of a laid-out page and
// the page's rendered JPEG moved into the output folder. Writer thread only
// (the text builders read the page-header flags of DocxWriter.h).
#pragma once

#include <string>

#include "writers/common/OutputFolder.h"

namespace nsPDFData {
class CTextPage;
}

// The text of a page for the normal-page writer (header flag
// g_docxTxtPageHeaders); `n` is the 1-based position in the job's page list.
// Every column becomes one line ended by CR LF, a block ends with an empty
// line, and the out-of-flow text follows, one line per item.
std::wstring BuildTxtPageText(const nsPDFData::CTextPage& page, int n);
// The same for the OCR-page writer (header flag g_docxOcrTxtPageHeaders).
std::wstring BuildOcrTxtPageText(const nsPDFData::CTextPage& page, int position);
// The same with the header flag given. Two words of a line are parted by a
// blank unless they touch as pieces of one word in two styles do (extracted
// words only; recognised words are whole).
std::wstring BuildPlainPageText(const nsPDFData::CTextPage& page, int n, bool pageHeader);

// Copies the page's image file to "<n>.jpeg" in the folder, replacing a file
// of that name (never following a link), and then deletes the source. False,
// with the source kept and no partial file left, when the page has no image
// file, the folder is not open or the copy fails.
bool CopyPageImageToOutput(int n, const OutputFolder& folder, const nsPDFData::CTextPage& page);
// The same into the folder at `outputFolder`, opened for this one page.
bool CopyPageImageToOutput(int n, const std::wstring& outputFolder, const nsPDFData::CTextPage& page);

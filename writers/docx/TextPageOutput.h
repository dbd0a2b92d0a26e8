// The two outputs without a package: the plain text of a laid-out page and
// the page's rendered JPEG moved into the output folder. Pure text building
// and one file move; any thread, for a page of its own.
#pragma once

#include <string>

#include "writers/common/OutputFolder.h"

namespace nsPDFData {
class CTextPage;
}

// The text of a page; `n` is the 1-based position in the job's page list,
// written in a header line first when `pageHeader` is set. Every column
// becomes one line ended by CR LF, a block ends with an empty line, and the
// out-of-flow text follows, one line per item. Two words of a line are parted
// by a blank unless they touch as pieces of one word in two styles do
// (extracted words only; recognised words are whole).
std::wstring BuildTxtPageText(const nsPDFData::CTextPage& page, int n, bool pageHeader);

// Copies the page's image file to "<n>.jpeg" in the folder, replacing a file
// of that name (never following a link), and then deletes the source. False,
// with the source kept and no partial file left, when the page has no image
// file, the folder is not open or the copy fails.
bool CopyPageImageToOutput(int n, const OutputFolder& folder, const nsPDFData::CTextPage& page);
// The same into the folder at `outputFolder`, opened for this one page.
bool CopyPageImageToOutput(int n, const std::wstring& outputFolder, const nsPDFData::CTextPage& page);

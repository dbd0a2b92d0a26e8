// The plain text of a laid-out page. Pure text building; any thread, for a
// page of its own.
#pragma once

#include <string>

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
// The text of a page of the text writer, whose pages may be recognised or
// extracted alike: BuildTxtPageText, with the header line when `pageHeader`.
std::wstring BuildOcrTxtPageText(const nsPDFData::CTextPage& page, int position, bool pageHeader);

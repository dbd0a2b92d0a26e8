// The WordprocessingML of one OCR page, appended by the OCR-page writer
// object: the page's vector drawings and pictures (behind the text where they
// overlap a line), its out-of-flow items as text boxes, then its blocks as
// sections, or the page end when it has none. Appends the page's picture and
// link relationships and writes picture files into the package folder. The
// OCR section builders may move an out-of-flow line's box in the page model;
// nothing else of the page changes. Writer thread only; nothing fails.
#pragma once

#include "model/TextMeasureCallback.h"
#include "writers/common/PackageRelationship.h"

#include <string>
#include <vector>

namespace nsPDFData {
class CTextPage;
}

// `firstPage` and `lastPage` refer to the job's page list, `position` is the
// 1-based place of the page in it. Only the flow layout is written, whatever
// `wordLayoutMode` says.
std::wstring BuildDocxOcrPageBody(TextMeasureCallback measure, const nsPDFData::CTextPage& page, std::vector<PackageRelationship>& relationships,
                                  const std::wstring& packageFolder, bool firstPage, bool lastPage, int position,
                                  int wordLayoutMode);

// The WordprocessingML of one OCR page, appended by the OCR-page writer
// object. Reads the page; appends relationships. Writer thread only.
#pragma once

#include "writers/docx/PackageRelationship.h"

#include <string>
#include <vector>

namespace nsPDFData {
class CTextPage;
}

std::wstring BuildDocxOcrPageBody(const nsPDFData::CTextPage& page, std::vector<PackageRelationship>& relationships,
                                  const std::wstring& packageFolder, bool firstPage, bool lastPage, int position,
                                  int wordLayoutMode);

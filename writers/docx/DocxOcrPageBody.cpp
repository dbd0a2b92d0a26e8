#include "writers/docx/DocxOcrPageBody.h"

#include "engine/model/TextPage.h"
#include "writers/docx/DocxPageBody.h"

std::wstring BuildDocxOcrPageBody(const nsPDFData::CTextPage& page, std::vector<PackageRelationship>& relationships,
                                  const std::wstring& packageFolder, bool /*firstPage*/, bool lastPage, int position,
                                  int /*wordLayoutMode*/)
{
    // The OCR layout of blocks, line spacing and width fitting comes with the
    // OCR page-body step; until then an OCR page is written like a normal one.
    return BuildDocxPageBody(relationships, page, packageFolder, lastPage, position);
}

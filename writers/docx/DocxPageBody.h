// The WordprocessingML of one normal page: drawings in z order, out-of-flow
// text boxes, then the flowing blocks and the page's closing section. Reads
// the page; appends the page's picture and link relationships to the vector
// and writes picture files into the package folder. Any thread, for a
// relationship vector and a folder of its own.
#pragma once

#include "model/Geometry.h"
#include "writers/common/PackageRelationship.h"

#include <functional>
#include <string>
#include <vector>

namespace nsPDFData {
class CTextPage;
}

// The page's part of the document body, in `body` (what it held is
// replaced; its memory is kept). `lastPage` is set for the last page of the
// job's page list; `position` is the 1-based place of the page in that list.
// `flush`, when given, is handed `body` wherever nothing written later looks
// back at what came before (after the drawings, after each block, and within
// a block between paragraphs once it holds some tens of kilobytes); it
// takes the text out, and what it took followed by what `body` holds in the
// end is the page's part. When `flush` answers false the building stops
// there, the page's part left incomplete.
void BuildDocxPageBody(std::wstring& body, std::vector<PackageRelationship>& relationships,
                       const nsPDFData::CTextPage& page, const std::wstring& packageFolder, bool lastPage,
                       int position, const std::function<bool(std::wstring&)>& flush = {});

// True when one of the rectangles overlaps `rect` with both overlap extents
// above 0; rectangles that only touch do not overlap.
bool OverlapsAnyRect(const std::vector<RectF>& rects, const RectF& rect);

// Decides for each of a page's path groups whether it is dropped, becomes part
// of a picture region (cropped later from the analysis render) or stays a
// vector shape. Works on one page on the thread that converts it; every group
// it deletes is freed, every picture region it adds belongs to the page.
#pragma once

struct PageArea;
struct PathGroup;
struct ImageRecord;
namespace nsPDFData {
class CTextPage;
}

// Clipped groups and dense clusters of small paths become picture regions,
// overlapping regions merge, shapes inside a region are absorbed into it, and
// a page of more than 10000 regions, or of vector shapes of more than 10000
// pieces, becomes one picture of the whole page.
void ConsolidatePageGraphics(nsPDFData::CTextPage& page);

// The first picture region of the page that holds the group's box, within 2
// points for a filled group and half the first segment's line width otherwise.
ImageRecord* FindImageAroundPathGroup(nsPDFData::CTextPage& page, const PathGroup& group);

// Deletes every picture region and path group and adds one region of the page box.
void ReplaceGraphicsWithPageImage(nsPDFData::CTextPage& page);

// True when a word anywhere in the area's table is nearly white.
bool TableHasWhiteText(const PageArea& area);

bool ComparePathGroupsBySequence(const PathGroup* a, const PathGroup* b);

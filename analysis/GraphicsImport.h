// Turns what the analysis render collected into the page model: path records
// become path groups, image-area records become picture regions, and picture
// regions that overlap are merged. Everything that goes into the page belongs
// to the page; the device's records are consumed. Runs on the thread that
// converts the page; nothing fails except allocation.
#pragma once

#include "engine/devices/AnalysisRecords.h"
#include "model/Geometry.h"

#include <list>
#include <vector>

struct fz_device;
struct PageArea;
struct PathGroup;
struct ShapeSegment;
struct ImageRecord;
namespace nsPDFData {
class CTextPage;
}

// A band or cluster of records while they are merged or clustered. `members`
// point to ImageRecords or PathGroups, as the user of the group decides, and
// are never owned; `subGroups` are owned and freed by FreeImageGroupTree.
struct ImageGroup {
    std::list<void*> members;
    std::list<ImageGroup*> subGroups;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// A new empty group with a zero box; free it with FreeImageGroupTree.
ImageGroup* InitImageGroup();
// Empties both lists without freeing what they point to.
void FreeImageGroupLists(ImageGroup& group);
// Frees the group, its sub-groups recursively and its list nodes; the records
// that members point to stay. Null is allowed.
void FreeImageGroupTree(ImageGroup* group);

// Appends a group per record that keeps a segment and fits the page, leaving
// out segments inside one of the page's user image areas and lone dots; a
// straight line wider than 6 points becomes a filled rectangle.
// Each record goes as its group comes.
void ImportPathRecords(PathRecords records, nsPDFData::CTextPage& page);

// The picture regions of a page are imported by CConversionEngine::
// ImportImageAreas (declared with the engine, defined here).
// True when the group belongs on the page; clamps a straight rectangle or
// line that reaches past the page edges onto the page.
bool FitPathGroupToPage(const nsPDFData::CTextPage& page, PathGroup& group);
// Replaces the one segment in `segments` by the four sides of the rectangle
// its line width covers.
void ExpandThickLineToRectangle(std::vector<ShapeSegment*>& segments);

// Clamps the page's picture regions to the page, drops empty ones and merges
// those that overlap within a row; the list ends sorted by node sequence.
void MergeOverlappingImages(nsPDFData::CTextPage& page);

// Whether `box` overlaps one of the user's areas much (RectsOverlapMuch).
bool OverlapsUserAreaMuch(const RectF& box, const std::vector<PageArea*>& areas);

bool CompareImagesByX(const ImageRecord* a, const ImageRecord* b);
bool CompareImagesByY(const ImageRecord* a, const ImageRecord* b);
bool CompareImagesBySequence(const ImageRecord* a, const ImageRecord* b);

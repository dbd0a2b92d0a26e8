/*
 * Turns the path and image-area records of an analysis pass into path groups and picture regions
 * that the page owns, and later joins regions that overlap. A path record passes through segment
 * conversion, removal of what user areas cover, widening of thick lines, and fitting to the page
 * before the page takes it; image areas need only the user-area test. Merging is a separate step
 * over the regions the page then holds: it trims them, sweeps them into rows, joins neighbours
 * within each row and restores their sequence order. Records and groups move as raw pointers in
 * the page's lists, so each step that drops one also has to free it.
 */
#include "analysis/GraphicsImport.h"

#include "engine/ConversionEngine.h"
#include "engine/devices/AnalysisState.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

double Clamp255(double v)
{
    return std::clamp(v, 0.0, 255.0);
}

RectF AreaBox(const PageArea& area)
{
    return RectF{area.x, area.y, area.width, area.height};
}

// Each area is tested alone: a box that only two areas together would cover does not count as
// covered. Null entries are skipped.
bool CoveredByUserArea(const RectF& box, const std::vector<PageArea*>& areas)
{
    for (const PageArea* area : areas)
        if (area && RectCoveredBy(box, AreaBox(*area)))
            return true;
    return false;
}

std::unique_ptr<ShapeSegment> SegmentFromRecord(const PathSegment& p)
{
    auto s = std::make_unique<ShapeSegment>();
    s->curved = p.curve > 0;
    s->stroked = p.stroked > 0;
    s->red = Clamp255(p.R);
    s->green = Clamp255(p.G);
    s->blue = Clamp255(p.B);
    // Opacity here is that of the stroke: an unstroked segment stays in the group as part of its
    // outline but has alpha 0.
    s->alpha = s->stroked ? 255.0 : 0.0;
    s->dashStyle = p.dashKind;
    s->lineWidth = p.lineWidth;
    s->startX = p.startX;
    s->startY = p.startY;
    s->endX = p.endX;
    s->endY = p.endY;
    s->control1X = p.control1X;
    s->control1Y = p.control1Y;
    s->control2X = p.control2X;
    s->control2Y = p.control2Y;
    s->x = p.x0;
    s->y = p.y0;
    s->width = p.x1 - p.x0;
    s->height = p.y1 - p.y0;
    s->region = RegionBox{s->x, s->y, s->width, s->height, {}, {}};
    return s;
}

// Builds one straight side of the rectangle that replaces a thick line. It takes colour and dash
// from the old segment but is unstroked with alpha 0, so the rectangle shows through the group's
// fill and not through its outline.
std::unique_ptr<ShapeSegment> SideSegment(const ShapeSegment& old, float sx, float sy, float ex, float ey, RectF box)
{
    auto s = std::make_unique<ShapeSegment>();
    s->startX = sx;
    s->startY = sy;
    s->endX = ex;
    s->endY = ey;
    s->control1X = s->control2X = sx;
    s->control1Y = s->control2Y = sy;
    s->red = old.red;
    s->green = old.green;
    s->blue = old.blue;
    s->dashStyle = old.dashStyle;
    s->alpha = 0.0;
    s->lineWidth = 1.0f;
    s->curved = false;
    s->stroked = false;
    s->x = box.x;
    s->y = box.y;
    s->width = box.width;
    s->height = box.height;
    s->region = RegionBox{box.x, box.y, box.width, box.height, {}, {}};
    return s;
}

// One record into a group; null when nothing of it is kept.
std::unique_ptr<PathGroup> GroupFromRecord(PathRecord& r, const nsPDFData::CTextPage& page)
{
    auto g = std::make_unique<PathGroup>();
    g->hasClip = r.clipped == 1;
    g->seeThrough = r.seeThrough == 1;
    if (g->hasClip) {
        g->clipX = static_cast<float>(r.clipX0);
        g->clipY = static_cast<float>(r.clipY0);
        g->clipWidth = Extent(r.clipX0, r.clipX1);
        g->clipHeight = Extent(r.clipY0, r.clipY1);
    }
    float widest = 0.0f;
    for (const PathSegment& p : r.segments) {
        std::unique_ptr<ShapeSegment> s = SegmentFromRecord(p);
        // Only a segment flat in both directions goes; a horizontal line with height 0 but a
        // positive width is kept.
        if (s->width <= 0.0f && s->height <= 0.0f)
            continue;
        if (CoveredByUserArea(RectF{s->x, s->y, s->width, s->height}, page.userImageAreas))
            continue;
        // Measured over kept segments only, so a dropped wide segment does not enlarge the group's
        // box below.
        widest = std::max(widest, s->lineWidth);
        g->segments.push_back(s.release());
    }
    if (g->segments.empty())
        return nullptr;

    float r0 = r.R, g0 = r.G, b0 = r.B;
    // The count is taken after the filtering above, so a record of several segments that lost all
    // but one is treated as a single line too.
    if (g->segments.size() == 1 && !g->segments[0]->curved) {
        const ShapeSegment& s = *g->segments[0];
        if (std::fabs(s.startX - s.endX) < 0.1f && std::fabs(s.startY - s.endY) < 0.1f)
            return nullptr;
        if (s.lineWidth > 6.0f) {
            // Set on the record because the group's fill flag is read from it further down; the
            // caller's record is changed by this.
            r.filled = 1;
            // The colours must be copied before the expansion below, which deletes the segment
            // that s refers to.
            r0 = static_cast<float>(s.red);
            g0 = static_cast<float>(s.green);
            b0 = static_cast<float>(s.blue);
            // The new sides are 1 point wide, so the box must no longer grow by the old line's
            // width.
            widest = 1.0f;
            ExpandThickLineToRectangle(g->segments);
        }
    }
    // The near sides move out by half the widest line; the far sides already
    // include the width.
    g->x = r.x0 - widest / 2.0f;
    g->y = r.y0 - widest / 2.0f;
    // The extent grows by as much as the near side moved, which leaves the far side in place: with
    // x0 at 10, an extent of 40 and a widest line of 4, x is 8, the width 42 and the right edge
    // still 50.
    g->width = Extent(r.x0, r.x1) + widest / 2.0f;
    g->height = Extent(r.y0, r.y1) + widest / 2.0f;
    g->filled = r.filled > 0;
    g->sequence = r.nodeSequence;
    g->nodeIndex = r.nodeIndex;
    g->red = Clamp255(r0);
    g->green = Clamp255(g0);
    g->blue = Clamp255(b0);
    g->alpha = g->filled ? 255.0 : 0.0;
    g->visible = r.visible != 0;
    return g;
}

void ClampPoint(float& x, float& y, float right, float bottom)
{
    // std::clamp requires its lower bound not to exceed the upper one, so a negative page edge is
    // raised to 0 first.
    x = std::clamp(x, 0.0f, std::max(right, 0.0f));
    y = std::clamp(y, 0.0f, std::max(bottom, 0.0f));
}

}  // namespace

ImageGroup* InitImageGroup()
{
    return new ImageGroup();
}

void FreeImageGroupLists(ImageGroup& group)
{
    group.members.clear();
    group.subGroups.clear();
}

void FreeImageGroupTree(ImageGroup* group)
{
    if (!group)
        return;
    for (ImageGroup* sub : group->subGroups)
        FreeImageGroupTree(sub);
    // Subgroups were deleted just above, but members are merely forgotten: whoever filled the tree
    // must free the path groups or hand them on.
    FreeImageGroupLists(*group);
    delete group;
}

void ImportPathRecords(PathRecords records, nsPDFData::CTextPage& page)
{
    // A record goes as its group comes: a page of many paths never holds
    // both whole.
    for (; !records.empty(); records.pop_front()) {
        PathRecord& record = records.front();
        // Skipping still removes the record, since the pop is in the loop header.
        if (record.segments.empty())
            continue;
        std::unique_ptr<PathGroup> group = GroupFromRecord(record, page);
        // The page owns the group once it holds it, not before: a push that
        // runs out of memory leaves the group to its own pointer.
        if (group && FitPathGroupToPage(page, *group)) {
            page.pathGroups.push_back(group.get());
            group.release();
        }
    }
}

void CConversionEngine::ImportImageAreas(std::vector<ImageAreaRecord> records,
                                         const std::vector<PageArea*>& userImageAreas, nsPDFData::CTextPage& page)
{
    for (const ImageAreaRecord& a : records) {
        const RectF box{static_cast<float>(a.x0), static_cast<float>(a.y0), Extent(a.x0, a.x1), Extent(a.y0, a.y1)};
        if (OverlapsUserAreaMuch(box, userImageAreas))
            continue;
        auto image = std::make_unique<ImageRecord>();
        image->x = box.x;
        image->y = box.y;
        image->width = box.width;
        image->height = box.height;
        image->pixelWidth = a.width;
        image->pixelHeight = a.height;
        image->sequence = a.nodeSequence;
        image->nodeIndex = a.nodeIndex;
        image->areaFlag = a.clipped;
        image->opaque = a.opaque != 0;
        page.images.push_back(image.get());
        image.release();
    }
}

// Returns false for a group the caller should not keep. A group that sticks out of the page is
// pulled in only if it is a simple straight shape; others are accepted unchanged, overhang
// included.
bool FitPathGroupToPage(const nsPDFData::CTextPage& page, PathGroup& group)
{
    const float right = page.x + page.width;
    const float bottom = page.y + page.height;
    // Both sides must be under 1 point: a rule 100 wide and 0.5 tall stays.
    if (group.width < 1.0f && group.height < 1.0f)
        return false;
    if (group.x < -100.0f && group.y < -100.0f && group.width > 10000.0f && group.height > 10000.0f)
        return false;
    if (group.x >= 0.0f && group.y >= 0.0f && group.x + group.width <= right && group.y + group.height <= bottom)
        return true;

    const size_t n = group.segments.size();
    // Four segments is also what an expanded thick line has, so such rectangles are clamped here
    // as well.
    if (n != 1 && n != 4 && n != 5)
        return true;
    for (const ShapeSegment* s : group.segments)
        if (s->curved)
            return true;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (ShapeSegment* s : group.segments) {
        ClampPoint(s->startX, s->startY, right, bottom);
        ClampPoint(s->endX, s->endY, right, bottom);
        // Control points can be reset to the start point because groups with a curved segment have
        // already returned.
        s->control1X = s->control2X = s->startX;
        s->control1Y = s->control2Y = s->startY;
        for (auto [px, py] : {std::pair{s->startX, s->startY}, std::pair{s->endX, s->endY}}) {
            x0 = first ? px : std::min(x0, px);
            y0 = first ? py : std::min(y0, py);
            x1 = first ? px : std::max(x1, px);
            y1 = first ? py : std::max(y1, py);
            first = false;
        }
    }
    // The box is rebuilt from the clamped end points alone, without line width: a line from (-20,
    // 50) to (100, 50) on a page 600 wide gives x 0, width 100 and height 0.
    group.x = x0;
    group.y = y0;
    group.width = x1 - x0;
    group.height = y1 - y0;
    return true;
}

void ExpandThickLineToRectangle(std::vector<ShapeSegment*>& segments)
{
    if (segments.size() != 1)
        return;
    // Takes ownership of the old segment, which is freed on return; pointers or references to it
    // held by the caller are dead afterwards.
    std::unique_ptr<ShapeSegment> old(segments[0]);
    segments.clear();
    float x0 = std::min(old->startX, old->endX);
    float x1 = std::max(old->startX, old->endX);
    float y0 = std::min(old->startY, old->endY);
    float y1 = std::max(old->startY, old->endY);
    const float half = old->lineWidth / 2.0f;
    // The thickness is added across the longer direction. A line from (10, 20) to (10, 100) of
    // width 8 becomes x 6 to 14, with y still 20 to 100.
    if (x1 - x0 <= y1 - y0) {
        x0 -= half;
        x1 += half;
    } else {
        y0 -= half;
        y1 += half;
    }
    // The four sides run round the rectangle, each starting where the one before ended, so they
    // form a closed outline.
    segments.push_back(SideSegment(*old, x0, y0, x1, y0, RectF{x0, y0, x1 - x0, 1.0f}).release());
    segments.push_back(SideSegment(*old, x1, y0, x1, y1, RectF{x1, y0, 1.0f, y1 - y0}).release());
    segments.push_back(SideSegment(*old, x1, y1, x0, y1, RectF{x0, y1, x1 - x0, 1.0f}).release());
    segments.push_back(SideSegment(*old, x0, y1, x0, y0, RectF{x0, y0, 1.0f, y1 - y0}).release());
}

bool CompareImagesByX(const ImageRecord* a, const ImageRecord* b)
{
    return a->x < b->x;
}

bool CompareImagesByY(const ImageRecord* a, const ImageRecord* b)
{
    return a->y < b->y;
}

bool CompareImagesBySequence(const ImageRecord* a, const ImageRecord* b)
{
    return a->sequence < b->sequence;
}

namespace {

RectF ImageBox(const ImageRecord& r)
{
    return RectF{r.x, r.y, r.width, r.height};
}

void ClampImagesToPage(nsPDFData::CTextPage& page)
{
    for (auto it = page.images.begin(); it != page.images.end();) {
        ImageRecord& r = **it;
        // Cuts off the part left of the page: x -10 with width 50 becomes x 0 with width 40. A
        // region wholly outside ends with a negative width, which the size test below removes.
        if (r.x < 0.0f) {
            r.width += r.x;
            r.x = 0.0f;
        }
        if (r.y < 0.0f) {
            r.height += r.y;
            r.y = 0.0f;
        }
        r.width = std::min(r.width, page.width);
        r.height = std::min(r.height, page.height);
        if (r.width < 0.1f || r.height < 0.1f) {
            DeleteImageRecord(*it);
            it = page.images.erase(it);
        } else {
            ++it;
        }
    }
}

// Joins the records of one row that overlap horizontally, handing the
// survivors back to the page.
void MergeBand(std::vector<ImageRecord*>& band, nsPDFData::CTextPage& page)
{
    // With the records in order of x, comparing each one with the current union is enough. Spans 0
    // to 50, 10 to 20 and 40 to 70 end as one region from 0 to 70. The band must not be empty; its
    // builder starts each band with one member.
    std::stable_sort(band.begin(), band.end(), CompareImagesByX);
    ImageRecord* current = band.front();
    for (size_t i = 1; i < band.size(); ++i) {
        ImageRecord* next = band[i];
        RectF overlap;
        RectIntersection(ImageBox(*next), ImageBox(*current), overlap);
        if (overlap.width > 0.0f) {
            RectF joined;
            RectUnion(ImageBox(*current), ImageBox(*next), joined);
            current->x = joined.x;
            current->y = joined.y;
            current->width = joined.width;
            current->height = joined.height;
            // The joined region takes the lowest place in the sequence among its parts.
            current->sequence = std::min(current->sequence, next->sequence);
            DeleteImageRecord(next);
        } else {
            page.images.push_back(current);
            current = next;
        }
    }
    page.images.push_back(current);
}

}  // namespace

void MergeOverlappingImages(nsPDFData::CTextPage& page)
{
    ClampImagesToPage(page);
    if (page.images.empty())
        return;
    // The sweep below compares a region only with the last band, which works only if regions come
    // in order of y.
    page.images.sort(CompareImagesByY);

    struct Band {
        RectF box;
        std::vector<ImageRecord*> members;
    };
    std::vector<Band> bands;
    for (ImageRecord* r : page.images) {
        const RectF box = ImageBox(*r);
        if (!bands.empty()) {
            RectF overlap;
            RectIntersection(box, bands.back().box, overlap);
            // Compared with the band's grown box, not its first member: spans 0 to 10 and 5 to 30
            // make a band to 30, so one starting at 28 joins it and one starting at 30 opens the
            // next.
            if (overlap.height > 0.0f) {
                RectUnion(bands.back().box, box, bands.back().box);
                bands.back().members.push_back(r);
                continue;
            }
        }
        bands.push_back(Band{box, {r}});
    }
    // Drops the pointers only. Until MergeBand gives the survivors back, the bands hold the sole
    // references to the records.
    page.images.clear();
    for (Band& band : bands)
        MergeBand(band.members, page);
    // Merging left the regions in row and column order; later steps get them by sequence again.
    page.images.sort(CompareImagesBySequence);
}

// As with coverage, areas are judged one at a time, so small overlaps with several areas do not
// add up.
bool OverlapsUserAreaMuch(const RectF& box, const std::vector<PageArea*>& areas)
{
    for (const PageArea* area : areas)
        if (area && RectsOverlapMuch(box, AreaBox(*area)))
            return true;
    return false;
}

#include "analysis/GraphicsConsolidation.h"

#include "analysis/GraphicsImport.h"
#include "engine/devices/AnalysisState.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <memory>
#include <span>
#include <vector>

namespace {

// Past this many picture regions, or apart this many pieces of vector shapes,
// a page's graphics become one picture of the page. Every piece is written as
// a shape of its own, in the Word body as a list of sampled points: a page of
// a hundred thousand separate small fills would make hundreds of megabytes of
// drawing markup that no reader shows as fast as the picture of it.
constexpr std::size_t kMostPageRegions = 10000;
constexpr std::size_t kMostShapePieces = 10000;

// The pieces of the page's vector shapes.
std::size_t ShapePieces(const nsPDFData::CTextPage& page)
{
    std::size_t pieces = 0;
    for (const PathGroup* group : page.pathGroups)
        pieces += group->segments.size();
    return pieces;
}

RectF GroupBox(const ImageGroup& g)
{
    return RectF{g.x, g.y, g.width, g.height};
}

void SetGroupBox(ImageGroup& g, const RectF& box)
{
    g.x = box.x;
    g.y = box.y;
    g.width = box.width;
    g.height = box.height;
}

PathGroup* Member(void* p)
{
    return static_cast<PathGroup*>(p);
}

void AppendRegion(nsPDFData::CTextPage& page, const RectF& box, float pixelWidth, float pixelHeight, int sequence)
{
    auto image = std::make_unique<ImageRecord>();
    image->x = box.x;
    image->y = box.y;
    image->width = box.width;
    image->height = box.height;
    image->pixelWidth = pixelWidth;
    image->pixelHeight = pixelHeight;
    image->sequence = sequence;
    page.images.push_back(image.release());
}

bool TableHoldsClip(const PageArea& table, const RectF& clip)
{
    return table.x <= clip.x + 6.0f && table.y <= clip.y + 6.0f &&
           clip.x + clip.width <= table.x + table.width + 6.0f &&
           clip.y + clip.height <= table.y + table.height + 6.0f;
}

// Step for a clipped group: dropped, or turned into a picture region of its
// clip box. The group is deleted either way.
void TakeClippedGroup(nsPDFData::CTextPage& page, PathGroup* group)
{
    const RectF clip{group->clipX, group->clipY, group->clipWidth, group->clipHeight};
    bool drop = OverlapsUserAreaMuch(clip, page.userImageAreas);
    for (const PageArea* table : page.tables)
        if (!drop && table && TableHoldsClip(*table, clip) && !TableHasWhiteText(*table))
            drop = true;
    if (!drop)
        AppendRegion(page, clip, group->width, group->height, group->sequence);
    FreePathGroup(group);
}

// A path group on its way into a band and a cluster, with its box.
struct PlacedGroup {
    RectF box;
    PathGroup* group = nullptr;
};

// Sorts `placed` by the near edge along one axis (stably: y for bands, x for
// clusters) and walks it with a current stretch: each group whose box
// overlaps the stretch's box along that axis joins it, and the box grows to
// hold both; any other starts the next stretch. `take` gets each stretch,
// its groups in sorted order, with its box. The same walk as folding
// one-member groups into each other, without a group for each member.
template <class Take>
void FoldOverlapping(std::span<PlacedGroup> placed, bool vertical, Take take)
{
    if (placed.empty())
        return;
    std::stable_sort(placed.begin(), placed.end(), [vertical](const PlacedGroup& a, const PlacedGroup& b) {
        return vertical ? a.box.y < b.box.y : a.box.x < b.box.x;
    });
    std::size_t first = 0;
    RectF stretch = placed.front().box;
    for (std::size_t i = 1; i < placed.size(); ++i) {
        RectF overlap;
        RectIntersection(placed[i].box, stretch, overlap);
        if ((vertical ? overlap.height : overlap.width) > 0.0f) {
            RectUnion(stretch, placed[i].box, stretch);
            continue;
        }
        take(placed.subspan(first, i - first), stretch);
        first = i;
        stretch = placed[i].box;
    }
    take(placed.subspan(first), stretch);
}

// The tree of bands of clusters the placed groups fold into: bands by
// vertical overlap, then each band's clusters by horizontal overlap.
void FoldIntoBands(std::span<PlacedGroup> placed, ImageGroup& top)
{
    FoldOverlapping(placed, true, [&top](std::span<PlacedGroup> stretch, const RectF& bandBox) {
        top.subGroups.push_back(InitImageGroup());
        ImageGroup& band = *top.subGroups.back();
        SetGroupBox(band, bandBox);
        FoldOverlapping(stretch, false, [&band](std::span<PlacedGroup> members, const RectF& clusterBox) {
            band.subGroups.push_back(InitImageGroup());
            ImageGroup& cluster = *band.subGroups.back();
            SetGroupBox(cluster, clusterBox);
            for (const PlacedGroup& placed : members)
                cluster.members.push_back(placed.group);
        });
    });
}

// A cluster with many segments for its size becomes a picture region; true
// when it did (its groups are then deleted).
bool TurnClusterIntoPicture(nsPDFData::CTextPage& page, ImageGroup& cluster)
{
    size_t segments = 0;
    for (void* m : cluster.members)
        segments += Member(m)->segments.size();
    const float w = cluster.width;
    const float h = cluster.height;
    if (segments < 5 || w < 2.0f || h < 2.0f)
        return false;
    if (std::trunc(std::sqrt(double(w) * double(h))) >= double(segments))
        return false;
    if (!OverlapsUserAreaMuch(GroupBox(cluster), page.userImageAreas)) {
        // The region takes the z order of its lowest member: sequence numbers
        // keep rising over a long run, so no fixed ceiling may cap them.
        int sequence = INT_MAX;
        for (void* m : cluster.members)
            sequence = std::min(sequence, Member(m)->sequence);
        AppendRegion(page, RectF{cluster.x, cluster.y, w + 2.0f, h + 2.0f}, 0.0f, 0.0f, sequence);
    }
    for (void* m : cluster.members)
        FreePathGroup(Member(m));
    cluster.members.clear();
    return true;
}

bool HasWhiteWord(const nsPDFData::CTextBase* item)
{
    if (!item)
        return false;
    if (const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(item))
        return word->red > 0.9 && word->green > 0.9 && word->blue > 0.9;
    const auto* line = dynamic_cast<const nsPDFData::CTextLine*>(item);
    if (!line)
        return false;
    for (const nsPDFData::CTextBase* child : line->children)
        if (HasWhiteWord(child))
            return true;
    for (const nsPDFData::CTextBase* child : line->childLines)
        if (HasWhiteWord(child))
            return true;
    return false;
}

}  // namespace

bool ComparePathGroupsBySequence(const PathGroup* a, const PathGroup* b)
{
    return a->sequence < b->sequence;
}

bool TableHasWhiteText(const PageArea& area)
{
    if (!area.table)
        return false;
    for (const LogicTableCell* cell : area.table->cells)
        if (cell && HasWhiteWord(cell->content))
            return true;
    return false;
}

ImageRecord* FindImageAroundPathGroup(nsPDFData::CTextPage& page, const PathGroup& group)
{
    float t = 2.0f;
    if (!group.filled)
        t = group.segments.empty() ? 0.0f : group.segments.front()->lineWidth / 2.0f;
    for (ImageRecord* image : page.images) {
        if (image->x - t <= group.x && image->y - t <= group.y &&
            image->x + image->width + t >= group.x + group.width &&
            image->y + image->height + t >= group.y + group.height)
            return image;
    }
    return nullptr;
}

void ReplaceGraphicsWithPageImage(nsPDFData::CTextPage& page)
{
    for (ImageRecord* image : page.images)
        DeleteImageRecord(image);
    page.images.clear();
    for (PathGroup* group : page.pathGroups)
        FreePathGroup(group);
    page.pathGroups.clear();
    AppendRegion(page, page.Box(), 0.0f, 0.0f, 1);
}

namespace {

// The groups of the clusters left: a picture region of the page that holds a
// group takes its box in and the group is deleted; the others are returned.
// The clusters are left without members.
std::vector<PathGroup*> AbsorbIntoPictures(nsPDFData::CTextPage& page, ImageGroup& top)
{
    std::vector<PathGroup*> kept;
    for (ImageGroup* band : top.subGroups) {
        for (ImageGroup* cluster : band->subGroups) {
            for (void* m : cluster->members) {
                PathGroup* group = Member(m);
                if (ImageRecord* region = FindImageAroundPathGroup(page, *group)) {
                    RectF joined;
                    RectUnion(RectF{region->x, region->y, region->width, region->height},
                              RectF{group->x, group->y, group->width, group->height}, joined);
                    region->x = joined.x;
                    region->y = joined.y;
                    region->width = joined.width;
                    region->height = joined.height;
                    FreePathGroup(group);
                } else {
                    kept.push_back(group);
                }
            }
            cluster->members.clear();
        }
    }
    return kept;
}

}  // namespace

void ConsolidatePageGraphics(nsPDFData::CTextPage& page)
{
    if (page.pathGroups.empty()) {
        if (!page.images.empty())
            MergeOverlappingImages(page);
        return;
    }

    std::unique_ptr<ImageGroup, void (*)(ImageGroup*)> top(InitImageGroup(), FreeImageGroupTree);
    std::vector<PathGroup*> groups;
    groups.swap(page.pathGroups);
    std::vector<PlacedGroup> placed;
    placed.reserve(groups.size());
    for (PathGroup* group : groups) {
        if (!group->visible || (group->width <= 2.0f && group->height <= 2.0f))
            FreePathGroup(group);
        else if (group->hasClip)
            TakeClippedGroup(page, group);
        else
            placed.push_back(PlacedGroup{RectF{group->x, group->y, group->width, group->height}, group});
    }
    std::vector<PathGroup*>().swap(groups);
    if (placed.empty()) {
        if (!page.images.empty())
            MergeOverlappingImages(page);
        return;
    }

    FoldIntoBands(placed, *top);
    std::vector<PlacedGroup>().swap(placed);

    for (ImageGroup* band : top->subGroups) {
        for (auto it = band->subGroups.begin(); it != band->subGroups.end();) {
            if (TurnClusterIntoPicture(page, **it)) {
                FreeImageGroupTree(*it);
                it = band->subGroups.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!page.images.empty())
        MergeOverlappingImages(page);

    std::vector<PathGroup*> kept = AbsorbIntoPictures(page, *top);
    std::stable_sort(kept.begin(), kept.end(), ComparePathGroupsBySequence);
    page.pathGroups.insert(page.pathGroups.end(), kept.begin(), kept.end());

    if (page.images.size() > kMostPageRegions || ShapePieces(page) > kMostShapePieces)
        ReplaceGraphicsWithPageImage(page);
}

#include "engine/OcrImage.h"

#include "engine/LeptonicaHandles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Ink of a ruling is anything darker than the paper by more than its
// grain: table borders are often printed as thin gray hairlines, fainter than
// the text, and are still read as strokes by the recogniser. Long runs of it
// are never grain.
constexpr int kPaperGrain = 14;
constexpr int kDarkestPaper = 128;
// Shortest horizontal ruling: longer than any run of ink inside a line of
// text. Vertical rulings may span a single table row.
constexpr float kMinHorizontalPoints = 36.0f;
constexpr float kMinVerticalPoints = 14.0f;
// Skew: the library's defaults for deskewing (a sweep of seven degrees either
// way; no turn below a tenth of a degree or without enough confidence).
constexpr int kSkewInkThreshold = 130;
constexpr float kSkewSweepDegrees = 7.0f;
constexpr float kMinSkewConfidence = 3.0f;
constexpr float kMinSkewDegrees = 0.1f;
// Gaps of noise or compression inside a printed line that are bridged.
constexpr int kBridgedGap = 3;
// Inside a grid, a row (or column) of pixels this much darker than the paper
// over most of the grid's width is a ruling too faint to show as ink.
constexpr int kFaintGrain = 7;
constexpr float kFaintCover = 0.8f;

// A shaded area (a table's header row on gray) is solid over at least this
// much in both directions, more than the strokes of any text.
constexpr float kMinShadePoints = 6.0f;
constexpr float kShadeFill = 0.9f;
// A light shade is looked for on the image averaged over this distance
// either side of each pixel.
constexpr float kShadeAveragePoints = 1.0f;


// The even shades among the components of `solid` (a 1-bit image of the
// page's size), appended to `areas`, and on `binary` each of them replaced by
// what is darker than its own shade. Areas darker than the darkest paper
// (black bars) or of uneven grays (pictures) are none.
void SplitShadesOf(Pix* solid, Pix* gray, Pix* binary, std::vector<ImageRuling>& areas)
{
    Pixa* masks = nullptr;
    const BoxaHandle boxes(pixConnComp(solid, &masks, 8));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        PixHandle mask(masks ? pixaGetPix(masks, i, L_CLONE) : nullptr);
        float shade = 0.0f, lighter = 0.0f, darker = 0.0f;
        if (!mask || boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) != 0 ||
            pixGetRankValueMasked(gray, mask.get(), x, y, 1, 0.5f, &shade, nullptr) != 0 || shade < kDarkestPaper ||
            pixGetRankValueMasked(gray, mask.get(), x, y, 1, 0.75f, &lighter, nullptr) != 0 ||
            pixGetRankValueMasked(gray, mask.get(), x, y, 1, 0.25f, &darker, nullptr) != 0)
            continue;
        // A shade is even but for its grain and fills its box (a row, a
        // cell); a picture's grays and outlines are neither.
        l_int32 area = 0;
        if (lighter - darker > kPaperGrain || pixCountPixels(mask.get(), &area, nullptr) != 0 ||
            static_cast<float>(area) < kShadeFill * static_cast<float>(w) * static_cast<float>(h))
            continue;
        Box* box = boxCreate(x, y, w, h);
        const PixHandle part(box ? pixClipRectangle(gray, box, nullptr) : nullptr);
        boxDestroy(&box);
        const PixHandle ink(part ? pixThresholdToBinary(part.get(), static_cast<int>(shade) - 2 * kPaperGrain) : nullptr);
        if (!ink)
            continue;
        // Inside the area only the darker pixels stay ink; around it the
        // image is as it was.
        pixAnd(ink.get(), ink.get(), mask.get());
        pixRasterop(binary, x, y, w, h, PIX_DST & PIX_NOT(PIX_SRC), mask.get(), 0, 0);
        pixRasterop(binary, x, y, w, h, PIX_SRC | PIX_DST, ink.get(), 0, 0);
        areas.push_back(ImageRuling{x, y, x + w, y + h, false});
    }
    pixaDestroy(&masks);
}

// Whether the areas found so far cover most of `box`: the shade there is
// one they already stand for.
bool CoveredByAreas(const ImageRuling& box, const std::vector<ImageRuling>& areas)
{
    long covered = 0;
    for (const ImageRuling& a : areas) {
        const int w = std::min(a.right, box.right) - std::max(a.left, box.left);
        const int h = std::min(a.bottom, box.bottom) - std::max(a.top, box.top);
        if (w > 0 && h > 0)
            covered += static_cast<long>(w) * h;
    }
    const long size = static_cast<long>(box.right - box.left) * (box.bottom - box.top);
    return static_cast<float>(covered) >= kShadeFill * static_cast<float>(size);
}

// Clears on `image` the boxes of `areas`, each grown by `margin`.
void ClearAreas(Pix* image, const std::vector<ImageRuling>& areas, int margin)
{
    for (const ImageRuling& a : areas)
        pixRasterop(image, a.left - margin, a.top - margin, a.right - a.left + 2 * margin,
                    a.bottom - a.top + 2 * margin, PIX_CLR, nullptr, 0, 0);
}

// The boxes of the shaded areas of a binary image and, on `binary`, each of them
// replaced by what is darker than its own shade. To the threshold that finds
// faint rulings on white paper, a light shade is ink: a shaded header row
// joined every ruling it touches into one block and no grid was found.
// A shade lighter still, near that threshold, is no solid ink but ink with
// holes or a speckle: it is found on the image averaged over a point, where
// the grain is gone and the shade stays darker than the paper. Found as ink
// it was a band darker than the paper across the grid, a faint ruling as high
// as the row, painted white with the header's words in it.
std::vector<ImageRuling> SplitShadedAreas(Pix* gray, Pix* binary, float pixelsPerPoint, int paper)
{
    std::vector<ImageRuling> areas;
    const int brick = std::max(3, static_cast<int>(std::lround(kMinShadePoints * pixelsPerPoint)));
    if (const PixHandle solid{pixOpenBrick(nullptr, binary, brick, brick)})
        SplitShadesOf(solid.get(), gray, binary, areas);
    const int reach = std::max(1, static_cast<int>(std::lround(kShadeAveragePoints * pixelsPerPoint)));
    const PixHandle averaged(pixBlockconvGray(gray, nullptr, reach, reach));
    const PixHandle darker(averaged ? pixThresholdToBinary(averaged.get(), paper - kFaintGrain) : nullptr);
    const PixHandle light(darker ? pixOpenBrick(nullptr, darker.get(), brick, brick) : nullptr);
    if (!light)
        return areas;
    // The areas found solid stay as they are; pieces of a lighter shade that
    // showed solid between its holes give way to the whole shade, once that
    // is found even.
    const BoxaHandle boxes(pixConnCompBB(light.get(), 8));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) == 0 &&
            CoveredByAreas(ImageRuling{x, y, x + w, y + h, false}, areas))
            pixRasterop(light.get(), x, y, w, h, PIX_CLR, nullptr, 0, 0);
    }
    std::vector<ImageRuling> lighter;
    SplitShadesOf(light.get(), gray, binary, lighter);
    for (const ImageRuling& box : lighter)
        std::erase_if(areas, [&](const ImageRuling& a) {
            return a.left >= box.left && a.right <= box.right && a.top >= box.top && a.bottom <= box.bottom;
        });
    areas.insert(areas.end(), lighter.begin(), lighter.end());
    // A lighter shade beside a solid one (a row under a darker header) made
    // one uneven area with it: what lies beyond the shades found is looked at
    // on its own. The margin takes the averaging's blur at their edges.
    ClearAreas(darker.get(), areas, reach);
    if (const PixHandle rest{pixOpenBrick(nullptr, darker.get(), brick, brick)})
        SplitShadesOf(rest.get(), gray, binary, areas);
    return areas;
}

// The lines of one direction: runs of ink at least `hsize` wide and `vsize`
// high, with the image of their ink.
struct LineInk {
    PixHandle ink;
    std::vector<ImageRuling> lines;
};

LineInk LinesOf(Pix* binary, int hsize, int vsize, bool horizontal)
{
    LineInk found;
    const PixHandle bridged(
        pixCloseBrick(nullptr, binary, horizontal ? kBridgedGap : 1, horizontal ? 1 : kBridgedGap));
    if (!bridged)
        return found;
    found.ink.reset(pixOpenBrick(nullptr, bridged.get(), hsize, vsize));
    if (!found.ink)
        return found;
    const BoxaHandle boxes(pixConnCompBB(found.ink.get(), 8));
    if (!boxes)
        return found;
    const int count = boxaGetCount(boxes.get());
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) == 0)
            found.lines.push_back(ImageRuling{x, y, x + w, y + h, horizontal});
    }
    return found;
}

bool Meet(const ImageRuling& h, const ImageRuling& v, int tolerance)
{
    return v.left <= h.right + tolerance && v.right >= h.left - tolerance && h.top <= v.bottom + tolerance &&
           h.bottom >= v.top - tolerance;
}

// Keeps the lines that meet at least two lines of the other direction, until
// no line goes: what remains are grids, never a lone underline or a stem.
std::vector<ImageRuling> GridLines(std::vector<ImageRuling> horizontal, std::vector<ImageRuling> vertical,
                                   int tolerance)
{
    for (bool changed = true; changed && !horizontal.empty() && !vertical.empty();) {
        changed = false;
        auto meetsFewer = [&](const ImageRuling& line, const std::vector<ImageRuling>& others) {
            int met = 0;
            for (const ImageRuling& other : others)
                if (line.horizontal ? Meet(line, other, tolerance) : Meet(other, line, tolerance))
                    if (++met == 2)
                        return false;
            return true;
        };
        const size_t before = horizontal.size() + vertical.size();
        std::erase_if(horizontal, [&](const ImageRuling& h) { return meetsFewer(h, vertical); });
        std::erase_if(vertical, [&](const ImageRuling& v) { return meetsFewer(v, horizontal); });
        changed = horizontal.size() + vertical.size() != before;
    }
    if (horizontal.empty() || vertical.empty())
        return {};
    horizontal.insert(horizontal.end(), vertical.begin(), vertical.end());
    return horizontal;
}

ImageRuling Union(const ImageRuling& a, const ImageRuling& b)
{
    return ImageRuling{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                       std::max(a.bottom, b.bottom), false};
}

// The boxes of the grids the rulings form: rulings that meet share a box.
std::vector<ImageRuling> GridBoxes(const std::vector<ImageRuling>& rulings, int tolerance)
{
    std::vector<ImageRuling> boxes(rulings.begin(), rulings.end());
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i)
            for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                const ImageRuling& a = boxes[i];
                const ImageRuling& b = boxes[j];
                if (a.left <= b.right + tolerance && b.left <= a.right + tolerance && a.top <= b.bottom + tolerance &&
                    b.top <= a.bottom + tolerance) {
                    boxes[i] = Union(a, b);
                    boxes.erase(boxes.begin() + static_cast<long>(j));
                    merged = true;
                }
            }
    }
    return boxes;
}

// The edges of the shaded areas that lie in a grid, as lines on `horizontal`
// and `vertical` (on their ink too): a shaded row is a row of the table even
// where no ruling is seen against its shade. Edges shorter than a ruling of
// their direction are none. Shaded areas away from grids stay no table.
bool AddShadedAreaEdges(const std::vector<ImageRuling>& shaded, const std::vector<ImageRuling>& grids,
                        std::array<int, 2> minLengths, int tolerance, LineInk& horizontal, LineInk& vertical)
{
    bool added = false;
    auto add = [&added](LineInk& lines, const ImageRuling& edge) {
        lines.lines.push_back(edge);
        pixRasterop(lines.ink.get(), edge.left, edge.top, edge.right - edge.left, edge.bottom - edge.top, PIX_SET,
                    nullptr, 0, 0);
        added = true;
    };
    for (const ImageRuling& b : shaded) {
        const bool inGrid = std::any_of(grids.begin(), grids.end(), [&](const ImageRuling& grid) {
            return b.left >= grid.left - tolerance && b.right <= grid.right + tolerance &&
                   b.top >= grid.top - tolerance && b.bottom <= grid.bottom + tolerance;
        });
        if (!inGrid)
            continue;
        if (b.right - b.left >= minLengths[0]) {
            add(horizontal, ImageRuling{b.left, b.top, b.right, b.top + 1, true});
            add(horizontal, ImageRuling{b.left, b.bottom - 1, b.right, b.bottom, true});
        }
        if (b.bottom - b.top >= minLengths[1]) {
            add(vertical, ImageRuling{b.left, b.top, b.left + 1, b.bottom, false});
            add(vertical, ImageRuling{b.right - 1, b.top, b.right, b.bottom, false});
        }
    }
    return added;
}

// Gray value at (x, y) of an 8-bit image, the lightest for outside points.
int GrayAt(Pix* gray, int x, int y)
{
    if (x < 0 || y < 0 || x >= pixGetWidth(gray) || y >= pixGetHeight(gray))
        return 255;
    const l_uint32* row = pixGetData(gray) + static_cast<size_t>(y) * pixGetWpl(gray);
    return GET_DATA_BYTE(row, x);
}

// Where a faint ruling lies along its band: at each position from `span[0]`
// to `span[1]`, whether the band's inner rows (the outer two came in as a
// line's neighbours) are darker than the paper on average, so that the grain
// of a scan does not pass for a line, or a ruling of the other direction
// crosses there. Where ink lies a gap's width before and after the band, the
// band crosses a character's stroke and covers nothing.
std::vector<bool> FaintAlong(Pix* gray, bool horizontal, std::array<int, 2> band, std::array<int, 2> span,
                             int paper, int gap, const std::vector<ImageRuling>& rulings)
{
    auto at = [&](int along, int across) {
        return horizontal ? GrayAt(gray, along, across) : GrayAt(gray, across, along);
    };
    const int inner0 = band[1] - band[0] > 2 ? band[0] + 1 : band[0];
    const int inner1 = band[1] - band[0] > 2 ? band[1] - 1 : band[1];
    const int ink = paper - 2 * kPaperGrain;
    std::vector<bool> covered(static_cast<size_t>(span[1] - span[0]));
    for (int along = span[0]; along < span[1]; ++along) {
        int sum = 0;
        for (int across = inner0; across < inner1; ++across)
            sum += at(along, across);
        const bool dark = sum < (paper - kFaintGrain) * (inner1 - inner0);
        const bool crossed = at(along, band[0] - 1 - gap) < ink && at(along, band[1] + gap) < ink;
        covered[along - span[0]] = dark && !crossed;
    }
    for (const ImageRuling& r : rulings) {
        const int from = horizontal ? r.left : r.top;
        const int to = horizontal ? r.right : r.bottom;
        const bool across = horizontal ? r.top < band[1] && r.bottom > band[0] : r.left < band[1] && r.right > band[0];
        if (r.horizontal != horizontal && across)
            for (int along = std::max(from, span[0]); along < std::min(to, span[1]); ++along)
                covered[along - span[0]] = true;
    }
    return covered;
}

// The stretches a faint band really covers, as [start, end) along it: runs of
// covered positions over gaps of at most `gap`, at least `minLength` long and
// covered over most of their length. A band that passes for a ruling across
// the whole grid can be a ruling over part of it with text beside it on the
// same line; only the ruling's own stretch is one.
std::vector<std::pair<int, int>> FaintStretches(const std::vector<bool>& covered, int gap, int minLength)
{
    std::vector<std::pair<int, int>> stretches;
    const int count = static_cast<int>(covered.size());
    for (int i = 0; i < count;) {
        if (!covered[i]) {
            ++i;
            continue;
        }
        int end = i + 1;
        int dark = 1;
        for (int j = end; j < count && j - end <= gap; ++j)
            if (covered[j]) {
                end = j + 1;
                ++dark;
            }
        if (end - i >= minLength && dark >= kFaintCover * static_cast<float>(end - i))
            stretches.emplace_back(i, end);
        i = end;
    }
    return stretches;
}

// Whether shaded areas cover the band [band[0], band[1]) across their
// direction (rows for a horizontal band) but for `inset` at its ends, one
// after another with gaps of at most `inset` between them: shaded rows that
// meet at a ruling (a header over a lighter row) make one band darker than
// the paper, and each of them is a row, no faint ruling.
bool ShadesCoverBand(const std::vector<ImageRuling>& shaded, bool horizontal, std::array<int, 2> band, int inset)
{
    std::vector<std::pair<int, int>> spans;
    for (const ImageRuling& area : shaded) {
        const int start = horizontal ? area.top : area.left;
        const int end = horizontal ? area.bottom : area.right;
        if (end > band[0] - inset && start < band[1] + inset)
            spans.emplace_back(start, end);
    }
    std::sort(spans.begin(), spans.end());
    int reached = band[0];
    for (const auto& [start, end] : spans) {
        if (start > reached + inset)
            break;
        reached = std::max(reached, end);
    }
    return !spans.empty() && reached >= band[1] - inset;
}

// The faint rulings of one direction across a grid's box: bands of rows (or
// columns) darker than the paper over most of the box, each taking the
// darkest of three neighbours so that a line a pixel off level still counts,
// and each a ruling only over the stretches it covers. A stretch that reaches
// the ends of the searched span runs to the box's edge.
std::vector<ImageRuling> FaintLines(Pix* gray, const ImageRuling& box, int paper, bool horizontal, int inset,
                                    int minLength, const std::vector<ImageRuling>& shaded,
                                    const std::vector<ImageRuling>& rulings)
{
    std::vector<ImageRuling> lines;
    const int along0 = (horizontal ? box.left : box.top) + inset;
    const int along1 = (horizontal ? box.right : box.bottom) - inset;
    const int across0 = horizontal ? box.top : box.left;
    const int across1 = horizontal ? box.bottom : box.right;
    if (along1 - along0 < 2)
        return lines;
    const int dark = paper - kFaintGrain;
    int bandStart = -1;
    for (int across = across0; across <= across1; ++across) {
        int covered = 0;
        if (across < across1) {
            for (int along = along0; along < along1; ++along) {
                int darkest = 255;
                for (int d = -1; d <= 1; ++d)
                    darkest = std::min(darkest, horizontal ? GrayAt(gray, along, across + d)
                                                           : GrayAt(gray, across + d, along));
                covered += darkest < dark ? 1 : 0;
            }
        }
        const bool line = covered >= kFaintCover * static_cast<float>(along1 - along0);
        if (line && bandStart < 0)
            bandStart = across;
        // A band that is a shaded area is a shaded row (or column), whose
        // edges are lines of their own (AddShadedAreaEdges).
        if (!line && bandStart >= 0 && ShadesCoverBand(shaded, horizontal, {bandStart, across}, inset)) {
            bandStart = -1;
        } else if (!line && bandStart >= 0) {
            const std::vector<bool> along =
                FaintAlong(gray, horizontal, {bandStart, across}, {along0, along1}, paper, inset, rulings);
            for (auto [start, end] : FaintStretches(along, std::max(kBridgedGap, inset / 2), minLength)) {
                const int from = start <= 2 * inset ? (horizontal ? box.left : box.top) : along0 + start;
                const int to = along1 - along0 - end <= 2 * inset ? (horizontal ? box.right : box.bottom)
                                                                   : along0 + end;
                lines.push_back(horizontal ? ImageRuling{from, bandStart, to, across, true}
                                           : ImageRuling{bandStart, from, across, to, false});
            }
            bandStart = -1;
        }
    }
    return lines;
}

// Marks on `ink` the pixels of a faint ruling that are darker than the paper.
void MarkFaintInk(Pix* gray, const ImageRuling& line, int paper, Pix* ink)
{
    for (int y = line.top - 1; y <= line.bottom; ++y)
        for (int x = line.left - 1; x <= line.right; ++x)
            if (GrayAt(gray, x, y) < paper - kFaintGrain && x >= 0 && y >= 0 && x < pixGetWidth(ink) &&
                y < pixGetHeight(ink))
                pixSetPixel(ink, x, y, 1);
}

// Adds the faint rulings of each grid, in place of the pieces of them that
// showed as ink, and marks their pixels on `ink`.
void AddFaintRulings(Pix* gray, int paper, int tolerance, std::array<int, 2> minLengths,
                     const std::vector<ImageRuling>& shaded,
                     std::vector<ImageRuling>& rulings, Pix* ink)
{
    for (const ImageRuling& box : GridBoxes(rulings, tolerance)) {
        for (bool horizontal : {true, false}) {
            const int minLength = horizontal ? minLengths[0] : minLengths[1];
            for (const ImageRuling& faint : FaintLines(gray, box, paper, horizontal, tolerance, minLength, shaded, rulings)) {
                std::erase_if(rulings, [&](const ImageRuling& r) {
                    return r.horizontal == horizontal &&
                           (horizontal ? r.top <= faint.bottom + tolerance && r.bottom >= faint.top - tolerance
                                       : r.left <= faint.right + tolerance && r.right >= faint.left - tolerance) &&
                           (horizontal ? r.left >= faint.left - tolerance && r.right <= faint.right + tolerance
                                       : r.top >= faint.top - tolerance && r.bottom <= faint.bottom + tolerance);
                });
                rulings.push_back(faint);
                MarkFaintInk(gray, faint, paper, ink);
            }
        }
    }
}

// The value of white in an image of this depth (colour images keep their
// last byte for alpha).
l_uint32 WhiteValue(int depth)
{
    if (depth == 32)
        return 0xffffff00u;
    if (depth == 1)
        return 0;
    return (1u << depth) - 1;
}

}  // namespace

Pix* StraightenedOcrImage(Pix* image)
{
    if (!image || pixGetColormap(image))
        return nullptr;
    // The library's own deskewing, made cheaper: the skew is found on a
    // reduced binary copy, and only the gray image is turned, a quarter of
    // the work of turning colour, which the recogniser does not read.
    const PixHandle gray(pixConvertTo8(image, 0));
    const PixHandle binary(gray ? pixThresholdToBinary(gray.get(), kSkewInkThreshold) : nullptr);
    if (!binary)
        return nullptr;
    float angle = 0.0f;
    float confidence = 0.0f;
    if (pixFindSkewSweepAndSearch(binary.get(), &angle, &confidence, 4, 2, kSkewSweepDegrees, 1.0f, 0.01f) != 0)
        return nullptr;
    if (confidence < kMinSkewConfidence || std::fabs(angle) < kMinSkewDegrees)
        return nullptr;
    constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
    return pixRotate(gray.get(), kRadiansPerDegree * angle, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
}

std::vector<ImageRuling> RemoveTableRulings(Pix* image, float pixelsPerPoint)
{
    if (!image || pixGetColormap(image) || !(pixelsPerPoint > 0.0f))
        return {};
    const PixHandle gray(pixConvertTo8(image, 0));
    if (!gray)
        return {};
    l_uint32 paper = 255;
    if (pixGetRankValue(gray.get(), 4, 0.5f, &paper) != 0)
        return {};
    const int threshold = std::max(kDarkestPaper, static_cast<int>(paper) - kPaperGrain);
    const PixHandle binary(pixThresholdToBinary(gray.get(), threshold));
    if (!binary)
        return {};
    const int minH = std::max(2, static_cast<int>(std::lround(kMinHorizontalPoints * pixelsPerPoint)));
    const int minV = std::max(2, static_cast<int>(std::lround(kMinVerticalPoints * pixelsPerPoint)));
    const int tolerance = std::max(1, static_cast<int>(std::lround(kRulingMeetPoints * pixelsPerPoint)));
    const std::vector<ImageRuling> shaded =
        SplitShadedAreas(gray.get(), binary.get(), pixelsPerPoint, static_cast<int>(paper));
    LineInk horizontal = LinesOf(binary.get(), minH, 1, true);
    if (!horizontal.ink || horizontal.lines.size() < 2)
        return {};  // most pages: no grid, and the vertical search is spared
    LineInk vertical = LinesOf(binary.get(), 1, minV, false);
    if (!vertical.ink)
        return {};
    std::vector<ImageRuling> rulings = GridLines(horizontal.lines, vertical.lines, tolerance);
    if (rulings.empty())
        return rulings;
    if (AddShadedAreaEdges(shaded, GridBoxes(rulings, tolerance), {minH, minV}, tolerance, horizontal, vertical))
        rulings = GridLines(horizontal.lines, vertical.lines, tolerance);

    // Only the ink of the lines themselves goes, widened by a pixel for
    // their blurred edges: characters touching a border keep their strokes.
    const PixHandle lineInk(pixCreate(pixGetWidth(binary.get()), pixGetHeight(binary.get()), 1));
    if (!lineInk)
        return {};
    for (const ImageRuling& ruling : rulings) {
        Pix* ink = ruling.horizontal ? horizontal.ink.get() : vertical.ink.get();
        pixRasterop(lineInk.get(), ruling.left, ruling.top, ruling.right - ruling.left, ruling.bottom - ruling.top,
                    PIX_SRC | PIX_DST, ink, ruling.left, ruling.top);
    }
    AddFaintRulings(gray.get(), static_cast<int>(paper), tolerance, {minH, minV}, shaded, rulings, lineInk.get());
    const PixHandle widened(pixDilateBrick(nullptr, lineInk.get(), 3, 3));
    if (!widened)
        return {};
    pixSetMasked(image, widened.get(), WhiteValue(pixGetDepth(image)));
    return rulings;
}

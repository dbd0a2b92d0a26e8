#include "engine/devices/JpxBands.h"

#include "engine/devices/JpxDecoder.h"
#include "engine/devices/JpxMarkers.h"
#include "engine/devices/RenderStop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace {

using jpx::ChannelsMapped;
using jpx::Decoder;
using jpx::NewPixmap;
using jpx::SampleBytes;

// The first band holds the rows that the most coding passes the picture's
// markers allow would take kFirstBandSeconds to decode, at
// kSecondsPerSamplePass (as measured here, passes of a few bytes), or the whole
// picture: each band costs the decoder a pass over the whole of the picture's
// coded data and its structures, and most pictures are decoded so in one or
// two. The bands' times tell what a band costs: a part that goes with its rows,
// and one that does not (the whole of the tiles' coded data read and parsed
// again, and the code-blocks it shares with the next band). The rest of the
// picture is one band when it would take no more than kBandSeconds. Otherwise
// each next band is sized to take about kBandSeconds, longer (to
// kLongestBandSeconds) while that part would make more than a quarter of it, a
// few times the one before at most, and holds at most kMostBandSamples, and a
// quarter of the picture's, in the decoder: a band's decode takes about as much
// a sample as the whole decode, and the decoder holds the last band's while it
// decodes the next.
constexpr double kFirstBandSeconds = 1.0;
constexpr double kSecondsPerSamplePass = 4e-9;
constexpr double kBandSeconds = 0.5;
constexpr double kLongestBandSeconds = 1.0;
constexpr double kBandGrowth = 3.0;
constexpr double kMostBandSamples = 4e6;

// The seconds the bands took by their rows, fitted with a line: what a band
// costs whatever its rows, and what each row adds.
class BandCost {
public:
    void Add(double rows, double seconds)
    {
        ++count_;
        rows_ += rows;
        seconds_ += seconds;
        rows2_ += rows * rows;
        rowSeconds_ += rows * seconds;
        lastRows_ = rows;
        lastSeconds_ = seconds;
    }

    // The rows of the next band: those that fit its time.
    double NextRows() const
    {
        const Line line = Fitted();
        if (line.perRow <= 0.0)
            return lastRows_ * kBandGrowth;
        const double seconds = std::clamp(4.0 * line.fixed, kBandSeconds, kLongestBandSeconds);
        return std::max(0.0, seconds - line.fixed) / line.perRow;
    }

    // The seconds a band of `rows` would take.
    double SecondsOf(double rows) const
    {
        const Line line = Fitted();
        return line.fixed + std::max(0.0, line.perRow) * rows;
    }

private:
    struct Line {
        double perRow = 0.0;
        double fixed = 0.0;
    };

    Line Fitted() const
    {
        // Until the bands tell more, a band's time goes with its rows alone.
        Line line{lastSeconds_ / lastRows_, 0.0};
        const double spread = count_ * rows2_ - rows_ * rows_;
        if (count_ >= 2 && spread > 1e-9 * rows2_ * count_) {
            const double slope = (count_ * rowSeconds_ - rows_ * seconds_) / spread;
            if (slope > 0.0) {
                line.perRow = slope;
                line.fixed = std::clamp((seconds_ - slope * rows_) / count_, 0.0, lastSeconds_);
            }
        }
        return line;
    }

    double count_ = 0.0;
    double rows_ = 0.0;
    double seconds_ = 0.0;
    double rows2_ = 0.0;
    double rowSeconds_ = 0.0;
    double lastRows_ = 1.0;
    double lastSeconds_ = 0.0;
};

// The colours the library gives a decoded picture whose samples it copies
// as they are: the file's space when it has one colour for each component,
// else one of the device's by their count. Null for a picture whose
// conversion the library does otherwise: one with an alpha component (it
// premultiplies), components sampled more coarsely than the picture, a
// precision beyond 16 bits, a YCC picture (it turns it into RGB), an ICC
// profile of its own that the file's space does not override, or no space
// for its count.
fz_colorspace* LibraryColours(fz_context* ctx, const opj_image_t& image, fz_colorspace* declared)
{
    if (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC)
        return nullptr;
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& component = image.comps[i];
        if (component.alpha || component.dx != 1 || component.dy != 1 || component.prec < 1 || component.prec > 16)
            return nullptr;
    }
    const int count = static_cast<int>(image.numcomps);
    if (declared && fz_colorspace_n(ctx, declared) == count)
        return declared;
    if (image.icc_profile_buf)
        return nullptr;
    switch (count) {
    case 1:
        return fz_device_gray(ctx);
    case 3:
        return fz_device_rgb(ctx);
    case 4:
        return fz_device_cmyk(ctx);
    default:
        return nullptr;
    }
}

// Copies the band of rows `top` (of the picture's own rows) decoded in `band`
// into `pixmap`, each sample turned into a byte as the library turns it
// (SampleBytes). False when the band is not the one asked for, across the
// picture.
bool CopyBand(fz_pixmap* pixmap, const opj_image_t& band, OPJ_UINT32 left, OPJ_UINT32 top, OPJ_UINT32 rows)
{
    const int n = pixmap->n;
    const std::size_t width = static_cast<std::size_t>(pixmap->w);
    if (band.numcomps != static_cast<OPJ_UINT32>(n))
        return false;
    for (int c = 0; c < n; ++c) {
        const opj_image_comp_t& component = band.comps[c];
        if (!component.data || component.x0 != left || component.w != width || component.h != rows)
            return false;
    }
    for (int c = 0; c < n; ++c) {
        const opj_image_comp_t& component = band.comps[c];
        const SampleBytes toByte(component);
        for (OPJ_UINT32 y = 0; y < rows; ++y) {
            const OPJ_INT32* from = component.data + static_cast<std::size_t>(y) * width;
            unsigned char* to = pixmap->samples + (static_cast<std::size_t>(top) + y) * static_cast<std::size_t>(pixmap->stride) + c;
            for (std::size_t x = 0; x < width; ++x, to += n)
                *to = toByte(from[x]);
        }
    }
    return true;
}

// What the decoder's header says of a picture decoded in bands, and the
// decoder kept for all its bands (null: a fresh one each band).
struct BandedPicture {
    OPJ_UINT32 left = 0;
    OPJ_UINT32 top = 0;
    OPJ_UINT32 bottom = 0;
    OPJ_UINT32 width = 0;
    OPJ_UINT32 count = 0;  // components
    OPJ_UINT32 unit = 1;   // rows of a row of code-blocks
    std::unique_ptr<Decoder> kept;
};

// The picture's header; nothing when it cannot be read or is too large.
std::optional<BandedPicture> ReadBandedPicture(const unsigned char* data, std::size_t size)
{
    BandedPicture picture;
    // The decoder of a picture of one tile decodes all its bands, unless the
    // file's header maps its channels, which the decoder does to the first.
    picture.kept = std::make_unique<Decoder>(data, size);
    const Decoder& header = *picture.kept;
    const opj_image_t* image = header.Header();
    constexpr OPJ_UINT32 kLargest = std::numeric_limits<int>::max() / 8;
    if (!image || image->x1 <= image->x0 || image->y1 <= image->y0 || image->x1 - image->x0 > kLargest ||
        image->y1 - image->y0 > kLargest || image->numcomps == 0)
        return std::nullopt;
    picture.left = image->x0;
    picture.top = image->y0;
    picture.bottom = image->y1;
    picture.width = image->x1 - image->x0;
    picture.count = image->numcomps;
    picture.unit = header.BlockRows();
    if (!header.OneTile() || ChannelsMapped(data, size))
        picture.kept.reset();
    return picture;
}

// The row after a band of about `rows` from `at`, as the plan's own rows
// give it or, sized by the decoder's speed, met half-way down a row of
// code-blocks, which both bands decode: the wavelet's rows beyond a band's
// end would reach into the next row of code-blocks from its start. To the
// end when little would be left after it.
std::uint64_t BandEnd(OPJ_UINT32 at, double rows, OPJ_UINT32 unit, OPJ_UINT32 bottom, bool planned)
{
    std::uint64_t end = at + static_cast<std::uint64_t>(rows);
    if (!planned) {
        const std::uint64_t half = unit / 2;
        const std::uint64_t least = at + 1 + (at + 1 <= half ? half - (at + 1) : (unit - (at + 1 - half) % unit) % unit);
        const std::uint64_t over = end < least ? 0 : (end - half) % unit;
        end = end < least ? least : over <= unit / 2 ? end - over : end + (unit - over);
        if (end + static_cast<std::uint64_t>(rows / 2) >= bottom)
            end = bottom;
    }
    return std::min<std::uint64_t>(end, bottom);
}

// Decodes the rows `at` to `end` and copies them into `pixmap`, made with
// the first band; false when the decode fails, was stopped or gives a
// picture this decode leaves to the library.
bool DecodeBand(fz_context* ctx, const unsigned char* data, std::size_t size, fz_colorspace* declared,
                BandedPicture& picture, OPJ_UINT32 at, OPJ_UINT32 end, fz_pixmap*& pixmap)
{
    std::unique_ptr<Decoder> fresh = picture.kept ? nullptr : std::make_unique<Decoder>(data, size);
    Decoder& decoder = picture.kept ? *picture.kept : *fresh;
    const opj_image_t* band = decoder.DecodeRows(at, end);
    // A palette's colours are the library's to give.
    if (band && band->numcomps != picture.count)
        band = nullptr;
    if (band && !pixmap) {
        // The first band tells what the decoder makes of the picture (a
        // palette or channels the file's header applies).
        fz_colorspace* colours = LibraryColours(ctx, *band, declared);
        if (colours && static_cast<int>(band->numcomps) == fz_colorspace_n(ctx, colours))
            pixmap = NewPixmap(ctx, colours, static_cast<int>(picture.width), static_cast<int>(picture.bottom - picture.top), 0);
    }
    return band && pixmap && LibraryColours(ctx, *band, declared) == pixmap->colorspace &&
           CopyBand(pixmap, *band, picture.left, at - picture.top, end - at);
}

// The first band's rows: as many as the most coding passes the markers
// allow would decode in kFirstBandSeconds, or kMostBandSamples' worth.
double FirstBandRows(const unsigned char* data, std::size_t size, double rowSamples)
{
    const std::optional<JpxLevels> levels = ReadJpxLevels(data, size);
    const double passes = levels && levels->bitPlanes > 0 ? 3.0 * levels->bitPlanes - 2.0 : 0.0;
    return passes > 0.0 ? kFirstBandSeconds / (rowSamples * passes * kSecondsPerSamplePass)
                        : kMostBandSamples / rowSamples;
}

}  // namespace

JpxBandedDecode DecodeJpxInBands(fz_context* ctx, const unsigned char* data, std::size_t size,
                                 fz_colorspace* declared, const JpxBandPlan& plan)
{
    JpxBandedDecode result;
    // The library decodes an indexed picture's samples as indices.
    if (declared && fz_colorspace_is_indexed(ctx, declared))
        return result;
    std::optional<BandedPicture> picture = ReadBandedPicture(data, size);
    if (!picture)
        return result;
    const OPJ_UINT32 top = picture->top, bottom = picture->bottom, unit = picture->unit;
    const double rowSamples = static_cast<double>(picture->width) * picture->count;
    const double mostRows = std::min(kMostBandSamples / rowSamples, (bottom - top) / 4.0);
    double rows = plan.rows > 0 ? plan.rows : std::max<double>(unit, FirstBandRows(data, size, rowSamples));
    BandCost cost;
    fz_pixmap* pixmap = nullptr;
    for (OPJ_UINT32 at = top; at < bottom;) {
        if (RenderStop::ThisThreadStopped()) {
            result.stopped = true;
            break;
        }
        const auto end = static_cast<OPJ_UINT32>(BandEnd(at, rows, unit, bottom, plan.rows > 0));
        const auto started = std::chrono::steady_clock::now();
        if (!DecodeBand(ctx, data, size, declared, *picture, at, end, pixmap)) {
            // Ended by a stop as it read, or a picture this decode leaves to
            // the library.
            result.stopped = RenderStop::ThisThreadStopped();
            break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (plan.decoded)
            plan.decoded(static_cast<int>(at - top), static_cast<int>(end - top));
        if (plan.rows <= 0) {
            const double decoded = static_cast<double>(end - at);
            cost.Add(decoded, took.count());
            const double rest = static_cast<double>(bottom - end);
            rows = cost.SecondsOf(rest) <= kBandSeconds
                       ? rest
                       : std::max<double>(unit, std::min({cost.NextRows(), decoded * kBandGrowth, mostRows}));
        }
        at = end;
        if (at == bottom) {
            result.pixmap = pixmap;
            return result;
        }
    }
    fz_drop_pixmap(ctx, pixmap);
    return result;
}

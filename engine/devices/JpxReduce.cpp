#include "engine/devices/JpxReduce.h"

#include "engine/devices/RenderStop.h"

#include <openjpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// As the whole decode is counted (PictureDecode.cpp): 32-bit samples in the
// decoder, then a picture of a byte a sample with an alpha plane at most.
constexpr double kDecoderBytesPerSample = 4.0;
// What the decoder builds, by what the markers make of the picture (its
// structures, with the allocator's own words, rounded up from what it was
// measured to take): each code-block, with its tag-tree nodes and its
// segments, decoded or not (about 450 bytes); each precinct of each band,
// with its two tag trees; each resolution of a tile's component; each
// tile's account of its coding (per tile and per tile's component); and
// twice the coded data, which it copies into its code-blocks.
constexpr double kDecoderBytesPerCodeBlock = 512.0;
constexpr double kDecoderBytesPerPrecinct = 256.0;
constexpr double kDecoderBytesPerResolution = 512.0;
constexpr double kDecoderBytesPerTile = 12.0 * 1024;
constexpr double kDecoderBytesPerTileComponent = 1536.0;
constexpr double kDecoderBytesPerCodedByte = 2.0;

// The picture's bytes, read by the decoder through its stream callbacks.
struct MemorySource {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
};

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    const std::size_t left = source->size - source->at;
    // The decoder reads a tile's data before it decodes the tile: a render
    // told to stop ends the decode there, as at the end of its data.
    if (left == 0 || RenderStop::ThisThreadStopped())
        return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t n = std::min<std::size_t>(left, bytes);
    std::memcpy(buffer, source->data + source->at, n);
    source->at += n;
    return n;
}

OPJ_OFF_T SkipSource(OPJ_OFF_T bytes, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    if (bytes < 0)
        bytes = std::max<OPJ_OFF_T>(bytes, -static_cast<OPJ_OFF_T>(source->at));
    else
        bytes = std::min<OPJ_OFF_T>(bytes, static_cast<OPJ_OFF_T>(source->size - source->at));
    source->at = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(source->at) + bytes);
    return bytes;
}

OPJ_BOOL SeekSource(OPJ_OFF_T to, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    if (to < 0 || static_cast<std::uint64_t>(to) > source->size)
        return OPJ_FALSE;
    source->at = static_cast<std::size_t>(to);
    return OPJ_TRUE;
}

// The decoder's messages go nowhere: a picture that fails is reported by
// its caller, as the library's own failures are.
void Quiet(const char*, void*) {}

// One decode: the codec, its stream and the picture it reads. Not copyable.
class Decoder {
public:
    Decoder(const unsigned char* data, std::size_t size) : source_{data, size, 0}
    {
        static constexpr unsigned char kJp2Signature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
        static constexpr unsigned char kCodestream[] = {0xff, 0x4f, 0xff, 0x51};
        OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
        if (size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0)
            format = OPJ_CODEC_JP2;
        else if (size >= sizeof kCodestream && std::memcmp(data, kCodestream, sizeof kCodestream) == 0)
            format = OPJ_CODEC_J2K;
        if (format == OPJ_CODEC_UNKNOWN)
            return;
        codec_ = opj_create_decompress(format);
        stream_ = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
        if (!codec_ || !stream_)
            return;
        opj_set_error_handler(codec_, Quiet, nullptr);
        opj_set_warning_handler(codec_, Quiet, nullptr);
        opj_set_info_handler(codec_, Quiet, nullptr);
        opj_stream_set_user_data(stream_, &source_, nullptr);
        opj_stream_set_user_data_length(stream_, size);
        opj_stream_set_read_function(stream_, ReadSource);
        opj_stream_set_skip_function(stream_, SkipSource);
        opj_stream_set_seek_function(stream_, SeekSource);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(codec_, &parameters) || !opj_read_header(stream_, codec_, &image_)) {
            if (image_)
                opj_image_destroy(image_);
            image_ = nullptr;
        }
    }
    ~Decoder()
    {
        if (image_)
            opj_image_destroy(image_);
        if (stream_)
            opj_stream_destroy(stream_);
        if (codec_)
            opj_destroy_codec(codec_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The header, once read; null when it could not be.
    const opj_image_t* Header() const { return image_; }

    // The picture halved `reduction` times; null when decoding fails.
    const opj_image_t* Decode(int reduction)
    {
        if (!image_ || !opj_set_decoded_resolution_factor(codec_, static_cast<OPJ_UINT32>(reduction)) ||
            !opj_decode(codec_, stream_, image_))
            return nullptr;
        // What follows the last tile is not needed: a picture cut short after
        // it decodes all the same.
        opj_end_decompress(codec_, stream_);
        for (OPJ_UINT32 i = 0; i < image_->numcomps; ++i)
            if (!image_->comps[i].data || image_->comps[i].w == 0 || image_->comps[i].h == 0)
                return nullptr;
        return image_;
    }

    // The rows `top` to `bottom` of the picture, of the codestream's grid,
    // across its whole width, at full resolution: the decoder decodes only
    // the code-blocks they need. Null when decoding fails.
    const opj_image_t* DecodeRows(OPJ_UINT32 top, OPJ_UINT32 bottom)
    {
        constexpr OPJ_UINT32 kLargest = std::numeric_limits<OPJ_INT32>::max();
        if (!image_ || image_->x1 > kLargest || bottom > kLargest ||
            !opj_set_decode_area(codec_, image_, static_cast<OPJ_INT32>(image_->x0), static_cast<OPJ_INT32>(top),
                                 static_cast<OPJ_INT32>(image_->x1), static_cast<OPJ_INT32>(bottom)) ||
            !opj_decode(codec_, stream_, image_))
            return nullptr;
        return image_;
    }

    // True for a picture of one tile, whose coded data the decoder keeps
    // once read: it decodes another band of it without reading it again,
    // and keeps the code-blocks the last band shared with it.
    bool OneTile() const
    {
        opj_codestream_info_v2_t* info = image_ ? opj_get_cstr_info(codec_) : nullptr;
        const bool one = info && info->tw == 1 && info->th == 1;
        if (info)
            opj_destroy_cstr_info(&info);
        return one;
    }

    // The picture's rows that a row of code-blocks of its first component
    // covers at the finest resolution, the precincts' bound on them taken:
    // the decoder decodes every code-block a band reaches, and a few rows of
    // samples beyond it that the wavelet needs. 64 when it does not say.
    OPJ_UINT32 BlockRows() const
    {
        OPJ_UINT32 rows = 64;
        opj_codestream_info_v2_t* info = image_ ? opj_get_cstr_info(codec_) : nullptr;
        if (info && info->nbcomps > 0 && info->m_default_tile_info.tccp_info) {
            const opj_tccp_info_t& coding = info->m_default_tile_info.tccp_info[0];
            const OPJ_UINT32 finest = std::clamp<OPJ_UINT32>(coding.numresolutions, 1, OPJ_J2K_MAXRLVLS) - 1;
            // A precinct of the finest resolution splits among its bands,
            // each of half its rows, when there is a resolution below it.
            const OPJ_UINT32 precinct = finest > 0 ? coding.prch[finest] - 1 : coding.prch[finest];
            rows = OPJ_UINT32{1} << (std::clamp<OPJ_UINT32>(std::min(coding.cblkh, precinct), 1, 12) + (finest > 0 ? 1 : 0));
        }
        if (info)
            opj_destroy_cstr_info(&info);
        return rows;
    }

private:
    MemorySource source_;
    opj_codec_t* codec_ = nullptr;
    opj_stream_t* stream_ = nullptr;
    opj_image_t* image_ = nullptr;
};

// `value` halved `times`, rounded up, as the decoder sizes a resolution.
double Halved(double value, int times)
{
    return std::ceil(value / std::ldexp(1.0, times));
}

// The colours of the decoded picture: the file's space when it gives one,
// else the codestream's; null for one not converted here. A YCC-coded
// picture is not, whatever space the file gives it: the library turns its
// samples into RGB first.
fz_colorspace* ColoursOf(fz_context* ctx, const opj_image_t& image, fz_colorspace* declared)
{
    if (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC)
        return nullptr;
    if (declared)
        return fz_colorspace_is_indexed(ctx, declared) ? nullptr : declared;
    switch (image.color_space) {
    case OPJ_CLRSPC_GRAY:
        return fz_device_gray(ctx);
    case OPJ_CLRSPC_SRGB:
        return fz_device_rgb(ctx);
    case OPJ_CLRSPC_CMYK:
        return fz_device_cmyk(ctx);
    default:
        break;
    }
    switch (image.numcomps) {
    case 1:
    case 2:
        return fz_device_gray(ctx);
    case 3:
        return fz_device_rgb(ctx);
    case 4:
    case 5:
        return fz_device_cmyk(ctx);
    default:
        return nullptr;
    }
}

// One sample of a component at the picture's pixel (x, y), as a byte: a
// component sampled more coarsely is spread over the pixels it covers.
unsigned char SampleAt(const opj_image_comp_t& component, std::size_t x, std::size_t y, std::size_t width,
                       std::size_t height)
{
    const std::size_t cx = std::min<std::size_t>(x * component.w / width, component.w - 1);
    const std::size_t cy = std::min<std::size_t>(y * component.h / height, component.h - 1);
    std::int64_t value = component.data[cy * component.w + cx];
    const int precision = std::clamp(static_cast<int>(component.prec), 1, 31);
    if (component.sgnd)
        value += std::int64_t{1} << (precision - 1);
    const std::int64_t top = (std::int64_t{1} << precision) - 1;
    value = std::clamp<std::int64_t>(value, 0, top);
    if (precision > 8)
        return static_cast<unsigned char>(value >> (precision - 8));
    return static_cast<unsigned char>(value * 255 / top);
}

// Copies the decoded components into `pixmap`, of their colours and an
// alpha plane when it has one, premultiplying as the library's pixmaps are.
void FillPixmap(fz_pixmap* pixmap, const opj_image_t& image)
{
    const std::size_t width = static_cast<std::size_t>(pixmap->w);
    const std::size_t height = static_cast<std::size_t>(pixmap->h);
    const int colours = pixmap->n - pixmap->alpha;
    for (std::size_t y = 0; y < height; ++y) {
        unsigned char* row = pixmap->samples + y * static_cast<std::size_t>(pixmap->stride);
        for (std::size_t x = 0; x < width; ++x) {
            unsigned char* pixel = row + x * static_cast<std::size_t>(pixmap->n);
            for (int c = 0; c < colours; ++c)
                pixel[c] = SampleAt(image.comps[c], x, y, width, height);
            if (pixmap->alpha) {
                const unsigned char alpha = SampleAt(image.comps[colours], x, y, width, height);
                for (int c = 0; c < colours; ++c)
                    pixel[c] = static_cast<unsigned char>((pixel[c] * alpha + 127) / 255);
                pixel[colours] = alpha;
            }
        }
    }
}

// A pixmap of the library's, or null when it has no memory for it.
fz_pixmap* NewPixmap(fz_context* ctx, fz_colorspace* colours, int width, int height, int alpha)
{
    fz_pixmap* pixmap = nullptr;
    fz_var(pixmap);
    fz_try(ctx) pixmap = fz_new_pixmap(ctx, colours, width, height, nullptr, alpha);
    fz_catch(ctx) pixmap = nullptr;
    return pixmap;
}

// ---- The picture decoded whole, a band of rows at a time ----

// The first band holds the rows that the most coding passes the picture's
// markers allow would take kFirstBandSeconds to decode, at
// kSecondsPerSamplePass (as measured here, passes of a few bytes), or the
// whole picture: each band costs the decoder a pass over the whole of the
// picture's coded data and its structures, and most pictures are decoded so
// in one or two. The bands' times tell
// what a band costs: a part that goes with its rows, and one that does not
// (the whole of the tiles' coded data read and parsed again, and the
// code-blocks it shares with the next band). The rest of the picture is one
// band when it would take no more than kBandSeconds. Otherwise each next
// band is sized to take about kBandSeconds, longer (to kLongestBandSeconds)
// while that part would make more than a quarter of it, a few times the one
// before at most, and holds at most kMostBandSamples, and a quarter of the
// picture's, in the decoder: a band's decode takes about as much a sample as
// the whole decode, and the decoder holds the last band's while it decodes
// the next.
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

// Copies the band of rows `top` (of the picture's own rows) decoded in
// `band` into `pixmap`, each sample turned into a byte as the library turns
// it: the sign's offset added, then shifted to 8 bits, the low byte kept.
// False when the band is not the one asked for, across the picture.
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
        const int precision = static_cast<int>(component.prec);
        const OPJ_INT32 offset = component.sgnd ? OPJ_INT32{1} << (precision - 1) : 0;
        for (OPJ_UINT32 y = 0; y < rows; ++y) {
            const OPJ_INT32* from = component.data + static_cast<std::size_t>(y) * width;
            unsigned char* to = pixmap->samples + (static_cast<std::size_t>(top) + y) * static_cast<std::size_t>(pixmap->stride) + c;
            for (std::size_t x = 0; x < width; ++x, to += n) {
                OPJ_INT32 value = from[x] + offset;
                if (precision > 8)
                    value >>= precision - 8;
                else if (precision < 8)
                    value = static_cast<OPJ_INT32>(static_cast<OPJ_UINT32>(value) << (8 - precision));
                *to = static_cast<unsigned char>(value);
            }
        }
    }
    return true;
}

// ---- The codestream's markers, read without the decoder ----

// A component's coding as a COD or COC marker sets it.
struct Coding {
    int levels = 0;       // decomposition levels: the resolutions less one
    int blockWidth = 6;   // the code-blocks' size, as exponents of two
    int blockHeight = 6;
    bool precinctsGiven = false;
    unsigned char precincts[33] = {};  // per resolution: PPx | PPy << 4
};

// The markers that set one tile's coding again in its tile-part headers.
struct TileCoding {
    std::vector<Coding> all;                       // COD
    std::vector<std::pair<unsigned, Coding>> one;  // COC, by component
};

// Big-endian reads over the bytes; a read past the end gives 0 and fails.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t At() const { return at_; }
    std::size_t Left() const { return size_ - at_; }
    void Seek(std::size_t at)
    {
        if (at > size_)
            failed_ = true;
        at_ = std::min(at, size_);
    }
    unsigned Byte()
    {
        if (at_ >= size_) {
            failed_ = true;
            return 0;
        }
        return data_[at_++];
    }
    unsigned Word()
    {
        const unsigned high = Byte();
        return high << 8 | Byte();
    }
    double Long()
    {
        const double high = Word();
        return high * 65536.0 + Word();
    }
    bool Failed() const { return failed_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// SPcod or SPcoc, after the style byte that says whether precincts follow.
Coding ReadCoding(Reader& in, unsigned style)
{
    Coding coding;
    coding.levels = static_cast<int>(std::min(in.Byte(), 32u));
    coding.blockWidth = static_cast<int>(std::min(in.Byte(), 8u)) + 2;
    coding.blockHeight = static_cast<int>(std::min(in.Byte(), 8u)) + 2;
    in.Byte();  // code-block style
    in.Byte();  // wavelet
    coding.precinctsGiven = (style & 1) != 0;
    for (int r = 0; coding.precinctsGiven && r <= coding.levels; ++r)
        coding.precincts[r] = static_cast<unsigned char>(in.Byte());
    return coding;
}

Coding ReadCod(Reader& in)
{
    const unsigned style = in.Byte();
    in.Byte();  // progression
    in.Word();  // layers
    in.Byte();  // component transform
    return ReadCoding(in, style);
}

std::pair<unsigned, Coding> ReadCoc(Reader& in, unsigned components)
{
    const unsigned component = components < 257 ? in.Byte() : in.Word();
    const unsigned style = in.Byte();
    return {component, ReadCoding(in, style)};
}

// How many cells of 2^exponent cover `extent` samples, wherever it starts.
double Cells(double extent, int exponent)
{
    return extent > 0.0 ? std::ceil(extent / std::ldexp(1.0, exponent)) + 1.0 : 0.0;
}

// What the decoder builds for one tile's component of `width` by `height`
// samples: every precinct and code-block of every resolution.
double ComponentBytes(const Coding& coding, double width, double height)
{
    double bytes = 0.0;
    for (int r = 0; r <= coding.levels; ++r) {
        const int level = coding.levels - r;
        const double resWidth = Cells(width, level), resHeight = Cells(height, level);
        const int ppx = coding.precinctsGiven ? coding.precincts[r] & 15 : 15;
        const int ppy = coding.precinctsGiven ? coding.precincts[r] >> 4 : 15;
        const double precincts = Cells(resWidth, ppx) * Cells(resHeight, ppy);
        // A band of a finer resolution is half its size, and so is the
        // share of a precinct its code-blocks take.
        const int bands = r == 0 ? 1 : 3;
        const double bandWidth = r == 0 ? resWidth : Cells(resWidth, 1);
        const double bandHeight = r == 0 ? resHeight : Cells(resHeight, 1);
        const int blockWidth = std::min(coding.blockWidth, std::max(0, r == 0 ? ppx : ppx - 1));
        const int blockHeight = std::min(coding.blockHeight, std::max(0, r == 0 ? ppy : ppy - 1));
        const double blocks = Cells(bandWidth, blockWidth) * Cells(bandHeight, blockHeight);
        bytes += kDecoderBytesPerResolution +
                 bands * (precincts * kDecoderBytesPerPrecinct + blocks * kDecoderBytesPerCodeBlock);
    }
    return bytes;
}

// Where the codestream is in `data`: a bare one, or the JP2 file's box that
// holds it, found however many boxes come first. Its offset and size.
std::optional<std::pair<std::size_t, std::size_t>> FindCodestream(const unsigned char* data, std::size_t size)
{
    static constexpr unsigned char kCodestream[] = {0xff, 0x4f, 0xff, 0x51};
    if (size >= sizeof kCodestream && std::memcmp(data, kCodestream, sizeof kCodestream) == 0)
        return std::make_pair(std::size_t{0}, size);
    Reader in(data, size);
    while (in.Left() >= 8) {
        const std::size_t start = in.At();
        double length = in.Long();
        const double type = in.Long();
        std::size_t header = 8;
        if (length == 1) {
            length = in.Long() * 4294967296.0 + in.Long();
            header = 16;
        }
        if (in.Failed())
            return std::nullopt;
        if (length == 0)
            length = static_cast<double>(size - start);  // the last box
        if (length < header || length > static_cast<double>(size - start))
            return std::nullopt;
        if (type == 0x6a703263)  // "jp2c"
            return std::make_pair(start + header, static_cast<std::size_t>(length) - header);
        in.Seek(start + static_cast<std::size_t>(length));
    }
    return std::nullopt;
}

// True when a JP2 file's header maps its components through a palette or
// defines its channels (the decoder applies either to what each decode
// gives, once a decoder), or cannot be read; false for a bare codestream.
bool ChannelsMapped(const unsigned char* data, std::size_t size)
{
    const std::optional<std::pair<std::size_t, std::size_t>> found = FindCodestream(data, size);
    if (!found)
        return true;
    if (found->first == 0)
        return false;
    Reader in(data, found->first);
    std::size_t end = found->first;  // of the box whose boxes are walked
    while (in.At() + 8 <= end) {
        const std::size_t start = in.At();
        const double length = in.Long();
        const double type = in.Long();
        if (in.Failed() || length < 8 || length > static_cast<double>(end - start))
            return true;
        if (type == 0x6a703268) {  // "jp2h": its boxes
            end = start + static_cast<std::size_t>(length);
            continue;
        }
        if (type == 0x70636c72 || type == 0x636d6170 || type == 0x63646566)  // "pclr", "cmap", "cdef"
            return true;
        in.Seek(start + static_cast<std::size_t>(length));
    }
    return false;
}

// The most bit-planes a QCD or QCC marker, read from its style up to `end`,
// gives a sample of any of its sub-bands: its guard bits and largest
// exponent, less one.
int QuantisedBitPlanes(Reader& in, std::size_t end)
{
    const unsigned style = in.Byte();
    const int guard = static_cast<int>(style >> 5);
    // Not quantised: an exponent a byte; else a word each, exponent and mantissa.
    const bool bytes = (style & 0x1f) == 0;
    int most = 0;
    while (!in.Failed() && in.At() + (bytes ? 1 : 2) <= end) {
        const int exponent = static_cast<int>(bytes ? in.Byte() >> 3 : in.Word() >> 11);
        most = std::max(most, guard + exponent - 1);
    }
    return most;
}

// Skips the component index of a QCC or RGN marker.
void SkipComponent(Reader& in, unsigned components)
{
    if (components < 257)
        in.Byte();
    else
        in.Word();
}

std::optional<JpxLevels> ReadCodestream(const unsigned char* data, std::size_t size)
{
    Reader in(data, size);
    if (in.Word() != 0xff4f || in.Word() != 0xff51)
        return std::nullopt;
    // SIZ: the picture's and tiles' grid, and each component's sampling.
    const std::size_t sizAt = in.At();
    const unsigned sizLength = in.Word();
    in.Word();  // capabilities
    const double right = in.Long(), bottom = in.Long(), left = in.Long(), top = in.Long();
    const double tileWidth = in.Long(), tileHeight = in.Long(), tileLeft = in.Long(), tileTop = in.Long();
    const unsigned components = in.Word();
    if (in.Failed() || !(right > left) || !(bottom > top) || tileWidth <= 0 || tileHeight <= 0 || tileLeft > left ||
        tileTop > top || tileLeft + tileWidth <= left || tileTop + tileHeight <= top || components == 0 ||
        components > 16384)
        return std::nullopt;
    std::vector<std::pair<unsigned, unsigned>> sampling(components);
    for (auto& [dx, dy] : sampling) {
        in.Byte();  // depth
        dx = in.Byte();
        dy = in.Byte();
        if (dx == 0 || dy == 0)
            return std::nullopt;  // refused by the decoder itself
    }
    in.Seek(sizAt + sizLength);
    const double tiles = std::ceil((right - tileLeft) / tileWidth) * std::ceil((bottom - tileTop) / tileHeight);

    // The main header, up to the first tile-part.
    Coding main;
    bool mainGiven = false;
    int bitPlanes = 0;
    int regionShift = 0;
    // What a quantisation or region marker says of the bit-planes.
    const auto readPlanes = [&](unsigned marker, std::size_t end) {
        if (marker == 0xff5c) {
            bitPlanes = std::max(bitPlanes, QuantisedBitPlanes(in, end));
        } else if (marker == 0xff5d) {
            SkipComponent(in, components);
            bitPlanes = std::max(bitPlanes, QuantisedBitPlanes(in, end));
        } else if (marker == 0xff5e) {
            SkipComponent(in, components);
            in.Byte();  // the region's style
            regionShift = std::max(regionShift, static_cast<int>(in.Byte()));
        }
    };
    std::vector<std::pair<unsigned, Coding>> mainOne;
    unsigned marker = in.Word();
    while (!in.Failed() && marker != 0xff90) {
        const std::size_t at = in.At();
        const unsigned length = in.Word();
        if ((marker & 0xff00) != 0xff00 || length < 2)
            return std::nullopt;
        if (marker == 0xff52) {
            main = ReadCod(in);
            mainGiven = true;
        } else if (marker == 0xff53) {
            mainOne.push_back(ReadCoc(in, components));
        } else {
            readPlanes(marker, at + length);
        }
        in.Seek(at + length);
        marker = in.Word();
    }
    if (in.Failed() || !mainGiven)
        return std::nullopt;

    // The tile-parts: a tile's coding may be set again in any of them.
    std::map<unsigned, TileCoding> tileCodings;
    while (marker == 0xff90 && !in.Failed()) {
        const std::size_t start = in.At() - 2;
        const unsigned sotLength = in.Word();
        const unsigned tile = in.Word();
        const double partLength = in.Long();
        in.Seek(start + 2 + sotLength);
        if (in.Failed() || tile >= tiles)
            break;
        TileCoding& coding = tileCodings[tile];
        marker = in.Word();
        while (!in.Failed() && marker != 0xff93) {
            const std::size_t at = in.At();
            const unsigned length = in.Word();
            if ((marker & 0xff00) != 0xff00 || length < 2)
                break;
            if (marker == 0xff52)
                coding.all.push_back(ReadCod(in));
            else if (marker == 0xff53)
                coding.one.push_back(ReadCoc(in, components));
            else
                readPlanes(marker, at + length);
            in.Seek(at + length);
            marker = in.Word();
        }
        if (marker != 0xff93 || partLength < 14 || partLength > static_cast<double>(size - start))
            break;  // the last part, or one cut short
        in.Seek(start + static_cast<std::size_t>(partLength));
        marker = in.Word();
    }

    // The coding of each component in the main header, and what the
    // decoder builds for it in the largest tile.
    const double largestWidth = std::min(tileWidth, right - left);
    const double largestHeight = std::min(tileHeight, bottom - top);
    std::vector<Coding> mainCoding(components, main);
    for (const auto& [component, coding] : mainOne)
        if (component < components)
            mainCoding[component] = coding;
    const auto cost = [&](const Coding& coding, unsigned component) {
        return ComponentBytes(coding, std::ceil(largestWidth / sampling[component].first) + 1,
                              std::ceil(largestHeight / sampling[component].second) + 1);
    };
    int fewestLevels = 32;
    std::vector<double> mainCost(components);
    double mainTile = 0.0;
    for (unsigned c = 0; c < components; ++c) {
        fewestLevels = std::min(fewestLevels, mainCoding[c].levels);
        mainCost[c] = cost(mainCoding[c], c);
        mainTile += mainCost[c];
    }
    // A tile coded again: every marker for it counted, the costliest taken.
    double largestTile = mainTile;
    for (const auto& [tile, coding] : tileCodings) {
        double tileBytes = 0.0;
        std::map<unsigned, double> costliest;
        for (const auto& [component, one] : coding.one)
            if (component < components) {
                fewestLevels = std::min(fewestLevels, one.levels);
                costliest[component] = std::max(costliest[component], cost(one, component));
            }
        for (const Coding& all : coding.all)
            fewestLevels = std::min(fewestLevels, all.levels);
        for (unsigned c = 0; c < components; ++c) {
            double bytes = coding.all.empty() ? mainCost[c] : 0.0;
            for (const Coding& all : coding.all)
                bytes = std::max(bytes, cost(all, c));
            const auto found = costliest.find(c);
            tileBytes += found == costliest.end() ? bytes : std::max(bytes, found->second);
        }
        largestTile = std::max(largestTile, tileBytes);
    }

    JpxLevels levels;
    levels.width = static_cast<int>(std::min(right - left, static_cast<double>(std::numeric_limits<int>::max())));
    levels.height = static_cast<int>(std::min(bottom - top, static_cast<double>(std::numeric_limits<int>::max())));
    levels.components = static_cast<int>(components);
    levels.reductions = fewestLevels;
    levels.bitPlanes = bitPlanes + regionShift;
    levels.structureBytes = tiles * (kDecoderBytesPerTile + components * kDecoderBytesPerTileComponent) +
                            largestTile + static_cast<double>(size) * kDecoderBytesPerCodedByte;
    for (const auto& [dx, dy] : sampling) {
        levels.samples += std::ceil((right - left) / dx) * std::ceil((bottom - top) / dy);
        if (tiles > 1)
            levels.tileSamples += std::ceil(largestWidth / dx) * std::ceil(largestHeight / dy);
    }
    return levels;
}

}  // namespace

std::optional<JpxLevels> ReadJpxLevels(const unsigned char* data, std::size_t size)
{
    const std::optional<std::pair<std::size_t, std::size_t>> found = FindCodestream(data, size);
    if (!found)
        return std::nullopt;
    return ReadCodestream(data + found->first, found->second);
}

double JpxReducedDecodeBytes(const JpxLevels& levels, int reduction)
{
    const double pixels = Halved(levels.width, reduction) * Halved(levels.height, reduction);
    const double share = pixels / (static_cast<double>(levels.width) * levels.height);
    return (levels.samples + levels.tileSamples) * share * kDecoderBytesPerSample +
           pixels * (std::min(levels.components, 4) + 1.0) + levels.structureBytes;
}

std::optional<int> JpxReductionWithin(const JpxLevels& levels, double maxBytes, double minWidth, double minHeight)
{
    int reduction = 1;
    while (reduction <= levels.reductions && JpxReducedDecodeBytes(levels, reduction) > maxBytes)
        ++reduction;
    if (reduction > levels.reductions)
        return std::nullopt;
    while (reduction < levels.reductions && Halved(levels.width, reduction + 1) >= minWidth &&
           Halved(levels.height, reduction + 1) >= minHeight)
        ++reduction;
    return reduction;
}

fz_pixmap* DecodeJpxReduced(fz_context* ctx, const unsigned char* data, std::size_t size, int reduction,
                            fz_colorspace* declared)
{
    Decoder decoder(data, size);
    const opj_image_t* image = decoder.Decode(reduction);
    if (!image)
        return nullptr;
    const int components = static_cast<int>(image->numcomps);
    // A space the file gives for another number of components is the
    // file's mistake: the codestream's own colours are taken then.
    if (declared && components != fz_colorspace_n(ctx, declared) && components != fz_colorspace_n(ctx, declared) + 1)
        declared = nullptr;
    fz_colorspace* colours = ColoursOf(ctx, *image, declared);
    if (!colours)
        return nullptr;
    const int n = fz_colorspace_n(ctx, colours);
    if (components < n || components > n + 1)
        return nullptr;
    const int alpha = components > n ? 1 : 0;
    OPJ_UINT32 width = 0;
    OPJ_UINT32 height = 0;
    for (int i = 0; i < components; ++i) {
        width = std::max(width, image->comps[i].w);
        height = std::max(height, image->comps[i].h);
    }
    if (width > static_cast<OPJ_UINT32>(std::numeric_limits<int>::max()) / 8 || height > static_cast<OPJ_UINT32>(std::numeric_limits<int>::max()) / 8)
        return nullptr;
    fz_pixmap* pixmap = NewPixmap(ctx, colours, static_cast<int>(width), static_cast<int>(height), alpha);
    if (pixmap)
        FillPixmap(pixmap, *image);
    return pixmap;
}

JpxBandedDecode DecodeJpxInBands(fz_context* ctx, const unsigned char* data, std::size_t size,
                                 fz_colorspace* declared, const JpxBandPlan& plan)
{
    JpxBandedDecode result;
    // The library decodes an indexed picture's samples as indices.
    if (declared && fz_colorspace_is_indexed(ctx, declared))
        return result;
    OPJ_UINT32 left = 0;
    OPJ_UINT32 top = 0;
    OPJ_UINT32 bottom = 0;
    OPJ_UINT32 width = 0;
    double components = 1.0;
    OPJ_UINT32 unit = 1;
    OPJ_UINT32 count = 0;
    // The decoder of a picture of one tile decodes all its bands, unless the
    // file's header maps its channels, which the decoder does to the first.
    std::unique_ptr<Decoder> kept = std::make_unique<Decoder>(data, size);
    {
        const Decoder& header = *kept;
        const opj_image_t* image = header.Header();
        constexpr OPJ_UINT32 kLargest = std::numeric_limits<int>::max() / 8;
        if (!image || image->x1 <= image->x0 || image->y1 <= image->y0 || image->x1 - image->x0 > kLargest ||
            image->y1 - image->y0 > kLargest || image->numcomps == 0)
            return result;
        left = image->x0;
        top = image->y0;
        bottom = image->y1;
        width = image->x1 - image->x0;
        components = image->numcomps;
        unit = header.BlockRows();
        count = image->numcomps;
        if (!header.OneTile() || ChannelsMapped(data, size))
            kept.reset();
    }
    const double rowSamples = width * components;
    const double mostRows = std::min(kMostBandSamples / rowSamples, (bottom - top) / 4.0);
    const std::optional<JpxLevels> levels = ReadJpxLevels(data, size);
    const double passes = levels && levels->bitPlanes > 0 ? 3.0 * levels->bitPlanes - 2.0 : 0.0;
    const double firstRows =
        passes > 0.0 ? kFirstBandSeconds / (rowSamples * passes * kSecondsPerSamplePass) : kMostBandSamples / rowSamples;
    double rows = plan.rows > 0 ? plan.rows : std::max<double>(unit, firstRows);
    BandCost cost;
    fz_pixmap* pixmap = nullptr;
    for (OPJ_UINT32 at = top; at < bottom;) {
        if (RenderStop::ThisThreadStopped()) {
            result.stopped = true;
            break;
        }
        std::uint64_t end = at + static_cast<std::uint64_t>(rows);
        if (plan.rows <= 0) {
            // Bands meet half-way down a row of code-blocks, which both
            // decode: the wavelet's rows beyond a band's end would reach into
            // the next row of code-blocks from its start.
            const std::uint64_t half = unit / 2;
            const std::uint64_t least = at + 1 + (at + 1 <= half ? half - (at + 1) : (unit - (at + 1 - half) % unit) % unit);
            const std::uint64_t over = end < least ? 0 : (end - half) % unit;
            end = end < least ? least : over <= unit / 2 ? end - over : end + (unit - over);
            // To the end when little would be left after it.
            if (end + static_cast<std::uint64_t>(rows / 2) >= bottom)
                end = bottom;
        }
        end = std::min<std::uint64_t>(end, bottom);
        const auto started = std::chrono::steady_clock::now();
        bool copied = false;
        {
            std::unique_ptr<Decoder> fresh = kept ? nullptr : std::make_unique<Decoder>(data, size);
            Decoder& decoder = kept ? *kept : *fresh;
            const opj_image_t* band = decoder.DecodeRows(at, static_cast<OPJ_UINT32>(end));
            // A palette's colours are the library's to give.
            if (band && band->numcomps != count)
                band = nullptr;
            if (band && !pixmap) {
                // The first band tells what the decoder makes of the picture
                // (a palette or channels the file's header applies).
                fz_colorspace* colours = LibraryColours(ctx, *band, declared);
                if (colours && static_cast<int>(band->numcomps) == fz_colorspace_n(ctx, colours))
                    pixmap = NewPixmap(ctx, colours, static_cast<int>(width), static_cast<int>(bottom - top), 0);
            }
            copied = band && pixmap && LibraryColours(ctx, *band, declared) == pixmap->colorspace &&
                     CopyBand(pixmap, *band, left, at - top, static_cast<OPJ_UINT32>(end - at));
        }
        if (!copied) {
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
        at = static_cast<OPJ_UINT32>(end);
        if (at == bottom) {
            result.pixmap = pixmap;
            return result;
        }
    }
    fz_drop_pixmap(ctx, pixmap);
    return result;
}

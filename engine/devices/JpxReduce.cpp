#include "engine/devices/JpxReduce.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// As the whole decode is counted (PictureDecode.cpp): 32-bit samples in the
// decoder, then a picture of a byte a sample with an alpha plane at most.
constexpr double kDecoderBytesPerSample = 4.0;
// What the decoder keeps for each code-block of the picture, decoded or not
// (measured: about 450 bytes).
constexpr double kDecoderBytesPerCodeBlock = 512.0;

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
    if (left == 0)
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

    // Resolutions of the component that has the fewest, and the code-blocks
    // of all components, from the main header; no resolutions when it has
    // none to give.
    std::pair<int, double> Resolutions() const
    {
        opj_codestream_info_v2_t* info = opj_get_cstr_info(codec_);
        if (!info)
            return {0, 0.0};
        int fewest = std::numeric_limits<int>::max();
        double blocks = 0.0;
        const opj_tccp_info_t* components = info->m_default_tile_info.tccp_info;
        for (OPJ_UINT32 i = 0; components && i < info->nbcomps && i < image_->numcomps; ++i) {
            fewest = std::min(fewest, static_cast<int>(components[i].numresolutions));
            const opj_image_comp_t& component = image_->comps[i];
            const double width = std::ceil(static_cast<double>(image_->x1 - image_->x0) / std::max(1u, component.dx));
            const double height = std::ceil(static_cast<double>(image_->y1 - image_->y0) / std::max(1u, component.dy));
            blocks += std::ceil(width / std::ldexp(1.0, static_cast<int>(std::min(components[i].cblkw, 16u)))) *
                      std::ceil(height / std::ldexp(1.0, static_cast<int>(std::min(components[i].cblkh, 16u))));
        }
        opj_destroy_cstr_info(&info);
        return {fewest == std::numeric_limits<int>::max() ? 0 : fewest, blocks};
    }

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

}  // namespace

std::optional<JpxLevels> ReadJpxLevels(const unsigned char* data, std::size_t size)
{
    Decoder decoder(data, size);
    const opj_image_t* header = decoder.Header();
    if (!header || header->x1 <= header->x0 || header->y1 <= header->y0 || header->numcomps == 0)
        return std::nullopt;
    const auto [resolutions, codeBlocks] = decoder.Resolutions();
    if (resolutions <= 0)
        return std::nullopt;
    JpxLevels levels;
    levels.width = static_cast<int>(std::min<OPJ_UINT32>(header->x1 - header->x0, std::numeric_limits<int>::max()));
    levels.height = static_cast<int>(std::min<OPJ_UINT32>(header->y1 - header->y0, std::numeric_limits<int>::max()));
    levels.components = static_cast<int>(header->numcomps);
    levels.reductions = resolutions - 1;
    levels.codeBlocks = codeBlocks;
    return levels;
}

double JpxReducedDecodeBytes(const JpxLevels& levels, int reduction)
{
    const double pixels = Halved(levels.width, reduction) * Halved(levels.height, reduction);
    return pixels * (levels.components * kDecoderBytesPerSample + std::min(levels.components, 4) + 1.0) +
           levels.codeBlocks * kDecoderBytesPerCodeBlock;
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

#include "engine/devices/JpxReduce.h"

#include "engine/devices/JpxDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using jpx::Decoder;
using jpx::NewPixmap;
using jpx::SampleBytes;

// As the whole decode is counted (PictureDecode.cpp): 32-bit samples in the
// decoder, then a picture of a byte a sample with an alpha plane at most.
constexpr double kDecoderBytesPerSample = 4.0;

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
unsigned char SampleAt(const opj_image_comp_t& component, const SampleBytes& toByte, std::size_t x, std::size_t y,
                       std::size_t width, std::size_t height)
{
    const std::size_t cx = std::min<std::size_t>(x * component.w / width, component.w - 1);
    const std::size_t cy = std::min<std::size_t>(y * component.h / height, component.h - 1);
    return toByte(component.data[cy * component.w + cx]);
}

// Copies the decoded components into `pixmap`, of their colours and an
// alpha plane when it has one, premultiplying as the library's pixmaps are.
void FillPixmap(fz_pixmap* pixmap, const opj_image_t& image)
{
    const std::size_t width = static_cast<std::size_t>(pixmap->w);
    const std::size_t height = static_cast<std::size_t>(pixmap->h);
    const int colours = pixmap->n - pixmap->alpha;
    std::vector<SampleBytes> toByte;
    for (int c = 0; c < pixmap->n; ++c)
        toByte.emplace_back(image.comps[c]);
    for (std::size_t y = 0; y < height; ++y) {
        unsigned char* row = pixmap->samples + y * static_cast<std::size_t>(pixmap->stride);
        for (std::size_t x = 0; x < width; ++x) {
            unsigned char* pixel = row + x * static_cast<std::size_t>(pixmap->n);
            for (int c = 0; c < colours; ++c)
                pixel[c] = SampleAt(image.comps[c], toByte[c], x, y, width, height);
            if (pixmap->alpha) {
                const unsigned char alpha = SampleAt(image.comps[colours], toByte[colours], x, y, width, height);
                for (int c = 0; c < colours; ++c)
                    pixel[c] = static_cast<unsigned char>((pixel[c] * alpha + 127) / 255);
                pixel[colours] = alpha;
            }
        }
    }
}

// The decoder visits every packet of each layer it keeps, reading its
// header whether it holds data or not, within one call that nothing ends
// before it is done: about 50 ns a packet here, so that ten million take
// about half a second. Its table of them takes two bytes an entry.
constexpr double kMostPacketVisits = 1e7;
constexpr double kBytesPerPacketEntry = 2.0;
constexpr double kMostPacketTableBytes = 64.0 * 1024 * 1024;

bool PacketsFit(const JpxLevels& levels, double layers)
{
    return layers * levels.packets <= kMostPacketVisits &&
           (layers + 1.0) * levels.packetTable * kBytesPerPacketEntry <= kMostPacketTableBytes;
}

}  // namespace

int JpxDecodedLayers(const JpxLevels& levels)
{
    double layers = levels.layers;
    if (PacketsFit(levels, layers))
        return levels.layers;
    // Only the first layers of a picture coded layer by layer are a picture.
    if (!levels.layerByLayer)
        return 0;
    if (levels.layersWithData >= 1.0)
        layers = std::min(layers, levels.layersWithData);
    const double byVisits = levels.packets > 0.0 ? std::floor(kMostPacketVisits / levels.packets) : layers;
    const double byTable = levels.packetTable > 0.0
                               ? std::floor(kMostPacketTableBytes / (levels.packetTable * kBytesPerPacketEntry)) - 1.0
                               : layers;
    return static_cast<int>(std::max(0.0, std::min({layers, byVisits, byTable})));
}

double JpxReducedDecodeBytes(const JpxLevels& levels, int reduction)
{
    const double pixels = Halved(levels.width, reduction) * Halved(levels.height, reduction);
    const double share = pixels / (static_cast<double>(levels.width) * levels.height);
    const int layers = JpxDecodedLayers(levels);
    if (layers < 1)
        return std::numeric_limits<double>::infinity();
    return (levels.samples + levels.tileSamples) * share * kDecoderBytesPerSample +
           pixels * (std::min(levels.components, 4) + 1.0) + levels.structureBytes +
           (layers + 1.0) * levels.packetTable * kBytesPerPacketEntry;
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

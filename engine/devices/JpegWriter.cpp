/*
 * Turns the raw RGB pixels of an image record into JPEG bytes in place, either for the whole
 * picture or for a box cut out of a page raster. The crop maps the box from points to pixels,
 * copies those rows into the record, then hands the record to the whole-picture encode. The record
 * owns its buffer throughout, and each swap frees the old one.
 */
#include "engine/devices/JpegWriter.h"

#include "engine/devices/JpegEncoder.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Takes ownership of `data`, which must come from new[] or be null, and must not be the buffer the
// record already holds, since that is freed first.
void ReplaceData(ImageRecord& record, unsigned char* data, int size)
{
    delete[] record.data;
    record.data = data;
    record.dataSize = size;
}

}  // namespace

bool WriteJpeg(const std::wstring& path, ImageRecord& record)
{
    const int width = static_cast<int>(record.pixelWidth);
    const int height = static_cast<int>(record.pixelHeight);
    // A negative size would become a huge size_t, so it counts as no bytes.
    const size_t available = record.dataSize > 0 ? static_cast<size_t>(record.dataSize) : 0;
    JpegEncodeResult jpeg =
        EncodeRgbToJpeg(record.data, available, width, height, path.empty() ? std::string() : WideToPathBytes(path));
    if (!jpeg.ok || jpeg.bytes.size() > static_cast<size_t>(INT_MAX))
        return false;
    // Until this copy exists the record keeps its raw pixels, so a failed encode or allocation
    // leaves it unchanged.
    auto* copy = new (std::nothrow) unsigned char[jpeg.bytes.size()];
    if (!copy)
        return false;
    std::memcpy(copy, jpeg.bytes.data(), jpeg.bytes.size());
    ReplaceData(record, copy, static_cast<int>(jpeg.bytes.size()));
    return true;
}

bool CropImageToJpeg(ImageRecord& record, const std::wstring& path, const ImageRecord* raster, float dpi)
{
    if (!raster || !raster->data || dpi <= 0.0f)
        return false;
    const int rasterWidth = static_cast<int>(raster->pixelWidth);
    const int rasterHeight = static_cast<int>(raster->pixelHeight);
    if (rasterWidth <= 0 || rasterHeight <= 0 ||
        static_cast<long long>(raster->dataSize) < 3LL * rasterWidth * rasterHeight)
        return false;

    // std::clamp lets a NaN through, and casting that to int is undefined.
    if (std::isnan(record.x) || std::isnan(record.y) || std::isnan(record.width) || std::isnan(record.height))
        return false;
    const float c = dpi / 72.0f;
    // Doubles keep a huge or non-finite box from overflowing the int casts.
    auto clampToInt = [](double v, int hi) { return static_cast<int>(std::clamp(v, -1.0, double(hi))); };
    // At 144 dpi c is 2: x 10.3 and width 5.1 give x0 = 20 (from 20.6) and x1 = 31 (from 30.8), 11
    // pixels.
    int x0 = clampToInt(std::trunc(double(c * record.x)), rasterWidth);
    int x1 = clampToInt(std::ceil(double(c * (record.x + record.width))), rasterWidth);
    int y0 = clampToInt(std::trunc(double(c * record.y)), rasterHeight);
    int y1 = clampToInt(std::ceil(double(c * (record.y + record.height))), rasterHeight);
    // The clamp's floor of -1 keeps a box wholly left of or above the raster distinguishable: its
    // far edge stays at or below 0 and is refused next.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    if (x1 - x0 <= 0 || y1 - y0 <= 0 || x1 <= 0 || y1 <= 0)
        return false;

    const int w = x1 - x0;
    const int h = y1 - y0;
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    auto* pixels = new (std::nothrow) unsigned char[rowBytes * h];
    if (!pixels)
        return false;
    for (int row = 0; row < h; ++row) {
        // Rows are packed without padding; the size_t cast keeps the whole offset out of int
        // arithmetic.
        const unsigned char* src = raster->data + ((static_cast<size_t>(y0) + row) * rasterWidth + x0) * 3;
        std::memcpy(pixels + row * rowBytes, src, rowBytes);
    }
    ReplaceData(record, pixels, static_cast<int>(rowBytes * h));
    record.pixelWidth = static_cast<float>(w);
    record.pixelHeight = static_cast<float>(h);
    // The box now matches the snapped pixels: in the example above x becomes 10 and width 5.5.
    record.x = x0 / c;
    record.y = y0 / c;
    record.width = w / c;
    record.height = h / c;

    // The encode reads its pixels and dimensions from the record, so both are set before this
    // call.
    if (WriteJpeg(path, record))
        return true;
    // Raw pixels left behind would later be taken for JPEG bytes.
    ReplaceData(record, nullptr, 0);
    // The box and pixel size keep the cut's values even though the data is gone.
    return false;
}

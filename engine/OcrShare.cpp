/*
 * Works out a page image's memory share from the JPEG header alone, decoding no pixels: the walk
 * over the segments yields width and height, and their product times the bytes per pixel is what
 * gets reserved.
 */
#include "engine/OcrShare.h"

#include <cstdio>
#include <memory>

std::optional<std::pair<int, int>> JpegPixelSize(const std::string& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return std::nullopt;
    std::FILE* in = file.get();
    if (std::fgetc(in) != 0xff || std::fgetc(in) != 0xd8)
        return std::nullopt;
    // Marker after marker, each with its length, up to a frame header.
    for (int segment = 0; segment < 1024; ++segment) {
        int marker = std::fgetc(in);
        if (marker != 0xff)
            return std::nullopt;
        // Extra 0xff fill bytes may precede a marker code; EOF also ends this loop and is caught
        // below.
        while (marker == 0xff)
            marker = std::fgetc(in);
        const int high = std::fgetc(in);
        const int low = std::fgetc(in);
        if (marker == EOF || high == EOF || low == EOF)
            return std::nullopt;
        const int length = high << 8 | low;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            unsigned char header[5];
            if (length < 7 || std::fread(header, 1, sizeof header, in) != sizeof header)
                return std::nullopt;
            // Height is stored before width, so the pairs are swapped: 08 04 38 07 80 gives 1920
            // by 1080.
            return std::make_pair(header[3] << 8 | header[4], header[1] << 8 | header[2]);
        }
        // The length counts its own two bytes, already read: 16 skips 14 more.
        if (length < 2 || std::fseek(in, length - 2, SEEK_CUR) != 0)
            return std::nullopt;
    }
    return std::nullopt;
}

RasterMemory::Reservation ReserveOcrShare(const std::string& path, const std::function<bool()>* stopped)
{
    const std::optional<std::pair<int, int>> size = JpegPixelSize(path);
    if (!size)
        return RasterMemory::Reservation();
    // Multiplied as doubles, since 65535 by 65535 would overflow an int.
    const double pixels = static_cast<double>(size->first) * static_cast<double>(size->second);
    return RasterMemory::Reservation(static_cast<std::size_t>(pixels * kOcrBytesPerPixel), stopped);
}

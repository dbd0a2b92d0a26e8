// Small JPEG files for the page-image and thumbnail tests, written and read
// back with libjpeg directly.
#pragma once

#include <filesystem>

namespace docxtest {

// A grey image of the given size; false when the file cannot be written.
bool WriteTestJpeg(const std::filesystem::path& path, int width, int height, unsigned char grey);

struct JpegSize {
    int width = 0;
    int height = 0;
    bool operator==(const JpegSize&) const = default;
};

// Decodes the whole file; {0, 0} when it is not a decodable JPEG.
JpegSize DecodeJpegSize(const std::filesystem::path& path);

}  // namespace docxtest

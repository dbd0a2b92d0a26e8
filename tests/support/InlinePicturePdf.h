// A page whose content writes a picture (BI ... ID ... EI) after a long run
// of content that draws nothing, for tests of pictures past what the page's
// walk reads. The content is deflated, so a page of tens of megabytes of
// content is a file of some kilobytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace pwtest {

// The zlib stream of `data`, as a /FlateDecode stream holds it.
std::string Deflate(const std::string& data);

// One letter page: a comment of `before` bytes, then the picture of
// `dictionary` (its data one black byte in hex, the rest padded by the
// reader) drawn 100 points square with its lower left at 72, 300, then the
// text "After the picture" in Helvetica.
void SaveInlinePicturePage(const std::filesystem::path& path, std::size_t before, const std::string& dictionary);

}  // namespace pwtest

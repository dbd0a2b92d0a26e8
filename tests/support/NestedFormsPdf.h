// Pages whose drawing work is chosen: forms nested in forms, each drawing the
// next twice (2^depth draws from a few kilobytes), and a flat page drawing
// one picture many times. The picture is a grey one of 4000 x 4000 samples
// written in a few bytes, drawn 20 points a side: the library decodes it once
// and draws it small, so that a page of much drawing work is quick to draw.
// Each page holds the text "Before the drawing" and, after all of its
// drawing, "After the drawing".
#pragma once

#include <filesystem>

namespace pwtest {

// One letter page: `depth` forms, each drawing the picture and then the next
// form twice.
void SaveNestedFormsPdf(const std::filesystem::path& path, int depth);

// One letter page drawing the picture `draws` times, in no form.
void SavePagePicturesPdf(const std::filesystem::path& path, int draws);

}  // namespace pwtest

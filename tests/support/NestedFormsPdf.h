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

// One letter page: `depth` forms, each drawing the next twice, the last a
// small filled path of `segments` segments (each form a clip of its box): a
// page that records millions of paths from a few kilobytes.
void SaveNestedPathFormsPdf(const std::filesystem::path& path, int depth, int segments);

// One letter page: its text, then `fills` small squares each painted through
// a luminosity soft mask whose content is `depth` forms, each drawing the
// next twice, the last filling the whole page: the text lies under every
// fill of the masks' content, which is never shown.
void SaveMaskedFillsPdf(const std::filesystem::path& path, int fills, int depth);

}  // namespace pwtest

// Pages whose drawing work lies in one library primitive that the numbers of
// a few kilobytes of file make long: a mesh shading of each type, pictures
// written in forms' content and decoded at each draw, objects in knockout
// groups nested in each other, a path of many long edges crossing each other
// filled, clipped to or stroked. Each page shows "Before the drawing", then the
// primitive, then "After the drawing".
#pragma once

#include <filesystem>

namespace pwtest {

enum class HeavyPrimitive {
    Mesh4,                  // 4096 large triangles
    Mesh5,                  // 2048 rows of two vertices, each a large quadrangle
    Mesh6,                  // 256 Coons patches over most of the page
    Mesh7,                  // 256 tensor patches over most of the page
    InlinePictureEachDraw,  // forms 6 deep, each drawing the next twice and a 1000 x 1000 Flate inline picture
    KnockoutGroups,         // knockout groups 3 deep, each drawing the next twice, the last 50 small fills
    // A star of kHeavyStarLines lines across most of the page, each point
    // of a circle joined to the one almost opposite, every line crossing
    // most others:
    StarFilledEvenOdd,
    StarFilledNonzero,
    StarClippedTo,  // the whole page filled within it
    StarStroked,
};

// The lines of the heavy stars: enough that scan converting them, even
// without smoothing, passes what the tests bound a page's drawing to.
inline constexpr int kHeavyStarLines = 30000;

void SaveHeavyPrimitivePdf(const std::filesystem::path& path, HeavyPrimitive primitive);

// A page of a star of `lines` lines as the heavy stars, filled even-odd,
// between the two texts.
void SaveStarPdf(const std::filesystem::path& path, int lines);

// A page of one 64 x 64 JPEG picture between the two texts.
void SaveJpegPicturePdf(const std::filesystem::path& path);
// Three pages of a line of text each; the second draws that picture too,
// and a second line after it.
void SaveJpegPictureAmongTextPagesPdf(const std::filesystem::path& path);

}  // namespace pwtest

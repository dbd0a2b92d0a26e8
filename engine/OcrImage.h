// The page image made ready for the recogniser: a skewed scan is turned
// straight, so that lines and columns are built from level boxes, and the
// ruling lines of ruled tables are painted white, so that cell borders are
// never read as characters. Pure functions over Leptonica images on the
// calling thread; the caller keeps ownership of what it passes and owns what
// comes back. Nothing fails: an image that cannot be analysed comes back as
// it was.
#pragma once

#include <vector>

struct Pix;

// How far apart a horizontal and a vertical ruling may end and still meet,
// when rulings are found and when their grids are built.
constexpr float kRulingMeetPoints = 2.0f;

// One ruling line found on the image, in its pixels (right and bottom
// exclusive).
struct ImageRuling {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool horizontal = false;

    bool operator==(const ImageRuling&) const = default;
};

// The image in gray, turned by its skew when that is found with confidence
// and is at least a tenth of a degree; null when the image stays as it is.
// The turn is about the centre and keeps the image's size; what comes in
// from outside is white.
Pix* StraightenedOcrImage(Pix* image);

// Finds the rulings of ruled grids on `image` (horizontal lines of at least
// half an inch and vertical lines of at least 14 points, each meeting at
// least two of the other direction) and paints them white in `image`.
// `pixelsPerPoint` is the image's resolution over 72. Lines that form no
// grid (underlines, rules between paragraphs) stay on the image.
std::vector<ImageRuling> RemoveTableRulings(Pix* image, float pixelsPerPoint);

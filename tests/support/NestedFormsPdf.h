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

// How a page reaches a tree of forms: from its own content, through a tiling
// pattern's cell (patterns nested as the forms are), through a Type 3
// glyph's procedure, through an annotation's appearance, through a soft
// mask's group.
enum class DrawingWay { Page, Pattern, Type3Glyph, Annotation, SoftMask };

// A page whose drawing is a tree reached by `way`: `depth` levels, each
// drawing the next twice; the last draws a filled path of `leafSegments`
// segments and, with `leafInlinePicture`, every level draws an inline
// picture of 2000 x 2000 samples (decoded anew each time) first. A Type 3
// glyph is shown at `glyphSizes` sizes (1 to that many points). The texts
// are as on the pages above, "Before the drawing" before the tree and
// "After the drawing" after it; an annotation is drawn after the page's
// content, so there the page holds only the first.
struct NestedDrawing {
    DrawingWay way = DrawingWay::Page;
    int depth = 1;
    int leafSegments = 4;
    bool leafInlinePicture = false;
    int glyphSizes = 1;
    // A clip pushed and restored first of all, before the first text.
    bool clipFirst = false;
};
void SaveNestedDrawingPdf(const std::filesystem::path& path, const NestedDrawing& drawing);

// One letter page: `depth` forms, each drawing the next twice, the last a
// small filled path of `segments` segments (each form a clip of its box): a
// page that records millions of paths from a few kilobytes.
void SaveNestedPathFormsPdf(const std::filesystem::path& path, int depth, int segments);

// One letter page: its text, then `fills` small squares each painted through
// a luminosity soft mask whose content is `depth` forms, each drawing the
// next twice, the last filling the whole page: the text lies under every
// fill of the masks' content, which is never shown.
void SaveMaskedFillsPdf(const std::filesystem::path& path, int fills, int depth);

// One letter page: its text before, a scatter plot of `points` points and
// its text after, as a plotting program writes one: each point a dot (a
// zero-length stroke with round caps) or a small square in a marker form
// drawn where it stands. A heavy page of healthy drawing.
enum class ScatterMark { Dot, Form };
void SaveScatterPlotPdf(const std::filesystem::path& path, int points, ScatterMark mark);

// One letter page: its texts around `filler` bytes of comment lines, which
// the interpreter reads and skips.
void SaveCommentedPdf(const std::filesystem::path& path, int filler);

}  // namespace pwtest

// What the watches of a page's run saw left out of the page or mended, noted
// the same way whether the run recorded the page (LoadRawPage) or drew it
// (CPageRenderer).
#pragma once

#include "model/PageLeftOut.h"

class FontSideTable;
class LeftOutFunctions;
class RefusedPictures;
class SelfPaintingPatterns;

// Notes into `leftOut` the pictures `refused` left out (added to those
// already counted there), the fonts `fonts` replaced, could not draw or
// mended, the patterns that painted with themselves and the shadings and
// colour spaces left out for their functions. Whether the drawing was cut
// is for the caller, which knows what cut it.
void NoteLeftOut(PageLeftOut& leftOut, const RefusedPictures& refused, const FontSideTable& fonts,
                 const SelfPaintingPatterns& selfPainting, const LeftOutFunctions& functions);

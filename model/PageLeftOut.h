// What a page's load or render left out of it, cut short or mended: the one
// set of counts and flags that goes from the engine's page (RawPage), or its
// renderer (CPageRenderer), into the page model and the page's message. Each
// of them is one of these, and hands it on whole, so that none is passed
// over on the way. A plain value, safe from any thread.
#pragma once

struct PageLeftOut {
    // Pictures of the page too large to decode at any resolution: left out.
    int picturesLeftOut = 0;
    // Pictures of the page that cannot be decoded (damaged, or of a kind the
    // library does not draw): left out.
    int picturesUndecodable = 0;
    // Pictures of the page whose decode did not fit beside what the page
    // held: left out.
    int picturesWithoutRoom = 0;
    // Fonts of the page whose embedded program cannot be read: their text is
    // kept, their glyphs drawn with the font the library put in their place.
    int fontsDamaged = 0;
    // Fonts of the page whose embedded program was kept but cannot give the
    // shape of its glyphs: their text is kept, their glyphs drawn blank.
    int fontsUndrawn = 0;
    // Fonts whose widths could not place their glyphs, given widths that can.
    int fontsWidthsMended = 0;
    // Patterns that paint with themselves, each left out inside itself
    // (ContentCycles.h).
    int patternsSelfPainting = 0;
    // Shadings, and colour spaces with what they paint, left out for a
    // function too large to compute (FunctionTables.h).
    int shadingsLeftOut = 0;
    int coloursLeftOut = 0;
    // Pictures whose colours through a tint transform were too many to
    // compute each, drawn in colours interpolated from a grid of the
    // transform's values (TintColours.h); those among them whose grid was
    // found not to follow the transform, in colours that may be far from
    // their own. The others' are close to their own.
    int picturesApproximated = 0;
    int picturesApproximatedRoughly = 0;
    // The page's drawing passed its bound, or the bytes it may hold, and
    // was cut short (DrawWork.h); its text after the cut is kept all the same.
    bool drawingCut = false;
    // It was cut at its clock (DrawWork::kMostSecondsPerPage), not its bound.
    bool drawingTimedOut = false;
    // Of a page whose drawing was cut or left out: its text was read to the
    // end of its content all the same, every word the page shows kept.
    bool textKept = false;
    // The page's drawing was left out, its text kept: it saves its graphics
    // state deeper than the library can hold (kMostSavedStates).
    bool drawingLeftOut = false;
    // The page was given up inside one call of the library that ran past its
    // time, and read again for its text alone: its drawing left out, its
    // text kept.
    bool drawingGivenUp = false;
    // The page's text passed its limits (kConvertedPageText) and was cut
    // short before the text call that passed them (PageRecording::TextCut).
    bool textCut = false;
    // It was cut at its glyphs (kMostGlyphsPerPage), not its text calls.
    bool textCutAtGlyphs = false;

    bool operator==(const PageLeftOut&) const = default;
};

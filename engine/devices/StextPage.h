// The text of one page as the structured-text device builds it: blocks of
// lines of spans of characters, each span tied to the display node it came
// from (node index), numbered as a word (word id) and flagged when drawn
// invisibly. The page owns everything below it, its style sheet included;
// each style holds a reference to its font, so the context the page was
// built with must outlive it. One thread uses a page; building one fails
// with a null result (BuildTextPage), never a throw out of the library.
#pragma once

#include "engine/devices/Fitz.h"
#include "engine/devices/PageRecording.h"
#include "model/FontNames.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct StextChar {
    fz_rect bbox = fz_empty_rect;
    int c = 0;           // Unicode value
    int glyphIndex = 0;  // position of the glyph within its text item
    // One of the characters a glyph's mapping holds before a space inside it:
    // text of another word that the mapping carries along.
    bool carried = false;
};

// One style of the sheet: a font at a size, writing mode and colour.
struct StextStyle {
    int id = 0;
    fz_font* font = nullptr;  // one reference held by the sheet
    float size = 0.0f;
    int wmode = 0;
    int script = 0;  // always 0
    int newItem = 0;
    // 0..1 for filled text; red -2, green 0, blue 0 for a style first made by
    // stroked, clipped or invisible text.
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    // Text matrix times the transformation of the latest fill that used the style.
    fz_matrix matrix = fz_identity;
    // From the font, for readers without the library: its name, flags, and
    // what the side table knows (PDF base-font name, decoded glyph names).
    std::string fontName;
    std::string baseFontName;
    bool fontBold = false;
    bool fontItalic = false;
    bool decodedGlyphNames = false;
    float spaceWidth = 0.0f;  // the PDF's width of the font's space at size 1; 0 unknown
    // The font's descender in text space as the device measured its glyphs:
    // a character box's bottom edge lies this far (times the size) below the
    // baseline.
    float descender = 0.0f;
    FontClass fontClass = FontClass::Unknown;
};

// The widest gap, at size 1, that still lies inside a word of the style's
// font: half the font's own space, so that kerning never parts a word and a
// space squeezed by justification still does. The text device and the word
// extraction decide word boundaries by this one rule.
float WordGapOf(const StextStyle& style);

struct StextSpan {
    fz_rect bbox = fz_empty_rect;
    int wordId = 0;     // -1 for a span of spaces only
    int nodeIndex = 0;  // -1 for a span of spaces only
    std::vector<StextChar> chars;
    const StextStyle* style = nullptr;  // a style of the page's sheet
    fz_matrix matrix = fz_identity;     // the style's matrix when the span was started
    int invisible = 0;
};

struct StextLine {
    fz_rect bbox = fz_empty_rect;
    std::vector<StextSpan> spans;
};

struct StextBlock {
    fz_rect bbox = fz_empty_rect;
    std::vector<StextLine> lines;
};

class StextSheet {
public:
    explicit StextSheet(fz_context* ctx) : ctx_(ctx) {}
    ~StextSheet();
    StextSheet(const StextSheet&) = delete;
    StextSheet& operator=(const StextSheet&) = delete;

    int maxId = 0;
    // Newest first: a lookup takes the first match.
    std::vector<std::unique_ptr<StextStyle>> styles;
    fz_context* Context() const { return ctx_; }

private:
    fz_context* ctx_;
};

class StextPage {
public:
    StextPage(fz_context* ctx, fz_rect mediabox) : mediabox(mediabox), sheet(ctx) {}
    StextPage(const StextPage&) = delete;
    StextPage& operator=(const StextPage&) = delete;

    fz_rect mediabox;
    std::vector<StextBlock> blocks;
    StextSheet sheet;
};

// A new empty text page; sets g_wordIdCounter to 0.
std::unique_ptr<StextPage> NewStextPage(fz_context* ctx, fz_rect mediabox);

// The most lines the text page of a page converted may hold. Each line
// becomes a line, a block and words downstream, some kilobytes in every
// format, and one text call may start a line at every glyph: past this many
// the page's memory would pass a gigabyte, so the text device fails with
// kTooManyLinesMessage.
constexpr std::size_t kMostLinesPerPage = 200000;
inline constexpr const char* kTooManyLinesMessage =
    "the page holds more than 200000 lines of text, too many to convert";

// The structured-text device filling `page`. It takes the font facts from
// `fonts` (may be null). Every few hundred glyphs it asks `stopped` (empty:
// never) and, on a yes, raises the library's abort error. Once the page
// holds more than `mostLines` lines (0: no limit) it raises an error with
// kTooManyLinesMessage. Closing the device flushes the last line; the caller
// closes and drops it. Null when memory runs out.
fz_device* NewStextDevice(fz_context* ctx, StextPage& page, const FontSideTable* fonts,
                          std::function<bool()> stopped = {}, std::size_t mostLines = 0);

// Replays the recording into a new text page with the identity matrix and
// no clip. Null when the library fails (its message goes to `error`),
// `cookie` stops the replay or the page holds more than `mostLines` lines (0:
// no limit).
std::unique_ptr<StextPage> BuildTextPage(fz_context* ctx, const PageRecording& recording, fz_rect mediabox,
                                         std::string* error = nullptr, fz_cookie* cookie = nullptr,
                                         std::size_t mostLines = 0);

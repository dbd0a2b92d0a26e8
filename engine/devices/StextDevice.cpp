#include "engine/devices/StextPage.h"

#include "engine/devices/AnalysisRecords.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/StextBlockIndex.h"
#include "engine/devices/DerivedDevice.h"
#include "engine/devices/LibraryFailure.h"
#include "engine/devices/RenderStop.h"
#include "model/Geometry.h"
#include "model/TextDirection.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

StextSheet::~StextSheet()
{
    for (auto& style : styles)
        fz_drop_font(ctx_, style->font);
}

namespace {

// A font without a space of its own is taken to have a common one; spaces
// outside these bounds (a zero-width or an em-wide space glyph) are clamped.
constexpr float kCommonSpace = 0.25f;
constexpr float kNarrowestSpace = 0.2f;
constexpr float kWidestSpace = 0.5f;

}  // namespace

float WordGapOf(const StextStyle& style)
{
    const float space =
        style.spaceWidth > 0 ? std::clamp(style.spaceWidth, kNarrowestSpace, kWidestSpace) : kCommonSpace;
    return space / 2;
}

std::unique_ptr<StextPage> NewStextPage(fz_context* ctx, fz_rect mediabox)
{
    g_wordIdCounter = 0;
    return std::make_unique<StextPage>(ctx, mediabox);
}

namespace {

constexpr float kLineDistance = 0.9f;  // farther than this (in sizes) starts a new line
// The extents, in ems, between which a damaged font's face is taken at its word.
constexpr float kLeastDamagedExtent = 0.5f;
constexpr float kMostDamagedExtent = 3.0f;
constexpr double kColourless = -2.0;   // the red of a style made by text without colour

const fz_rect kZeroRect = {0, 0, 0, 0};

// How many glyphs the text device extracts between two questions whether to
// stop: a page of many thousand words comes in one text object, so the
// replay's own checks between objects come too late.
constexpr int kGlyphsPerStopAsk = 256;

enum class ExtractResult { kDone, kOutOfMemory, kStopped, kTooManyLines };

// Builds the text page from the device's calls. Its methods never throw a
// C++ exception and call only library functions that raise no error.
class StextBuilder {
public:
    StextBuilder(fz_context* ctx, StextPage& page, const FontSideTable* fonts, std::function<bool()> stopped,
                 std::size_t mostLines)
        : ctx_(ctx), page_(page), fonts_(fonts), stopped_(std::move(stopped)), mostLines_(mostLines)
    {
    }

    // Extracts every text item of `text`; `rgb` is null for text without
    // colour. Asks `stopped_` every kGlyphsPerStopAsk glyphs or items, also
    // inside an item, and leaves the rest out when it answers yes.
    ExtractResult Extract(const fz_text* text, fz_matrix ctm, const double* rgb) noexcept
    {
        try {
            for (const fz_text_span* item = text->head; item; item = item->next) {
                if (TooManyLines())
                    return ExtractResult::kTooManyLines;
                if (AskedToStop(1))
                    return ExtractResult::kStopped;
                StextStyle* style = LookupStyle(item, ctm, rgb);
                if (rgb)
                    style->matrix = fz_concat(item->trm, ctm);
                if (!ExtractItem(item, ctm, style))
                    return TooManyLines() ? ExtractResult::kTooManyLines : ExtractResult::kStopped;
            }
            return TooManyLines() ? ExtractResult::kTooManyLines : ExtractResult::kDone;
        } catch (...) {
            return ExtractResult::kOutOfMemory;
        }
    }

    // Whether the page holds more lines than its limit.
    bool TooManyLines() const { return mostLines_ != 0 && lines_ > mostLines_; }

    bool Finish() noexcept
    {
        try {
            FlushLine(span_.style);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    StextStyle* LookupStyle(const fz_text_span* item, fz_matrix ctm, const double* rgb)
    {
        fz_matrix tm = item->trm;
        tm.e = 0;
        tm.f = 0;
        const fz_matrix trm = fz_concat(tm, ctm);
        const float size = std::sqrt(std::fabs(trm.a * trm.d - trm.b * trm.c));
        const double red = rgb ? rgb[0] : kColourless;
        for (auto& style : page_.sheet.styles) {
            if (style->font != item->font || style->size != size || style->wmode != static_cast<int>(item->wmode) ||
                style->script != 0)
                continue;
            if (red < -1 || (std::fabs(style->red - rgb[0]) < 0.001 && std::fabs(style->green - rgb[1]) < 0.001 &&
                             std::fabs(style->blue - rgb[2]) < 0.001))
                return style.get();
        }
        auto style = std::make_unique<StextStyle>();
        style->id = ++page_.sheet.maxId;
        style->size = size;
        style->wmode = item->wmode;
        style->red = red;
        style->green = rgb ? rgb[1] : 0.0;
        style->blue = rgb ? rgb[2] : 0.0;
        style->matrix = fz_concat(item->trm, ctm);
        DescribeFont(*style, item->font);
        page_.sheet.styles.reserve(page_.sheet.styles.size() + 1);
        style->font = fz_keep_font(ctx_, item->font);
        page_.sheet.styles.insert(page_.sheet.styles.begin(), std::move(style));
        return page_.sheet.styles.front().get();
    }

    void DescribeFont(StextStyle& style, fz_font* font)
    {
        style.fontName = fz_font_name(ctx_, font);
        if (const fz_font_flags_t* flags = fz_font_flags(font)) {
            style.fontBold = flags->is_bold != 0;
            style.fontItalic = flags->is_italic != 0;
        }
        const FontSideInfo* info = fonts_ ? fonts_->Find(font) : nullptr;
        style.baseFontName = info ? info->baseFontName : style.fontName;
        style.decodedGlyphNames = info && info->decodedGlyphNames;
        style.spaceWidth = info ? info->spaceWidth : 0.0f;
        style.fontClass = info ? info->fontClass : FontClass::Unknown;
    }

    // The font's ascender and descender in text space. A font whose program
    // is damaged takes its face's too, unless that face is one whose header
    // was overwritten (an extent of less than half an em or of several):
    // then its descriptor's, where that gives a sane one.
    void FontExtent(const StextStyle& style, fz_font* font, const FontSideInfo* damaged, float& ascender,
                    float& descender)
    {
        FaceExtent(style, font, ascender, descender);
        const auto plausible = [](float top, float bottom) {
            return top > 0 && bottom <= 0 && top - bottom >= kLeastDamagedExtent && top - bottom <= kMostDamagedExtent;
        };
        if (damaged && !plausible(ascender, descender) && plausible(damaged->ascent, damaged->descent)) {
            ascender = damaged->ascent;
            descender = damaged->descent;
        }
    }

    void FaceExtent(const StextStyle& style, fz_font* font, float& ascender, float& descender)
    {
        FT_Face face = static_cast<FT_Face>(fz_font_ft_face(ctx_, font));
        if (face) {
            fz_lock(ctx_, FZ_LOCK_FREETYPE);
            const FT_Error err = FT_Set_Char_Size(face, 64, 64, 72, 72);
            const float unitsPerEm = style.decodedGlyphNames ? 1000.0f : static_cast<float>(face->units_per_EM);
            ascender = static_cast<float>(face->ascender) / unitsPerEm;
            descender = static_cast<float>(face->descender) / unitsPerEm;
            fz_unlock(ctx_, FZ_LOCK_FREETYPE);
            if (err)
                fz_warn(ctx_, "freetype set character size: %s", ft_error_string(err));
            return;
        }
        const fz_rect box = fz_font_bbox(ctx_, font);
        if (fz_font_t3_procs(ctx_, font) && !fz_is_empty_rect(box)) {
            ascender = box.y1;
            descender = box.y0;
            return;
        }
        ascender = 1;
        descender = 0;
    }

    // Advance of a glyph at size 1, from the font program or the Type 3
    // widths; of a font whose program is damaged, the PDF's width.
    float Advance(fz_font* font, const FontSideInfo* damaged, int gid, int ucs)
    {
        if (gid < 0)
            return 0;
        if (damaged)
            return PdfGlyphAdvance(font, *damaged, gid, ucs);
        if (FT_Face face = static_cast<FT_Face>(fz_font_ft_face(ctx_, font))) {
            FT_Fixed advance = 0;
            fz_lock(ctx_, FZ_LOCK_FREETYPE);
            FT_Set_Char_Size(face, 64, 64, 72, 72);
            FT_Get_Advance(face, static_cast<FT_UInt>(gid),
                           FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM, &advance);
            fz_unlock(ctx_, FZ_LOCK_FREETYPE);
            return static_cast<float>(advance) / 65536.0f;
        }
        if (font->t3widths && gid < 256)
            return font->t3widths[gid];
        return 0;
    }

    // False when asked to stop or past the line limit: one item may hold a
    // whole page of glyphs, each starting a line of its own.
    bool ExtractItem(const fz_text_span* item, fz_matrix ctm, StextStyle* style)
    {
        g_glyphIndex = 0;
        if (item->len <= 0)
            return true;
        const FontSideInfo* info = fonts_ ? fonts_->Find(item->font) : nullptr;
        const FontSideInfo* damaged = info && info->programDamaged ? info : nullptr;
        float ascender = 1, descender = 0;
        FontExtent(*style, item->font, damaged, ascender, descender);
        style->descender = descender;

        fz_matrix tm = item->trm;
        tm.e = 0;
        tm.f = 0;
        fz_matrix trm = fz_concat(tm, ctm);
        const fz_point dir = fz_transform_vector(item->wmode ? fz_point{0, 1} : fz_point{1, 0}, trm);
        const float dirLength = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        const fz_point unitDir = dirLength > 0 ? fz_point{dir.x / dirLength, dir.y / dirLength} : fz_point{0, 0};
        const float size = fz_matrix_expansion(trm);

        for (int i = 0; i < item->len; ++i) {
            if (TooManyLines() || AskedToStop(1))
                return false;
            style->newItem = i == 0 ? 1 : 0;
            const fz_text_item& glyph = item->items[i];
            tm.e = glyph.x;
            tm.f = glyph.y;
            trm = fz_concat(tm, ctm);
            MaybeBreak(trm, unitDir, size, ascender, descender, style);

            const float advance = Advance(item->font, damaged, glyph.gid, glyph.ucs);
            const fz_rect box = fz_transform_rect(fz_rect{0, descender, advance, ascender}, trm);
            penX_ = trm.e + dir.x * advance;
            penY_ = trm.f + dir.y * advance;

            // One glyph standing for several characters: the items without a
            // glyph that follow share its box in equal parts along x.
            int n = 1;
            while (i + n < item->len && item->items[i + n].gid < 0)
                ++n;
            if (n == 1 && glyph.ucs == FZ_REPLACEMENT_CHARACTER) {
                // The library's mark for a glyph that maps to no character:
                // a blank one still parts words, a drawn one is a piece of a
                // cluster whose text another glyph carries, or text nobody
                // can read; neither is written.
                g_glyphIndex = i;
                if (IsBlankGlyph(item->font, glyph.gid)) {
                    AddChar(' ', box, style);
                    lastChar_ = ' ';
                }
                continue;
            }
            const int carriedEnd = CarriedEnd(item->items + i, n);
            const std::vector<std::size_t> placed = PageOrderOfGlyph(item->items + i, n, carriedEnd);
            for (int k = 0; k < n; ++k) {
                fz_rect part = box;
                if (n > 1) {
                    const float w = (box.x1 - box.x0) / static_cast<float>(n);
                    part.x0 = box.x0 + w * static_cast<float>(k);
                    part.x1 = box.x0 + w * static_cast<float>(k + 1);
                }
                const int at = placed.empty() ? k : static_cast<int>(placed[static_cast<std::size_t>(k)]);
                g_glyphIndex = i + at;
                carrying_ = at < carriedEnd;
                AddChar(item->items[i + at].ucs, part, style);
            }
            carrying_ = false;
            i += n - 1;
            lastChar_ = item->items[i].ucs;
        }
        return true;
    }

    // A glyph that draws nothing: an outline without points (the space of a
    // font that maps it to no character). Glyphs of Type 3 fonts count as
    // drawn.
    bool IsBlankGlyph(fz_font* font, int gid)
    {
        FT_Face face = static_cast<FT_Face>(fz_font_ft_face(ctx_, font));
        if (!face || gid < 0)
            return false;
        fz_lock(ctx_, FZ_LOCK_FREETYPE);
        const FT_Error err = FT_Load_Glyph(face, static_cast<FT_UInt>(gid),
                                           FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING);
        const bool blank =
            !err && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points == 0;
        fz_unlock(ctx_, FZ_LOCK_FREETYPE);
        return blank;
    }

    // A glyph of right-to-left letters (a ligature, or a whole word mapped
    // to one glyph) holds them in reading order; every other glyph stands in
    // page order, from the left, and the word extraction turns a whole word
    // into reading order at once. So such a glyph's characters are placed
    // from the left in page order too, the text it carries along and its
    // own each by itself: the indexes of its `n` characters in that order,
    // or empty to keep theirs.
    static std::vector<std::size_t> PageOrderOfGlyph(const fz_text_item* items, int n, int carriedEnd)
    {
        if (n < 2)
            return {};
        std::vector<std::size_t> placed;
        bool moved = false;
        const auto place = [&](int first, int last) {
            std::wstring text;
            for (int k = first; k < last; ++k)
                text += static_cast<wchar_t>(items[k].ucs);
            if (last - first < 2 || !IsRightToLeftText(text)) {
                for (int k = first; k < last; ++k)
                    placed.push_back(static_cast<std::size_t>(k));
                return;
            }
            for (const std::size_t k : RightToLeftReadingOrder(text))
                placed.push_back(static_cast<std::size_t>(first) + k);
            moved = true;
        };
        place(0, carriedEnd);
        place(carriedEnd, n);
        if (!moved)
            placed.clear();
        return placed;
    }

    // How many of a glyph's `n` characters come before the last space that
    // has letters on both sides: a mapping such as "word h" holds the text of
    // a word before its own letter. 0 when it holds none.
    static int CarriedEnd(const fz_text_item* items, int n)
    {
        int end = 0;
        for (int k = 1; k + 1 < n; ++k)
            if (items[k].ucs == ' ' && items[k - 1].ucs != ' ' && items[k + 1].ucs != ' ')
                end = k;
        return end;
    }

    // Text a glyph's mapping carried along that the line also shows where
    // its own glyphs stand would be read twice: the carried copy goes.
    void DropCarriedRepeats()
    {
        const auto letters = [](const StextSpan& span) {
            std::vector<int> text;
            for (const StextChar& ch : span.chars)
                text.push_back(ch.c);
            return text;
        };
        const auto allCarried = [](const StextSpan& span) {
            return std::all_of(span.chars.begin(), span.chars.end(), [](const StextChar& ch) { return ch.carried; });
        };
        std::vector<StextSpan>& spans = line_.spans;
        const auto carriedWord = [&](const StextSpan& span) { return span.wordId >= 0 && allCarried(span); };
        if (std::none_of(spans.begin(), spans.end(), carriedWord))
            return;
        // A line of very many spans is looked through once, not once a span.
        std::set<std::vector<int>> shown;
        for (const StextSpan& span : spans)
            if (span.wordId >= 0 && !allCarried(span))
                shown.insert(letters(span));
        std::erase_if(spans, [&](const StextSpan& span) { return carriedWord(span) && shown.count(letters(span)) > 0; });
    }

    // A glyph far from the pen starts a new line; one farther apart along the
    // writing direction than a kerning adjustment gets a space before it.
    void MaybeBreak(fz_matrix trm, fz_point unitDir, float size, float ascender, float descender, StextStyle* style)
    {
        float dx = penX_ - trm.e;
        float dy = penY_ - trm.f;
        if (penX_ == -1 && penY_ == -1)
            dx = dy = 0;
        const float dist = std::sqrt(dx * dx + dy * dy);
        if (dist > size * kLineDistance) {
            FlushLine(style);
            lastChar_ = ' ';
            return;
        }
        if (dist <= 0)
            return;
        const float along = std::fabs(dx / dist * unitDir.x + dy / dist * unitDir.y);
        if (along > 0.95f && dist > size * WordGapOf(*style) && lastChar_ != ' ') {
            AddToSpan(' ', fz_transform_rect(fz_rect{-0.2f, descender, 0, ascender}, trm), style);
            lastChar_ = ' ';
        }
    }

    // Ligatures become their letters, each with its share of the box.
    void AddChar(int c, fz_rect box, StextStyle* style)
    {
        const char* letters = nullptr;
        switch (c) {
        case -1:
            return;
        case 0xFB00: letters = "ff"; break;
        case 0xFB01: letters = "fi"; break;
        case 0xFB02: letters = "fl"; break;
        case 0xFB03: letters = "ffi"; break;
        case 0xFB04: letters = "ffl"; break;
        case 0xFB05:
        case 0xFB06: letters = "st"; break;
        default:
            AddToSpan(c, box, style);
            return;
        }
        const int n = static_cast<int>(std::char_traits<char>::length(letters));
        const float w = (box.x1 - box.x0) / static_cast<float>(n);
        for (int k = 0; k < n; ++k) {
            fz_rect part = box;
            part.x0 = box.x0 + static_cast<float>(k) * w;
            part.x1 = box.x0 + static_cast<float>(k + 1) * w;
            AddToSpan(letters[k], part, style);
        }
    }

    void AddToSpan(int c, fz_rect box, StextStyle* style)
    {
        if (!span_.style)
            StartSpan(style);
        if (c < 0x20 || c == 0xA0 || c == 0x2029)
            c = 0x20;
        // Every text item starts a span, and every space stands in one of its own.
        if (style->newItem == 1 || c == 0x20 || (span_.chars.size() == 1 && span_.chars[0].c == 0x20)) {
            CloseSpan();
            StartSpan(style);
            style->newItem = 0;
        }
        // A glyph placed far beyond any page is recorded at the limit, like
        // the paths of the analysis render.
        box = fz_rect{SaneCoordinate(box.x0), SaneCoordinate(box.y0), SaneCoordinate(box.x1), SaneCoordinate(box.y1)};
        span_.chars.push_back(StextChar{box, c, g_glyphIndex, carrying_});
        span_.bbox = JoinEdgeBoxes(span_.bbox, box);
        span_.nodeIndex = g_currentNodeIndex;
        span_.invisible = g_invisibleTextFlag;
    }

    void StartSpan(const StextStyle* style)
    {
        span_ = StextSpan{};
        span_.bbox = kZeroRect;
        span_.style = style;
        if (style)
            span_.matrix = style->matrix;
    }

    void CloseSpan()
    {
        if (span_.chars.empty())
            return;
        line_.bbox = JoinEdgeBoxes(line_.bbox, span_.bbox);
        const bool onlySpaces =
            std::all_of(span_.chars.begin(), span_.chars.end(), [](const StextChar& ch) { return ch.c == 0x20; });
        if (onlySpaces) {
            span_.wordId = -1;
            span_.nodeIndex = -1;
        } else {
            span_.wordId = g_wordIdCounter++;
        }
        line_.spans.push_back(std::move(span_));
        span_ = StextSpan{};
        span_.bbox = kZeroRect;
    }

    void FlushLine(const StextStyle* style)
    {
        CloseSpan();
        DropCarriedRepeats();
        if (!line_.spans.empty()) {
            const size_t i = BlockForLine();
            StextBlock& block = page_.blocks[i];
            block.bbox = JoinEdgeBoxes(block.bbox, line_.bbox);
            blockIndex_.File(i, block.bbox);
            block.lines.push_back(std::move(line_));
            ++lines_;
        }
        StartSpan(style);
        line_ = StextLine{};
        line_.bbox = kZeroRect;
    }

    // The first block the line continues below (close under its bottom, over
    // its x range, starting near its left edge), else a new block.
    size_t BlockForLine()
    {
        const StextSpan& first = line_.spans.front();
        const float size = !first.chars.empty() && first.style ? first.style->size : 1.0f;
        const size_t found = blockIndex_.FirstFor(line_.bbox, size);
        if (found != StextBlockIndex::kNone)
            return found;
        page_.blocks.emplace_back();
        page_.blocks.back().bbox = kZeroRect;
        return page_.blocks.size() - 1;
    }

    // Counts `glyphs` more and, once kGlyphsPerStopAsk have gone by since the
    // last question, asks whether to stop.
    bool AskedToStop(int glyphs)
    {
        if (!stopped_)
            return false;
        glyphsSinceAsk_ += glyphs;
        if (glyphsSinceAsk_ < kGlyphsPerStopAsk)
            return false;
        glyphsSinceAsk_ = 0;
        return stopped_();
    }

    fz_context* ctx_;
    StextPage& page_;
    const FontSideTable* fonts_;
    std::function<bool()> stopped_;
    int glyphsSinceAsk_ = 0;
    std::size_t mostLines_;
    std::size_t lines_ = 0;
    StextBlockIndex blockIndex_;
    StextLine line_{kZeroRect, {}};
    StextSpan span_{kZeroRect, 0, 0, {}, nullptr, fz_identity, 0};
    float penX_ = -1;
    float penY_ = -1;
    int lastChar_ = ' ';
    bool carrying_ = false;  // the characters being added are carried text
};

struct StextDevice {
    fz_device base;
    StextBuilder* builder;
};

StextBuilder& BuilderOf(fz_device* dev)
{
    return *reinterpret_cast<StextDevice*>(dev)->builder;
}

void Extract(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, const double* rgb)
{
    switch (BuilderOf(dev).Extract(text, ctm, rgb)) {
    case ExtractResult::kDone:
        break;
    case ExtractResult::kOutOfMemory:
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot extract text: out of memory");
    case ExtractResult::kStopped:
        fz_throw(ctx, FZ_ERROR_ABORT, "the text extraction was stopped");
    case ExtractResult::kTooManyLines:
        // Not an abort: the replay reports an abort as a cancel.
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kTooManyLinesMessage);
    }
}

// The colour laid over white as the renderer composes it: 255 becomes 254.
double OverWhite(float component, int alphaByte)
{
    const int c = std::clamp(static_cast<int>(component * 255), 0, 255);
    const int shifted = std::min((c * 255) >> 8, 255);
    return (alphaByte * shifted + (255 - alphaByte) * 255) / 255.0 / 255.0;
}

void StextFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params params)
{
    float rgb[3] = {0, 0, 0};
    if (cs && color)
        fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params);
    const int a = static_cast<int>(alpha * 255);
    const double colour[3] = {OverWhite(rgb[0], a), OverWhite(rgb[1], a), OverWhite(rgb[2], a)};
    Extract(ctx, dev, text, ctm, colour);
}

void StextStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                     fz_colorspace*, const float*, float, fz_color_params)
{
    Extract(ctx, dev, text, ctm, nullptr);
}

void StextClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect)
{
    Extract(ctx, dev, text, ctm, nullptr);
}

void StextClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                         fz_rect)
{
    Extract(ctx, dev, text, ctm, nullptr);
}

void StextIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    Extract(ctx, dev, text, ctm, nullptr);
}

void StextClose(fz_context* ctx, fz_device* dev)
{
    if (!BuilderOf(dev).Finish())
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot extract text: out of memory");
    if (BuilderOf(dev).TooManyLines())
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kTooManyLinesMessage);
}

void StextDrop(fz_context*, fz_device* dev)
{
    StextDevice* sd = reinterpret_cast<StextDevice*>(dev);
    delete sd->builder;
    sd->builder = nullptr;
}

}  // namespace

fz_device* NewStextDevice(fz_context* ctx, StextPage& page, const FontSideTable* fonts,
                          std::function<bool()> stopped, std::size_t mostLines)
{
    StextBuilder* builder = new (std::nothrow) StextBuilder(ctx, page, fonts, std::move(stopped), mostLines);
    if (!builder)
        return nullptr;
    StextDevice* dev = AllocateDerivedDevice<StextDevice>(ctx);
    if (!dev) {
        delete builder;
        return nullptr;
    }
    dev->builder = builder;
    dev->base.close_device = StextClose;
    dev->base.drop_device = StextDrop;
    dev->base.fill_text = StextFillText;
    dev->base.stroke_text = StextStrokeText;
    dev->base.clip_text = StextClipText;
    dev->base.clip_stroke_text = StextClipStrokeText;
    dev->base.ignore_text = StextIgnoreText;
    return &dev->base;
}

std::unique_ptr<StextPage> BuildTextPage(fz_context* ctx, const PageRecording& recording, fz_rect mediabox,
                                         std::string* error, fz_cookie* cookie, std::size_t mostLines)
{
    std::unique_ptr<StextPage> page;
    try {
        page = NewStextPage(ctx, mediabox);
    } catch (const std::bad_alloc&) {
        if (error)
            *error = kNotEnoughMemoryMessage;
        return nullptr;
    }
    std::function<bool()> stopped;
    if (cookie)
        stopped = [cookie] { return RenderStop::CookieAborted(cookie); };
    fz_device* dev = NewStextDevice(ctx, *page, &recording.Fonts(), std::move(stopped), mostLines);
    if (!dev) {
        if (error)
            *error = "cannot create the text device";
        return nullptr;
    }
    int result = ReplayRecording(ctx, recording, dev, fz_identity, fz_infinite_rect, cookie, error);
    fz_var(result);
    fz_try(ctx)
    {
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx)
    {
        if (result == REPLAY_OK && error)
            *error = CaughtReason(ctx);
        result = REPLAY_LIBRARY_ERROR;
    }
    if (result != REPLAY_OK)
        return nullptr;
    return page;
}

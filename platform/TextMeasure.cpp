#include "platform/TextMeasure.h"

#include "model/Encoding.h"
#include "model/TextDirection.h"
#include "platform/ProgramFolder.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

static_assert(std::is_same_v<decltype(&MeasureTextExtent), TextMeasureCallback>);
static_assert(std::is_same_v<decltype(&MeasureTextExtentOcr), TextMeasureCallback>);

namespace {

constexpr float kMissingFontHeight = 10.0f;
// Requests by distinct family names are few (the font map's output names and
// the user's font); the bound only keeps odd callers from growing it forever.
constexpr size_t kMaxCachedRequests = 4096;

struct MeasureFace {
    FT_Face face = nullptr;
    std::filesystem::path file;
    int index = 0;  // of the face in its file
    double unitsPerEm = 0;
    double lineSpacing = 0;  // font units
};

// The line height as the Windows text interfaces report it: the larger of the
// OS/2 "win" extent and the hhea ascent, descent and line gap.
double LineSpacingUnits(FT_Face face)
{
    long win = 0;
    long hhea = 0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
        win = static_cast<long>(os2->usWinAscent) + os2->usWinDescent;
    if (const auto* hh = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)))
        hhea = static_cast<long>(hh->Ascender) - hh->Descender + hh->Line_Gap;
    long spacing = std::max(win, hhea);
    if (spacing <= 0)
        spacing = face->height;
    if (spacing <= 0)
        spacing = static_cast<long>(face->ascender) - face->descender;
    return static_cast<double>(spacing);
}

// Owns the fontconfig configuration, the FreeType library and every face it
// loaded. FreeType faces are not thread-safe: every use holds `mutex`.
class FontCache {
public:
    static FontCache& Instance()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker cannot follow fontconfig's own references (it
        // keeps offsets, not pointers) and would count its memory as leaked:
        // the checked builds take the cache apart at exit, so that what they
        // report as leaked is really lost.
        static FontCache cache;
        return cache;
#else
        // Never destroyed: taking the configuration and the faces apart
        // unmaps each cache and font file on its own, milliseconds of every
        // short run's exit, where the process's end returns it all at once.
        // Threads that end while the process exits still give their faces
        // back to it.
        static FontCache* cache = new FontCache();
        return *cache;
#endif
    }

    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    std::mutex mutex;

    // The face for a family and style, or null when no font file serves it.
    // The caller holds `mutex`.
    const MeasureFace* Find(const std::wstring& family, bool bold, bool italic)
    {
        const auto key = std::make_tuple(family, bold, italic);
        if (auto it = requests_.find(key); it != requests_.end())
            return it->second;
        if (requests_.size() >= kMaxCachedRequests)
            requests_.clear();
        const MeasureFace* face = Resolve(family, bold, italic);
        requests_.emplace(key, face);
        return face;
    }

private:
    FontCache()
    {
        // A configuration of our own: the program's aliases never change what
        // other users of fontconfig in the process (the windows) see.
        config_ = FcInitLoadConfigAndFonts();
        // fontconfig silently ignores a relative path: the file is named absolutely.
        const std::filesystem::path program = ProgramFolder();
        if (config_ && !program.empty()) {
            const std::filesystem::path aliases = program / "Resource/fonts/pagewright-fonts.conf";
            FcConfigParseAndLoad(config_, reinterpret_cast<const FcChar8*>(aliases.c_str()), FcFalse);
        }
        if (FT_Init_FreeType(&library_) != 0)
            library_ = nullptr;
    }

    ~FontCache()
    {
        for (auto& [shared, copy] : spareCopies_)
            FT_Done_Face(copy);
        for (auto& [file, face] : faces_)
            if (face && face->face)
                FT_Done_Face(face->face);
        if (library_)
            FT_Done_FreeType(library_);
        if (config_)
            FcConfigDestroy(config_);
    }

    const MeasureFace* Resolve(const std::wstring& family, bool bold, bool italic)
    {
        if (!config_ || !library_ || family.empty())
            return nullptr;
        const auto [file, index] = MatchFile(family, bold, italic);
        if (file.empty())
            return nullptr;
        const auto fileKey = std::make_pair(file, index);
        if (auto it = faces_.find(fileKey); it != faces_.end())
            return it->second.get();
        std::unique_ptr<MeasureFace> loaded = Load(file, index);
        const MeasureFace* face = loaded.get();
        faces_.emplace(fileKey, std::move(loaded));
        return face;
    }

public:
    // The face a reader shows `c` in where the family's own font lacks it:
    // the best match of the family and style among the fonts that hold the
    // character; null when none does. The caller holds `mutex`.
    const MeasureFace* FindCovering(const std::wstring& family, bool bold, bool italic, wchar_t c)
    {
        const auto key = std::make_tuple(family, bold, italic, c);
        if (auto it = coverings_.find(key); it != coverings_.end())
            return it->second;
        if (coverings_.size() >= kMaxCachedRequests)
            coverings_.clear();
        const MeasureFace* face = nullptr;
        if (config_ && library_ && !family.empty()) {
            const auto [file, index] = MatchFile(family, bold, italic, c);
            if (!file.empty()) {
                const auto fileKey = std::make_pair(file, index);
                auto it = faces_.find(fileKey);
                if (it == faces_.end())
                    it = faces_.emplace(fileKey, Load(file, index)).first;
                face = it->second.get();
            }
        }
        // A font that does not hold the character after all is no help.
        if (face && FT_Get_Char_Index(face->face, static_cast<FT_ULong>(c)) == 0)
            face = nullptr;
        coverings_.emplace(key, face);
        return face;
    }

private:
    // `covered`: a character the font must hold, 0 for none.
    std::pair<std::string, int> MatchFile(const std::wstring& family, bool bold, bool italic, wchar_t covered = 0)
    {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return {};
        const std::string name = WStringToUtf8(family);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        if (covered != 0) {
            if (FcCharSet* characters = FcCharSetCreate()) {
                FcCharSetAddChar(characters, static_cast<FcChar32>(covered));
                FcPatternAddCharSet(pattern, FC_CHARSET, characters);
                FcCharSetDestroy(characters);
            }
        }
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config_, pattern, &result);
        FcPatternDestroy(pattern);
        std::pair<std::string, int> found;
        if (match) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                found = {reinterpret_cast<const char*>(file), index};
            }
            FcPatternDestroy(match);
        }
        return found;
    }

    // Null when FreeType cannot use the file for measuring (no outlines).
    std::unique_ptr<MeasureFace> Load(const std::string& file, int index)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file.c_str(), index, &face) != 0)
            return nullptr;
        if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        auto loaded = std::make_unique<MeasureFace>();
        loaded->face = face;
        loaded->file = file;
        loaded->index = index;
        loaded->unitsPerEm = face->units_per_EM;
        loaded->lineSpacing = LineSpacingUnits(face);
        return loaded;
    }

public:
    // Another face of a loaded font, for one thread's own use: one that a
    // thread gave back when it ended, else a new one. The caller holds `mutex`
    // and gives it back under `mutex`.
    FT_Face OpenCopy(const MeasureFace& face)
    {
        if (auto spare = spareCopies_.find(&face); spare != spareCopies_.end()) {
            FT_Face copy = spare->second;
            spareCopies_.erase(spare);
            return copy;
        }
        FT_Face copy = nullptr;
        if (!library_ || FT_New_Face(library_, face.file.c_str(), face.index, &copy) != 0)
            return nullptr;
        return copy;
    }

    // Keeps an ending thread's face of `face` for the next thread that
    // measures with it: page threads come and go with the files, and opening
    // each font again cost them more than their measuring. The caller holds
    // `mutex`.
    void GiveBack(const MeasureFace& face, FT_Face copy)
    {
        if (spareCopies_.size() >= kMaxSpareCopies) {
            FT_Done_Face(copy);
            return;
        }
        spareCopies_.emplace(&face, copy);
    }

private:
    FcConfig* config_ = nullptr;
    FT_Library library_ = nullptr;
    std::map<std::tuple<std::wstring, bool, bool>, const MeasureFace*> requests_;
    std::map<std::pair<std::string, int>, std::unique_ptr<MeasureFace>> faces_;
    std::map<std::tuple<std::wstring, bool, bool, wchar_t>, const MeasureFace*> coverings_;
    static constexpr std::size_t kMaxSpareCopies = 64;
    std::multimap<const MeasureFace*, FT_Face> spareCopies_;
};

// Set once some thread measures: the fonts loaded ahead of need stop there.
std::atomic<bool> g_measuring = false;

// What one thread measures with: the fonts it asked for, and a face of its
// own for each (a FreeType face serves one thread at a time), so that threads
// converting pages side by side measure without waiting for each other. The
// faces come from the cache's library: they are opened and, when the thread
// ends, given back for the next thread under its mutex.
class ThreadFaces {
public:
    ThreadFaces() = default;
    ThreadFaces(const ThreadFaces&) = delete;
    ThreadFaces& operator=(const ThreadFaces&) = delete;
    ~ThreadFaces()
    {
        if (faces_.empty())
            return;
        FontCache& cache = FontCache::Instance();
        std::lock_guard lock(cache.mutex);
        for (auto& [shared, face] : faces_)
            if (face)
                cache.GiveBack(*shared, face);
    }

    // The font for a family and style, and this thread's face of it; null
    // when no font file serves the family.
    std::pair<const MeasureFace*, FT_Face> Find(const std::wstring& family, bool bold, bool italic)
    {
        // Words come font after font in runs: the last answer is kept whole.
        if (last_.valid && last_.bold == bold && last_.italic == italic && last_.family == family)
            return last_.found;
        last_.found = FindAnew(family, bold, italic);
        last_.family = family;
        last_.bold = bold;
        last_.italic = italic;
        last_.valid = true;
        return last_.found;
    }

private:
    std::pair<const MeasureFace*, FT_Face> FindAnew(const std::wstring& family, bool bold, bool italic)
    {
        const auto key = std::make_tuple(family, bold, italic);
        const MeasureFace* shared = nullptr;
        if (auto it = requests_.find(key); it != requests_.end()) {
            shared = it->second;
        } else {
            FontCache& cache = FontCache::Instance();
            std::lock_guard lock(cache.mutex);
            shared = cache.Find(family, bold, italic);
            if (requests_.size() >= kMaxCachedRequests)
                requests_.clear();
            requests_.emplace(key, shared);
        }
        if (!shared)
            return {nullptr, nullptr};
        auto [it, added] = faces_.try_emplace(shared, nullptr);
        if (added) {
            FontCache& cache = FontCache::Instance();
            std::lock_guard lock(cache.mutex);
            it->second = cache.OpenCopy(*shared);
        }
        return {shared, it->second};
    }

    struct LastRequest {
        std::wstring family;
        bool bold = false;
        bool italic = false;
        bool valid = false;
        std::pair<const MeasureFace*, FT_Face> found;
    };

    std::map<std::tuple<std::wstring, bool, bool>, const MeasureFace*> requests_;
    std::map<const MeasureFace*, FT_Face> faces_;
    LastRequest last_;
};

// The advance of the widest line in font units. A character the font lacks
// takes the width of the font's missing-glyph box, as no other font stands in.
double WidestLineUnits(FT_Face face, const std::wstring& text)
{
    double widest = 0;
    double line = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            widest = std::max(widest, line);
            line = 0;
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            continue;
        }
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_SCALE, &advance) == 0)
            line += static_cast<double>(advance);
    }
    return std::max(widest, line);
}

// Text that a reader shapes before showing it: right-to-left letters join
// into narrower forms than they have on their own, and their marks stack on
// them without advancing.
bool ReadersShape(const std::wstring& text)
{
    return CountLetterDirections(text).rightToLeft > 0;
}

// The advance in points of one run of text shaped in one face.
double ShapedRunPoints(const MeasureFace& face, const wchar_t* text, size_t length, float size)
{
    hb_face_t* shapingFace = hb_ft_face_create_referenced(face.face);
    hb_font_t* font = hb_font_create(shapingFace);
    hb_font_set_scale(font, static_cast<int>(face.unitsPerEm), static_cast<int>(face.unitsPerEm));
    hb_buffer_t* buffer = hb_buffer_create();
    static_assert(sizeof(wchar_t) == sizeof(uint32_t));
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text), static_cast<int>(length), 0,
                        static_cast<int>(length));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    double advance = 0;
    for (unsigned i = 0; i < count; ++i)
        advance += positions[i].x_advance;
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(shapingFace);
    return advance * size / face.unitsPerEm;
}

// The advance in points of one line as a reader shows it: in runs of one
// face each (the family's font, or for a character it lacks the font that
// holds it; a mark stays with its letter), every run shaped. The caller
// holds the cache's mutex: the faces are the shared ones.
double ShapedLinePoints(FontCache& cache, const MeasureFace& primary, const std::wstring& family, bool bold,
                        bool italic, const wchar_t* text, size_t length, float size)
{
    double width = 0;
    size_t start = 0;
    const MeasureFace* runFace = nullptr;
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (runFace && IsCombiningMark(c))
            continue;
        const MeasureFace* face = &primary;
        if (FT_Get_Char_Index(primary.face, static_cast<FT_ULong>(c)) == 0)
            if (const MeasureFace* covering = cache.FindCovering(family, bold, italic, c))
                face = covering;
        if (face == runFace)
            continue;
        if (runFace)
            width += ShapedRunPoints(*runFace, text + start, i - start, size);
        runFace = face;
        start = i;
    }
    if (runFace)
        width += ShapedRunPoints(*runFace, text + start, length - start, size);
    return width;
}

// The widest line of `text`, shaped, in points.
double ShapedWidthPoints(const MeasureFace& primary, const std::wstring& family, bool bold, bool italic,
                         const std::wstring& text, float size)
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard lock(cache.mutex);
    double widest = 0;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != L'\r' && text[i] != L'\n')
            continue;
        widest = std::max(widest, ShapedLinePoints(cache, primary, family, bold, italic, text.data() + start,
                                                   i - start, size));
        start = i + 1;
    }
    return widest;
}

}  // namespace

void PrepareTextMeasure(const std::vector<std::wstring>& families)
{
    FontCache& cache = FontCache::Instance();
    // Regular faces first: they are the most used. Once a page measures, it
    // loads what it needs itself: it would otherwise wait for the lock
    // behind fonts it may not need.
    constexpr std::pair<bool, bool> kStyles[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& [bold, italic] : kStyles) {
        for (const std::wstring& family : families) {
            if (g_measuring.load(std::memory_order_relaxed))
                return;
            std::lock_guard lock(cache.mutex);
            cache.Find(family, bold, italic);
        }
    }
}

bool MeasureTextExtent(const std::wstring& text, const std::wstring& family, float size, bool bold, bool italic,
                       float& width, float& height)
{
    width = 0;
    height = 0;
    if (!(size > 0) || !std::isfinite(size))
        return true;
    if (!g_measuring.load(std::memory_order_relaxed))
        g_measuring.store(true, std::memory_order_relaxed);
    {
        thread_local ThreadFaces faces;
        const auto [face, own] = faces.Find(family, bold, italic);
        if (!face) {
            height = kMissingFontHeight;
            return true;
        }
        if (ReadersShape(text)) {
            width = static_cast<float>(ShapedWidthPoints(*face, family, bold, italic, text, size));
        } else if (own) {
            width = static_cast<float>(WidestLineUnits(own, text) * size / face->unitsPerEm);
        } else {
            // The file could not be opened again (out of descriptors): the
            // shared face measures, one thread at a time.
            FontCache& cache = FontCache::Instance();
            std::lock_guard lock(cache.mutex);
            width = static_cast<float>(WidestLineUnits(face->face, text) * size / face->unitsPerEm);
        }
        height = static_cast<float>(face->lineSpacing * size / face->unitsPerEm);
    }
    if (family == L"Arial Unicode MS")
        height = static_cast<float>(size * 0.4 + height);
    else if (family == L"宋体")
        height = size * 1.3f;
    return true;
}

bool MeasureTextExtentOcr(const std::wstring& text, const std::wstring& family, float size, bool bold, bool italic,
                          float& width, float& height)
{
    width = 0;
    height = 0;
    return MeasureTextExtent(text, family, size, bold, italic, width, height);
}

std::filesystem::path MeasureFontFile(const std::wstring& family, bool bold, bool italic)
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard lock(cache.mutex);
    const MeasureFace* face = cache.Find(family, bold, italic);
    return face ? face->file : std::filesystem::path();
}

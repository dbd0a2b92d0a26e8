// A font whose embedded program is damaged costs at most its glyph shapes:
// its characters come from its encoding, so the text device keeps each word
// whole and places it with the widths the PDF gives, as if the program were
// sound, or with sane ones where the PDF's are absurd.
#include "tests/engine/devices/RecordingTestSupport.h"
#include "tests/support/DamagedFontPdf.h"

#include "engine/devices/StextPage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using pwtest::DamagedFontKind;
using pwtest::FontDamage;
using pwtest::WidthDamage;
using rectest::Library;

namespace {

struct Word {
    std::string text;
    fz_rect box;
};

// The page's words as the text device spans them, and whether the side
// table took the embedded font's program for damaged.
struct Extracted {
    std::vector<Word> words;
    int damagedFonts = 0;
    int replacedFonts = 0;
    int mendedFonts = 0;  // of a sound program, its widths mended
};

Extracted Extract(FontDamage damage, WidthDamage widths = WidthDamage::None,
                  DamagedFontKind kind = DamagedFontKind::Simple)
{
    Library lib;
    if (!lib.Open(pwtest::DamagedFontPdf(damage, widths, kind)))
        throw std::runtime_error("the library refused the fixture");
    auto recording = lib.Record();
    if (!recording)
        throw std::runtime_error("the page was not recorded");
    auto text = BuildTextPage(lib.ctx(), *recording, recording->Bounds());
    if (!text)
        throw std::runtime_error("no text page");
    Extracted out;
    out.damagedFonts = recording->Fonts().DamagedPrograms();
    out.replacedFonts = recording->Fonts().ReplacedPrograms();
    out.mendedFonts = recording->Fonts().MendedWidths();
    for (const StextBlock& block : text->blocks)
        for (const StextLine& line : block.lines)
            for (const StextSpan& span : line.spans) {
                if (span.wordId < 0)
                    continue;
                Word word{{}, span.bbox};
                for (const StextChar& c : span.chars)
                    word.text += static_cast<char>(c.c);
                out.words.push_back(word);
            }
    return out;
}

std::vector<std::string> Texts(const Extracted& extracted)
{
    std::vector<std::string> texts;
    for (const Word& word : extracted.words)
        texts.push_back(word.text);
    return texts;
}

}  // namespace

TEST(DamagedFont, ItsWordsAreKeptWholeWhereTheSoundFontPlacesThem)
{
    const struct {
        const char* name;
        FontDamage damage;
        DamagedFontKind kind;
        int damaged;    // fonts taken for damaged
        int replaced;   // of those, drawn by the library with another font
    } cases[] = {
        {"character maps lost", FontDamage::CharacterMapsLost, DamagedFontKind::Simple, 1, 0},
        {"data that does not inflate", FontDamage::DataDoesNotInflate, DamagedFontKind::Simple, 1, 1},
        {"unknown file format", FontDamage::UnknownFormat, DamagedFontKind::Simple, 1, 1},
        {"program cut short", FontDamage::CutShort, DamagedFontKind::Simple, 1, 1},
        // Every glyph empty, its advances sound: no glyph can be drawn and
        // its text objects bound nothing, yet each is kept.
        {"glyph locations lost", FontDamage::GlyphLocationsLost, DamagedFontKind::Simple, 1, 0},
        {"CID font, glyph locations lost", FontDamage::GlyphLocationsLost, DamagedFontKind::Cid, 1, 0},
        // No glyph can be read: the program measures every glyph 0 wide.
        {"glyph count lost", FontDamage::GlyphCountLost, DamagedFontKind::Simple, 1, 0},
        {"CID font, glyph count lost", FontDamage::GlyphCountLost, DamagedFontKind::Cid, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Extracted sound = Extract(FontDamage::None, WidthDamage::None, c.kind);
        ASSERT_EQ(sound.damagedFonts, 0);
        ASSERT_GE(sound.words.size(), 20u);
        const Extracted damaged = Extract(c.damage, WidthDamage::None, c.kind);
        EXPECT_EQ(damaged.damagedFonts, c.damaged);
        EXPECT_EQ(damaged.replacedFonts, c.replaced);
        ASSERT_EQ(Texts(damaged), Texts(sound));
        for (size_t i = 0; i < sound.words.size(); ++i) {
            // The PDF's widths are the sound program's: each word spans the
            // same stretch of its line.
            EXPECT_NEAR(damaged.words[i].box.x0, sound.words[i].box.x0, 0.05) << sound.words[i].text;
            EXPECT_NEAR(damaged.words[i].box.x1, sound.words[i].box.x1, 0.05) << sound.words[i].text;
        }
    }
}

TEST(DamagedFont, ACidFontWithoutWidthsKeepsEveryLine)
{
    // Without /W every glyph is placed an em after the last. A program that
    // holds no glyph to measure takes that em: each word comes out whole.
    std::vector<std::string> written;
    for (const char* line : pwtest::kDamagedFontLines) {
        std::istringstream words(line);
        for (std::string word; words >> word;)
            written.push_back(word);
    }
    const Extracted counted = Extract(FontDamage::GlyphCountLost, WidthDamage::None, DamagedFontKind::CidWithoutWidths);
    EXPECT_EQ(counted.damagedFonts, 1);
    EXPECT_EQ(Texts(counted), written);
    // A program whose every glyph is empty cannot be drawn either: its
    // glyphs take the em they are placed in, and each word comes out whole.
    const Extracted located =
        Extract(FontDamage::GlyphLocationsLost, WidthDamage::None, DamagedFontKind::CidWithoutWidths);
    EXPECT_EQ(located.damagedFonts, 1);
    EXPECT_EQ(Texts(located), written);
}

TEST(DamagedFont, ItsWordsAreKeptWhateverWidthsThePdfGives)
{
    const Extracted sound = Extract(FontDamage::None);
    const struct {
        const char* name;
        WidthDamage widths;
        bool ownWidths;  // the PDF's own widths can still be read
    } cases[] = {
        {"a million widths", WidthDamage::MillionWidths, true},
        {"a last code of two thousand million", WidthDamage::HugeLastChar, true},
        {"widths of 0", WidthDamage::Zero, false},
        {"widths beyond any number", WidthDamage::NotANumber, false},
        {"the first code past the last", WidthDamage::FirstCharPastLastChar, false},
    };
    for (const FontDamage damage : {FontDamage::UnknownFormat, FontDamage::CharacterMapsLost}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", damage " + std::to_string(static_cast<int>(damage)));
            const Extracted damaged = Extract(damage, c.widths);
            EXPECT_EQ(damaged.damagedFonts, 1);
            ASSERT_EQ(Texts(damaged), Texts(sound));
            for (size_t i = 0; i < sound.words.size(); ++i) {
                const fz_rect box = damaged.words[i].box;
                // Wider than a glyph's share for each letter, narrower than
                // an em each: placed, not stacked nor scattered.
                const float letters = static_cast<float>(sound.words[i].text.size());
                EXPECT_GT(box.x1 - box.x0, 0.3f * 14 * letters) << sound.words[i].text;
                EXPECT_LT(box.x1 - box.x0, 1.0f * 14 * letters) << sound.words[i].text;
                if (c.ownWidths) {
                    EXPECT_NEAR(box.x0, sound.words[i].box.x0, 0.05) << sound.words[i].text;
                    EXPECT_NEAR(box.x1, sound.words[i].box.x1, 0.05) << sound.words[i].text;
                }
            }
        }
    }
}

TEST(DamagedFont, ACidFontWhoseWidthsCannotPlaceItsGlyphsIsSetWithItsProgramsWidths)
{
    // /W or /DW a thousand ems a glyph, /W past any number (read as none)
    // or negative: the sound program's own advances place each glyph, where
    // the widths it was embedded with did.
    const Extracted sound = Extract(FontDamage::None, WidthDamage::None, DamagedFontKind::Cid);
    ASSERT_EQ(sound.mendedFonts, 0);
    ASSERT_GE(sound.words.size(), 20u);
    for (const DamagedFontKind kind : {DamagedFontKind::CidHugeWidths, DamagedFontKind::CidHugeDefaultWidth,
                                       DamagedFontKind::CidAbsurdWidthRange,
                                       DamagedFontKind::CidNegativeAbsurdWidthRange,
                                       DamagedFontKind::CidNegativeWidths}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const Extracted mended = Extract(FontDamage::None, WidthDamage::None, kind);
        EXPECT_EQ(mended.damagedFonts, 0);
        EXPECT_EQ(mended.mendedFonts, 1);
        ASSERT_EQ(Texts(mended), Texts(sound));
        // Both in whole thousandths of an em, rounded apart: a line of forty
        // letters drifts by a few hundredths of a point.
        for (size_t i = 0; i < sound.words.size(); ++i) {
            EXPECT_NEAR(mended.words[i].box.x0, sound.words[i].box.x0, 0.25) << sound.words[i].text;
            EXPECT_NEAR(mended.words[i].box.x1, sound.words[i].box.x1, 0.25) << sound.words[i].text;
        }
    }
}

TEST(DamagedFont, ItsWordsStandAsTallAsWithItsProgramsOwnExtent)
{
    // The descriptor's extent (999, -499) is not the program's: a program
    // the library kept gives its own, as the sound font's words stand.
    const Extracted sound = Extract(FontDamage::None);
    for (const FontDamage damage : {FontDamage::CharacterMapsLost, FontDamage::GlyphLocationsLost}) {
        SCOPED_TRACE(static_cast<int>(damage));
        const Extracted damaged = Extract(damage);
        ASSERT_EQ(Texts(damaged), Texts(sound));
        for (size_t i = 0; i < sound.words.size(); ++i) {
            EXPECT_NEAR(damaged.words[i].box.y0, sound.words[i].box.y0, 0.05) << sound.words[i].text;
            EXPECT_NEAR(damaged.words[i].box.y1, sound.words[i].box.y1, 0.05) << sound.words[i].text;
        }
    }
}

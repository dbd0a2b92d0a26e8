// A font whose embedded program is damaged costs at most its glyph shapes:
// its characters come from its encoding, so the text device keeps each word
// whole and places it with the widths the PDF gives, as if the program were
// sound.
#include "tests/engine/devices/RecordingTestSupport.h"
#include "tests/support/DamagedFontPdf.h"

#include "engine/devices/StextPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using pwtest::FontDamage;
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
};

Extracted Extract(FontDamage damage)
{
    Library lib;
    if (!lib.Open(pwtest::DamagedFontPdf(damage)))
        throw std::runtime_error("the library refused the fixture");
    auto recording = lib.Record();
    if (!recording)
        throw std::runtime_error("the page was not recorded");
    auto text = BuildTextPage(lib.ctx(), *recording, recording->Bounds());
    if (!text)
        throw std::runtime_error("no text page");
    Extracted out;
    out.damagedFonts = recording->Fonts().DamagedPrograms();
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

}  // namespace

TEST(DamagedFont, ItsWordsAreKeptWholeWhereTheSoundFontPlacesThem)
{
    const Extracted sound = Extract(FontDamage::None);
    ASSERT_EQ(sound.damagedFonts, 0);
    ASSERT_GE(sound.words.size(), 20u);
    const struct {
        const char* name;
        FontDamage damage;
    } cases[] = {
        {"character maps lost", FontDamage::CharacterMapsLost},
        {"data that does not inflate", FontDamage::DataDoesNotInflate},
        {"unknown file format", FontDamage::UnknownFormat},
        {"program cut short", FontDamage::CutShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Extracted damaged = Extract(c.damage);
        EXPECT_EQ(damaged.damagedFonts, 1);
        ASSERT_EQ(damaged.words.size(), sound.words.size());
        for (size_t i = 0; i < sound.words.size(); ++i) {
            EXPECT_EQ(damaged.words[i].text, sound.words[i].text);
            // The PDF's widths are the sound program's: each word spans the
            // same stretch of its line.
            EXPECT_NEAR(damaged.words[i].box.x0, sound.words[i].box.x0, 0.05) << sound.words[i].text;
            EXPECT_NEAR(damaged.words[i].box.x1, sound.words[i].box.x1, 0.05) << sound.words[i].text;
        }
    }
}

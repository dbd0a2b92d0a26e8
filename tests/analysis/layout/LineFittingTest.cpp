#include "analysis/layout/LineFitting.h"

#include "tests/analysis/layout/LayoutTestPages.h"
#include "tests/support/FakeMeasure.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

using namespace layouttest;

namespace {

// Owns a raw line for a test (the words with it).
std::unique_ptr<CTextLine> OwnedLine(const std::vector<CTextWord*>& words)
{
    return std::unique_ptr<CTextLine>(RawLine(words));
}

std::vector<CTextWord*> WordsIn(CTextLine& line)
{
    std::vector<CTextWord*> words;
    for (CTextBase* child : line.children)
        words.push_back(dynamic_cast<CTextWord*>(child));
    return words;
}

TEST(AnalyseWordGapsTest, GapsBecomeSpacesTabsOrMeetingWords)
{
    // 12-point words: a space measures 3 pt and boxes match the measured
    // widths, so a gap counts in plain space widths. The gap runs from 52 to
    // 52 + gap; a neighbouring line, above or below, has a gap of its own
    // from `shareStart` to `shareEnd` (none when both are 0).
    enum class Side { None, Above, Below };
    struct Case {
        const char* name;
        float gap;
        Side side;
        float shareStart, shareEnd;
        int spacesAfter;
        bool tab;
    } cases[] = {
        {"four spaces the line above shares make a tab", 12.0f, Side::Above, 50.0f, 70.0f, -1, true},
        {"four spaces the line below shares by two spaces make a tab", 12.0f, Side::Below, 58.0f, 80.0f, -1, true},
        {"a justified line's wide gap, alone: spaces", 12.0f, Side::None, 0, 0, 4, false},
        {"words above the whole gap: spaces", 12.0f, Side::Above, 0, 0, 4, false},
        {"one space shared by chance: spaces", 12.0f, Side::Below, 61.0f, 64.0f, 4, false},
        {"ten spaces unshared: spaces", 30.0f, Side::Above, 0, 0, 10, false},
        {"3.1 spaces", 9.3f, Side::Above, 50.0f, 70.0f, 3, false},
        {"2.73 spaces round up", 8.2f, Side::None, 0, 0, 3, false},
        {"a third of a space still counts", 1.0f, Side::None, 0, 0, 1, false},
        {"a fifth of a space: the words meet", 0.6f, Side::None, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextWord* first = Word(L"ab", 40, 100, 1, 12);
        CTextWord* second = Word(L"cd", 52 + c.gap, 100, 2, 12);
        auto line = OwnedLine({first, second});
        // The neighbour: one word across the whole line, or two words
        // around its gap.
        std::unique_ptr<CTextLine> neighbour;
        if (c.shareStart == c.shareEnd)
            neighbour = OwnedLine({Word(L"abcdefghijklmnop", 30, 85, 3, 12)});
        else
            neighbour = OwnedLine({Word(L"ab", c.shareStart - 12, 85, 3, 12), Word(L"cd", c.shareEnd, 85, 4, 12)});
        NeighbourLines neighbours;
        if (c.side == Side::Above)
            neighbours.above = neighbour.get();
        else if (c.side == Side::Below)
            neighbours.below = neighbour.get();
        FittedFontList fonts;
        bool hasTab = false;
        AnalyseWordGaps(pwtest::FakeMeasure, *line, hasTab, 10.0f, fonts, neighbours);
        EXPECT_EQ(first->spacesAfter, c.spacesAfter);
        EXPECT_EQ(hasTab, c.tab);
        if (c.tab) {
            EXPECT_FLOAT_EQ(first->tabPosition, 52 + c.gap - 10.0f);
        }
        if (c.spacesAfter == 0) {
            EXPECT_FLOAT_EQ(first->x + first->width, 52.3f);
            EXPECT_FLOAT_EQ(second->x, 52.3f);
            EXPECT_FLOAT_EQ(second->x + second->width, 64.6f);
        }
    }
}

TEST(FitLineWordsTest, JustifiedLineStretchesItsSpacesOnly)
{
    // Eleven words, ten gaps of 3.4 pt for 3-pt spaces: the line (with the
    // trailing space to its right edge) is 4 pt wider than its natural width.
    int order = 0;
    std::vector<CTextWord*> words;
    float x = 50;
    for (int i = 0; i < 11; ++i) {
        words.push_back(Word(L"ab", x, 100, order++, 12));
        x += 12 + 3.4f;
    }
    auto line = OwnedLine(words);
    FittedFontList fonts;
    bool hasTab = false;
    AnalyseWordGaps(pwtest::FakeMeasure, *line, hasTab, 0, fonts);
    const float rightEdge = line->x + line->width + 3;
    line->width = rightEdge - line->x;
    FitLineWords(rightEdge, *line, false, fonts, 0, pwtest::FakeMeasure);
    EXPECT_FALSE(line->needsFitting);
    EXPECT_FLOAT_EQ(line->mainFontSize, 12);
    for (size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(words[i]->widthScale, 100);
        EXPECT_FLOAT_EQ(words[i]->charSpacing, 0);
        EXPECT_EQ(words[i]->spacesAfter, 1);
        if (i + 1 < words.size()) {
            EXPECT_GE(words[i]->gapCharSpacing, 0.35f - 1e-4f);
            EXPECT_LE(words[i]->gapCharSpacing, 0.4f + 1e-4f);
        }
    }
}

TEST(FitLineWordsTest, CompressedWordWithoutSpacesAndTheLastLineRule)
{
    // One 10-point word measured 40 pt squeezed into 36 pt.
    struct Case {
        const char* name;
        bool lastLine;
        int spacesAfter;
        float charSpacing;
    } cases[] = {
        // D = 36 - 40 - 0.55 = -4.55 over 8 characters: -0.55, then 0.05 less.
        {"last line of its paragraph", true, 0, -0.6f},
        // The trailing space joins the natural width: D = 36 - 42.5 - 0.35.
        {"line that goes on", false, 1, -0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextWord* word = Word(L"abcdefgh", 50, 100, 1, 10);
        word->width = 36;
        auto line = OwnedLine({word});
        FittedFontList fonts;
        bool hasTab = false;
        AnalyseWordGaps(pwtest::FakeMeasure, *line, hasTab, 0, fonts);
        EXPECT_FALSE(line->needsFitting);
        FitLineWords(86, *line, c.lastLine, fonts, 0, pwtest::FakeMeasure);
        EXPECT_EQ(word->spacesAfter, c.spacesAfter);
        EXPECT_EQ(word->widthScale, 100);
        EXPECT_NEAR(word->charSpacing, c.charSpacing, 1e-4);
    }
}

TEST(FitLineWordsTest, FontThatNeededFittingScalesLaterLinesInIt)
{
    // A word stretched to 1.5 times its measured width needs a width scale and
    // registers its font; a later line in that font only 5 % wide is scaled
    // too, while the same line alone is left at 100 %. The scale is the
    // word's box against its measured width, held to 110 %: the width beyond
    // goes to the character spacing.
    for (const bool afterStretchedLine : {true, false}) {
        SCOPED_TRACE(afterStretchedLine);
        FittedFontList fonts;
        bool hasTab = false;
        CTextWord* wide = Word(L"abcd", 50, 100, 1, 10);
        wide->width = 30;
        auto first = OwnedLine({wide});
        if (afterStretchedLine) {
            AnalyseWordGaps(pwtest::FakeMeasure, *first, hasTab, 0, fonts);
            EXPECT_TRUE(first->needsFitting);
            ASSERT_EQ(fonts, (FittedFontList{{L"Arial", 10.0f}}));
            FitLineWords(80, *first, true, fonts, 0, pwtest::FakeMeasure);
            EXPECT_EQ(wide->widthScale, 110);  // 30 / 20 would be 150
            EXPECT_GT(wide->charSpacing, 0.0f);
        }
        CTextWord* slight = Word(L"abcd", 50, 120, 2, 10);
        slight->width = 21;
        auto second = OwnedLine({slight});
        AnalyseWordGaps(pwtest::FakeMeasure, *second, hasTab, 0, fonts);
        EXPECT_FALSE(second->needsFitting);
        FitLineWords(71, *second, true, fonts, 0, pwtest::FakeMeasure);
        EXPECT_EQ(slight->widthScale, afterStretchedLine ? 105 : 100);
    }
}

TEST(FitLineWordsTest, WideGapsWidenTheSpacesNotTheLetters)
{
    // Ten 10-point words whose boxes match their measured widths, 1.65 spaces
    // apart (one space each), in a font that needed fitting earlier: the
    // letters keep 100 % and the spaces take the extra width.
    int order = 0;
    std::vector<CTextWord*> words;
    float x = 50;
    for (int i = 0; i < 10; ++i) {
        words.push_back(Word(L"ab", x, 100, order++, 10));
        x += 10 + 2.5f * 1.65f;
    }
    auto line = OwnedLine(words);
    FittedFontList fonts{{L"Arial", 10.0f}};
    bool hasTab = false;
    AnalyseWordGaps(pwtest::FakeMeasure, *line, hasTab, 0, fonts);
    FitLineWords(line->x + line->width, *line, true, fonts, 0, pwtest::FakeMeasure);
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(words[i]->spacesAfter, 1);
        EXPECT_EQ(words[i]->widthScale, 100);
        EXPECT_EQ(words[i]->gapWidthScale, 100);
        EXPECT_NEAR(words[i]->gapCharSpacing, 1.6f, 0.11f);
    }
    EXPECT_EQ(words.back()->widthScale, 100);
}

TEST(FitLineWordsTest, LeadersAndUnmeasurableTextFillTheirBoxesUnscaled)
{
    // Text words set 1.5 times as wide as measured take the widest width
    // scale, 110 %; a filler between them (a leader of 20 dots, or a
    // private-use brace piece) neither sets nor takes that scale: it keeps
    // 100 % and spreads its characters over its own box with character
    // spacing.
    struct Case {
        const char* name;
        std::wstring filler;
        float box;
        float charSpacing;  // (box - measured) / characters
    } cases[] = {
        {"dot leader", std::wstring(20, L'.'), 200.0f, 5.0f},
        {"brace piece", L"\uF8F1", 12.0f, 7.0f},
        {"replacement characters", L"\uFFFD\uFFFD", 6.0f, -2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int order = 0;
        CTextWord* intro = Word(L"Intro", 50, 100, order++, 10);
        intro->width = 37.5f;
        CTextWord* filler = Word(c.filler, 50 + 37.5f + 3.75f, 100, order++, 10);
        filler->width = c.box;
        CTextWord* number = Word(L"5", filler->x + c.box + 3.75f, 100, order++, 10);
        number->width = 7.5f;
        auto line = OwnedLine({intro, filler, number});
        FittedFontList fonts{{L"Arial", 10.0f}};
        bool hasTab = false;
        AnalyseWordGaps(pwtest::FakeMeasure, *line, hasTab, 0, fonts);
        ASSERT_FALSE(hasTab);
        FitLineWords(line->x + line->width, *line, true, fonts, 0, pwtest::FakeMeasure);
        EXPECT_EQ(intro->spacesAfter, 1);
        EXPECT_EQ(filler->spacesAfter, 1);
        EXPECT_EQ(intro->widthScale, 110);
        EXPECT_EQ(number->widthScale, 110);
        EXPECT_EQ(filler->widthScale, 100);
        EXPECT_NEAR(filler->charSpacing, c.charSpacing, 1e-4);
    }
}

TEST(FittedFontsTest, SameNameAndSizeWithinATenth)
{
    FittedFontList fonts;
    CTextWord* word = Word(L"a", 0, 0, 1, 10);
    std::unique_ptr<CTextWord> owned(word);
    RegisterFittedFont(*word, fonts);
    RegisterFittedFont(*word, fonts);
    EXPECT_EQ(fonts.size(), 1u);
    struct Case {
        const wchar_t* font;
        float size;
        bool fitted;
    } cases[] = {{L"Arial", 10.05f, true}, {L"Arial", 10.2f, false}, {L"Times New Roman", 10.0f, false}};
    for (const Case& c : cases) {
        CTextWord probe;
        probe.style.fontName = c.font;
        probe.style.size = c.size;
        EXPECT_EQ(IsFittedFont(fonts, probe), c.fitted) << c.size;
    }
}

TEST(FitLineWordsTest, TabSplitsTheLineIntoSegmentsWithRelativeStops)
{
    int order = 0;
    std::vector<CTextWord*> words = Words(L"Name", 60, 100, order, 12);
    for (CTextWord* w : Words(L"Value here", 200, 100, order, 12))
        words.push_back(w);
    auto line = OwnedLine(words);
    // The line below has its columns at the same places.
    std::vector<CTextWord*> belowWords = Words(L"Size", 60, 114, order, 12);
    for (CTextWord* w : Words(L"large", 200, 114, order, 12))
        belowWords.push_back(w);
    auto below = OwnedLine(belowWords);
    FittedFontList fonts;
    bool hasTab = false;
    AnalyseWordGaps(pwtest::FakeMeasure, *line, hasTab, 0, fonts, NeighbourLines{nullptr, below.get()});
    ASSERT_TRUE(hasTab);
    FitLineWords(line->x + line->width, *line, true, fonts, 50, pwtest::FakeMeasure);
    const std::vector<CTextWord*> fitted = WordsIn(*line);
    EXPECT_EQ(fitted[0]->spacesAfter, -1);
    EXPECT_FLOAT_EQ(fitted[0]->tabPosition, 150.0f);
    EXPECT_EQ(fitted[1]->spacesAfter, 1);
    EXPECT_EQ(fitted[2]->spacesAfter, 0);
    for (const CTextWord* word : fitted)
        EXPECT_EQ(word->widthScale, 100);
}

// The spreadsheets part a line's words by the rule the Word output follows:
// both must agree on every gap, whatever the line's scale.
TEST(LineGapSpacesTest, CountsEveryGapAsAnalyseWordGapsDoes)
{
    // Gaps in points after 12-point "ab" words (space 3 pt); `boxScale` widens
    // the boxes against the measured widths, and the spaces with them.
    struct Case {
        const char* name;
        float boxScale;
        std::vector<float> gaps;
        std::vector<int> spaces;
    } cases[] = {
        {"plain spaces", 1.0f, {3.0f, 1.0f, 0.6f, 8.2f, -2.0f}, {1, 1, 0, 3, 0}},
        {"boxes twice the measure: spaces twice as wide", 2.0f, {3.0f, 1.0f, 6.0f}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CTextWord*> words;
        float x = 40;
        for (std::size_t i = 0; i <= c.gaps.size(); ++i) {
            CTextWord* word = Word(L"ab", x, 100, static_cast<int>(i), 12);
            word->width *= c.boxScale;
            words.push_back(word);
            if (i < c.gaps.size())
                x += word->width + c.gaps[i];
        }
        auto line = OwnedLine(words);
        const std::vector<const CTextWord*> constWords(words.begin(), words.end());
        EXPECT_EQ(LineGapSpaces(constWords, pwtest::FakeMeasure), c.spaces);
        // The count leaves the words as they were.
        EXPECT_FLOAT_EQ(words.front()->measuredWidth, 0.0f);
        FittedFontList fonts;
        bool hasTab = false;
        AnalyseWordGaps(pwtest::FakeMeasure, *line, hasTab, 0, fonts);
        for (std::size_t i = 0; i < c.spaces.size(); ++i)
            EXPECT_EQ(words[i]->spacesAfter, c.spaces[i]) << i;
    }
    EXPECT_EQ(GapSpaceCount(2.0, 0.0), 1) << "a font without a space: any gap is one";
    EXPECT_EQ(GapSpaceCount(0.0, 0.0), 0);
}

// Squeezed with negative character spacing, a right-to-left word's joined
// letters and the words beside it overprint themselves in a reader.
TEST(FitLineWordsTest, ALineWithRightToLeftWordsKeepsItsLettersApart)
{
    struct Case {
        const char* name;
        std::wstring second;
        bool rightToLeft;
    } cases[] = {
        {"Latin and Arabic", L"\u062D\u0628\u064A\u0628\u064A", true},
        {"Latin only: fitted as ever", L"hbebe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two 12-point words measured 36 and 30 pt in boxes of 24 and 10 pt.
        CTextWord* latin = Word(L"habibi", 50, 100, 1, 12);
        latin->width = 24;
        CTextWord* other = Word(c.second, 77, 100, 2, 12);
        other->width = 10;
        auto line = OwnedLine({latin, other});
        FittedFontList fonts;
        bool hasTab = false;
        AnalyseWordGaps(pwtest::FakeMeasure, *line, hasTab, 0, fonts);
        FitLineWords(line->x + line->width, *line, true, fonts, 0, pwtest::FakeMeasure);
        if (c.rightToLeft) {
            EXPECT_GE(other->charSpacing, 0.0f);
            // A tenth of a 6-point character at most.
            EXPECT_GE(latin->charSpacing, -0.6f - 1e-4f);
            EXPECT_GE(latin->gapCharSpacing, -1.5f - 1e-4f);
        } else {
            EXPECT_LT(other->charSpacing, -0.6f);
            EXPECT_LT(latin->charSpacing, -0.6f);
        }
    }
}

TEST(TruncToTwipTest, TruncatesTowardZeroDespiteFloatNoise)
{
    EXPECT_FLOAT_EQ(TruncToTwip(3.06f), 3.05f);
    EXPECT_FLOAT_EQ(TruncToTwip(103.05f - 100.0f), 3.05f);
    EXPECT_FLOAT_EQ(TruncToTwip(-0.119), -0.1f);
    EXPECT_FLOAT_EQ(TruncToTwip(17.0), 17.0f);
}

}  // namespace

// A footnote mark set small and high right against its word reads as a word
// of its own once both are plain text in one style; a raised exponent does
// not.
TEST(LineGapSpacesTest, PartsRaisedFootnoteMarksOnly)
{
    // Each word is 11 pt (box 13.2 high, top 100) unless it is a raised mark
    // "^...": 6.5 pt, top 100 (so its box ends 5.4 pt higher). A word after
    // "_" stands 4 pt from the one before; other words touch.
    struct Case {
        const char* name;
        std::vector<std::wstring> words;
        std::vector<bool> parted;
    } cases[] = {
        {"mark after a word, then a gap", {L"investigation", L"^51", L"_into"}, {true, false}},
        {"mark at the line's end", {L"term.", L"^8"}, {true}},
        {"mark after a number", {L"8,935,112", L"^3"}, {true}},
        {"mark opening a note", {L"^11", L"The", L"_measure"}, {true, false}},
        {"mark before a closing bracket", {L"(Metrik", L"^1", L")"}, {true, false}},
        {"three digits", {L"report", L"^123"}, {true}},
        {"raised after a function name: an exponent", {L"cos", L"^2", L"_ϕ"}, {false, false}},
        {"four digits are a number", {L"report", L"^2010"}, {false}},
        {"raised after a symbol: an exponent", {L"x", L"^2"}, {false}},
        {"raised after a unit: an exponent", {L"(km", L"^2", L")"}, {false, false}},
        {"raised after a number: an exponent", {L"10", L"^6"}, {false}},
        {"run on into more text: an exponent", {L"cos", L"^2", L"(v)"}, {false, false}},
        {"a mark inside a line opens no note", {L"λ", L"^2", L"z"}, {false, false}},
        {"same size: no mark", {L"abc", L"12"}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<CTextWord>> owned;
        std::vector<const CTextWord*> words;
        float x = 40;
        for (std::wstring text : c.words) {
            const bool raised = text.front() == L'^';
            if (raised || text.front() == L'_') {
                x += text.front() == L'_' ? 4.0f : 0.0f;
                text.erase(0, 1);
            }
            owned.emplace_back(Word(text, x, 100, static_cast<int>(owned.size()), raised ? 6.5f : 11.0f));
            words.push_back(owned.back().get());
            x = Right(*owned.back());
        }
        EXPECT_EQ(PartedRaisedMarks(words, LineGapSpaces(words, pwtest::FakeMeasure)), c.parted);
    }
}

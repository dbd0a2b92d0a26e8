// The side a paragraph reads from and the order a line's words go out in.
#include "writers/common/ReadingOrder.h"

#include "model/PdfData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

// The words have 5, 3, 2 and 6 letters; the paragraph test below depends on the last two lengths.
const std::wstring kArabic[] = {L"\u0645\u0631\u062D\u0628\u0627", L"\u0628\u0643\u0645", L"\u0641\u064A",
                                L"\u0627\u0644\u0639\u0627\u0644\u0645"};

// A line of words with the given texts, left to right; it owns them.
std::unique_ptr<CTextLine> LineOf(const std::vector<std::wstring>& texts)
{
    auto line = std::make_unique<CTextLine>(nsPDFData::TEXT_KIND_RAW_LINE);
    for (const std::wstring& text : texts) {
        auto* word = new CTextWord();
        word->text = text;
        line->children.push_back(word);
    }
    return line;
}

}  // namespace

TEST(ReadingOrder, RightToLeftLinesGoOutFromTheRightKeepingLeftToRightStretches)
{
    const std::wstring a0 = kArabic[0], a1 = kArabic[1], a2 = kArabic[2], a3 = kArabic[3];
    const struct {
        const char* name;
        std::vector<std::wstring> words;
        bool rightToLeft;
        // The first list holds word indexes in the order they go out, the second the gap that
        // follows each of them. Gap i lies to the right of word i. For the order 3, 1, 2, 0 the
        // gaps are 2, 1, 0: gap 2 parts word 3 from the Latin stretch, gap 1 stays inside it and
        // gap 0 comes before word 0. The gap after the line's last word, 3, stays at the end.
        LineWordOrder order;
    } cases[] = {
        {"left to right: as they stand", {L"one", a0, L"three"}, false, {{0, 1, 2}, {0, 1, 2}}},
        {"right to left: from the right, each gap between its words", {a0, a1, a2}, true, {{2, 1, 0}, {1, 0, 2}}},
        {"a Latin stretch keeps its order", {a0, L"PDF", L"file", a3}, true, {{3, 1, 2, 0}, {2, 1, 0, 3}}},
        {"a number is such a stretch with its neighbour", {a0, L"2024", L"km", a1}, true, {{3, 1, 2, 0}, {2, 1, 0, 3}}},
        {"punctuation between Latin words stays inside", {L"A", L"-", L"B", a3}, true, {{3, 0, 1, 2}, {2, 0, 1, 3}}},
        {"punctuation between Arabic words is a word of its own", {a0, L"-", a1}, true, {{2, 1, 0}, {1, 0, 2}}},
        {"no words", {}, true, {{}, {}}},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<CTextLine> line = LineOf(c.words);
        EXPECT_EQ(MakeLineWordOrder(WordsOfLine(*line), c.rightToLeft), c.order) << c.name;
    }
}

TEST(ReadingOrder, AParagraphReadsRightToLeftWhenMostOfItsLettersDo)
{
    // Five Arabic letters and a vowel mark against six Latin ones.
    const std::unique_ptr<CTextLine> habibi = LineOf({L"habibi", L"\u062D\u064E\u0628\u064A\u0628\u064A"});
    // Without the mark the count is 5 to 6; counting it as a letter would make a tie.
    EXPECT_FALSE(IsRightToLeftParagraph({habibi.get()}));
    const std::unique_ptr<CTextLine> arabic = LineOf({kArabic[3], L"PDF", kArabic[2]});
    const std::unique_ptr<CTextLine> english = LineOf({L"see", L"2024"});
    EXPECT_TRUE(IsRightToLeftParagraph({arabic.get()}));
    // Eight Arabic letters stand against three in "PDF" and three in "see". The digits of "2024"
    // must not count: with them the left-to-right side would have ten and win.
    EXPECT_TRUE(IsRightToLeftParagraph({arabic.get(), english.get()}));
    EXPECT_FALSE(IsRightToLeftParagraph({english.get()}));
    // No lines means no letters, and the answer falls back to left to right.
    EXPECT_FALSE(IsRightToLeftParagraph({}));
}

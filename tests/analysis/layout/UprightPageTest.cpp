// Pages turned on their side read back upright: which pages count as
// turned, and where their words land once turned back.
#include "analysis/layout/UprightPage.h"

#include "tests/analysis/layout/LayoutTestPages.h"

#include <gtest/gtest.h>

using namespace layouttest;

namespace {

// A vertical line of words `length` points long each, one point apart along
// y, standing at `x`: downward from `y` for angle 270, upward from `y` for 90.
void AddVerticalLine(CTextPage& page, int angle, float x, float y, const std::vector<std::wstring>& texts,
                     int& order)
{
    auto* line = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
    float along = y;
    for (const std::wstring& text : texts) {
        auto* word = Word(text, x, 0, order++);
        const float length = word->width;
        word->width = word->height;
        word->height = length;
        word->y = angle == 270 ? along : along - length;
        along += angle == 270 ? length + 1 : -(length + 1);
        line->children.push_back(word);
    }
    line->SetBox(RectF{x, 0, 12, 800});
    auto* item = new OutOfFlowItem;
    item->angle = angle;
    item->item = line;
    page.outOfFlow.push_back(item);
}

std::vector<std::wstring> UprightTexts(const CTextPage& page)
{
    EXPECT_EQ(page.blocks.size(), 1u);
    return page.blocks.empty() ? std::vector<std::wstring>() : LineTexts(*At(page.blocks, {0, 0}));
}

}  // namespace

TEST(UprightPage, TellsATurnedPageFromVerticalLabels)
{
    struct Case {
        const char* what;
        int uprightWords;
        std::vector<int> verticalLines;  // angle of each vertical line of two words
        int angle;
    };
    const Case cases[] = {
        {"upright text", 4, {}, 0},
        {"no words", 0, {}, 0},
        {"an axis label beside text", 6, {90}, 0},
        {"half and half", 4, {270, 270}, 0},
        {"turned a quarter", 0, {270, 270}, 270},
        {"turned three quarters", 1, {90, 90}, 90},
        {"a line misjudged by its bullet", 0, {270, 90, 270}, 270},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CTextPage> page = NewPage(800, 600);
        int order = 0;
        if (c.uprightWords > 0) {
            std::wstring text = L"w";
            for (int i = 1; i < c.uprightWords; ++i)
                text += L" w";
            page->blocks.push_back(TextBlock(text, 50, 50, order));
        }
        float x = 700;
        for (int angle : c.verticalLines) {
            AddVerticalLine(*page, angle, x, angle == 270 ? 100.0f : 500.0f, {L"ab", L"cd"}, order);
            x -= 20;
        }
        EXPECT_EQ(TurnedPageAngle(*page), c.angle) << c.what;
        EXPECT_EQ(TurnPageUpright(*page) != nullptr, c.angle != 0) << c.what;
    }
}

TEST(UprightPage, TurnsLinesBackIntoRowsInReadingOrder)
{
    for (int angle : {90, 270}) {
        // Turned a quarter (angle 270) the first line stands at the right and
        // reads downward; turned three quarters (90) it stands at the left
        // and reads upward.
        std::unique_ptr<CTextPage> page = NewPage(800, 600);
        int order = 0;
        const float start = angle == 270 ? 100.0f : 500.0f;
        const float first = angle == 270 ? 700.0f : 100.0f;
        const float step = angle == 270 ? -20.0f : 20.0f;
        AddVerticalLine(*page, angle, first, start, {L"Quarterly", L"report"}, order);
        // A table row whose cells are lines of their own on one baseline.
        AddVerticalLine(*page, angle, first + step, start, {L"Roads"}, order);
        AddVerticalLine(*page, angle, first + step, start + (angle == 270 ? 100.0f : -100.0f), {L"1200"}, order);
        AddVerticalLine(*page, angle, first + 2 * step, start, {L"Library", L"fund"}, order);

        const std::unique_ptr<CTextPage> upright = TurnPageUpright(*page);
        ASSERT_NE(upright, nullptr) << angle;
        EXPECT_FLOAT_EQ(upright->width, 600.0f);
        EXPECT_FLOAT_EQ(upright->height, 800.0f);
        EXPECT_EQ(UprightTexts(*upright), (std::vector<std::wstring>{L"Quarterly report", L"Roads 1200", L"Library fund"}))
            << angle;
        // Lines follow each other downward, words rightward, within the page.
        float previousTop = -1;
        for (const CTextBase* object : static_cast<const CTextLine*>(At(upright->blocks, {0, 0}))->childLines) {
            const auto& line = static_cast<const CTextLine&>(*object);
            EXPECT_GT(line.y, previousTop) << angle;
            previousTop = line.y;
            float previousRight = -1;
            for (const CTextBase* word : line.children) {
                EXPECT_GT(word->x, previousRight) << angle;
                EXPECT_GE(word->y, 0.0f);
                EXPECT_LE(Bottom(*word), 800.0f);
                EXPECT_LT(word->height, 15.0f) << "a turned word lies flat";
                previousRight = Right(*word);
            }
        }
    }
}

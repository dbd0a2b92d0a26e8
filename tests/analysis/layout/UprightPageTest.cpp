// Pages turned on their side or upside down read back upright: which pages
// count as turned, and where their words land once turned back.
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

namespace {

// A line drawn upright on a 600 x 800 page from (x, y), one word every 70
// points, as a page turned half way shows it: its boxes turned about the
// page's centre and its words from left to right on the turned page, that
// is, against their drawing order. `order` is the drawing order of the first
// word; negative marks words that lost it (moved into a table's cells).
CTextLine* HalfTurnedLine(const std::vector<std::wstring>& texts, float x, float y, int& order)
{
    std::vector<CTextWord*> words;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        CTextWord* word = Word(texts[i], x + 70.0f * static_cast<float>(i), y, order < 0 ? order : order++);
        word->x = 600.0f - word->x - word->width;
        word->y = 800.0f - word->y - word->height;
        words.insert(words.begin(), word);
    }
    return RawLine(words);
}

// A table of one row per entry of `rows`, drawn upright from (x, y), as a
// page turned half way holds it: cells from the turned page's top left.
CLogicTable* HalfTurnedTable(const std::vector<std::vector<std::wstring>>& rows, float x, float y)
{
    auto* table = new CLogicTable;
    const float width = 140.0f * static_cast<float>(rows.front().size());
    const float height = 20.0f * static_cast<float>(rows.size());
    table->SetBox(RectF{600.0f - x - width, 800.0f - y - height, width, height});
    for (std::size_t r = rows.size(); r-- > 0;) {
        for (std::size_t c = rows[r].size(); c-- > 0;) {
            int lost = -1;
            auto* cell = new LogicTableCell;
            cell->firstRow = cell->lastRow = static_cast<int>(rows.size() - r);
            cell->firstColumn = cell->lastColumn = static_cast<int>(rows[r].size() - c);
            cell->content = HalfTurnedLine({rows[r][c]}, x + 140.0f * static_cast<float>(c),
                                           y + 20.0f * static_cast<float>(r), lost);
            table->cells.push_back(cell);
        }
    }
    return table;
}

}  // namespace

TEST(UprightPage, TellsAPageTurnedHalfWayByItsWordsDrawnBackward)
{
    struct Case {
        const char* what;
        int backwardLines;      // lines of three words as a half-turned page shows them
        int uprightLines;       // lines of three words drawn left to right
        std::wstring word;      // the words' text
        bool table;             // a table in the flow
        int angle;
    };
    const Case cases[] = {
        {"upright text", 0, 3, L"word", false, 0},
        {"turned half way", 3, 0, L"word", false, 180},
        {"a stray line drawn backward", 1, 3, L"word", false, 0},
        {"right-to-left script", 3, 0, L"\u062D\u0628", false, 0},
        {"turned half way with a table", 3, 0, L"word", true, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CTextPage> page = NewPage(600, 800);
        int order = 0;
        std::vector<CTextBase*> lines;
        for (int i = 0; i < c.backwardLines; ++i)
            lines.insert(lines.begin(), HalfTurnedLine({c.word, c.word, c.word}, 50, 100 + 20.0f * i, order));
        for (int i = 0; i < c.uprightLines; ++i)
            lines.push_back(RawLine(Words(c.word + L" " + c.word + L" " + c.word, 50, 300 + 20.0f * i, order)));
        if (c.table)
            lines.push_back(HalfTurnedTable({{L"Roads", L"1200"}}, 50, 400));
        page->blocks.push_back(Block({Column(lines)}));
        EXPECT_EQ(TurnedPageAngle(*page), c.angle);
        // Turning in place leaves tables where they stand: a page holding
        // one is left alone.
        EXPECT_EQ(ReadsUpsideDown(*page), c.angle == 180 && !c.table);
    }
}

TEST(UprightPage, TurnsAPageTurnedHalfWayBackInReadingOrder)
{
    // Upright: a heading, a table of two rows, a closing line. The page's
    // layout holds them turned: closing line first, the table's cells from
    // the bottom right, the heading last with its words reversed.
    std::unique_ptr<CTextPage> page = NewPage(600, 800);
    int order = 0;
    CTextLine* heading = HalfTurnedLine({L"Quarterly", L"report"}, 50, 100, order);
    CTextLine* closing = HalfTurnedLine({L"See", L"the", L"notes"}, 50, 300, order);
    page->blocks.push_back(Block({Column({closing})}));
    page->blocks.push_back(Block({Column({HalfTurnedTable({{L"Roads", L"1200"}, {L"Library", L"310"}}, 50, 150)})}));
    page->blocks.push_back(Block({Column({heading})}));
    ASSERT_EQ(TurnedPageAngle(*page), 180);

    const std::unique_ptr<CTextPage> upright = TurnPageUpright(*page);
    ASSERT_NE(upright, nullptr);
    EXPECT_FLOAT_EQ(upright->width, 600.0f);
    EXPECT_FLOAT_EQ(upright->height, 800.0f);
    EXPECT_EQ(UprightTexts(*upright),
              (std::vector<std::wstring>{L"Quarterly report", L"Roads 1200", L"Library 310", L"See the notes"}));
    // Every word lands back where it was drawn upright.
    const auto* column = static_cast<const CTextLine*>(At(upright->blocks, {0, 0}));
    const auto& first = static_cast<const CTextLine&>(*column->childLines.front());
    EXPECT_NEAR(first.children.front()->x, 50.0f, 0.01f);
    EXPECT_NEAR(first.children.front()->y, 100.0f, 0.01f);
    EXPECT_NEAR(first.children.back()->x, 120.0f, 0.01f);
}

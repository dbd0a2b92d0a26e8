// Pages of very many cells, words and links: each step's work grows with the
// items near each item, not with all pairs. A step is timed on N and 4N items
// (thread CPU time, best of three): near-linear work grows about fourfold,
// work over all pairs sixteenfold, so the bound between them is generous.
#include "analysis/BoxGrid.h"
#include "analysis/LinkAttachment.h"
#include "analysis/PageModel.h"
#include "analysis/Rules.h"
#include "analysis/WordBuilding.h"
#include "analysis/layout/ColumnSections.h"
#include "analysis/layout/LayoutPipeline.h"
#include "analysis/layout/WordParagraphs.h"
#include "analysis/tables/StructTableAssembly.h"
#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "model/Encoding.h"
#include "model/OutputFormat.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThreadCost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>

namespace {

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;
using pwtest::ExpectNearLinear;

bool Meet(const RectF& a, const RectF& b)
{
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

bool Sound(const RectF& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.x + r.width) &&
           std::isfinite(r.y + r.height) && r.width >= 0 && r.height >= 0;
}

TEST(BoxGrid, VisitsEveryBoxThatMeetsTheAskedOneOnceInOrder)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-200.0f, 800.0f);
    std::uniform_real_distribution<float> size(0.0f, 90.0f);
    std::vector<RectF> boxes;
    for (int i = 0; i < 400; ++i)
        boxes.push_back(RectF{place(random), place(random), size(random), size(random)});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Boxes the grid cannot file: each is asked about by every question.
    const std::vector<RectF> odd = {
        {nan, 0, 10, 10}, {0, 0, -5, 10}, {0, 0, inf, 10}, {-1e30f, -1e30f, 2e30f, 2e30f}, {0, 0, 5000, 5000},
        {32, 32, 0, 0},  // a point on cell corners
    };
    boxes.insert(boxes.end(), odd.begin(), odd.end());
    BoxGrid grid;
    for (const RectF& box : boxes)
        grid.Add(box);

    std::vector<RectF> questions = odd;
    for (int i = 0; i < 200; ++i)
        questions.push_back(RectF{place(random), place(random), size(random), size(random)});
    questions.push_back(RectF{31.999f, 31.999f, 0.001f, 0.001f});
    for (const RectF& question : questions) {
        std::vector<std::size_t> visited;
        EXPECT_FALSE(grid.ForEachNear(question, [&](std::size_t id) {
            visited.push_back(id);
            return false;
        }));
        EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
        EXPECT_EQ(std::set<std::size_t>(visited.begin(), visited.end()).size(), visited.size());
        const std::set<std::size_t> seen(visited.begin(), visited.end());
        for (std::size_t id = 0; id < boxes.size(); ++id) {
            const bool must = !Sound(boxes[id]) || !Sound(question) || Meet(boxes[id], question);
            if (must) {
                EXPECT_TRUE(seen.count(id)) << "box " << id << " missed";
            }
        }
    }
    // A visit that answers true ends the question.
    int visits = 0;
    EXPECT_TRUE(grid.ForEachNear(RectF{0, 0, 1000, 1000}, [&](std::size_t) { return ++visits == 2; }));
    EXPECT_EQ(visits, 2);
}

// Boxes of every kind (wide, tall, negative, huge, not a number) filed and
// asked about in turns, as word building asks about the blocks so far: the
// boxes that meet each question under the plain test are the ones a walk
// over all boxes finds, in the same order, and the first one a visit takes
// is the same.
TEST(BoxGrid, FindsWhatAWalkOverAllBoxesFinds)
{
    std::mt19937 random(11);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 9);
    const auto draw = [&]() -> RectF {
        const float x = -3000.0f + 9000.0f * unit(random);
        const float y = -3000.0f + 9000.0f * unit(random);
        switch (kind(random)) {
        case 0:
            return RectF{x, y, 70000.0f * unit(random), 12.0f * unit(random)};  // a wide line
        case 1:
            return RectF{x, y, 12.0f * unit(random), 70000.0f * unit(random)};  // a tall one
        case 2:
            return RectF{x * 1e4f, y * 1e4f, 3e8f * unit(random), 3e8f * unit(random)};  // far and huge
        case 3: {
            const float odd[] = {nan, inf, -inf, -5.0f, 1e30f, -1e30f, 3e38f};
            RectF r{x, y, 10.0f, 10.0f};
            (&r.x)[random() % 4] = odd[random() % 7];
            return r;
        }
        case 4:
            return RectF{std::floor(x / 32) * 32, std::floor(y / 32) * 32, 0.0f, 32.0f * (random() % 3)};  // on cell edges
        default:
            return RectF{x, y, 60.0f * unit(random), 60.0f * unit(random)};
        }
    };
    BoxGrid grid;
    std::vector<RectF> boxes;
    for (int turn = 0; turn < 3000; ++turn) {
        const RectF box = draw();
        grid.Add(box);
        boxes.push_back(box);
        const RectF question = draw();
        std::vector<std::size_t> walked;
        for (std::size_t id = 0; id < boxes.size(); ++id)
            if (!Sound(boxes[id]) || !Sound(question) || Meet(boxes[id], question))
                walked.push_back(id);
        std::vector<std::size_t> met;
        std::vector<std::size_t> visited;
        grid.ForEachNear(question, [&](std::size_t id) {
            visited.push_back(id);
            if (!Sound(boxes[id]) || !Sound(question) || Meet(boxes[id], question))
                met.push_back(id);
            return false;
        });
        ASSERT_EQ(met, walked) << "turn " << turn;
        ASSERT_EQ(std::set<std::size_t>(visited.begin(), visited.end()).size(), visited.size());
        if (walked.empty())
            continue;
        const std::size_t wanted = walked[random() % walked.size()];
        std::size_t taken = boxes.size();
        EXPECT_TRUE(grid.ForEachNear(question, [&](std::size_t id) {
            taken = id;
            return id == wanted;
        }));
        EXPECT_EQ(taken, wanted);
    }
}

// Lines `width` points wide, a few points tall and 3 points apart, filed
// and each asked about as it comes, as word building files blocks.
std::function<std::function<void()>()> FilingLines(int n, float width, bool tall)
{
    return [=] {
        return [=] {
            BoxGrid grid;
            std::size_t found = 0;
            for (int i = 0; i < n; ++i) {
                const float at = 3.0f * static_cast<float>(i);
                const RectF box = tall ? RectF{at, 20.0f, 2.0f, width} : RectF{20.0f, at, width, 2.0f};
                grid.ForEachNear(box, [&](std::size_t) {
                    ++found;
                    return false;
                });
                grid.Add(box);
            }
            EXPECT_GT(found, 0u);
        };
    };
}

TEST(BoxGrid, WideBoxesCostWhatNarrowOnesDo)
{
    for (const float width : {60000.0f, 70000.0f, 1e7f}) {
        for (const bool tall : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (tall ? " tall" : " wide"));
            pwtest::ExpectCostBelow(FilingLines(4000, 600.0f, tall), FilingLines(4000, width, tall), 4.0);
            ExpectNearLinear(FilingLines(4000, width, tall), FilingLines(16000, width, tall));
        }
    }
}

// A page model of `n` one-word lines in rows of 40, each line a block of its
// own, as word building leaves them: 20 x 8 point words, 10 points apart.
struct GridPage {
    nsPDFData::CTextPage page;
    std::vector<CTextWord*> words;

    explicit GridPage(int n)
    {
        page.width = 40 * 30 + 40;
        page.height = static_cast<float>((n / 40 + 2) * 12);
        for (int i = 0; i < n; ++i) {
            const float x = 20.0f + static_cast<float>(i % 40) * 30.0f;
            const float y = 20.0f + static_cast<float>(i / 40) * 12.0f;
            auto* word = new CTextWord;
            word->text = std::to_wstring(i);
            word->style.size = 8;
            word->SetBox({x, y, 20, 8});
            auto* raw = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
            raw->children.push_back(word);
            raw->SetBox(word->Box());
            auto* line = new CTextLine(nsPDFData::TEXT_KIND_LINE);
            line->childLines.push_back(raw);
            line->SetBox(word->Box());
            auto* block = new CTextLine(nsPDFData::TEXT_KIND_BLOCK);
            block->childLines.push_back(line);
            block->SetBox(word->Box());
            page.blocks.push_back(block);
            words.push_back(word);
        }
    }
};

std::vector<SourceLink> LinksOverWords(const GridPage& grid)
{
    std::vector<SourceLink> links;
    for (std::size_t i = 0; i < grid.words.size(); ++i) {
        const CTextWord& word = *grid.words[i];
        SourceLink link;
        link.rect = RectF{word.x - 1, word.y - 1, word.width + 2, word.height + 2};
        if (i % 2 == 0) {
            link.kind = SourceLink::Address;
            link.address = "https://example.org/" + std::to_string(i);
        } else {
            link.kind = SourceLink::Jump;
            link.targetPage = 1 + static_cast<int>(i % 5);
        }
        links.push_back(link);
    }
    return links;
}

TEST(ManyItemsPage, LinksGoToTheirWordsInTimeNearLinear)
{
    GridPage grid(2000);
    AttachPageLinks(LinksOverWords(grid), grid.page);
    int anchor = 0;
    for (std::size_t i = 0; i < grid.words.size(); ++i) {
        const CTextWord& word = *grid.words[i];
        if (i % 2 == 0) {
            EXPECT_EQ(word.linkKind, LinkKind::WebAddress);
            EXPECT_EQ(word.linkTarget, L"https://example.org/" + std::to_wstring(i));
        } else {
            // Jumps are numbered on the page in the order of the links.
            EXPECT_EQ(word.linkKind, LinkKind::Anchor);
            EXPECT_EQ(word.anchorNumber, ++anchor);
        }
    }
    EXPECT_EQ(grid.page.jumpLinks.size(), 1000u);

    const auto attach = [](int n) {
        return [n]() -> std::function<void()> {
            auto grid = std::make_shared<GridPage>(n);
            auto links = std::make_shared<std::vector<SourceLink>>(LinksOverWords(*grid));
            return [grid, links] { AttachPageLinks(*links, grid->page); };
        };
    };
    ExpectNearLinear(attach(1500), attach(6000));
}

// Filled cells behind the words, and a rule under each: every cell that holds
// a word in another colour highlights it, every rule underlines its word.
TEST(ManyItemsPage, CellsAndRulesDecorateTheirWordsInTimeNearLinear)
{
    struct Decorated {
        GridPage grid;
        std::vector<std::unique_ptr<PathGroup>> owned;
        std::vector<PathGroup*> rectangles;
        std::vector<PathGroup*> rules;

        explicit Decorated(int n) : grid(n)
        {
            for (const CTextWord* word : grid.words) {
                auto cell = std::make_unique<PathGroup>();
                cell->x = word->x - 0.5f;
                cell->y = word->y - 0.5f;
                cell->width = word->width + 1;
                cell->height = word->height + 1;
                cell->filled = true;
                cell->red = 200;
                cell->green = 220;
                cell->blue = 255;
                cell->alpha = 255;
                rectangles.push_back(cell.get());
                owned.push_back(std::move(cell));
                auto rule = std::make_unique<PathGroup>();
                auto* segment = new ShapeSegment;
                segment->x = word->x;
                segment->y = word->y + word->height + 1;
                segment->width = word->width;
                segment->height = 0.5f;
                rule->segments.push_back(segment);
                rule->height = 0.5f;
                rules.push_back(rule.get());
                owned.push_back(std::move(rule));
            }
        }
        void Run() { ApplyRuleDecorations(false, rectangles, grid.page, rules); }
    };
    Decorated page(1000);
    page.Run();
    for (const CTextWord* word : page.grid.words) {
        EXPECT_TRUE(word->highlighted);
        EXPECT_EQ(word->highlightRed, 200);
        EXPECT_TRUE(word->style.underline);
    }
    const auto decorate = [](int n) {
        return [n]() -> std::function<void()> {
            auto page = std::make_shared<Decorated>(n);
            return [page] { page->Run(); };
        };
    };
    ExpectNearLinear(decorate(1500), decorate(6000));
}

// A page's lines laid out as one column, as layout leaves a page of cells.
struct ColumnPage {
    nsPDFData::CTextPage page;

    explicit ColumnPage(int n)
    {
        page.width = 40 * 30 + 40;
        page.height = static_cast<float>((n / 40 + 2) * 12);
        auto* block = new CTextLine(nsPDFData::TEXT_KIND_BLOCK);
        auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
        block->childLines.push_back(column);
        page.blocks.push_back(block);
        for (int i = 0; i < n; ++i) {
            auto* word = new CTextWord;
            word->text = std::to_wstring(i);
            word->style.size = 8;
            word->SetBox({20.0f + static_cast<float>(i % 40) * 30.0f, 20.0f + static_cast<float>(i / 40) * 12.0f, 20, 8});
            auto* line = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
            line->children.push_back(word);
            line->SetBox(word->Box());
            column->childLines.push_back(line);
        }
        block->SetBox({0, 0, page.width, page.height});
        column->SetBox(block->Box());
    }
};

TEST(ManyItemsPage, StructureTableOfManyCellsInTimeNearLinear)
{
    ColumnPage small(40 * 25);
    const LineNeighbourMap neighbours = FindLineNeighbours(small.page);
    const std::unique_ptr<StructPageTables> built = BuildStructPageTables(small.page);
    ASSERT_FALSE(built->tables.empty());
    // One cell a word, in 25 rows of 40 columns; the line above a line is the
    // one of its column in the row above.
    const nsPDFData::CTable& table = *built->tables.front();
    EXPECT_EQ(table.cells.size(), 1000u);
    EXPECT_EQ(table.grid.size(), 25u);
    ASSERT_FALSE(table.grid.empty());
    EXPECT_EQ(table.grid.front().size(), 40u);
    const auto* column = static_cast<const CTextLine*>(static_cast<const CTextLine*>(small.page.blocks.front())->childLines.front());
    const std::vector<const nsPDFData::CTextBase*> lines(column->childLines.begin(), column->childLines.end());
    EXPECT_EQ(neighbours.at(static_cast<const CTextLine*>(lines[45])).above, lines[5]);
    EXPECT_EQ(neighbours.at(static_cast<const CTextLine*>(lines[45])).below, lines[85]);
    EXPECT_EQ(neighbours.at(static_cast<const CTextLine*>(lines[5])).above, nullptr);

    const auto structure = [](int n) {
        return [n]() -> std::function<void()> {
            auto page = std::make_shared<ColumnPage>(n);
            return [page] { BuildStructPageTables(page->page); };
        };
    };
    ExpectNearLinear(structure(40 * 40), structure(40 * 160));
}

// Words of a PDF page of filled cells: each span is compared with the cells
// and earlier lines around it only, and a cancel stops the page.
TEST(ManyItemsPage, WordsOfManyCellsInTimeNearLinearAndStopWhenAsked)
{
    pwtest::TempDir dir;
    const auto write = [&dir](int n) {
        pwtest::PdfBuilder builder;
        const int rows = (n + 39) / 40;
        pwtest::PdfPage& page = builder.AddPage(40 * 30 + 40, rows * 12 + 40);
        for (int i = 0; i < n; ++i) {
            const double x = 20 + (i % 40) * 30;
            const double y = 20 + (i / 40) * 12;
            page.FillRect(x, y, 28, 11, pwtest::FillStyle{pwtest::Rgb{0.9, 0.95, 1}});
            page.Text(x + 2, y + 8, std::to_string(i), pwtest::TextStyle{pwtest::Font::Helvetica, 6});
        }
        const auto path = dir / ("cells-" + std::to_string(n) + ".pdf");
        builder.Save(path);
        return path;
    };
    struct Loaded {
        CConversionEngine engine;
        std::optional<RawPage> raw;
        // The cells as the rules step finds them, drawn before the text:
        // word building asks each span whether one hides it.
        std::vector<std::unique_ptr<PathGroup>> cells;
    };
    const auto load = [](const std::filesystem::path& path, int n) {
        auto loaded = std::make_shared<Loaded>();
        EXPECT_EQ(loaded->engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 1);
        loaded->raw = LoadRawPage(loaded->engine, 1, kConversionAnalysisDpi, false, nullptr);
        EXPECT_TRUE(loaded->raw.has_value());
        for (int i = 0; i < n; ++i) {
            auto cell = std::make_unique<PathGroup>();
            cell->x = static_cast<float>(20 + (i % 40) * 30);
            cell->y = static_cast<float>(20 + (i / 40) * 12);
            cell->width = 28;
            cell->height = 11;
            cell->nodeIndex = -1;
            loaded->cells.push_back(std::move(cell));
        }
        return loaded;
    };
    const auto wordsOf = [](Loaded& loaded, const PageOptions& options) {
        auto page = NewPageModel(1, options);
        SetPageBox(*loaded.raw, *page);
        std::vector<PathGroup*> cells;
        for (const auto& cell : loaded.cells)
            cells.push_back(cell.get());
        CConversionEngine::BuildWordsFromTextPage(*loaded.raw, cells, *page, options);
        std::size_t words = 0;
        for (const auto* block : page->blocks)
            for (const auto* line : static_cast<const CTextLine*>(block)->childLines)
                for (const auto* raw : static_cast<const CTextLine*>(line)->childLines)
                    words += static_cast<const CTextLine*>(raw)->children.size();
        return words;
    };
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    const auto small = load(write(800), 800);
    const auto large = load(write(3200), 3200);
    EXPECT_EQ(wordsOf(*small, options), 800u);

    const std::function<bool()> cancelled = [] { return true; };
    PageOptions stopping = options;
    stopping.stopped = &cancelled;
    EXPECT_LT(wordsOf(*large, stopping), 3200u);

    const auto build = [&](std::shared_ptr<Loaded> loaded) {
        return [loaded, &options, &wordsOf]() -> std::function<void()> {
            return [loaded, &options, &wordsOf] { wordsOf(*loaded, options); };
        };
    };
    ExpectNearLinear(build(small), build(large));
}


// A cancel question that answers yes from its `yesFrom`-th ask on, and
// counts the asks.
struct CountingStop {
    int asks = 0;
    int yesFrom;
    std::function<bool()> question;

    explicit CountingStop(int firstYes) : yesFrom(firstYes), question([this] { return ++asks >= yesFrom; }) {}
};

// The layout of a page of many cells asks the cancel question between its
// steps and inside its merges of rows: a yes ends it at once, before any more
// work or question, and leaves the page whole (its owner deletes it).
TEST(ManyItemsPage, LayoutOfManyCellsStopsWhenAsked)
{
    struct Case {
        int format;
        bool ocr;
        std::size_t laidOutBlocks;  // the 50 rows' blocks once laid out
    } cases[] = {
        {FORMAT_XLSX, false, 1}, {FORMAT_XLSX, true, 1}, {FORMAT_PPTX, false, 1}, {FORMAT_CSV, true, 1},
        {FORMAT_DOCX, false, 52}, {FORMAT_DOCX, true, 50}, {FORMAT_TXT, false, 50},
    };
    constexpr int kCells = 40 * 50;
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + (c.ocr ? ", recognised" : ""));
        {
            GridPage grid(kCells);
            RunFormatLayout(grid.page, c.format, c.ocr);
            EXPECT_EQ(grid.page.blocks.size(), c.laidOutBlocks);
        }
        {
            // Stopped before the first step: the cells stay as they came
            // (each step on the way out may ask again).
            GridPage grid(kCells);
            CountingStop stop(1);
            RunFormatLayout(grid.page, c.format, c.ocr, 1, &stop.question);
            EXPECT_LE(stop.asks, 3);
            EXPECT_EQ(grid.page.blocks.size(), static_cast<std::size_t>(kCells));
        }
        {
            // Stopped among the rows: no further row is looked at, and on
            // boxed pages the rows merged so far stay apart from the rest.
            GridPage grid(kCells);
            CountingStop stop(20);
            RunFormatLayout(grid.page, c.format, c.ocr, 1, &stop.question);
            EXPECT_GE(stop.asks, 20);
            EXPECT_LE(stop.asks, 22);
            if (c.laidOutBlocks == 1) {
                EXPECT_GT(grid.page.blocks.size(), 20u);
                EXPECT_LT(grid.page.blocks.size(), 50u);
            }
        }
    }
}

}  // namespace

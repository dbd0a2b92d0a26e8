/*
 * Lays out small built pages and pages read back from PDFs with RunFormatLayout, then checks the
 * tree of blocks, columns and lines left in the page. A typical test makes a CTextPage, notes its
 * words in a WordLedger or keeps a pointer to its table, lays the page out in place, and reaches
 * into the result with index paths. The depth of those paths varies, since DOCX, RTF, DOC and EPUB
 * pages laid out without OCR put paragraphs between a column and its lines. Layout changes the
 * page itself, so every format and case starts from a fresh page and a ledger must be taken before
 * the call.
 */
#include "analysis/layout/LayoutPipeline.h"

#include "analysis/layout/UprightPage.h"
#include "model/OutputFormat.h"
#include "tests/analysis/layout/LayoutTestPages.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace layouttest;

namespace {

using Texts = std::vector<std::wstring>;

// A block keeps its columns in childLines, so their number is the column count. The block must be
// a CTextLine, which is why the tests assert the number of blocks before they call this.
size_t ColumnCount(const CTextBase* block)
{
    return dynamic_cast<const CTextLine*>(block)->childLines.size();
}

// A title across the page, then two columns of five lines each; the content
// stream paints the title, the whole left column, then the right column, and
// splits each left line into two pieces as extraction often does.
std::unique_ptr<CTextPage> TwoColumnPage(Texts& left, Texts& right)
{
    // The page starts as 16 separate blocks: one title, ten left pieces and five right lines.
    // Layout has to gather them into two blocks.
    auto page = NewPage(600, 800);
    int order = 0;
    page->blocks.push_back(TextBlock(L"A title that runs across both of the columns below it", 50, 70, order, 16));
    // Lines sit 14.4 apart, so the tops run 100, 114.4, 128.8, 143.2 and 157.6. The right column
    // uses the same heights, so only x tells the two columns apart.
    for (int i = 0; i < 5; ++i) {
        const float y = 100 + 14.4f * static_cast<float>(i);
        const std::wstring number = std::to_wstring(i + 1);
        CTextLine* head = TextBlock(L"left line", 50, y, order);
        page->blocks.push_back(head);
        // The second piece starts 2.5 after the measured end of the first, close enough to be one
        // line. Joined again, the pieces must read "left line number 1", which is the text stored
        // in left.
        page->blocks.push_back(TextBlock(L"number " + number, head->x + head->width + 2.5f, y, order));
        left.push_back(L"left line number " + number);
    }
    for (int i = 0; i < 5; ++i) {
        const float y = 100 + 14.4f * static_cast<float>(i);
        page->blocks.push_back(TextBlock(L"right side line " + std::to_wstring(i + 1), 320, y, order));
        right.push_back(L"right side line " + std::to_wstring(i + 1));
    }
    return page;
}

// Word and reflow pages hold paragraphs in their columns, the others raw lines.
bool HoldsParagraphs(int format)
{
    // Only the format is looked at. Pages laid out as OCR have no paragraphs even for these
    // formats, so callers that use OCR must rule it out themselves.
    return format == FORMAT_DOCX || format == FORMAT_RTF || format == FORMAT_DOC || format == FORMAT_EPUB;
}

// Every line of the column is a paragraph of raw lines (spacers allowed on
// Word pages), or every line is a raw line or table.
void ExpectColumnShape(const CTextBase* object, bool paragraphs)
{
    const auto* column = dynamic_cast<const CTextLine*>(object);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next column.
    ASSERT_NE(column, nullptr);
    for (const CTextBase* child : column->childLines) {
        const auto* line = dynamic_cast<const CTextLine*>(child);
        ASSERT_NE(line, nullptr);
        if (!paragraphs) {
            // Without paragraphs a container here is an error: it would mean that the Word
            // structure leaked into a raw-line format.
            EXPECT_TRUE(line->kind == nsPDFData::TEXT_KIND_RAW_LINE || line->kind == nsPDFData::TEXT_KIND_TABLE);
            continue;
        }
        EXPECT_EQ(line->kind, nsPDFData::TEXT_KIND_CONTAINER);
        // Comparing the two flags checks both directions: a paragraph with no lines must be a
        // spacer, and a spacer must hold no lines.
        EXPECT_EQ(line->childLines.empty(), line->isSpacer);
        for (const CTextBase* held : line->childLines)
            EXPECT_TRUE(held->kind == nsPDFData::TEXT_KIND_RAW_LINE || held->kind == nsPDFData::TEXT_KIND_TABLE);
    }
}

// The title and the columns must end up as two blocks, the first with one column and the second
// with two, and each column must read from top to bottom before the next one starts. The expected
// texts are the same for all five formats because FlowLineTexts looks through paragraphs.
TEST(LayoutPipelineTest, TwoColumnPageFlowsColumnByColumn)
{
    for (int format : {FORMAT_DOCX, FORMAT_RTF, FORMAT_DOC, FORMAT_TXT, FORMAT_EPUB}) {
        SCOPED_TRACE(format);
        Texts left, right;
        auto page = TwoColumnPage(left, right);
        // Taken before layout, so its count is that of the extracted words.
        WordLedger ledger(*page);
        RunFormatLayout(*page, format, false);
        const std::list<CTextBase*> blocks = ContentBlocks(*page);
        // This has to be an ASSERT: the paths below index both blocks, and At returns null for an
        // index past the end, which the dereferences could not take.
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(ColumnCount(At(blocks, {0})), 1u);
        ASSERT_EQ(ColumnCount(At(blocks, {1})), 2u);
        EXPECT_EQ(FlowLineTexts(*At(blocks, {0, 0})),
                  Texts{L"A title that runs across both of the columns below it"});
        EXPECT_EQ(FlowLineTexts(*At(blocks, {1, 0})), left);
        EXPECT_EQ(FlowLineTexts(*At(blocks, {1, 1})), right);
        for (size_t b = 0; b < 2; ++b)
            for (size_t c = 0; c < ColumnCount(At(blocks, {b})); ++c)
                ExpectColumnShape(At(blocks, {b, c}), HoldsParagraphs(format));
        // Equal counts alone could hide one word lost and another reached twice, so the next check
        // rules out repeats.
        EXPECT_EQ(AllWords(*page).size(), ledger.Count());
        EXPECT_TRUE(WordLedger::DuplicatedWords(*page).empty());
    }
}

// The same page turned by 180 degrees: every box turned about the page's
// centre, the drawing order unchanged. Plain text and books read it as they
// read the page upright.
TEST(LayoutPipelineTest, APageTurnedUpsideDownFlowsInItsOwnOrder)
{
    for (int format : {FORMAT_TXT, FORMAT_EPUB}) {
        SCOPED_TRACE(format);
        Texts left, right;
        auto page = TwoColumnPage(left, right);
        // A half turn is its own inverse: turning the upright page makes the
        // turned one.
        TurnUpsideDownPage(*page);
        // Makes sure the page really counts as upside down before layout; otherwise the order
        // checked below would say nothing about turned pages.
        ASSERT_TRUE(ReadsUpsideDown(*page));
        WordLedger ledger(*page);
        RunFormatLayout(*page, format, false);
        const std::list<CTextBase*> blocks = ContentBlocks(*page);
        ASSERT_EQ(blocks.size(), 2u);
        ASSERT_EQ(ColumnCount(At(blocks, {1})), 2u);
        // The expected texts and paths are those of the upright page: the title comes first, then
        // left, then right, although the turned page has the title at the bottom and the left
        // column on the right.
        EXPECT_EQ(FlowLineTexts(*At(blocks, {0, 0})),
                  Texts{L"A title that runs across both of the columns below it"});
        EXPECT_EQ(FlowLineTexts(*At(blocks, {1, 0})), left);
        EXPECT_EQ(FlowLineTexts(*At(blocks, {1, 1})), right);
        EXPECT_EQ(AllWords(*page).size(), ledger.Count());
    }
}

// The last argument, 0, is the layout mode, which the other tests leave at its default. The 16
// extracted blocks must still be 16 afterwards, where a normal DOCX run on this page leaves two
// content blocks.
TEST(LayoutPipelineTest, WordLayoutModeZeroLeavesTheExtractionAsItIs)
{
    Texts left, right;
    auto page = TwoColumnPage(left, right);
    const size_t blocks = page->blocks.size();
    RunFormatLayout(*page, FORMAT_DOCX, false, 0);
    EXPECT_EQ(page->blocks.size(), blocks);
}

TEST(LayoutPipelineTest, BoxedPagesGiveEachTableAColumnOfItsOwn)
{
    // Boxed formats put everything in one block here, and the table cuts the text into separate
    // columns: the line above it, the table, and the line below it.
    for (int format : {FORMAT_PPTX, FORMAT_XLSX, FORMAT_CSV}) {
        SCOPED_TRACE(format);
        auto page = NewPage();
        int order = 0;
        page->blocks.push_back(TextBlock(L"first line", 50, 100, order));
        page->blocks.push_back(TextBlock(L"last line", 50, 170, order));
        // The table spans y 120 to 160, between the lines at 100 and 170, so it stays in the flow
        // as the middle column.
        CLogicTable* table = Table(50, 120, 200, 40);
        page->tables.push_back(TableArea(table));
        RunFormatLayout(*page, format, false);
        // A placed table must leave the page's own list, or it would be held in two places.
        EXPECT_TRUE(page->tables.empty());
        ASSERT_EQ(page->blocks.size(), 1u);
        ASSERT_EQ(ColumnCount(At(page->blocks, {0})), 3u);
        EXPECT_EQ(LineTexts(*At(page->blocks, {0, 0})), Texts{L"first line"});
        // Comparing pointers shows that the very same table object was moved into the tree, not a
        // copy of it.
        EXPECT_EQ(At(page->blocks, {0, 1, 0}), table);
        // The column made for the table must fit it exactly, with no margin added.
        EXPECT_EQ(At(page->blocks, {0, 1})->Box(), table->Box());
        EXPECT_EQ(LineTexts(*At(page->blocks, {0, 2})), Texts{L"last line"});
    }
}

TEST(LayoutPipelineTest, BoxedPagesWrapTablesOutOfTheFlowInAColumn)
{
    // A line lying over the table's top sends the table out of the flow.
    auto page = NewPage();
    int order = 0;
    // The text starts at y 115 and the table at 120, so their boxes overlap in height as well as
    // across.
    page->blocks.push_back(TextBlock(L"over the table top", 50, 115, order));
    CLogicTable* table = Table(50, 120, 200, 40);
    page->tables.push_back(TableArea(table));
    RunFormatLayout(*page, FORMAT_PPTX, false);
    ASSERT_EQ(page->outOfFlow.size(), 1u);
    // Boxed pages put a column around the table even outside the flow, so the item is a CTextLine
    // whose only child is the table.
    const auto* column = dynamic_cast<const CTextLine*>(page->outOfFlow.front()->item);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->kind, nsPDFData::TEXT_KIND_LINE);
    ASSERT_EQ(column->childLines.size(), 1u);
    EXPECT_EQ(column->childLines.front(), table);
    EXPECT_EQ(column->Box(), table->Box());
}

TEST(LayoutPipelineTest, FlowPagesKeepATableOnlyInABlocksFirstColumn)
{
    // A table can stay in the flow only as the first column. At x 300, right of text at 50, it
    // would be the second, so it goes out of the flow and one column is left. At x 50, left of
    // text at 300, it is the first, so nothing leaves the flow and both columns stay.
    struct Case {
        const char* name;
        float tableX;
        float textX;
        size_t outOfFlow;
        size_t columns;
    } cases[] = {
        {"table right of the text", 300, 50, 1u, 1u},
        {"table left of the text", 50, 300, 0u, 2u},
    };
    for (int format : {FORMAT_TXT, FORMAT_DOCX}) {
        // Word pages wrap each table in a paragraph, and an out-of-flow table
        // in a column holding that paragraph.
        const bool paragraphs = HoldsParagraphs(format);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " format " << format);
            auto page = NewPage();
            int order = 0;
            page->blocks.push_back(TextBlock(L"beside a table", c.textX, 110, order));
            // The table covers y 100 to 160 and the text starts at 110, so the two stand side by
            // side rather than one below the other.
            CLogicTable* table = Table(c.tableX, 100, 200, 60);
            page->tables.push_back(TableArea(table));
            RunFormatLayout(*page, format, false);
            ASSERT_EQ(page->outOfFlow.size(), c.outOfFlow);
            const std::list<CTextBase*> blocks = ContentBlocks(*page);
            ASSERT_EQ(blocks.size(), 1u);
            ASSERT_EQ(ColumnCount(At(blocks, {0})), c.columns);
            if (c.outOfFlow == 1) {
                const OutOfFlowItem& item = *page->outOfFlow.front();
                // The item keeps the table's own width of 200, whether it holds the table directly
                // or a column around it.
                EXPECT_EQ(item.width, 200.0f);
                if (paragraphs) {
                    // At walks a list, so the single item is put in one. The path {0, 0, 0} then
                    // means column, paragraph, table.
                    const std::list<CTextBase*> holder{item.item};
                    EXPECT_EQ(item.item->kind, nsPDFData::TEXT_KIND_LINE);
                    EXPECT_EQ(At(holder, {0, 0})->kind, nsPDFData::TEXT_KIND_CONTAINER);
                    EXPECT_EQ(At(holder, {0, 0, 0}), table);
                } else {
                    EXPECT_EQ(item.item, table);
                }
            } else if (paragraphs) {
                // The path goes through block, column, paragraph and table; in the plain text case
                // below, the paragraph step drops out.
                EXPECT_EQ(At(blocks, {0, 0, 0, 0}), table);
            } else {
                EXPECT_EQ(At(blocks, {0, 0, 0}), table);
            }
        }
    }
}

// One block of OCR lines, one line per size, each of two words.
std::unique_ptr<CTextPage> OcrPage(const std::vector<float>& sizes)
{
    // Unlike the other built pages, the lines arrive already grouped in one block and one column.
    auto page = NewPage();
    std::vector<CTextBase*> lines;
    int order = 0;
    float y = 100;
    for (float size : sizes) {
        lines.push_back(RawLine(Words(L"ocr words", 50, y, order, size)));
        // Moving down by twice the size keeps the lines apart. Sizes 11, 12, 13 and 16 give tops
        // at 100, 122, 146 and 172.
        y += 2 * size;
    }
    page->blocks.push_back(Block({Column(lines)}));
    return page;
}

// Gives one size per word, not per line, so a line of two words shows up as two equal entries.
std::vector<float> LineSizes(const CTextPage& page)
{
    std::vector<float> sizes;
    for (const CTextWord* word : AllWords(page))
        sizes.push_back(word->style.size);
    return sizes;
}

TEST(LayoutPipelineTest, OcrLinesOfSimilarSizesShareTheLargest)
{
    // The lines have sizes 11, 12, 13 and 16 with two words each, hence eight values. The first
    // three are close enough to form one group and all take its largest size, 13, while 16 stands
    // apart and stays. Text output keeps the sizes as they came.
    struct Case {
        int format;
        std::vector<float> sizes;
    } cases[] = {
        {FORMAT_PPTX, {13, 13, 13, 13, 13, 13, 16, 16}},
        {FORMAT_XLSX, {13, 13, 13, 13, 13, 13, 16, 16}},
        {FORMAT_DOCX, {13, 13, 13, 13, 13, 13, 16, 16}},
        {FORMAT_TXT, {11, 11, 12, 12, 13, 13, 16, 16}},  // no layout for OCR text output
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        auto page = OcrPage({11, 12, 13, 16});
        RunFormatLayout(*page, c.format, true);
        EXPECT_EQ(LineSizes(*page), c.sizes);
    }
}

// With no text to flow around, the table must still get a full block and column, whatever the
// format and with or without OCR. The same cases then run on an empty page, which must stay empty
// instead of gaining an empty block.
TEST(LayoutPipelineTest, APageOfOnlyATableGetsOneTableBlock)
{
    struct Case {
        int format;
        bool ocr;
    } cases[] = {{FORMAT_DOCX, false}, {FORMAT_TXT, false}, {FORMAT_PPTX, false},
                 {FORMAT_CSV, false},  {FORMAT_DOCX, true}, {FORMAT_XLSX, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << (c.ocr ? " ocr" : ""));
        auto page = NewPage();
        CLogicTable* table = Table(50, 100, 200, 60);
        page->tables.push_back(TableArea(table));
        RunFormatLayout(*page, c.format, c.ocr);
        EXPECT_TRUE(page->tables.empty());
        const std::list<CTextBase*> blocks = ContentBlocks(*page);
        ASSERT_EQ(blocks.size(), 1u);
        // On Word pages the table is the one line of the column's paragraph.
        const bool paragraphs = !c.ocr && HoldsParagraphs(c.format);
        EXPECT_EQ(paragraphs ? At(blocks, {0, 0, 0, 0}) : At(blocks, {0, 0, 0}), table);

        auto empty = NewPage();
        RunFormatLayout(*empty, c.format, c.ocr);
        EXPECT_TRUE(empty->blocks.empty());
        EXPECT_TRUE(empty->outOfFlow.empty());
    }
}

// Checks the shape every pipeline promises: blocks by y (spacer paragraphs
// between them aside), no table left in the page's list, and for flow pages
// no empty column or line.
void ExpectLaidOut(const CTextPage& page, bool flow, bool paragraphs)
{
    EXPECT_TRUE(page.tables.empty());
    // Lies far above any page, so the first block passes the order check whatever its y is.
    float lastY = -1e30f;
    for (const CTextBase* object : ContentBlocks(page)) {
        // Equal heights are allowed, so blocks that start at the same y may follow each other.
        EXPECT_GE(object->y, lastY);
        lastY = object->y;
        const auto* block = dynamic_cast<const CTextLine*>(object);
        ASSERT_NE(block, nullptr);
        // Boxed and OCR pages are checked only for block order and type; their columns are not
        // looked into, and the paragraphs argument has no effect for them.
        if (!flow)
            continue;
        EXPECT_FALSE(block->childLines.empty());
        for (const CTextBase* column : block->childLines) {
            EXPECT_FALSE(dynamic_cast<const CTextLine*>(column)->childLines.empty());
            ExpectColumnShape(column, paragraphs);
        }
    }
}

TEST(LayoutPipelineTest, RaisedAndLoweredSmallTextKeepsItsBaselineShift)
{
    // "km" with a 2 raised 4.5 pt and "H" with a 2 lowered 3 pt, in 8-point
    // text on a 12-point line; a smaller word on the line's own baseline and
    // a same-size word keep no shift. Word and reflow pages alike.
    pwtest::TempDir temp;
    const std::filesystem::path pdf = temp / "scripts.pdf";
    {
        pwtest::PdfBuilder builder;
        pwtest::PdfPage& page = builder.AddPage(612, 792);
        pwtest::TextStyle body;
        body.size = 12;
        pwtest::TextStyle small = body;
        small.size = 8;
        // Here y grows downwards and gives the baseline. The first "2" at 75.5 is 4.5 above the
        // line at 80, and the second at 83 is 3 below it. The word "notes" has the same small size
        // but sits at 80, which shows that size alone must not cause a shift.
        page.Text(50, 80, "It covers 12 km", body);
        page.Text(133, 75.5, "2", small);
        page.Text(140, 80, "of fresh H", body);
        page.Text(201, 83, "2", small);
        page.Text(206, 80, "O and", body);
        page.Text(246, 80, "notes", small);
        builder.Save(pdf);
    }
    const std::vector<pwtest::ReadPage> pages = ReadPdfPages(pdf, 1);
    ASSERT_EQ(pages.size(), 1u);
    for (const int format : {FORMAT_DOCX, FORMAT_EPUB}) {
        SCOPED_TRACE(format);
        // The PDF is read once, but the page is rebuilt for each format because layout writes into
        // its words.
        auto page = PageFromGlyphs(pages.front());
        RunFormatLayout(*page, format, false);
        std::vector<float> twos;
        for (const CTextWord* word : AllWords(*page)) {
            SCOPED_TRACE(testing::Message() << "\"" << std::string(word->text.begin(), word->text.end()) << "\"");
            // The two are told apart only by their order: AllWords must give the raised one first
            // and the lowered one second, as they stand on the line.
            if (word->text == L"2")
                twos.push_back(word->baselineShift);
            else
                EXPECT_EQ(word->baselineShift, 0.0f);
        }
        ASSERT_EQ(twos.size(), 2u);
        // A positive shift means raised and a negative one lowered. Half a point of slack allows
        // for rounding in the boxes.
        EXPECT_NEAR(twos[0], 4.5f, 0.5f);
        EXPECT_NEAR(twos[1], -3.0f, 0.5f);
    }
}

// Searches depth first for the line that holds this very word object as a direct child. A line's
// own words are tried before its nested lines; anything that is not a line, such as a table, gives
// null.
const CTextLine* LineHolding(const CTextBase& object, const CTextWord* word)
{
    const auto* line = dynamic_cast<const CTextLine*>(&object);
    if (line == nullptr)
        return nullptr;
    for (const CTextBase* child : line->children)
        if (child == word)
            return line;
    for (const CTextBase* child : line->childLines)
        if (const CTextLine* found = LineHolding(*child, word))
            return found;
    return nullptr;
}

TEST(LayoutPipelineTest, ARaisedWordKeepsItsShiftWhenItsLinesAreSpread)
{
    // Three lines set solid (12-point text 12 pt apart), so their boxes touch
    // and layout spreads them, moving every word down to its line's bottom;
    // the 8-point "2" raised 4.5 pt must still be written raised. Recognised
    // pages mark no shifts: their tight boxes show no baseline.
    pwtest::TempDir temp;
    const std::filesystem::path pdf = temp / "solid.pdf";
    {
        pwtest::PdfBuilder builder;
        pwtest::PdfPage& page = builder.AddPage(612, 792);
        pwtest::TextStyle body;
        body.font = pwtest::Font::TimesRoman;
        body.size = 12;
        pwtest::TextStyle small = body;
        small.size = 8;
        // The baselines are 100, 112 and 124, and the "2" at 95.5 stands 4.5 above the first of
        // them.
        page.Text(50, 100, "The land covers 12 km", body);
        page.Text(161, 95.5, "2", small);
        page.Text(166, 100, "of fields and", body);
        page.Text(50, 112, "the river below it runs", body);
        page.Text(50, 124, "to the sea in the east.", body);
        builder.Save(pdf);
    }
    const std::vector<pwtest::ReadPage> pages = ReadPdfPages(pdf, 1);
    ASSERT_EQ(pages.size(), 1u);
    // The same page is used with and without OCR, so the expected shift of 0 in the last case
    // comes from the OCR flag and not from other input.
    struct Case {
        int format;
        bool ocr;
        float shift;
    } cases[] = {{FORMAT_DOCX, false, 4.5f}, {FORMAT_RTF, false, 4.5f}, {FORMAT_EPUB, false, 4.5f},
                 {FORMAT_DOCX, true, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << (c.ocr ? " ocr" : ""));
        auto page = PageFromGlyphs(pages.front());
        RunFormatLayout(*page, c.format, c.ocr);
        // The text has just one word "2", so there is a single pointer to keep; every other word
        // must stay on its baseline.
        const CTextWord* two = nullptr;
        for (const CTextWord* word : AllWords(*page)) {
            if (word->text == L"2")
                two = word;
            else
                EXPECT_EQ(word->baselineShift, 0.0f);
        }
        ASSERT_NE(two, nullptr);
        EXPECT_NEAR(two->baselineShift, c.shift, 0.5f);
        const CTextLine* line = nullptr;
        // Stops looking once a block gives a line, since LineHolding returns null for the blocks
        // that do not hold the word.
        for (const CTextBase* block : page->blocks)
            if (line == nullptr)
                line = LineHolding(*block, two);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->wordsSpread) << "the lines were not spread: the case proves nothing";
    }
}

// Checks rules that hold for any page instead of exact texts: blocks in order, no table left over,
// no word lost and none reachable twice. Each file is tried with up to three pages, and each page
// with all seven runs.
TEST(LayoutPipelineTest, RealDocumentsLayOutWithoutLosingAWord)
{
    const std::filesystem::path corpus = PW_CORPUS_DIR;
    const char* files[] = {
        "features/026-latex-multicolumn/multicolumn.pdf",
        "pdfplumber/issue-71-duplicate-chars.pdf",
        "pdfplumber/scotus-transcript-p1.pdf",
        "pdfplumber/federal-register-2020-17221.pdf",
        "roundtrip/en/report-en.pdf",
        "icdar2013/dev/eu-001.pdf",
    };
    // The flow flag asks for the strict column checks. DOCX with OCR is not a flow run, although
    // DOCX without OCR is one.
    struct Run {
        int format;
        bool ocr;
        bool flow;
    } runs[] = {{FORMAT_DOCX, false, true}, {FORMAT_TXT, false, true},   {FORMAT_EPUB, false, true},
                {FORMAT_PPTX, false, false}, {FORMAT_XLSX, false, false}, {FORMAT_DOCX, true, false},
                {FORMAT_CSV, true, false}};
    size_t filesRead = 0;
    for (const char* name : files) {
        const std::filesystem::path path = corpus / name;
        // A file that is not there is passed over, so the test can run on part of the corpus.
        if (!std::filesystem::exists(path))
            continue;
        SCOPED_TRACE(name);
        ++filesRead;
        const std::vector<pwtest::ReadPage> pages = ReadPdfPages(path, 3);
        for (const pwtest::ReadPage& read : pages) {
            for (const Run& run : runs) {
                SCOPED_TRACE(testing::Message() << "format " << run.format << (run.ocr ? " ocr" : ""));
                auto page = PageFromGlyphs(read);
                WordLedger ledger(*page);
                RunFormatLayout(*page, run.format, run.ocr);
                ExpectLaidOut(*page, run.flow, !run.ocr && HoldsParagraphs(run.format));
                // Looser than comparing counts, as layout may drop a word that repeats text still
                // present beside it. Only text that is gone from its place is reported.
                const std::vector<std::wstring> lost = ledger.LostWords(*page);
                EXPECT_TRUE(lost.empty()) << lost.size() << " words lost of " << ledger.Count();
                const std::vector<std::wstring> twice = WordLedger::DuplicatedWords(*page);
                EXPECT_TRUE(twice.empty()) << twice.size() << " words reachable twice";
            }
        }
    }
    // Without this, a run that found no file at all would look like a pass.
    if (filesRead == 0)
        GTEST_SKIP() << "no corpus files under " << corpus;
}

}  // namespace

/*
 * Runs the structured-table writer from hand-built tables and pages to finished XLSX packages and
 * CSV files. Helpers place words at known coordinates and a fake measure fixes the width of a
 * blank, so gaps, column widths and string numbers can be worked out by hand. The lower tests call
 * the worksheet, string and style builders directly; the upper path is BeginDocument, AddPage for
 * each page and EndDocument, after which the output is opened and read. One writer collects
 * strings and cell formats over all its sheets, so worksheets have to be built before the string
 * and style texts are asked for. The last tests compare two routes to the same output, such as
 * live and spooled tables.
 */
#include "writers/xlsx/StructExcelWriter.h"

#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "tests/writers/xlsx/XlsxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace docxtest;
using namespace xlsxtest;
using nsPDFData::CExcelCell;
using nsPDFData::CShowCell;
using nsPDFData::CTable;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

// The writer looks for its package template under this folder; a start with a folder that lacks it
// is refused, as the failure test shows.
const std::wstring kProgramFolder = Utf8ToWString(PW_SOURCE_DIR);

// A blank measures `g_blankWidth`, as long as `g_measureWorks`.
float g_blankWidth = 5.0f;
// When false, the measure below still sets the width but reports failure, so a caller that ignored
// the result would count with the wrong blank.
bool g_measureWorks = true;

// Only a single blank has a width; other texts measure 0, because the words bring their own widths
// from the page. The height is simply the font size.
bool BlankMeasure(const std::wstring& text, const std::wstring&, float size, bool, bool, float& width,
                  float& height)
{
    width = text == L" " ? g_blankWidth : 0.0f;
    height = size;
    return g_measureWorks;
}

// Both values are globals that outlive a test, so they are set together, and the default argument
// switches a measure that an earlier case made fail back on.
void UseBlankWidth(float width, bool works = true)
{
    g_blankWidth = width;
    g_measureWorks = works;
}

CTextWord* PlacedWord(const std::wstring& text, float x, float width, float y = 100.0f, float height = 12.0f,
                      float size = 10.0f)
{
    // The word is handed out as a plain pointer: the caller puts it into a line or takes hold of
    // it itself.
    CTextWord* word = Word(text, L"Arial", size);
    word->x = x;
    word->width = width;
    word->y = y;
    word->height = height;
    // Extracted words carry character boxes; recognised ones do not.
    word->charBoxes.push_back(RectF{x, y, width, height});
    return word;
}

// A raw line around its words.
CTextLine* LineOf(std::initializer_list<CTextWord*> words)
{
    CTextLine* line = Line(words);
    // The list must not be empty, and its words must stand from left to right, since the box is
    // taken from the first and the last one alone.
    const CTextWord* first = *words.begin();
    const CTextWord* last = *(words.end() - 1);
    // The box runs from the first word's left edge to the last word's right edge: words at 50 and
    // 86, each 30 wide, give a width of 66. Top and height come from the first word, so a smaller
    // word further on does not change them.
    line->SetBox(RectF{first->x, first->y, last->x + last->width - first->x, first->height});
    return line;
}

// A letter page holding `lines` in one column.
void FillPage(nsPDFData::CTextPage& page, std::initializer_list<nsPDFData::CTextBase*> lines)
{
    SetLetterPage(page);
    // The lines go into one column of one block, in the order given.
    auto* column = Column({});
    for (nsPDFData::CTextBase* line : lines)
        column->childLines.push_back(line);
    page.blocks.push_back(Block({column}));
}

// A page with one row of one-word cells, 60 points apart.
std::unique_ptr<nsPDFData::CTextPage> RowPage(std::initializer_list<std::wstring> texts, float y = 100.0f)
{
    auto page = std::make_unique<nsPDFData::CTextPage>();
    auto* line = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
    // Words are 30 wide and start at 50, 110, 170 and so on, which leaves 30 points between
    // neighbours, enough for each to become a cell of its own.
    float x = 50.0f;
    for (const std::wstring& text : texts) {
        line->children.push_back(PlacedWord(text, x, 30.0f, y));
        x += 60.0f;
    }
    // After the loop x stands one step beyond the last word. For three words it is 230, and 230
    // minus 80 is 150, the distance from 50 to the last right edge at 200.
    line->SetBox(RectF{50.0f, y, x - 80.0f, 12.0f});
    FillPage(*page, {line});
    return page;
}

// Table-building helpers: each piece is owned by the fixture.
class TableBuilder {
public:
    const CTextLine* Piece(std::initializer_list<CTextWord*> words)
    {
        // The line is stored before the pointer is returned, so the builder keeps it while table
        // cells merely point to it.
        pieces_.emplace_back(LineOf(words));
        return pieces_.back().get();
    }
    const CTextLine* Piece(const std::wstring& text, float width, float height)
    {
        // A one-word piece at x 10, of which a test chooses just width and height, the two values
        // that column widths and row heights are worked out from.
        CTextLine* line = LineOf({PlacedWord(text, 10.0f, width, 100.0f, height)});
        pieces_.emplace_back(line);
        return line;
    }
    // Places a visible cell of `piece` at 1-based (row, column).
    void Put(CTable& table, int row, int column, const CTextLine* piece)
    {
        CShowCell cell;
        cell.source = piece;
        // Start and end are equal, so the cell covers one slot and needs no merge.
        cell.start = cell.end = nsPDFData::CCellNum{row, column};
        table.cells.push_back(cell);
        // The index is read after the push, so the slot holds the cell's place counted from 1: the
        // first cell added gives 1.
        table.grid[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)].index =
            static_cast<int>(table.cells.size());
    }
    // A grid of slots without cells. Positions are edges, not middles, so there is one more of
    // them than there are columns or rows: two columns give 0, 10 and 20, three rows 100, 112, 124
    // and 136.
    static CTable Empty(int rows, int columns)
    {
        CTable table;
        table.grid.assign(static_cast<std::size_t>(rows), std::vector<CExcelCell>(static_cast<std::size_t>(columns)));
        for (int c = 0; c <= columns; ++c)
            table.columnPositions.push_back(10.0f * static_cast<float>(c));
        for (int r = 0; r <= rows; ++r)
            table.rowPositions.push_back(100.0f + 12.0f * static_cast<float>(r));
        return table;
    }

private:
    // Cells refer to these lines by plain pointer, so the builder has to live as long as the
    // tables it filled. Holding each line through its own pointer keeps its address when the
    // vector grows.
    std::vector<std::unique_ptr<CTextLine>> pieces_;
};

// A begun XLSX writer in its own temporary folder.
struct XlsxFixture {
    // Declared before the writer so that it is destroyed after it: the folder is still there when
    // the writer goes.
    pwtest::TempDir dir;
    CStructExcelWriter writer;
    fs::path output = dir / "out.xlsx";

    explicit XlsxFixture(int oneSheet = 0, int keepFormatting = 0, int pageCount = 1)
    {
        // The work folder has to exist before the document is begun. It is separate from the
        // output path, so a test can check that the writer's own subfolder has disappeared from
        // it.
        fs::create_directory(dir / "temp");
        // A constructor cannot use the fatal assertions, which return from the function, so a
        // failed start is only recorded here and the test goes on.
        EXPECT_TRUE(writer.BeginDocument(kProgramFolder, Wide(dir / "temp"), pageCount, FORMAT_XLSX, Wide(output),
                                         oneSheet, keepFormatting));
        writer.SetTextMeasure(BlankMeasure);
        UseBlankWidth(5.0f);
    }
    // unzip takes the name as a pattern: brackets are escaped by the caller.
    std::string Part(const std::string& name) const { return ZipEntry(output, name); }
};

// The last shared-string item of the writer, as UTF-8.
std::string LastItem(const CStructExcelWriter& writer)
{
    const std::string all = writer.SharedStringsXmlUtf8();
    // An item starts at the last opening si tag and runs up to the closing tag of the list, its
    // leading line break and tab included. Without an item the result is empty.
    const std::size_t start = all.rfind("\n\t<si>");
    return start == std::string::npos ? std::string() : all.substr(start, all.rfind("\n</sst>") - start);
}

// The texts of the t elements of an item, joined.
std::string ItemText(const std::string& item)
{
    const std::string open = "<t xml:space=\"preserve\">";
    std::string joined;
    // Each round moves past the opening tag first, so the next search cannot find the same element
    // again. The text is taken as written, with its escapes still in place.
    for (std::size_t at = item.find(open); at != std::string::npos; at = item.find(open, at)) {
        at += open.size();
        const std::size_t end = item.find("</t>", at);
        joined += item.substr(at, end - at);
    }
    return joined;
}

}  // namespace

TEST(StructWorksheet, AnEmptyTableGivesTheBareSheet)
{
    // The sheet is the first one, yet it carries no selection mark, just like the empty sheet of
    // the border writer. Building it must add neither strings nor formats, which the last two
    // checks confirm.
    XlsxFixture f;
    EXPECT_EQ(f.writer.BuildWorksheetXml(1, CTable()),
              L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              L"\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
              L" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              L"\n\t<dimension ref=\"A1\"/>"
              L"\n\t<sheetViews>"
              L"\n\t\t<sheetView workbookViewId=\"0\"/>"
              L"\n\t</sheetViews>"
              L"\n\t<sheetFormatPr defaultRowHeight=\"13.5\"/><sheetData/>"
              L"\n\t<phoneticPr fontId=\"1\" type=\"noConversion\"/>"
              L"\n\t<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
              L"\n\t<pageSetup paperSize=\"9\" orientation=\"portrait\" horizontalDpi=\"200\" verticalDpi=\"200\""
              L" r:id=\"rId1\"/>"
              L"\n</worksheet>");
    EXPECT_EQ(f.writer.SharedStringCount(), 0);
    EXPECT_TRUE(f.writer.FormatList().empty());
}

TEST(StructWorksheet, WidthsHeightsDimensionAndSlotStyles)
{
    XlsxFixture f;
    TableBuilder b;
    CTable table = TableBuilder::Empty(3, 2);
    // Both pieces hold the same text at the same width, so the sheet shows what depends on
    // position: the first column is held at its limit, the last one is not. The two heights, 40
    // and 10, come out as 27 and as the default row height of 13.5.
    b.Put(table, 1, 1, b.Piece(L"wide", 350.0f, 40.0f));
    b.Put(table, 3, 2, b.Piece(L"wide", 350.0f, 10.0f));
    // This gives the table its third kind of slot. A covered slot is written with style 0, a slot
    // without a cell with style 1, and a visible cell with the number of its format, which starts
    // at 2.
    table.grid[2][0].index = nsPDFData::STRUCT_SLOT_COVERED;
    const std::string xml = WStringToUtf8(f.writer.BuildWorksheetXml(1, table));

    EXPECT_NE(xml.find("<dimension ref=\"A1:B3\"/>"), std::string::npos);
    // A middle column stops at 25.14 characters; the last one grows by a fifth, unbounded (350 / 7 x 1.2).
    EXPECT_NE(xml.find("<col min=\"1\" max=\"1\" width=\"25.139\" customWidth=\"1\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<col min=\"2\" max=\"2\" width=\"60.000\" customWidth=\"1\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<row r=\"1\" spans=\"1:2\" ht=\"27.000\" customHeight=\"1\">"), std::string::npos);
    EXPECT_NE(xml.find("<row r=\"2\" spans=\"1:2\" ht=\"13.500\" customHeight=\"1\">"), std::string::npos);
    EXPECT_NE(xml.find("<row r=\"3\" spans=\"1:2\" ht=\"13.500\" customHeight=\"1\">"), std::string::npos);
    EXPECT_NE(xml.find("\n\t\t\t<c r=\"A1\" s=\"2\" t=\"s\">\n\t\t\t\t<v>0</v>\n\t\t\t</c>"), std::string::npos);
    EXPECT_NE(xml.find("<c r=\"B1\" s=\"1\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<c r=\"A3\" s=\"0\"/>"), std::string::npos);
    // The second cell gets string 1 although its text equals string 0: items are numbered per cell
    // and equal texts are not merged.
    EXPECT_NE(xml.find("<c r=\"B3\" s=\"2\" t=\"s\">\n\t\t\t\t<v>1</v>"), std::string::npos);
    EXPECT_NE(xml.find("<sheetView tabSelected=\"1\" workbookViewId=\"0\">"), std::string::npos);
    // Both cells have the default format, so they share one entry, and with it style 2.
    EXPECT_EQ(f.writer.FormatList().size(), 1u);

    // Empty columns: 8.38, and 8.38 x 1.2 when last. Only the first sheet is selected.
    CTable sparse = TableBuilder::Empty(1, 3);
    b.Put(sparse, 1, 2, b.Piece(L"x", 7.0f, 12.0f));
    const std::string second = WStringToUtf8(f.writer.BuildWorksheetXml(2, sparse));
    EXPECT_NE(second.find("<col min=\"1\" max=\"1\" width=\"8.380\""), std::string::npos) << second;
    EXPECT_NE(second.find("<col min=\"3\" max=\"3\" width=\"10.056\""), std::string::npos) << second;
    EXPECT_EQ(second.find("tabSelected"), std::string::npos);
    // The second sheet comes from the same writer, so its first string continues the count at 2,
    // and its default format finds the entry made by the first sheet.
    EXPECT_NE(second.find("<c r=\"B1\" s=\"2\" t=\"s\">\n\t\t\t\t<v>2</v>"), std::string::npos);
}

// A cell becomes numeric when its piece is a single word that reads as a number. It then holds the
// rewritten value without a type, so "+5" is stored as 5. Everything else holds the index of its
// string, which is 0 here because each case starts with a new fixture.
TEST(StructWorksheet, OneWordNumbersBecomeNumericCellsAndEverythingElseStaysText)
{
    struct Case {
        std::vector<std::wstring> words;
        const char* value;    // what the cell holds
        bool numeric;
        const char* itemText; // the text of its shared-string item
    };
    const Case cases[] = {
        {{L"+5"}, "5", true, "5"},
        {{L"+abc"}, "0", false, "+abc"},
        {{L"."}, "0", false, "."},
        {{L"-.5"}, "-0.5", true, "-0.5"},
        {{L"1,000"}, "0", false, "1,000"},
        {{L"12", L"34"}, "0", false, "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.words.front()));
        XlsxFixture f;
        TableBuilder b;
        CTable table = TableBuilder::Empty(1, 1);
        CTextLine* piece = LineOf({PlacedWord(c.words[0], 10, 20)});
        // The second word is added behind the finished line, directly at the end of the first at x
        // 30. With no gap no blank is written, and the item reads "1234", but two words are still
        // not a number.
        if (c.words.size() > 1)
            piece->children.push_back(PlacedWord(c.words[1], 30, 20));
        std::unique_ptr<CTextLine> owned(piece);
        b.Put(table, 1, 1, piece);
        const std::string xml = WStringToUtf8(f.writer.BuildWorksheetXml(1, table));
        const std::string cell = std::string("<c r=\"A1\" s=\"2\"") + (c.numeric ? "" : " t=\"s\"") +
                                 ">\n\t\t\t\t<v>" + c.value + "</v>";
        EXPECT_NE(xml.find(cell), std::string::npos) << xml;
        // A numeric cell leaves an item in the shared strings as well, and that item holds the
        // rewritten text, "-0.5" for "-.5".
        EXPECT_EQ(f.writer.SharedStringCount(), 1);
        EXPECT_EQ(ItemText(LastItem(f.writer)), c.itemText);
        // The page's own word is never rewritten.
        EXPECT_EQ(static_cast<CTextWord*>(piece->children.front())->text, c.words[0]);
    }
}

// Gap over blank width, cut to a whole number, is the basis: 10 over 5 is two. If the blank
// measures 0 or the measure fails, a fifth of the font size takes its place, so 5 over 2 gives
// two. In the failing case the measure still reports 5, which would give one blank if it were
// believed. An overlap gives none.
TEST(StructSharedStrings, BlanksStandForTheGapBeforeEachWord)
{
    struct Case {
        const char* name;
        float gap;
        float blank;
        bool works;
        int blanks;
    };
    const Case cases[] = {
        {"10 pt over 4 pt units", 10.0f, 5.0f, true, 2},
        {"zero width: a fifth of 10 pt", 5.0f, 0.0f, true, 2},
        {"failed measurement", 5.0f, 5.0f, false, 2},
        {"overlap", -3.0f, 5.0f, true, 0},
        // Whether a gap is a space follows the Word output: a third of a
        // space counts, a fifth does not.
        {"gap of 0.78 blanks: one", 3.9f, 5.0f, true, 1},
        {"gap of 0.4 blanks: one", 2.0f, 5.0f, true, 1},
        {"gap of a fifth of a blank: none", 1.0f, 5.0f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBlankWidth(c.blank, c.works);
        // The first word ends at 40, so the second one's position is 40 plus the gap under test.
        std::unique_ptr<CTextLine> line(LineOf({PlacedWord(L"one", 10, 30), PlacedWord(L"two", 40 + c.gap, 30)}));
        const std::string runs = WStringToUtf8(CStructExcelWriter::MakeLineRuns(BlankMeasure, *line, line->x, false));
        EXPECT_NE(runs.find(">one</t>"), std::string::npos);
        // The bracket in front of the blanks makes the count exact: one blank too many or too few
        // and the text is not found.
        EXPECT_NE(runs.find(">" + std::string(static_cast<std::size_t>(c.blanks), ' ') + "two</t>"),
                  std::string::npos)
            << runs;
    }
    // A word of size 0 whose blank measures nothing gets no blanks.
    UseBlankWidth(0.0f);
    // With size 0 the fallback width is a fifth of 0, so the count must be settled without
    // dividing by it, even for a gap of 100.
    CTextWord* tiny = PlacedWord(L"b", 50, 10);
    tiny->style.size = 0.0f;
    EXPECT_EQ(GapBlankCount(BlankMeasure, 100.0f, *tiny), 0);
    std::unique_ptr<CTextWord> owned(tiny);
}

// A footnote mark set small and high against its word is a word of its own
// in a cell that shows everything in one style.
TEST(StructSharedStrings, AFootnoteMarkIsPartedFromTheWordItTouches)
{
    UseBlankWidth(2.5f, true);
    // The word ends at 55, exactly where the mark begins, so the gap alone would give no blank.
    // Height 7 against 12 and size 6 against 10 tell the two apart. The next word starts 3 points
    // after the mark, which over 2.5 gives its one blank in the usual way.
    std::unique_ptr<CTextLine> line(LineOf({PlacedWord(L"estimated", 10, 45), PlacedWord(L"16", 55, 6, 100, 7, 6),
                                            PlacedWord(L"in", 64, 8)}));
    const std::string runs = WStringToUtf8(CStructExcelWriter::MakeLineRuns(BlankMeasure, *line, line->x, false));
    EXPECT_NE(runs.find(">estimated</t>"), std::string::npos) << runs;
    EXPECT_NE(runs.find("> 16</t>"), std::string::npos) << runs;
    EXPECT_NE(runs.find("> in</t>"), std::string::npos) << runs;
}

// The recogniser made its words whole: words of a scanned page stay apart
// even where their boxes overlap.
TEST(StructSharedStrings, RecognisedWordsStayApartHoweverTheirBoxesMeet)
{
    UseBlankWidth(2.5f, true);
    CTextWord* first = PlacedWord(L"the", 10, 20);
    CTextWord* second = PlacedWord(L"went", 25, 20);
    // Without character boxes the words count as recognised ones. The second starts at 25, five
    // points before the first ends; an overlapping pair that has its boxes gets no blank, as the
    // overlap case above shows.
    first->charBoxes.clear();
    second->charBoxes.clear();
    std::unique_ptr<CTextLine> line(LineOf({first, second}));
    const std::string runs = WStringToUtf8(CStructExcelWriter::MakeLineRuns(BlankMeasure, *line, line->x, false));
    EXPECT_NE(runs.find("> went</t>"), std::string::npos) << runs;
}

TEST(StructSharedStrings, RunsCarryTheFontAndWithKeepFormattingTheStyle)
{
    UseBlankWidth(5.0f);
    std::unique_ptr<CTextWord> word(PlacedWord(L"word", 10, 30));
    word->style.bold = true;
    word->style.underline = true;
    // The values are chosen for their rounding: 10.7 is cut to 10, and red 0.5 is 127.5, cut to
    // 127 and written as 7f in lower case.
    word->style.size = 10.7f;
    word->red = 0.5;
    word->blue = 1.0;
    EXPECT_EQ(CStructExcelWriter::MakeWordRun(*word, 0, true),
              L"\n\t\t<r>\n\t\t\t<rPr>\n\t\t\t\t<b/>\n\t\t\t\t<u/>\n\t\t\t\t<sz val=\"10\"/>"
              L"\n\t\t\t\t<color rgb=\"FF7f00ff\"/><rFont val=\"Arial\"/>\n\t\t\t</rPr>"
              L"\n\t\t\t<t xml:space=\"preserve\">word</t>\n\t\t</r>");
    // The second argument is the number of blanks put before the text. Without formatting the run
    // keeps only its font name; size, colour, bold and underline are all absent.
    EXPECT_EQ(CStructExcelWriter::MakeWordRun(*word, 1, false),
              L"\n\t\t<r>\n\t\t\t<rPr><rFont val=\"Arial\"/>\n\t\t\t</rPr>"
              L"\n\t\t\t<t xml:space=\"preserve\"> word</t>\n\t\t</r>");

    // Sizes a spreadsheet accepts; page text and font names escaped.
    const std::pair<float, const char*> sizes[] = {{0.0f, "1"}, {0.4f, "1"}, {1000.0f, "409"}, {409.9f, "409"}};
    // The size is cut to a whole number and held between 1 and 409, so 0.4 rises to 1 while 409.9
    // and 1000 both end at 409.
    for (const auto& [size, written] : sizes) {
        word->style.size = size;
        EXPECT_NE(WStringToUtf8(CStructExcelWriter::MakeWordRun(*word, 0, true))
                      .find(std::string("<sz val=\"") + written + "\"/>"),
                  std::string::npos)
            << size;
    }
    word->text = L"A&B<C";
    word->style.fontName = L"Q\"&Co";
    // The font name stands in an attribute, so its quote has to be escaped along with the
    // ampersand; in the text the ampersand and the bracket are what count.
    const std::string run = WStringToUtf8(CStructExcelWriter::MakeWordRun(*word, 0, false));
    EXPECT_NE(run.find("<rFont val=\"Q&quot;&amp;Co\"/>"), std::string::npos) << run;
    EXPECT_NE(run.find(">A&amp;B&lt;C</t>"), std::string::npos) << run;
}

TEST(StructSharedStrings, LinesOfAPieceAreSeparatedByLineFeedsForWideGaps)
{
    UseBlankWidth(5.0f);
    struct Case {
        float between;     // from the first line's bottom to the second's top
        const char* text;  // all t texts of the item
        int blankRuns;
    };
    const Case cases[] = {
        {3.0f, "\nfirstsecond", 1},
        {25.0f, "\nfirst\n\n\nsecond", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        // ry = 100: the first line starts 12 points below it.
        auto* first = LineOf({PlacedWord(L"first", 10, 30, 112)});
        // The first line ends at 112 plus 12, which is 124, so the second starts exactly the
        // tested distance below it. At 3 points the two texts simply follow each other; at 25 they
        // are parted by three line feeds.
        auto* second = LineOf({PlacedWord(L"second", 10, 40, 124 + c.between)});
        std::unique_ptr<CTextLine> piece(Paragraph({first, second}));
        // The last numbers are the column's left edge and the row's top. The 12 points between the
        // row's top at 100 and the first line give the line feed that opens both expected texts.
        const std::string item =
            WStringToUtf8(CStructExcelWriter::MakeSharedStringItem(BlankMeasure, *piece, 10.0f, 100.0f, false));
        EXPECT_EQ(ItemText(item), c.text) << item;
        // Each wide gap is written as a run of its own with size 10 in black. Word runs carry no
        // size when formatting is off, so counting this text counts the gap runs only: one for the
        // space above, and a second where the lines are far apart.
        EXPECT_EQ(CountOf(item, "<sz val=\"10\"/>\n\t\t\t\t<color rgb=\"FF000000\"/><rFont val=\"Arial\"/>"),
                  c.blankRuns);
        // The closing tag with its line break and tab is seven characters long, so this says that
        // nothing follows it.
        EXPECT_EQ(item.rfind("\n\t</si>"), item.size() - 7);
    }
}

TEST(StructPackage, StyleSheetOfTheDefaultCellFormat)
{
    XlsxFixture f;
    // The call is made for its effect: asking for the number of a format registers it. The two
    // fixed cell formats come before it, which makes the count three.
    f.writer.CellStyleId(nsPDFData::CCellFmt());
    const std::string styles = WStringToUtf8(f.writer.BuildStylesXml());
    EXPECT_NE(styles.find("<cellXfs count=\"3\">"), std::string::npos);
    EXPECT_NE(styles.find("\n\t\t<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" "
                          "applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"left\" "
                          "vertical=\"top\"/></xf>"),
              std::string::npos)
        << styles;
    EXPECT_NE(styles.find("<fills count=\"2\">\n\t\t<fill><patternFill patternType=\"none\"/></fill>"
                          "\n\t\t<fill><patternFill patternType=\"gray125\"/></fill>\n\t</fills>"),
              std::string::npos);
    EXPECT_NE(styles.find("<borders count=\"2\">\n\t\t<border>\n\t\t\t<left/>"), std::string::npos);
    // Four thin sides are one complete border. The default cell format uses this built-in border
    // 1, so it adds none of its own, in line with the border count of two.
    EXPECT_EQ(CountOf(styles, "style=\"thin\"><color rgb=\"FF000000\"/>"), 4);
    EXPECT_NE(styles.find("<alignment vertical=\"center\" />"), std::string::npos);

    // Equal formats share one entry; a solid fill gets its own fill and cell format.
    EXPECT_EQ(f.writer.CellStyleId(nsPDFData::CCellFmt()), 2);
    nsPDFData::CCellFmt filled;
    // The colour parts run from 0 to 1 in the order red, green, blue; 0.5 is cut to 7f. The new
    // fill takes number 2, after the two fixed patterns, and the new cell format takes 3.
    filled.fill = nsPDFData::CCellFillAttr{1.0, 0.5, 0.0, 1.0, 2};
    EXPECT_EQ(f.writer.CellStyleId(filled), 3);
    const std::string more = WStringToUtf8(f.writer.BuildStylesXml());
    EXPECT_NE(more.find("<fgColor rgb=\"FFff7f00\"/><bgColor indexed=\"64\"/>"), std::string::npos) << more;
    EXPECT_NE(more.find("fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFill=\"1\" applyBorder=\"1\""),
              std::string::npos);
}

// The style sheet is usable even when no cell was ever written: the two fixed cell formats stand
// alone, and the string list has its frame and zero counts but no items.
TEST(StructPackage, ADocumentWithoutTextHasOnlyTheFixedFormatsAndNoStrings)
{
    XlsxFixture f;
    EXPECT_NE(WStringToUtf8(f.writer.BuildStylesXml()).find("<cellXfs count=\"2\">"), std::string::npos);
    EXPECT_EQ(f.writer.SharedStringsXmlUtf8(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><sst "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"0\" "
              "uniqueCount=\"0\">\n</sst>");
}

TEST(StructExcelWriter, PerPageWorkbookOfThreePages)
{
    XlsxFixture f(0, 0, 3);
    // The middle page has no words, and "+5" is a number, so one run covers an empty sheet, text
    // cells and a numeric cell.
    auto first = RowPage({L"a", L"+5"});
    auto second = RowPage({});
    auto third = RowPage({L"c"});
    ASSERT_TRUE(f.writer.AddPage(*first, 1));
    ASSERT_TRUE(f.writer.AddPage(*second, 2));
    ASSERT_TRUE(f.writer.AddPage(*third, 3));
    ASSERT_TRUE(f.writer.EndDocument()) << WStringToUtf8(f.writer.ErrorText());
    EXPECT_EQ(PackageProblems(f.output), "");
    // The writer's work folder must be gone once the package is finished.
    EXPECT_FALSE(fs::exists(f.dir / "temp" / "TempCreateDir"));

    const std::string rels = f.Part("xl/_rels/workbook.xml.rels");
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string expected;
    // The order of the lines is part of what is checked. Sheets come first, from the last to the
    // first, then the shared strings, the styles and the theme. The numbers follow the sheet
    // count: three sheets take 1 to 3, the theme 4, the styles 5 and the strings 6.
    const std::pair<const char*, const char*> lines[] = {
        {"rId3\" Type=\"", "worksheet\" Target=\"worksheets/sheet3.xml"},
        {"rId2\" Type=\"", "worksheet\" Target=\"worksheets/sheet2.xml"},
        {"rId1\" Type=\"", "worksheet\" Target=\"worksheets/sheet1.xml"},
        {"rId6\" Type=\"", "sharedStrings\" Target=\"sharedStrings.xml"},
        {"rId5\" Type=\"", "styles\" Target=\"styles.xml"},
        {"rId4\" Type=\"", "theme\" Target=\"theme/theme1.xml"},
    };
    for (const auto& [id, rest] : lines)
        expected += std::string("\n\t<Relationship Id=\"") + id + type + rest + "\"/>";
    EXPECT_NE(rels.find(expected), std::string::npos) << rels;

    const std::string workbook = f.Part("xl/workbook.xml");
    EXPECT_NE(workbook.find("<sheet name=\"Page1\" sheetId=\"1\" r:id=\"rId1\"/>\n\t\t<sheet name=\"Page2\" "
                            "sheetId=\"2\" r:id=\"rId2\"/>\n\t\t<sheet name=\"Page3\" sheetId=\"3\" r:id=\"rId3\"/>"),
              std::string::npos);
    const std::string app = f.Part("docProps/app.xml");
    EXPECT_NE(app.find("<vt:i4>3</vt:i4>"), std::string::npos);
    EXPECT_NE(app.find("<vt:vector size=\"3\" baseType=\"lpstr\">"), std::string::npos);
    // The brackets of this part name are escaped because unzip would otherwise read them as a set
    // of characters.
    const std::string types = f.Part("\\[Content_Types\\].xml");
    EXPECT_LT(types.find("/xl/worksheets/sheet1.xml"), types.find("/xl/worksheets/sheet3.xml"));
    EXPECT_EQ(CountOf(f.Part("xl/worksheets/sheet1.xml"), "tabSelected"), 1);
    EXPECT_EQ(CountOf(f.Part("xl/worksheets/sheet3.xml"), "tabSelected"), 0);
    EXPECT_NE(f.Part("xl/worksheets/sheet2.xml").find("<sheetData/>"), std::string::npos);
    // The three strings are "a", "5" and "c": the number counts too, and the empty page adds none.
    EXPECT_NE(f.Part("xl/sharedStrings.xml").find("count=\"3\" uniqueCount=\"3\""), std::string::npos);

    // The package checks above have run by now, so without the Python library only the read-back
    // is lost.
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed: the read-back is skipped";
    // In the read-back the cells of a row are joined by points, so "a.5" is the text a beside the
    // number 5.
    EXPECT_EQ(OpenpyxlSheets(f.output), "Page1: a.5\nPage2: \nPage3: c\n");
}

TEST(StructExcelWriter, PagesThatNeverArriveLeaveNoSheetAndLoseNothingElse)
{
    // Per page: ordinals 1 and 3 give two sheets, named after the pages.
    XlsxFixture perPage(0, 0, 3);
    auto first = RowPage({L"one"});
    auto third = RowPage({L"three"});
    // Three pages were announced but the second never comes. The ordinal names the sheet, while
    // the sheet number simply counts on, which is why "Page3" carries sheet number 2.
    ASSERT_TRUE(perPage.writer.AddPage(*first, 1));
    ASSERT_TRUE(perPage.writer.AddPage(*third, 3));
    ASSERT_TRUE(perPage.writer.EndDocument());
    EXPECT_EQ(PackageProblems(perPage.output), "");
    EXPECT_EQ(CountOf(perPage.Part("xl/workbook.xml"), "<sheet "), 2);
    EXPECT_EQ(CountOf(perPage.Part("\\[Content_Types\\].xml"), "/xl/worksheets/sheet"), 2);
    EXPECT_NE(perPage.Part("xl/workbook.xml").find("name=\"Page3\" sheetId=\"2\""), std::string::npos);

    // One sheet: the last page of the list failed, the sheet is still written.
    XlsxFixture oneSheet(1, 0, 3);
    // The same pages are added to a second writer, so adding a page must leave it usable. Two of
    // the three announced pages arrive, and the missing last one must not keep the sheet from
    // being written.
    ASSERT_TRUE(oneSheet.writer.AddPage(*first, 1));
    ASSERT_TRUE(oneSheet.writer.AddPage(*third, 2));
    ASSERT_TRUE(oneSheet.writer.EndDocument());
    EXPECT_EQ(PackageProblems(oneSheet.output), "");
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed: the read-back is skipped";
    EXPECT_EQ(OpenpyxlSheets(perPage.output), "Page1: one\nPage3: three\n");
    // The two bars enclose an empty row: pages merged into one sheet are parted by one.
    EXPECT_EQ(OpenpyxlSheets(oneSheet.output), "Sheet1: one||three\n");
}

TEST(StructExcelWriter, AWorkbookWithoutPagesHasOneEmptySheet)
{
    // Both layouts must end alike without a page. A workbook needs at least one sheet, so one
    // called "Sheet1" is made up, and together with the theme, the styles and the strings it
    // brings the relationships to rId4.
    for (int oneSheet : {0, 1}) {
        SCOPED_TRACE(oneSheet);
        XlsxFixture f(oneSheet, 0, 0);
        ASSERT_TRUE(f.writer.EndDocument());
        EXPECT_EQ(PackageProblems(f.output), "");
        EXPECT_NE(f.Part("xl/workbook.xml").find("<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"),
                  std::string::npos);
        EXPECT_NE(f.Part("xl/worksheets/sheet1.xml").find("<sheetData/>"), std::string::npos);
        EXPECT_NE(f.Part("xl/_rels/workbook.xml.rels").find("Id=\"rId4\""), std::string::npos);
        if (HaveOpenpyxl()) {
            EXPECT_EQ(OpenpyxlSheets(f.output), "Sheet1: \n");
        }
    }
}

TEST(StructExcelWriter, TheNextDocumentStartsAfresh)
{
    XlsxFixture f(0, 1, 1);
    auto page = RowPage({L"x", L"y"});
    ASSERT_TRUE(f.writer.AddPage(*page, 1));
    EXPECT_EQ(f.writer.SharedStringCount(), 2);
    ASSERT_TRUE(f.writer.EndDocument());
    const fs::path second = f.dir / "second.xlsx";
    // The same writer starts again in the same work folder. Strings, formats and sheets of the
    // first document must be gone, and no worksheet of its own may be lying in the folder, or it
    // would end up in the second package.
    ASSERT_TRUE(f.writer.BeginDocument(kProgramFolder, Wide(f.dir / "temp"), 1, FORMAT_XLSX, Wide(second), 0, 0));
    EXPECT_EQ(f.writer.SharedStringCount(), 0);
    EXPECT_TRUE(f.writer.FormatList().empty());
    EXPECT_TRUE(f.writer.SheetList().empty());
    EXPECT_FALSE(fs::exists(f.dir / "temp" / "TempCreateDir" / "xl" / "worksheets" / "sheet1.xml"));
}

// Writers on one thread keep their own settings and measure: a writer begun
// after another, for another format, changes nothing of the first's output.
TEST(StructExcelWriter, AWriterBegunLaterLeavesTheFirstAsItWas)
{
    XlsxFixture f(0, 0, 1);
    pwtest::TempDir other;
    CStructExcelWriter later;
    // The later writer differs in format, layout and formatting, and no measure is set on it, so
    // any setting the two shared would show in the first one's output.
    ASSERT_TRUE(later.BeginDocument(kProgramFolder, Wide(other.path()), 1, FORMAT_CSV, Wide(other.path()), 1, 1));

    // 6 pt apart: one piece, whose gap is one blank of the fixture's 5 pt.
    auto page = std::make_unique<nsPDFData::CTextPage>();
    FillPage(*page, {LineOf({PlacedWord(L"one", 50, 30), PlacedWord(L"two", 86, 30)})});
    ASSERT_TRUE(f.writer.AddPage(*page, 1));
    // The words are made a second time because the first line now belongs to the page. Formatting
    // is off in the expected runs, as the fixture was begun, although the later writer was begun
    // with it on.
    std::unique_ptr<CTextLine> same(LineOf({PlacedWord(L"one", 50, 30), PlacedWord(L"two", 86, 30)}));
    EXPECT_EQ(LastItem(f.writer),
              "\n\t<si>" + WStringToUtf8(CStructExcelWriter::MakeLineRuns(BlankMeasure, *same, 50, false)) +
                  "\n\t</si>");
    // Per-page XLSX as begun, not the later writer's one-sheet CSV.
    EXPECT_EQ(f.writer.SheetList().size(), 1u);
    ASSERT_TRUE(f.writer.EndDocument());
    EXPECT_TRUE(fs::exists(f.output));
    ASSERT_TRUE(later.EndDocument());
    // No page was added to the later writer, and its merged file then holds a single empty field.
    EXPECT_EQ(ReadBytes(other / "sheet.csv"), "\"\"");
}

// A page's tables built on another thread before the page is added give the
// very bytes of a page added whole, in every layout of both formats.
TEST(StructExcelWriter, TablesBuiltAheadOnAnotherThreadWriteWhatThePageWrites)
{
    // Makes the pages afresh on each call, so the two runs being compared cannot influence each
    // other through shared page objects. The last page has no words.
    const auto pages = [] {
        std::vector<std::unique_ptr<nsPDFData::CTextPage>> made;
        made.push_back(RowPage({L"Name", L"Größe", L"12,5"}));
        made.push_back(std::make_unique<nsPDFData::CTextPage>());
        FillPage(*made.back(),
                 {LineOf({PlacedWord(L"wide", 40.0f, 120.0f, 80.0f), PlacedWord(L"x", 300.0f, 8.0f, 80.0f)}),
                  LineOf({PlacedWord(L"below", 40.0f, 30.0f, 140.0f), PlacedWord(L"far", 200.0f, 20.0f, 140.0f)})});
        made.push_back(RowPage({}));
        return made;
    };
    // The output's files, name by name: the XLSX package's parts or the CSV files.
    const auto write = [&](int format, int oneSheet, bool ahead) {
        pwtest::TempDir dir;
        // XLSX output is a file, but CSV output is a folder, which has to exist before the
        // document is begun.
        const fs::path output = format == FORMAT_XLSX ? dir / "out.xlsx" : dir / "csv";
        if (format == FORMAT_CSV)
            fs::create_directory(output);
        CStructExcelWriter writer;
        writer.SetTextMeasure(BlankMeasure);
        UseBlankWidth(5.0f);
        const auto made = pages();
        EXPECT_TRUE(writer.BeginDocument(kProgramFolder, Wide(dir.path()), static_cast<int>(made.size()), format,
                                         Wide(output), oneSheet, 1));
        for (std::size_t i = 0; i < made.size(); ++i) {
            const int ordinal = static_cast<int>(i) + 1;
            if (!ahead) {
                EXPECT_TRUE(writer.AddPage(*made[i], ordinal));
                continue;
            }
            std::unique_ptr<StructPageTables> tables;
            // The thread is joined at once, so nothing runs at the same time here. What is tested
            // is that building tables does not lean on anything tied to the writer's thread.
            std::thread([&] { tables = BuildStructPageTables(*made[i]); }).join();
            EXPECT_TRUE(writer.AddPageTables(*tables, ordinal));
        }
        EXPECT_TRUE(writer.EndDocument());
        std::map<std::string, std::string> files;
        // For CSV the files found in the folder are collected under their names, so a missing or
        // extra file fails the comparison as surely as different bytes.
        if (format == FORMAT_CSV) {
            for (const auto& entry : fs::directory_iterator(output))
                files[entry.path().filename().string()] = ReadBytes(entry.path());
        } else {
            for (const char* part : {"xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                                     "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                     "xl/worksheets/sheet3.xml"})
                files[part] = ZipEntry(output, part);
        }
        return files;
    };
    for (const int format : {FORMAT_XLSX, FORMAT_CSV}) {
        for (const int oneSheet : {0, 1}) {
            SCOPED_TRACE(std::to_string(format) + (oneSheet ? " one sheet" : " per page"));
            const auto whole = write(format, oneSheet, false);
            // Two empty results would be equal as well, so the first run has to have produced
            // something.
            EXPECT_FALSE(whole.empty());
            EXPECT_EQ(write(format, oneSheet, true), whole);
        }
    }
}

TEST(StructExcelWriter, FailuresFailTheDocumentAndLeaveNoOutput)
{
    pwtest::TempDir dir;
    CStructExcelWriter writer;
    // An incomplete template.
    EXPECT_FALSE(writer.BeginDocument(Wide(dir.path()), Wide(dir.path()), 1, FORMAT_XLSX, Wide(dir / "a.xlsx"), 0, 0));
    // The temporary folder served as program folder and holds no template. The start is refused
    // with a message that says so, and no work folder stays behind.
    EXPECT_NE(WStringToUtf8(writer.ErrorText()).find("template"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "TempCreateDir"));

    // An output folder that disappears: the archive cannot be written.
    fs::create_directory(dir / "gone");
    const fs::path output = dir / "gone" / "out.xlsx";
    // The same writer object can begin a document after a start that failed.
    ASSERT_TRUE(writer.BeginDocument(kProgramFolder, Wide(dir.path()), 1, FORMAT_XLSX, Wide(output), 1, 0));
    auto page = RowPage({L"a"});
    ASSERT_TRUE(writer.AddPage(*page, 1));
    // This call removes a folder only if it is empty, so the writer must not have put anything
    // into the output folder before the end of the document.
    fs::remove(dir / "gone");
    // The failure shows only now, when the archive is written. The work folder must be cleaned up
    // in this case too.
    EXPECT_FALSE(writer.EndDocument());
    EXPECT_FALSE(writer.ErrorText().empty());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(dir / "TempCreateDir"));

    // CSV into a folder that disappears after the start.
    fs::create_directory(dir / "csv");
    ASSERT_TRUE(writer.BeginDocument(kProgramFolder, Wide(dir.path()), 2, FORMAT_CSV, Wide(dir / "csv"), 0, 0));
    EXPECT_FALSE(fs::exists(dir / "TempCreateDir"));
    ASSERT_TRUE(writer.AddPage(*page, 1));
    // Here the folder is removed with its contents, since the first page's file is already in it.
    // Per-page CSV writes each page as it is added, so the next page is the call that fails.
    fs::remove_all(dir / "csv");
    EXPECT_FALSE(writer.AddPage(*page, 2));
    // A start with a missing output folder is refused straight away, without waiting for a page.
    EXPECT_FALSE(writer.BeginDocument(kProgramFolder, Wide(dir.path()), 1, FORMAT_CSV, Wide(dir / "csv"), 1, 0));
}

TEST(StructCsv, FieldsRecordsAndFileNames)
{
    UseBlankWidth(2.5f);
    TableBuilder b;
    struct Case {
        const char* name;
        std::vector<std::vector<std::wstring>> cells;  // empty text: no cell
        const char* text;
    };
    // Each field is followed by a comma, the last one too, and each record ends in a line feed. A
    // slot without a cell writes nothing before its comma, whereas a table without any rows gives
    // one quoted empty field.
    const Case cases[] = {
        {"one row", {{L"a", L"b"}}, "\"a\",\"b\",\n"},
        {"quote", {{L"say \"hi\""}}, "\"say \"\"hi\"\"\",\n"},
        {"gaps", {{L"", L"x"}, {L"y", L""}}, ",\"x\",\n\"y\",,\n"},
        {"empty", {}, "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTable table;
        // A case without rows keeps the plain default table, because there is no first row to take
        // the number of columns from.
        if (!c.cells.empty()) {
            table = TableBuilder::Empty(static_cast<int>(c.cells.size()), static_cast<int>(c.cells[0].size()));
            for (std::size_t r = 0; r < c.cells.size(); ++r)
                for (std::size_t col = 0; col < c.cells[r].size(); ++col)
                    if (!c.cells[r][col].empty())
                        b.Put(table, static_cast<int>(r) + 1, static_cast<int>(col) + 1,
                              b.Piece(c.cells[r][col], 20, 12));
        }
        EXPECT_EQ(WStringToUtf8(BuildStructCsvText(BlankMeasure, table)), c.text);
    }

    // Words 3 pt apart (a blank 2.5 pt) take one blank, 0.5 pt apart none; lines
    // of a piece take a line feed only for 10 pt or more between them.
    std::unique_ptr<CTextLine> spaced(LineOf({PlacedWord(L"a", 10, 10), PlacedWord(L"b", 23, 10),
                                              PlacedWord(L"c", 33.5f, 10)}));
    EXPECT_EQ(StructCsvLineText(BlankMeasure, *spaced, 10.0f), L"a bc");
    // The lines are 12 high: "top" ends at 112 and "near" starts 3 points later, so they join
    // without a break. "near" ends at 127 and "far" starts at 137, exactly the 10 points that
    // bring the line feed.
    auto* top = LineOf({PlacedWord(L"top", 10, 20, 100)});
    auto* near = LineOf({PlacedWord(L"near", 10, 20, 115)});
    auto* far = LineOf({PlacedWord(L"far", 10, 20, 137)});
    std::unique_ptr<CTextLine> paragraph(Paragraph({top, near, far}));
    paragraph->SetBox(RectF{10, 100, 20, 49});
    CShowCell cell;
    cell.source = paragraph.get();
    EXPECT_EQ(StructCsvCellField(BlankMeasure, cell, 10.0f, 100.0f), L"\"topnear\nfar\"");
    // A paragraph of one line keeps its words.
    std::unique_ptr<CTextLine> single(Paragraph({LineOf({PlacedWord(L"only", 10, 20, 100)})}));
    cell.source = single.get();
    EXPECT_EQ(StructCsvCellField(BlankMeasure, cell, 10.0f, 100.0f), L"\"only\"");
}

TEST(StructCsv, WordTextsDoubleTheirQuotesAndFieldsTakeOnePairAround)
{
    UseBlankWidth(2.5f);
    // Quotes are doubled here but no pair is put around the word, since a field may consist of
    // several words and is enclosed once as a whole.
    const std::pair<std::wstring, std::wstring> words[] = {
        {L"", L""}, {L"plain", L"plain"}, {L"\"", L"\"\""}, {L"a\"\"b", L"a\"\"\"\"b"}};
    for (const auto& [text, written] : words) {
        std::unique_ptr<CTextWord> word(PlacedWord(text, 10, 10));
        EXPECT_EQ(StructCsvWordText(*word), written);
    }
    EXPECT_EQ(CsvLineFeed(), L"\n");

    // Lines of a piece 10 pt or more apart are parted by one line feed; the
    // single-line text of a cell without a source is empty.
    auto* first = LineOf({PlacedWord(L"say \"a\"", 10, 30, 100)});
    // The first line ends at 112, so this one follows 13 points later, beyond the 10 that call for
    // a line feed.
    auto* second = LineOf({PlacedWord(L"b", 10, 10, 125)});
    std::unique_ptr<CTextLine> paragraph(Paragraph({first, second}));
    paragraph->SetBox(RectF{10, 100, 30, 37});
    CShowCell cell;
    cell.source = paragraph.get();
    EXPECT_EQ(StructCsvMultiLineText(BlankMeasure, cell, 10.0f, 100.0f), L"say \"\"a\"\"\nb");
    // The field is the multi-line text with one pair of quotes around it. The inner quotes were
    // doubled word by word before and must not be doubled again.
    EXPECT_EQ(StructCsvCellField(BlankMeasure, cell, 10.0f, 100.0f), L"\"say \"\"a\"\"\nb\"");
    CShowCell none;
    EXPECT_EQ(StructCsvSingleLineText(BlankMeasure, none, 0.0f), L"");
    // A cell that exists but has no source still writes its pair of quotes, unlike a grid slot
    // without a cell, which leaves nothing between the commas.
    EXPECT_EQ(StructCsvCellField(BlankMeasure, none, 0.0f, 0.0f), L"\"\"");
}

TEST(StructCsv, PerPageFilesByOrdinalAndOneMergedFile)
{
    pwtest::TempDir dir;
    CStructExcelWriter writer;
    auto first = RowPage({L"a", L"b", L"c"});
    auto second = RowPage({L"Größe", L"x"});
    auto empty = RowPage({});

    fs::create_directory(dir / "pages");
    ASSERT_TRUE(writer.BeginDocument(kProgramFolder, Wide(dir.path()), 3, FORMAT_CSV, Wide(dir / "pages"), 0, 0));
    ASSERT_TRUE(writer.AddPage(*first, 1));
    ASSERT_TRUE(writer.AddPage(*second, 2));
    ASSERT_TRUE(writer.AddPage(*empty, 3));
    ASSERT_TRUE(writer.EndDocument());
    // Files are named after the page's ordinal, and a page without words still gets a file.
    EXPECT_EQ(ReadBytes(dir / "pages" / "Page1.csv"), "\"a\",\"b\",\"c\",\n");
    EXPECT_EQ(ReadBytes(dir / "pages" / "Page2.csv"), "\"Größe\",\"x\",\n");
    EXPECT_EQ(ReadBytes(dir / "pages" / "Page3.csv"), "\"\"");

    fs::create_directory(dir / "one");
    ASSERT_TRUE(writer.BeginDocument(kProgramFolder, Wide(dir.path()), 3, FORMAT_CSV, Wide(dir / "one"), 1, 0));
    ASSERT_TRUE(writer.AddPage(*first, 1));
    ASSERT_TRUE(writer.AddPage(*second, 2));
    ASSERT_TRUE(writer.EndDocument());
    const fs::path merged = dir / "one" / "sheet.csv";
    // The widest page decides the number of columns for the whole file: the second page's record
    // is filled up to three fields, and the pages are parted by a record of empty fields.
    EXPECT_EQ(ReadBytes(merged), "\"a\",\"b\",\"c\",\n,,,\n\"Größe\",\"x\",,\n");

    // Python's csv module reads the file as UTF-8, without a byte-order mark.
    EXPECT_EQ(CsvRecords(merged), "a.b.c.|...|Größe.x..\n");

    fs::create_directory(dir / "none");
    ASSERT_TRUE(writer.BeginDocument(kProgramFolder, Wide(dir.path()), 0, FORMAT_CSV, Wide(dir / "none"), 1, 0));
    ASSERT_TRUE(writer.EndDocument());
    // The merged file is written even if the document has no pages.
    EXPECT_EQ(ReadBytes(dir / "none" / "sheet.csv"), "\"\"");
}

// One sheet of all pages is written from spooled copies of the pages'
// tables, one table at a time, with each page gone once added: the sheet,
// its strings and styles, and the CSV file must be exactly what merging the
// live tables into one gives. The pages differ in their number of columns
// and rows, the first has no text, and one word is a number.
TEST(StructExcelWriter, OneSheetFromSpooledTablesIsTheMergedTable)
{
    using PageMaker = std::function<std::unique_ptr<nsPDFData::CTextPage>()>;
    // The pages are kept as functions because each is needed twice for every format: once for the
    // reference, which holds them all, and once for the writer under test.
    const std::vector<PageMaker> makers = {
        [] { return RowPage({}); },
        [] { return RowPage({L"Name", L"Größe & <Maß>", L"12,5"}); },
        [] {
            auto page = std::make_unique<nsPDFData::CTextPage>();
            FillPage(*page, {LineOf({PlacedWord(L"wide", 40.0f, 120.0f, 80.0f), PlacedWord(L"x", 300.0f, 8.0f, 80.0f)}),
                             LineOf({PlacedWord(L"below", 40.0f, 30.0f, 140.0f, 20.0f, 14.0f),
                                     PlacedWord(L"far", 200.0f, 20.0f, 140.0f),
                                     PlacedWord(L"farther", 420.0f, 50.0f, 140.0f)})});
            return page;
        },
        [] { return RowPage({L"last"}); },
    };

    for (const int format : {FORMAT_XLSX, FORMAT_CSV}) {
        SCOPED_TRACE(format);
        // The tables merged in memory, written by a writer of its own.
        pwtest::TempDir referenceDir;
        CStructExcelWriter reference;
        fs::create_directory(referenceDir / "out");
        // The reference is begun with formatting on, like the writer it is compared with. It is
        // never ended: only its text builders are used, and no package comes from it.
        ASSERT_TRUE(reference.BeginDocument(kProgramFolder, Wide(referenceDir.path()), 1, format,
                                            Wide(referenceDir / "out"), 0, 1));
        reference.SetTextMeasure(BlankMeasure);
        UseBlankWidth(5.0f);
        // The pages are held for the whole comparison, since the merged table is built from them
        // and read afterwards.
        std::vector<std::unique_ptr<nsPDFData::CTextPage>> live;
        StructTableStore store;
        TableList tables;
        for (const PageMaker& make : makers) {
            live.push_back(make());
            // One region covering the full page, so the tables are taken from all of it.
            std::vector<RegionBox> region(1);
            region[0].x = live.back()->x;
            region[0].y = live.back()->y;
            region[0].width = live.back()->width;
            region[0].height = live.back()->height;
            BuildRegionTables(region, *live.back(), tables, store);
        }
        CTable merged;
        MergeTablesIntoOne(merged, tables);
        // Without this check two empty results would agree and prove nothing.
        ASSERT_FALSE(merged.cells.empty());

        pwtest::TempDir dir;
        CStructExcelWriter writer;
        const fs::path output = format == FORMAT_XLSX ? dir / "out.xlsx" : dir / "csv";
        if (format == FORMAT_CSV)
            fs::create_directory(output);
        ASSERT_TRUE(writer.BeginDocument(kProgramFolder, Wide(dir.path()), static_cast<int>(makers.size()), format,
                                         Wide(output), 1, 1));
        writer.SetTextMeasure(BlankMeasure);
        UseBlankWidth(5.0f);
        for (std::size_t i = 0; i < makers.size(); ++i) {
            auto page = makers[i]();
            ASSERT_TRUE(writer.AddPage(*page, static_cast<int>(i) + 1));
        }  // each page is gone before the next comes
        ASSERT_TRUE(writer.EndDocument());

        if (format == FORMAT_CSV) {
            EXPECT_EQ(ReadBytes(output / "sheet.csv"), WStringToUtf8(BuildStructCsvText(BlankMeasure, merged)));
            continue;
        }
        // This has to come before the two checks below, because building the worksheet is what
        // fills the reference's strings and formats.
        EXPECT_EQ(ZipEntry(output, "xl/worksheets/sheet1.xml"), WStringToUtf8(reference.BuildWorksheetXml(1, merged)));
        EXPECT_EQ(ZipEntry(output, "xl/sharedStrings.xml"), reference.SharedStringsXmlUtf8());
        EXPECT_EQ(ZipEntry(output, "xl/styles.xml"), WStringToUtf8(reference.BuildStylesXml()));
        EXPECT_EQ(PackageProblems(output), "");
    }
}

// A table read back from the spool writes the same worksheet, strings and
// styles as the table itself: pieces of several lines (whose gaps count from
// the column and the row), styled and coloured words, numbers, filled and
// bordered formats, children that are not words, and slots of every kind.
TEST(StructTableSpool, ATableReadBackWritesWhatTheTableWrites)
{
    TableBuilder b;
    CTable table = TableBuilder::Empty(3, 3);
    // The piece's two lines start at 14 and 18, away from the column's edge at 0, and at 112 and
    // 150, away from the row's top at 100, so blanks and line feeds depend on positions that have
    // to survive the spool.
    auto* first = LineOf({PlacedWord(L"first", 14, 30, 112)});
    CTextWord* bold = PlacedWord(L"bold <&>", 60, 40, 112, 12, 13.5f);
    bold->style.bold = true;
    bold->style.underline = true;
    bold->red = 0.5;
    first->children.push_back(bold);
    auto* second = LineOf({PlacedWord(L"second", 18, 40, 150)});
    auto piece = std::unique_ptr<CTextLine>(Paragraph({first, second}));
    b.Put(table, 1, 1, piece.get());
    b.Put(table, 2, 2, b.Piece(L"1.234,5", 40.0f, 14.0f));
    // Built by hand because the line helper takes words alone. The inner line makes the piece more
    // than one word, even though just one word can be seen in it.
    auto* mixed = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
    mixed->children.push_back(PlacedWord(L"only", 30, 20));
    mixed->children.push_back(new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE));  // not a word: no single word
    auto owned = std::unique_ptr<CTextLine>(mixed);
    b.Put(table, 3, 3, mixed);
    // These values differ from the defaults, one or more in each part of the format: fill, border,
    // alignment. A part the spool left out would come back as its default and change the styles.
    table.cells[1].format.fill.kind = 2;
    table.cells[1].format.fill.green = 0.25;
    table.cells[1].format.borders.topStyle = -1;
    table.cells[1].format.alignment.horizontal = 2;
    table.cells[2].format.alignment.numberFormat = 3;
    // With this the grid has slots with cells, slots without and a covered one.
    table.grid[0][2].index = nsPDFData::STRUCT_SLOT_COVERED;

    StructTableSpool spool;
    // An empty table goes in first, so the one under test does not lie at the start of the spool
    // and has to be found by its index.
    spool.Add(CTable());
    spool.Add(table);
    ASSERT_EQ(spool.Tables().size(), 2u);
    EXPECT_EQ(spool.Tables()[1].rows, 3u);
    EXPECT_EQ(spool.Tables()[1].cells, 3u);
    // Each column has one piece, so the widest in a column is simply that piece's width. The
    // figures can be read from the list without loading the table.
    EXPECT_EQ(spool.Tables()[1].widestInColumn, (std::vector<float>{piece->width, 40.0f, mixed->width}));
    StructTableSpool::Loaded loaded;
    ASSERT_TRUE(spool.Load(1, loaded));
    EXPECT_EQ(loaded.table.grid, table.grid);
    EXPECT_EQ(loaded.table.rowPositions, table.rowPositions);
    EXPECT_EQ(loaded.table.columnPositions, table.columnPositions);
    // The three source lines come back with the table, which has to refer to these copies and not
    // to the lines it was saved from.
    EXPECT_EQ(loaded.pieces.size(), 3u);

    // Sizes, colours and underlines reach the output only when formatting is kept, so the second
    // round is what proves that the word styles came back.
    for (const int keepFormatting : {0, 1}) {
        SCOPED_TRACE(keepFormatting);
        // Each side gets its own writer, so both number their strings and formats from the start
        // and the texts can be compared as a whole.
        XlsxFixture original(0, keepFormatting);
        XlsxFixture copy(0, keepFormatting);
        const std::wstring expected = original.writer.BuildWorksheetXml(1, table);
        EXPECT_EQ(copy.writer.BuildWorksheetXml(1, loaded.table), expected);
        EXPECT_EQ(copy.writer.SharedStringsXmlUtf8(), original.writer.SharedStringsXmlUtf8());
        EXPECT_EQ(copy.writer.BuildStylesXml(), original.writer.BuildStylesXml());
        EXPECT_EQ(BuildStructCsvText(BlankMeasure, loaded.table), BuildStructCsvText(BlankMeasure, table));
    }
    // Loading into an object already in use must replace its content: the three cells of the
    // earlier load are gone.
    ASSERT_TRUE(spool.Load(0, loaded));
    EXPECT_TRUE(loaded.table.cells.empty());
    // Two tables were added, so index 2 is past the end and is refused.
    EXPECT_FALSE(spool.Load(2, loaded));
}

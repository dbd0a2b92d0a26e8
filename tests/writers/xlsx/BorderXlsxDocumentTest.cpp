// The border-table XLSX document: text rows, tables with merges, the faults
// of damaged tables, numbers, hyperlinks, sheets and the finished package,
// read back by openpyxl and the office suite where they are installed.
#include "writers/xlsx/BorderExcelWriter.h"

#include "model/Encoding.h"
#include "model/TextPage.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/TempDir.h"
#include "tests/writers/xlsx/BorderTestSupport.h"

#include <gtest/gtest.h>


using namespace bordertest;
namespace fs = std::filesystem;

namespace {

// The source tree serves as the program folder, which the document needs before it is ready:
// FailsWithoutLeavingAFile points this setting at a folder that does not exist and gets Ready()
// false.
const std::wstring kProgramFolder = Utf8ToWString(PW_SOURCE_DIR);

// The two sheet modes are set as opposites, so a test picks one with `oneSheet` alone. The output
// path is the same for every document made from one temp folder, so a test that finishes several
// must remove out.xlsx in between.
BorderXlsxSettings Settings(const pwtest::TempDir& temp, bool keepFormatting = false, bool oneSheet = true)
{
    BorderXlsxSettings settings;
    settings.tempFolder = docxtest::Wide(temp.path());
    settings.programFolder = kProgramFolder;
    settings.outputPath = docxtest::Wide(temp / "out.xlsx");
    settings.measure = pwtest::FakeMeasure;
    settings.oneSheet = oneSheet;
    settings.perPageSheets = !oneSheet;
    settings.keepFormatting = keepFormatting;
    return settings;
}

// The row element of sheet row `row`, with its cells.
std::wstring Row(const std::wstring& rows, int row)
{
    // The closing quote belongs to the search text: without it, looking for row 1 would also match
    // row 10.
    const std::wstring start = L"<row r=\"" + std::to_wstring(row) + L"\"";
    const std::size_t at = rows.find(start);
    if (at == std::wstring::npos)
        return std::wstring();
    // The 6 is the length of "</row>", so the returned text includes the end tag and can be
    // compared with a whole row element. A row that is not there gives an empty string, which
    // WritesATableAsRowsWithMerges uses to show that no row 8 was written.
    return rows.substr(at, rows.find(L"</row>", at) + 6 - at);
}

// The text between the first `start` and the next `end` after it.
std::wstring Between(const std::wstring& text, const std::wstring& start, const std::wstring& end)
{
    const std::size_t from = text.find(start);
    if (from == std::wstring::npos)
        return std::wstring();
    const std::size_t begin = from + start.size();
    // When `end` is missing, the count stays larger than what is left and substr returns the rest
    // of the text.
    return text.substr(begin, text.find(end, begin) - begin);
}

// The search moves on by one character, not by the needle's length, so overlapping matches count
// separately: "aa" is found twice in "aaa".
int Count(const std::wstring& text, const std::wstring& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Four text lines and then a 2 x 3 table whose first row merges columns 2
// and 3; rows 20 and 30 points high.
void AddLinesAndTable(nsPDFData::CTextPage& page)
{
    // Three row lines bound two rows (120 - 100 = 20 and 150 - 120 = 30 points), and four column
    // lines bound three columns of 55, 11 and 100 points. Cells count rows and columns from 1. The
    // cell at row 2, column 2 has no content on purpose, to show that an empty cell is still
    // written.
    AddGroup(page, {Line({Word(L"one")}), Line({Word(L"two")}), Line({Word(L"three")}), Line({Word(L"four")}),
                    Table({100, 120, 150}, {0, 55, 66, 166},
                          {Cell(1, 1, 1, 1, {L"a"}), Cell(1, 2, 1, 3, {L"merged"}), Cell(2, 1, 2, 1, {L"b"}),
                           Cell(2, 2, 2, 2), Cell(2, 3, 2, 3, {L"c"})})});
}

}  // namespace

// Runs the same page with text outside tables switched on and off. Off, the page is still
// accepted, but it leaves no row, not even the blank one after a group, and no shared string.
TEST(BorderXlsxDocument, WritesTextLinesAsRowsOfColumnA)
{
    pwtest::TempDir temp;
    for (const bool textOutside : {true, false}) {
        BorderXlsxSettings settings = Settings(temp);
        settings.textOutsideTables = textOutside;
        CBorderXlsxDocument document(settings);
        ASSERT_TRUE(document.Ready());
        nsPDFData::CTextPage page;
        // A blank's gap between the two words: one blank.
        nsPDFData::CTextLine* first = Line({WordAt(L"Hello", 0), WordAt(L"world", 28)});
        first->height = 20.0f;
        AddGroup(page, {first, Line({Word(L"Second")})});
        ASSERT_TRUE(document.AddPage(page, 1));
        const std::wstring& rows = document.RowsText();
        if (!textOutside) {
            EXPECT_EQ(rows, L"");
            EXPECT_EQ(document.SharedStringCount(), 0);
            continue;
        }
        // Two rows for the two lines and a third, blank one that closes the group.
        EXPECT_EQ(document.Sheet().rowCount, 3);
        // A row is as high as its tallest word, at least its line's box.
        EXPECT_EQ(Row(rows, 1), L"<row r=\"1\" spans=\"1:1\" ht=\"20.000\" customHeight=\"1\"><c r=\"A1\" s=\"1\" "
                                L"t=\"s\"><v>0</v></c></row>");
        // Shared strings are numbered from 0 in the order they are added, so the second line
        // refers to string 1.
        EXPECT_NE(Row(rows, 2).find(L"<c r=\"A2\" s=\"1\" t=\"s\"><v>1</v></c>"), std::wstring::npos);
        EXPECT_EQ(Row(rows, 3), L"<row r=\"3\" spans=\"1:1\" ht=\"13.000\" customHeight=\"1\"></row>");
        // The blank between two words is written at the start of the later word's run, not at the
        // end of the earlier one.
        EXPECT_NE(document.Package().SharedStringItems().find(L"> world</t>"), std::wstring::npos);
    }
}

TEST(BorderXlsxDocument, CountsGapsInPageDistances)
{
    // Cells show text at 10 points without keep formatting, but the gap
    // between two 24-point words is still one blank (6 points) on the page.
    pwtest::TempDir temp;
    CBorderXlsxDocument document(Settings(temp));
    nsPDFData::CTextPage page;
    // "Quarterly" ends at 9 * 24 * 0.5 = 108 and "report" starts at 114, which leaves the gap of 6
    // points. The expected text below has runs of size 10 and exactly one blank before "report",
    // so the gap must be judged by the size of the words on the page, not by the size shown in the
    // cell.
    AddGroup(page, {Line({WordAt(L"Quarterly", 0, 24), WordAt(L"report", 114, 24)})});
    ASSERT_TRUE(document.AddPage(page, 1));
    EXPECT_NE(document.Package().SharedStringItems().find(L">Quarterly</t></r><r><rPr><sz val=\"10\"/><color "
                                                          L"rgb=\"FF000000\"/><rFont val=\"Arial\"/></rPr><t "
                                                          L"xml:space=\"preserve\"> report</t>"),
              std::wstring::npos)
        << Utf8(document.Package().SharedStringItems());
}

TEST(BorderXlsxDocument, WritesATableAsRowsWithMerges)
{
    pwtest::TempDir temp;
    CBorderXlsxDocument document(Settings(temp));
    nsPDFData::CTextPage page;
    AddLinesAndTable(page);
    ASSERT_TRUE(document.AddPage(page, 1));
    const BorderSheetState& sheet = document.Sheet();
    const std::wstring rows = document.RowsText();
    // Rows 1 to 4 are the text lines, 5 and 6 the table, and 7 the blank row after it.
    EXPECT_EQ(sheet.rowCount, 7);
    const std::wstring row5 = Row(rows, 5);
    // A table row is written 5 points higher than its band: 20 becomes 25 here, and 30 becomes 35
    // in row 6.
    EXPECT_EQ(row5.find(L"<row r=\"5\" spans=\"1:3\" ht=\"25.000\" customHeight=\"1\">"), 0u);
    EXPECT_EQ(Row(rows, 6).find(L"<row r=\"6\" spans=\"1:3\" ht=\"35.000\" customHeight=\"1\">"), 0u);
    EXPECT_EQ(Row(rows, 7), L"<row r=\"7\" spans=\"1:1\" ht=\"13.000\" customHeight=\"1\"></row>");
    EXPECT_EQ(Row(rows, 8), L"");  // the group held a table: no second blank row

    // B5 holds the merged value, C5 is empty with the same format.
    const std::wstring b5 = Between(row5, L"<c r=\"B5\" s=\"", L"\"");
    EXPECT_FALSE(b5.empty());
    EXPECT_NE(row5.find(L"<c r=\"B5\" s=\"" + b5 + L"\" t=\"s\"><v>5</v></c><c r=\"C5\" s=\"" + b5 + L"\"/>"),
              std::wstring::npos)
        << Utf8(row5);
    // B6 is the cell without content; it must be there all the same so that its frame is drawn.
    for (const wchar_t* reference : {L"A5", L"A6", L"B6", L"C6"})
        EXPECT_NE(rows.find(L"<c r=\"" + std::wstring(reference) + L"\""), std::wstring::npos) << reference;
    EXPECT_EQ(sheet.mergeCount, 1);
    EXPECT_EQ(sheet.mergesText, L"<mergeCell ref=\"B5:C5\"/>");
    // The widths are the distances between neighbouring column lines: 55 - 0, 66 - 55 and 166 -
    // 66.
    EXPECT_EQ(sheet.columnWidths, (std::vector<float>{55, 11, 100}));
    // The dimension reaches to the widest row's last column (C) and to the last row, counting the
    // blank row 7.
    EXPECT_NE(document.BuildSheetXml().find(L"<dimension ref=\"A1:C7\"/>"), std::wstring::npos);
    EXPECT_NE(document.BuildSheetXml().find(L"<mergeCells count=\"1\"><mergeCell ref=\"B5:C5\"/></mergeCells>"),
              std::wstring::npos);
    // Without keep formatting every cell has the thin frame and no fill.
    EXPECT_NE(document.StyleSheet().GetStyleTablesXml().find(L"<xf fontId=\"1\" fillId=\"0\" borderId=\"1\""),
              std::wstring::npos);
}

// A text exactly as wide as its cell already wraps; only a narrower one is left unwrapped. A
// merged cell is judged by the width of all the columns it covers.
TEST(BorderXlsxDocument, WrapsCellsWiderThanTheirColumns)
{
    pwtest::TempDir temp;
    CBorderXlsxDocument document(Settings(temp));
    nsPDFData::CTextPage page;
    // At 10 points "abcdefghij" is 50 wide: as wide as its 50-point column,
    // narrower than the 100 points of the merged pair.
    AddGroup(page, {Table({0, 20, 40}, {0, 50, 100},
                          {Cell(1, 1, 1, 1, {L"abcdefghij"}), Cell(1, 2, 1, 2, {L"short"}),
                           Cell(2, 1, 2, 2, {L"abcdefghij"})})});
    ASSERT_TRUE(document.AddPage(page, 1));
    const std::wstring styles = document.StyleSheet().GetStyleTablesXml();
    EXPECT_NE(styles.find(L"<xf fontId=\"1\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\" "
                          L"applyAlignment=\"1\"><alignment wrapText=\"1\""),
              std::wstring::npos);
    const std::wstring& rows = document.RowsText();
    // Styles are numbered as cells first need them and then reused: A1 brings in style 1 with
    // wrapping, B1 brings in style 2 without it, and A2 takes style 2 again.
    EXPECT_NE(rows.find(L"<c r=\"A1\" s=\"1\""), std::wstring::npos);  // wrapped
    EXPECT_NE(rows.find(L"<c r=\"B1\" s=\"2\""), std::wstring::npos);  // fits
    EXPECT_NE(rows.find(L"<c r=\"A2\" s=\"2\""), std::wstring::npos);  // fits the merged width
}

// Each column keeps the widest value any table gave it, and the list grows when a later table has
// more columns. The first call gives 100 and 50, the second offers 80, 60 and 40, and the result
// is 100, 60 and 40. This is needed because all tables of a sheet share its columns.
TEST(BorderXlsxDocument, KeepsWidestColumnsOverTables)
{
    std::vector<float> widths;
    UpdateColumnWidths(widths, {0, 100, 150});
    UpdateColumnWidths(widths, {0, 80, 140, 180});
    EXPECT_EQ(widths, (std::vector<float>{100, 60, 40}));
}

// Cells may name rows and columns that their table does not have, or claim the same place twice.
// The writer must cut such cells to the grid, since overlapping merges or repeated cell references
// make a workbook that spreadsheet programs reject or repair.
TEST(BorderXlsxDocument, ClipsDamagedTablesToTheirGrid)
{
    pwtest::TempDir temp;
    CBorderXlsxDocument document(Settings(temp));
    nsPDFData::CTextPage page;
    AddGroup(page, {
        // One row line: no grid at all.
        Table({10}, {0, 50}, {Cell(1, 1, 1, 1, {L"lost"})}),
        // A cell reaching past the last column and one wholly outside.
        Table({0, 20, 40}, {0, 50, 100},
              {Cell(1, 1, 1, 5, {L"wide"}), Cell(3, 1, 4, 2, {L"outside"}), Cell(2, 0, 2, 1, {L"left"})}),
        // Two cells claiming B3: the later one wins, and only its merge stays.
        Table({0, 20, 40, 60}, {0, 50, 100},
              {Cell(1, 1, 2, 2, {L"first"}), Cell(2, 2, 3, 2, {L"second"}), Cell(1, 2, 1, 2)}),
    });
    ASSERT_TRUE(document.AddPage(page, 1));
    const BorderSheetState& sheet = document.Sheet();
    const std::wstring rows = document.RowsText();
    // Blank row 1 after the skipped table; rows 2-3, blank 4; rows 5-7, blank 8.
    EXPECT_EQ(sheet.rowCount, 8);
    // Row 2 holds "wide", cut from columns 1 to 5 down to A2:B2. Row 3 holds "left", whose column
    // 0 is cut away so that it starts in A3.
    EXPECT_NE(Row(rows, 2).find(L"<c r=\"A2\""), std::wstring::npos);
    EXPECT_NE(Row(rows, 3).find(L"<c r=\"A3\""), std::wstring::npos);
    EXPECT_EQ(Count(rows, L"\"C2\""), 0);
    // In the third table "first" claims A5:B6 and "second" claims B6:B7. They meet in B6, so the
    // later merge stays and the earlier one is dropped.
    EXPECT_EQ(sheet.mergesText, L"<mergeCell ref=\"A2:B2\"/><mergeCell ref=\"B6:B7\"/>");
    // A cell wholly outside the grid must not leave its text among the shared strings either.
    EXPECT_EQ(document.Package().SharedStringItems().find(L"outside"), std::wstring::npos);
    // Each reference appears exactly once, including B6, which two cells claim, and B5, which the
    // third cell takes over from "first".
    for (const wchar_t* reference : {L"A5", L"B5", L"A6", L"B6", L"B7"})
        EXPECT_EQ(Count(rows, L"\"" + std::wstring(reference) + L"\""), 1) << Utf8(reference);
    // No cell covers the lower left corner of the third table, so nothing is written there.
    EXPECT_EQ(Count(rows, L"\"A7\""), 0);
}

TEST(BorderXlsxDocument, WritesATableInsideACellAsTheCellsText)
{
    pwtest::TempDir temp;
    CBorderXlsxDocument document(Settings(temp));
    LogicTableCell* outer = Cell(1, 1, 1, 2, {L"before"});
    // The cast holds because Cell() makes the content a text line whenever it is given texts; a
    // cell made without texts has no content to add to.
    static_cast<nsPDFData::CTextLine*>(outer->content)
        ->childLines.push_back(Table({0, 10}, {0, 10, 20}, {Cell(1, 1, 1, 1, {L"inner1"}), Cell(1, 2, 1, 2, {L"inner2"})}));
    nsPDFData::CTextPage page;
    AddGroup(page, {Table({0, 30, 60}, {0, 50, 100}, {outer, Cell(2, 1, 2, 2, {L"below"})})});
    ASSERT_TRUE(document.AddPage(page, 1));
    const BorderSheetState& sheet = document.Sheet();
    // Two rows for the outer table and one blank row. The inner table adds neither rows nor merges
    // to the sheet.
    EXPECT_EQ(sheet.rowCount, 3);
    EXPECT_EQ(sheet.mergesText, L"<mergeCell ref=\"A1:B1\"/><mergeCell ref=\"A2:B2\"/>");
    const std::wstring& items = document.Package().SharedStringItems();
    // One string for each outer cell. Within the first, the text before the inner table and each
    // inner cell become lines of their own, and the last one has no line break after it.
    EXPECT_EQ(Count(items, L"<si>"), 2);
    const std::wstring first = items.substr(0, items.find(L"</si>"));
    EXPECT_NE(first.find(L">before\r\n</t>"), std::wstring::npos);
    EXPECT_NE(first.find(L">inner1\r\n</t>"), std::wstring::npos);
    EXPECT_NE(first.find(L">inner2</t>"), std::wstring::npos);
}

// Only a text of a single word can become a number: "Total 12" and the two-line cell "3", "4" stay
// strings. The number form drops a leading plus (+7 gives 7) and adds a missing zero (.5 gives
// 0.5), but keeps trailing zeros (12.50). A plus alone is not enough, so "+x" stays as it is.
TEST(BorderXlsxDocument, WritesOneWordNumbersAsNumberCells)
{
    pwtest::TempDir temp;
    CBorderXlsxDocument document(Settings(temp));
    nsPDFData::CTextPage page;
    AddGroup(page, {Line({Word(L"12.50")}), Line({Word(L"+7")}), Line({Word(L"Total"), Word(L"12")}),
                    Line({Word(L"+x")}),
                    Table({0, 20, 40}, {0, 50, 100},
                          {Cell(1, 1, 1, 1, {L"3.5"}), Cell(1, 2, 1, 2, {L"3", L"4"}), Cell(2, 1, 2, 2, {L".5"})})});
    ASSERT_TRUE(document.AddPage(page, 1));
    const std::wstring& rows = document.RowsText();
    EXPECT_NE(Row(rows, 1).find(L"<c r=\"A1\" s=\"1\"><v>12.50</v></c>"), std::wstring::npos);
    EXPECT_NE(Row(rows, 2).find(L"<v>7</v>"), std::wstring::npos);
    EXPECT_NE(Row(rows, 3).find(L"t=\"s\""), std::wstring::npos);
    EXPECT_NE(Row(rows, 4).find(L"t=\"s\""), std::wstring::npos);
    EXPECT_NE(Row(rows, 5).find(L"<v>3.5</v>"), std::wstring::npos);
    EXPECT_NE(Row(rows, 5).find(L"<c r=\"B5\" s=\"3\" t=\"s\">"), std::wstring::npos);
    EXPECT_NE(Row(rows, 6).find(L"<v>0.5</v>"), std::wstring::npos);
    // The shown text of a number is its number form; other text stays as it was.
    const std::wstring& items = document.Package().SharedStringItems();
    EXPECT_NE(items.find(L">7</t>"), std::wstring::npos);
    EXPECT_NE(items.find(L">+x</t>"), std::wstring::npos);
    // Number cells add their shown text to the shared strings too, although the cells hold the
    // value itself: 12.50, 7, Total 12, +x, 3.5, the two-line text and 0.5 make 7.
    EXPECT_EQ(document.SharedStringCount(), 7);
}

// Links are recorded only with keep formatting, at most one per cell and the first one found: A1
// has two and keeps the first. Links to a page (A3) are left out.
TEST(BorderXlsxDocument, RecordsWebAndMailLinksOnly)
{
    pwtest::TempDir temp;
    for (const bool keep : {true, false}) {
        CBorderXlsxDocument document(Settings(temp, keep));
        auto link = [](const wchar_t* text, LinkKind kind, const wchar_t* target) {
            nsPDFData::CTextWord* word = Word(text);
            word->linkKind = kind;
            word->linkTarget = target;
            return word;
        };
        LogicTableCell* linkedCell = Cell(1, 1, 1, 1, {L"cell"});
        // The first cast reaches the cell's column and the second its first raw line, so the link
        // becomes the second word of "cell".
        static_cast<nsPDFData::CTextLine*>(static_cast<nsPDFData::CTextLine*>(linkedCell->content)->childLines.front())
            ->children.push_back(link(L"in", LinkKind::WebAddress, L"www.example.com"));
        nsPDFData::CTextPage page;
        AddGroup(page, {Line({link(L"site", LinkKind::WebAddress, L"https://example.org/a?b=1&c=2"),
                              link(L"more", LinkKind::WebAddress, L"http://x.org")}),
                        Line({link(L"mail", LinkKind::MailAddress, L"someone@example.org")}),
                        Line({link(L"page", LinkKind::Anchor, L"5")}),
                        Table({0, 20}, {0, 50}, {linkedCell})});
        ASSERT_TRUE(document.AddPage(page, 1));
        if (!keep) {
            EXPECT_TRUE(document.Sheet().hyperlinks.empty());
            continue;
        }
        EXPECT_EQ(document.Sheet().hyperlinks,
                  (BorderHyperlinks{{L"A1", L"https://example.org/a?b=1&c=2"},
                                    {L"A2", L"mailto:someone@example.org"},
                                    {L"A4", L"http://www.example.com"}}));
        const std::wstring rels = document.BuildSheetRels();
        EXPECT_NE(rels.find(L"Target=\"https://example.org/a?b=1&amp;c=2\""), std::wstring::npos);
        // Three links end at rId4, so one id of the sheet's relationships belongs to something
        // other than a link.
        EXPECT_NE(rels.find(L"Id=\"rId4\"/></Relationships>"), std::wstring::npos);
    }
}

TEST(BorderXlsxDocument, KeepsCellBordersAndFills)
{
    pwtest::TempDir temp;
    CBorderXlsxDocument document(Settings(temp, true));
    LogicTableCell* white = Cell(1, 1, 1, 1, {L"w"});
    white->fillRed = white->fillGreen = white->fillBlue = white->fillAlpha = 255;
    // The border's colour is left unset and comes out as black; its alpha of 255 and its width are
    // what make it appear. A width of 0.5 is already written as "thick".
    white->borders.topAlpha = 255;
    white->borders.topWidth = 0.5f;
    LogicTableCell* plain = Cell(1, 2, 1, 2, {L"p"});
    plain->fillRed = 255;  // alpha 0: no fill
    nsPDFData::CTextPage page;
    AddGroup(page, {Table({0, 20}, {0, 50, 100}, {white, plain})});
    ASSERT_TRUE(document.AddPage(page, 1));
    const std::wstring styles = document.StyleSheet().GetStyleTablesXml();
    EXPECT_NE(styles.find(L"<fgColor rgb=\"FFFFFFFF\"/>"), std::wstring::npos);
    EXPECT_NE(styles.find(L"<top style=\"thick\"><color rgb=\"FF000000\"/></top>"), std::wstring::npos);
    // Fills 0 and 1 are reserved by the spreadsheet format, so the first fill of a cell is number
    // 2. Border 0 is no border and 1 the thin frame used without keep formatting, so the first
    // border of a cell is also number 2.
    EXPECT_NE(styles.find(L"fillId=\"2\" borderId=\"2\" xfId=\"0\" applyBorder=\"1\" applyFill=\"1\""),
              std::wstring::npos);
    // With keep formatting, a cell that has no borders of its own gets border 0, not the thin
    // frame.
    EXPECT_NE(styles.find(L"<xf fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"),
              std::wstring::npos);
}

// Only pages 3, 4 and 9 of 9 arrive. Sheets are numbered and named in the order of arrival, so
// they become Page1 to Page3 without gaps, and the page count of 9 must not show up in any part.
TEST(BorderXlsxDocument, WritesASheetPerPageThatReachedIt)
{
    pwtest::TempDir temp;
    BorderXlsxSettings settings = Settings(temp, false, false);
    settings.pageCount = 9;
    CBorderXlsxDocument document(settings);
    for (int ordinal : {3, 4, 9}) {
        nsPDFData::CTextPage page;
        AddGroup(page, {Line({Word(L"page" + std::to_wstring(ordinal))})});
        ASSERT_TRUE(document.AddPage(page, ordinal));
        EXPECT_EQ(document.Sheet().rowCount, 0);  // each sheet starts afresh
    }
    ASSERT_TRUE(document.EndDocument());
    const fs::path xlsx = temp / "out.xlsx";
    // The folder in which the package was put together is removed once the file is finished.
    EXPECT_FALSE(fs::exists(fs::path(Utf8(document.PackageFolder()))));
    EXPECT_EQ(docxtest::PackageProblems(xlsx), "");

    const std::string names = docxtest::ZipNames(xlsx);
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet3.xml",
                             "xl/worksheets/_rels/sheet3.xml.rels", "_rels/.rels", "docProps/core.xml",
                             "xl/printerSettings/printerSettings1.bin", "xl/theme/theme1.xml"})
        EXPECT_NE(names.find(part), std::string::npos) << part;
    EXPECT_EQ(names.find("sheet4.xml"), std::string::npos);

    const std::string rels = docxtest::ZipEntry(xlsx, "xl/_rels/workbook.xml.rels");
    EXPECT_NE(rels.find("<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/worksheet\" Target=\"worksheets/sheet3.xml\"/>"),
              std::string::npos);
    // The sheets' relationships are written from the last to the first, while their ids still
    // match the sheet numbers.
    EXPECT_LT(rels.find("rId3"), rels.find("rId1"));
    // The sheets take the first ids and the shared strings come third after them, so the id is 3 +
    // 3 = 6. With one sheet it is 1 + 3 = 4, which WritesTheOneSheetAtTheEnd looks for.
    EXPECT_NE(rels.find("Id=\"rId6\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "sharedStrings\""),
              std::string::npos);
    const std::string workbook = docxtest::ZipEntry(xlsx, "xl/workbook.xml");
    EXPECT_NE(workbook.find("<sheets><sheet name=\"Page1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Page2\" "
                            "sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"Page3\" sheetId=\"3\" r:id=\"rId3\"/></sheets>"),
              std::string::npos);
    const std::string app = docxtest::ZipEntry(xlsx, "docProps/app.xml");
    EXPECT_NE(app.find("<vt:i4>3</vt:i4>"), std::string::npos);
    EXPECT_NE(app.find("<TitlesOfParts><vt:vector size=\"3\" baseType=\"lpstr\"><vt:lpstr>Page1</vt:lpstr>"),
              std::string::npos);
    EXPECT_NE(app.find("<Company></Company>"), std::string::npos);
    const std::string types = docxtest::ZipEntry(xlsx, "\\[Content_Types].xml");
    EXPECT_EQ(docxtest::CountOf(types, "spreadsheetml.worksheet+xml"), 3);
    EXPECT_NE(docxtest::ZipEntry(xlsx, "xl/sharedStrings.xml").find("count=\"3\" uniqueCount=\"3\""),
              std::string::npos);
    // Just one sheet may be the selected tab when the workbook opens, and it is the first.
    EXPECT_NE(docxtest::ZipEntry(xlsx, "xl/worksheets/sheet1.xml").find("tabSelected=\"1\""), std::string::npos);
    EXPECT_EQ(docxtest::ZipEntry(xlsx, "xl/worksheets/sheet2.xml").find("tabSelected"), std::string::npos);
    // The XML declaration must stand at the very start of the part and occur only once, or the
    // part is not well-formed.
    EXPECT_EQ(docxtest::ZipEntry(xlsx, "xl/worksheets/_rels/sheet1.xml.rels").rfind("<?xml", 0), 0u);
    EXPECT_EQ(docxtest::CountOf(docxtest::ZipEntry(xlsx, "xl/worksheets/_rels/sheet1.xml.rels"), "<?xml"), 1);
}

TEST(BorderXlsxDocument, WritesTheOneSheetAtTheEnd)
{
    pwtest::TempDir temp;
    for (const int pages : {5, 0}) {
        for (const bool oneSheet : {true, false}) {
            // Pages with a sheet each are covered by WritesASheetPerPageThatReachedIt. What
            // remains is one sheet with 5 and with 0 pages, and a sheet per page with 0 pages.
            if (pages > 0 && !oneSheet)
                continue;
            fs::remove(temp / "out.xlsx");  // outputs are claimed, never written over
            CBorderXlsxDocument document(Settings(temp, false, oneSheet));
            for (int ordinal = 1; ordinal <= pages; ++ordinal) {
                nsPDFData::CTextPage page;
                AddGroup(page, {Line({Word(L"line")})});
                ASSERT_TRUE(document.AddPage(page, ordinal));
            }
            // With one sheet, pages only gather rows: each adds its line and a blank row, so 5
            // pages give 10. The sheet is written by EndDocument().
            EXPECT_EQ(document.Package().SheetCount(), 0);
            EXPECT_EQ(document.Sheet().rowCount, 2 * pages);
            ASSERT_TRUE(document.EndDocument());
            const fs::path xlsx = temp / "out.xlsx";
            const std::string sheet = docxtest::ZipEntry(xlsx, "xl/worksheets/sheet1.xml");
            // A workbook must have at least one sheet, so a document without pages still gets an
            // empty one, named after the mode it was made in.
            EXPECT_NE(sheet.find(pages ? "<row r=\"10\"" : "<sheetData></sheetData>"), std::string::npos);
            EXPECT_EQ(docxtest::CountOf(docxtest::ZipEntry(xlsx, "\\[Content_Types].xml"), "worksheet+xml"), 1);
            EXPECT_NE(docxtest::ZipEntry(xlsx, "xl/workbook.xml")
                          .find(oneSheet ? "name=\"Sheet1\" sheetId=\"1\"" : "name=\"Page1\" sheetId=\"1\""),
                      std::string::npos);
            EXPECT_NE(docxtest::ZipEntry(xlsx, "xl/_rels/workbook.xml.rels").find("Id=\"rId4\""), std::string::npos);
        }
    }
}

TEST(BorderXlsxDocument, FailsWithoutLeavingAFile)
{
    pwtest::TempDir temp;
    {
        BorderXlsxSettings settings = Settings(temp);
        settings.programFolder = docxtest::Wide(temp / "no-program");
        CBorderXlsxDocument document(settings);
        EXPECT_FALSE(document.Ready());
        // EndDocument() may be called on a document that never became ready; it reports failure
        // and writes nothing.
        EXPECT_FALSE(document.EndDocument());
        EXPECT_FALSE(fs::exists(temp / "out.xlsx"));
    }
    {
        BorderXlsxSettings settings = Settings(temp);
        settings.tempFolder.clear();
        EXPECT_FALSE(CBorderXlsxDocument(settings).Ready());
    }
    BorderXlsxSettings settings = Settings(temp);
    settings.outputPath = docxtest::Wide(temp / "missing-folder" / "out.xlsx");
    CBorderXlsxDocument document(settings);
    // A missing output folder does not show until the end: the document is ready and takes pages,
    // and only EndDocument() fails. It must not create that folder, and it must still remove its
    // package folder.
    ASSERT_TRUE(document.Ready());
    nsPDFData::CTextPage page;
    AddGroup(page, {Line({Word(L"text")})});
    ASSERT_TRUE(document.AddPage(page, 1));
    EXPECT_FALSE(document.EndDocument());
    EXPECT_FALSE(fs::exists(temp / "missing-folder"));
    EXPECT_FALSE(fs::exists(fs::path(Utf8(document.PackageFolder()))));
}

TEST(BorderXlsxDocument, ClientsReadTheWorkbook)
{
    pwtest::TempDir temp;
    if (!HasOpenpyxl(temp.path()))
        GTEST_SKIP() << "openpyxl is not installed for /usr/bin/python3";
    // Keep formatting is on because links are recorded only then. It is also why the script finds
    // no left border on B5.
    CBorderXlsxDocument document(Settings(temp, true));
    nsPDFData::CTextPage page;
    AddLinesAndTable(page);
    nsPDFData::CTextWord* linked = WordAt(L"mail", 0);
    linked->linkKind = LinkKind::MailAddress;
    linked->linkTarget = L"a&b@example.org";
    // This second group starts in row 8, after the table's blank row 7. "mail" is 20 points wide
    // and the next word starts at 23, so one blank joins them. The marks &, <, > and quotes must
    // come back unchanged, which shows that they were escaped when written.
    AddGroup(page, {Line({linked, WordAt(L"R&D \"quoted\" <x>", 23)})});
    ASSERT_TRUE(document.AddPage(page, 1));
    ASSERT_TRUE(document.EndDocument());

    static const char* kScript = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
print(len(wb.worksheets), wb.sheetnames[0])
print([str(r) for r in ws.merged_cells.ranges])
print(repr(ws['A1'].value), repr(ws['B5'].value), repr(ws['C5'].value), repr(ws['A6'].value), repr(ws['C6'].value))
print(repr(ws['A8'].value), ws['A8'].hyperlink.target if ws['A8'].hyperlink else None)
print(ws['B5'].border.left.style, ws.row_dimensions[5].height, ws.column_dimensions['A'].width)
)PY";
    int status = 0;
    const std::string output = RunPython(temp.path(), kScript, {(temp / "out.xlsx").string()}, status);
    EXPECT_EQ(status, 0) << output;
    // C5 reads as None because the merged value stands in B5 alone. Column A is 55 points wide on
    // the page and 10.0 in the sheet's own width units.
    EXPECT_EQ(output, "1 Sheet1\n['B5:C5']\n'one' 'merged' None 'b' 'c'\n"
                      "'mail R&D \"quoted\" <x>' mailto:a&b@example.org\nNone 25.0 10.0\n");
}

// A package begun after its temporary folder was removed (a writer that
// comes late to an end that removed it) fails and makes no folder again.
TEST(BorderXlsxDocument, APackageInARemovedTemporaryFolderMakesNoFolderAgain)
{
    pwtest::TempDir temp;
    // The path is only named and never created, which looks the same to CopyXlsxTemplate as a
    // folder already removed. The program folder is a working one, so the failure comes from the
    // temporary folder alone.
    const std::filesystem::path removed = temp / "removed";
    XlsxTemplatePaths paths;
    EXPECT_FALSE(CopyXlsxTemplate(paths, Utf8ToWString(removed.string()), kProgramFolder));
    EXPECT_FALSE(std::filesystem::exists(removed));
}

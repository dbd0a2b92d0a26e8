// The border-table writer's element builders, style tables, word runs and
// worksheet text, byte for byte where the format fixes the bytes.
#include "writers/xlsx/BorderRuns.h"
#include "writers/xlsx/BorderSheetXml.h"
#include "writers/xlsx/BorderStyleSheet.h"
#include "writers/xlsx/BorderXmlElements.h"

#include "model/PdfData.h"
#include "tests/support/FakeMeasure.h"

#include <gtest/gtest.h>

namespace {

// The width is half the size per character, so a right edge can be worked out by hand: "one" at
// size 10 is 15 wide and "The" at size 12 is 18. The run tests pass these edges on as the end of
// the previous word. Colours and style flags keep their defaults until a test sets them.
nsPDFData::CTextWord MakeWord(const std::wstring& text, float x, float size = 10.0f)
{
    nsPDFData::CTextWord word;
    word.text = text;
    word.x = x;
    word.width = static_cast<float>(text.size()) * size * 0.5f;
    word.style.fontName = L"Arial";
    word.style.size = size;
    return word;
}

// Its two flags equal those of the holder with the failing measure further down, so results from
// the two holders differ by the measure alone.
const BorderMeasureHolder kHolder{pwtest::FakeMeasure, true, false};

}  // namespace

// The leading flag picks the form: true gives a self-closing element, false an opening and a
// closing tag with nothing between them. Attributes come out in the order passed, as b, a, c
// shows. The list builder writes as many pairs as its last argument says, so 0 and -3 both leave a
// bare element even though names and values were given.
TEST(BorderXmlElements, BuildsElementsAsTheCallerOrdersThem)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {MakeXmlElementAttr1(true, L"sz", L"val", L"10"), L"<sz val=\"10\"/>"},
        {MakeXmlElementAttr1(false, L"fonts", L"count", L"1"), L"<fonts count=\"1\"></fonts>"},
        {MakeXmlClosedElement(L"alignment"), L"<alignment/>"},
        {MakeXmlElement(false, L"xf", L""), L"<xf></xf>"},
        {MakeXmlElementAttrList(true, L"c", {L"r", L"s"}, {L"A1", L"0"}, 0), L"<c/>"},
        {MakeXmlElementAttrList(true, L"c", {L"r", L"s"}, {L"A1", L"0"}, -3), L"<c/>"},
        {MakeXmlElementAttrList(true, L"c", {L"r", L"s"}, {L"A1", L"0"}, 2), L"<c r=\"A1\" s=\"0\"/>"},
        {MakeXmlElementAttr3(true, L"e", {L"b", L"2"}, {L"a", L"1"}, {L"c", L"3"}), L"<e b=\"2\" a=\"1\" c=\"3\"/>"},
        // The builders copy values as they come: escaping is the caller's.
        {MakeXmlElementAttr1(true, L"e", L"v", L"a&<\""), L"<e v=\"a&<\"\"/>"},
        {WrapXmlContent(L"r", L""), L"<r></r>"},
        {WrapXmlContent(L"r", L"<t>x</t>"), L"<r><t>x</t></r>"},
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, expected);
    // Only the length is compared: 55 characters fit the declaration with version 1.0, UTF-8 and
    // standalone yes, with no line break after it.
    EXPECT_EQ(MakeXmlDeclaration().size(), 55u);
}

// The function edits the text in place at the first hit only, which is why the second closing tag
// of the first case is left alone. An empty marker is found at position 0, so the content goes in
// front. With a closing bracket as marker the content lands inside the opening tag, which is how
// an attribute can be added to a finished element.
TEST(BorderXmlElements, InsertsBeforeTheFirstMarkerOrLeavesTheTextAlone)
{
    struct Case {
        std::wstring text, content, marker, expected;
    };
    const Case cases[] = {
        {L"<a></a><b></b>", L"x", L"</", L"<a>x</a><b></b>"},
        {L"<c/>", L"x", L"</", L"<c/>"},  // no marker: unchanged, never emptied
        {L"abc", L"x", L"", L"xabc"},
        {L"<xf></xf>", L" id=\"1\"", L">", L"<xf id=\"1\"></xf>"},
    };
    // Each case is taken by copy because the table is const and the call changes the text it is
    // given.
    for (Case c : cases) {
        InsertBeforeFirstMarker(c.text, c.content, c.marker);
        EXPECT_EQ(c.text, c.expected);
    }
}

// These fixed entries explain the numbers the later tests expect. One font, two fills and two
// borders are present from the start, so the first font added gets number 1 and the first fill or
// border gets number 2. Cell format 0 is there as well, left-aligned and centred vertically.
TEST(BorderStyleSheet, FreshSheetHoldsTheDefaults)
{
    const CBorderStyleSheet sheet;
    // The order of the tables matters as much as their content: the spreadsheet schema fixes the
    // sequence fonts, fills, borders, cell style formats, cell formats.
    EXPECT_EQ(sheet.GetStyleTablesXml(),
              L"<fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Verdana\"/></font></fonts>"
              L"<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
              L"<fill><patternFill patternType=\"gray125\"/></fill></fills>"
              L"<borders count=\"2\"><border><left/><right/><top/><bottom/></border>"
              L"<border><left style=\"thin\"><color rgb=\"FF000000\"/></left><right style=\"thin\"><color "
              L"rgb=\"FF000000\"/></right><top style=\"thin\"><color rgb=\"FF000000\"/></top><bottom "
              L"style=\"thin\"><color rgb=\"FF000000\"/></bottom></border></borders>"
              L"<cellStyleXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"><alignment "
              L"vertical=\"center\"/></xf><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
              L"applyNumberFormat=\"0\" applyFill=\"0\" applyBorder=\"0\" applyAlignment=\"0\" "
              L"applyProtection=\"0\"><alignment vertical=\"top\"/><protection locked=\"0\"/></xf></cellStyleXfs>"
              L"<cellXfs count=\"1\"><xf fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
              L"applyAlignment=\"1\"><alignment horizontal=\"left\" vertical=\"center\"/></xf></cellXfs>");
}

// An entry equal to an earlier one returns the earlier number, otherwise the list grows by one.
// Size and name both count, and the name is compared with its case: "verdana" becomes font 2
// beside the default "Verdana" at 0.
TEST(BorderStyleSheet, NumbersFontsAndFillsByFirstUse)
{
    CBorderStyleSheet sheet;
    EXPECT_EQ(sheet.AddFont(10, L"Verdana"), 0);
    EXPECT_EQ(sheet.AddFont(11, L"Verdana"), 1);
    EXPECT_EQ(sheet.AddFont(10, L"verdana"), 2);
    EXPECT_EQ(sheet.AddFont(11, L"Verdana"), 1);
    // A font name from the page is an attribute value: escaped.
    EXPECT_EQ(sheet.AddFont(9, L"A&\"B"), 3);
    EXPECT_NE(sheet.GetStyleTablesXml().find(L"<name val=\"A&amp;&quot;B\"/>"), std::wstring::npos);

    // A fill with alpha 0 cannot be seen, so it maps to fill 0 whatever its colour and adds
    // nothing. The opaque white that follows is therefore the first real addition and gets 2,
    // after the two fixed patterns.
    EXPECT_EQ(sheet.AddFill(12, 34, 56, 0), 0);
    EXPECT_EQ(sheet.AddFill(255, 255, 255, 255), 2);
    EXPECT_EQ(sheet.AddFill(255, 255, 255, 255), 2);
    EXPECT_EQ(sheet.FillCount(), 3);
    // Colours in a style sheet carry their alpha byte first.
    EXPECT_NE(sheet.GetStyleTablesXml().find(L"<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFFFF\"/>"
                                             L"<bgColor indexed=\"64\"/></patternFill></fill>"),
              std::wstring::npos);
}

// For solid lines (dash 0) the width picks among three names: 0.25 is thin, 0.3 already medium,
// 0.5 thick. The dash-dot styles 3 and 4 have two names, and 0.3 belongs to the medium one while
// 0.29 does not. Dashed and dotted keep one name at the widths tried, and the unlisted dash 7
// falls back to thin.
TEST(BorderStyleSheet, NamesBorderStylesByDashAndWidth)
{
    struct Case {
        int dash;
        float width;
        const wchar_t* name;
    };
    const Case cases[] = {
        {0, 0.25f, L"thin"},   {0, 0.3f, L"medium"},         {0, 0.5f, L"thick"},
        {3, 0.29f, L"dashDot"}, {3, 0.3f, L"mediumDashDot"}, {4, 0.1f, L"dashDotDot"},
        {4, 0.6f, L"mediumDashDotDot"}, {1, 2.0f, L"dashed"}, {2, 0.0f, L"dotted"}, {7, 1.0f, L"thin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BorderStyleName(c.dash, c.width), c.name) << c.dash << " " << c.width;
}

TEST(BorderStyleSheet, MatchesBordersByValue)
{
    CBorderStyleSheet sheet;
    // No alpha is set here, so the sides stay invisible. Colour, dash and width of such sides must
    // not count, or cells without visible lines would each bring a new border entry; the result is
    // the empty border 0.
    CellBorders hidden;
    hidden.leftRed = 200;
    hidden.topStyle = 3;
    hidden.bottomWidth = 2.0f;
    EXPECT_EQ(sheet.AddBorder(hidden), 0);

    CellBorders line;
    line.leftAlpha = line.rightAlpha = line.topAlpha = line.bottomAlpha = 255;
    line.leftWidth = line.rightWidth = line.topWidth = line.bottomWidth = 0.5f;
    EXPECT_EQ(sheet.AddBorder(line), 2);  // not border 1, whose widths are 0

    // A colour difference of 1e-12 is rounding noise and still matches border 2, whereas a width
    // difference of 0.01 below makes a new entry. Comparing the values exactly would fill the
    // table with borders that look alike.
    CellBorders near = line;
    near.topRed += 1e-12;
    EXPECT_EQ(sheet.AddBorder(near), 2);
    CellBorders wider = line;
    wider.leftWidth += 0.01f;
    EXPECT_EQ(sheet.AddBorder(wider), 3);

    // One visible side: the other three are written as empty elements, not left out. Border
    // colours run from 0 to 255, so red 255 gives FFFF0000, unlike the word colours in the run
    // tests, where 1.0 is full.
    CellBorders half;
    half.topAlpha = 255;
    half.topRed = 255;
    half.topWidth = 0.1f;
    half.topStyle = 1;
    EXPECT_EQ(sheet.AddBorder(half), 4);
    EXPECT_NE(sheet.GetStyleTablesXml().find(L"<border><left/><right/><top style=\"dashed\"><color "
                                             L"rgb=\"FFFF0000\"/></top><bottom/></border>"),
              std::wstring::npos);
}

// The arguments are border, fill, vertical alignment, horizontal alignment, font and wrapping, in
// that order; the written element names them in another order, so 3, 2 and 1 differ on purpose to
// expose a mix-up. The first call equals the built-in format and returns 0.
TEST(BorderStyleSheet, WritesCellFormatsWithTheirApplyFlags)
{
    CBorderStyleSheet sheet;
    EXPECT_EQ(sheet.AddCellFormat(0, 0, L"center", L"left", 0, false), 0);
    EXPECT_EQ(sheet.AddCellFormat(3, 2, L"center", L"left", 1, true), 1);
    EXPECT_EQ(sheet.AddCellFormat(0, 1, L"", L"", 0, false), 2);
    EXPECT_EQ(sheet.AddCellFormat(3, 2, L"center", L"left", 1, true), 1);
    const std::wstring xml = sheet.GetStyleTablesXml();
    EXPECT_NE(xml.find(L"<xf fontId=\"1\" fillId=\"2\" borderId=\"3\" xfId=\"0\" applyBorder=\"1\" applyFill=\"1\" "
                       L"applyAlignment=\"1\"><alignment wrapText=\"1\" horizontal=\"left\" vertical=\"center\"/></xf>"),
              std::wstring::npos);
    // Fill 1 is one of the fixed patterns, and it is written without an apply flag for the fill;
    // border 0 gets none either. Empty alignment names leave their attributes out, but the
    // alignment element stays.
    EXPECT_NE(xml.find(L"<xf fontId=\"0\" fillId=\"1\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\"><alignment/></xf>"),
              std::wstring::npos);
    // Four calls leave three formats: the default, and two new ones of which one was asked for
    // twice.
    EXPECT_NE(xml.find(L"<cellXfs count=\"3\">"), std::wstring::npos);
}

// The number of blanks is the gap divided by the blank's width, cut down to a whole number but
// never below one while the blank has a width. So 10 over 3 gives three, 2.9 over 3 still gives
// one, and so does an overlap of -5.
TEST(BorderRuns, TurnsGapsIntoBlanks)
{
    struct Case {
        float x, end, blank;
        const wchar_t* blanks;
        float gap;
    };
    const Case cases[] = {
        {20, 10, 3, L"   ", 10},  {12.9f, 10, 3, L" ", 2.9f}, {5, 10, 3, L" ", -5},
        {16.5f, 10, 2.5f, L"  ", 6.5f},  // 2.6 blanks
        {20, 10, 0, L"", 10},             // a blank without width: no division, no blanks
        {10, 10, 0, L"", 0},
    };
    for (const Case& c : cases) {
        // The start value lies far from all expected gaps, so a case in which the function forgot
        // to write the gap back would show, the ones with a zero-width blank included.
        float gap = -99.0f;
        EXPECT_EQ(SpacesForGap(c.x, c.end, c.blank, gap), c.blanks) << c.x << " " << c.blank;
        EXPECT_FLOAT_EQ(gap, c.gap);
    }
}

TEST(BorderRuns, WritesTheRunOfAWord)
{
    // With formatting kept, the size is cut to a whole number, 11.5 to 11, and red 1.0 becomes FF.
    // The word is passed as its own predecessor because a first word has none to measure against.
    nsPDFData::CTextWord total = MakeWord(L"Total", 0, 11.5f);
    total.style.bold = true;
    total.red = 1.0;
    float gap = 7.0f;
    EXPECT_EQ(MakeWordRun(total, total.text, kHolder, total, 0, false, gap, true, true, false, true),
              L"<r><rPr><b/><sz val=\"11\"/><color rgb=\"FFFF0000\"/><rFont val=\"Arial\"/></rPr>"
              L"<t xml:space=\"preserve\">Total</t></r>");
    EXPECT_EQ(gap, 7.0f);  // a first word leaves the gap alone

    nsPDFData::CTextWord styled = MakeWord(L"a<b&c>\"", 0, 14.0f);
    styled.style.bold = true;
    styled.style.underline = true;
    styled.blue = 1.0;
    // The eighth argument is now false: bold, underline, blue and size 14 all give way to size 10
    // in black, and only the font name survives. In the text the brackets and the ampersand are
    // escaped, while the quote stays, since it is harmless outside an attribute.
    EXPECT_EQ(MakeWordRun(styled, styled.text, kHolder, styled, 0, false, gap, false, true, false, true),
              L"<r><rPr><sz val=\"10\"/><color rgb=\"FF000000\"/><rFont val=\"Arial\"/></rPr>"
              L"<t xml:space=\"preserve\">a&lt;b&amp;c&gt;\"</t></r>");

    styled.style.underlineKind = 2;
    // Kind 2 is written as a double underline; kind 3 has no name of its own here and becomes the
    // plain element.
    EXPECT_NE(MakeWordRun(styled, L"x", kHolder, styled, 0, false, gap, true, true, false, true).find(L"<u val=\"double\"/>"),
              std::wstring::npos);
    styled.style.underlineKind = 3;
    EXPECT_NE(MakeWordRun(styled, L"x", kHolder, styled, 0, false, gap, true, true, false, true).find(L"<u/>"),
              std::wstring::npos);
}

// The line break is written only when both of the last two flags are true. The second call clears
// the last flag and the third the one before it, and each loses the break.
TEST(BorderRuns, EndsACellLineWithALineBreak)
{
    const nsPDFData::CTextWord first = MakeWord(L"one", 0);
    const nsPDFData::CTextWord second = MakeWord(L"two", 20);
    float gap = 0.0f;
    // At size 10 a blank is 2.5 wide: the gap of 5 from 15 gives two blanks.
    EXPECT_NE(MakeWordRun(second, second.text, kHolder, first, 15, false, gap, false, false, true, true)
                  .find(L">  two\r\n</t>"),
              std::wstring::npos);
    EXPECT_FLOAT_EQ(gap, 5.0f);
    EXPECT_EQ(MakeWordRun(first, first.text, kHolder, first, 0, false, gap, false, true, true, false).find(L"\r\n"),
              std::wstring::npos);
    EXPECT_EQ(MakeWordRun(second, second.text, kHolder, first, 15, false, gap, false, false, false, true).find(L"\r\n"),
              std::wstring::npos);
}

// Recognised words carry no font name, so the measure finds no font for
// their blank; their gaps must still become blanks.
TEST(BorderRuns, CountsABlankThatMeasuresNothingAsAFifthOfTheSize)
{
    // Returns false and sets both sizes to 0, as a measure does that knows no such font.
    const auto noFont = [](const std::wstring&, const std::wstring&, float, bool, bool, float& width,
                           float& height) {
        width = height = 0.0f;
        return false;
    };
    const BorderMeasureHolder holder{noFont, true, false};
    nsPDFData::CTextWord previous = MakeWord(L"The", 0, 12.0f);
    previous.style.fontName.clear();
    // A fifth of size 12 is 2.4, while the working measure gives 3.0 for the same word.
    EXPECT_FLOAT_EQ(BlankWidth(previous, holder), 2.4f);
    EXPECT_FLOAT_EQ(BlankWidth(previous, kHolder), 3.0f);  // a measured blank stays as measured

    struct Case {
        float x;
        const wchar_t* shown;
    };
    // "The" ends at 18; a blank counts 2.4.
    const Case cases[] = {{18.5f, L"> a</t>"}, {22.75f, L"> a</t>"}, {25.5f, L">   a</t>"}};
    // The gaps are 0.5, 4.75 and 7.5. Over 2.4 they give 0.2, 1.98 and 3.125, hence one, one and
    // three blanks, the first lifted to the minimum of one. The bracket at the start of each
    // expected text makes the count exact.
    for (const Case& c : cases) {
        nsPDFData::CTextWord word = MakeWord(L"a", c.x, 12.0f);
        word.style.fontName.clear();
        float gap = 0.0f;
        const std::wstring run = MakeWordRun(word, word.text, holder, previous, 18.0f, false, gap, false, false,
                                             false, true);
        EXPECT_NE(run.find(c.shown), std::wstring::npos) << c.x;
    }
}

// Keys are compared with their case, and an empty list holds nothing.
TEST(BorderRuns, FindsAListedKey)
{
    const BorderHyperlinks list = {{L"A1", L"x"}, {L"B3", L"y"}};
    EXPECT_TRUE(IsPairKeyListed(L"B3", list));
    EXPECT_FALSE(IsPairKeyListed(L"b3", list));
    EXPECT_FALSE(IsPairKeyListed(L"A1", {}));
}

// Although passed as the first sheet, an empty one is not marked as selected and has no column
// list. The page setup refers to rId1, which must be the identifier the relationship text below
// gives to the printer settings.
TEST(BorderSheetXml, WritesAnEmptySheet)
{
    const BorderSheetState empty;
    EXPECT_EQ(MakeBorderSheetXml(empty, true),
              L"<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"></sheetView></sheetViews>"
              L"<sheetFormatPr defaultRowHeight=\"13.5\"/><sheetData></sheetData>"
              L"<phoneticPr fontId=\"1\" type=\"noConversion\"/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
              L"bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/><pageSetup paperSize=\"9\" orientation=\"portrait\" "
              L"horizontalDpi=\"200\" verticalDpi=\"200\" r:id=\"rId1\"/>");
    EXPECT_EQ(MakeSheetRelsXml({}),
              L"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
              L"Target=\"../printerSettings/printerSettings1.bin\" "
              L"Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings\" "
              L"Id=\"rId1\"/></Relationships>");
}

TEST(BorderSheetXml, WritesRowsCellsAndReferences)
{
    // A row is built empty and its cells are put in afterwards. Cell arguments are row, column,
    // style and string index, then a numeric flag with the number's text. A text cell stores the
    // index 12, a numeric one its value without a type, and index -1 gives an empty cell even when
    // a number is passed.
    EXPECT_EQ(AppendCellsToRow(MakeRowXml(1, 7, 14.5f), MakeCellXml(7, 1, 3, 12, false, L"")),
              L"<row r=\"7\" spans=\"1:1\" ht=\"14.500\" customHeight=\"1\"><c r=\"A7\" s=\"3\" t=\"s\"><v>12</v>"
              L"</c></row>");
    EXPECT_EQ(MakeCellXml(2, 2, 1, 4, true, L"3.5"), L"<c r=\"B2\" s=\"1\"><v>3.5</v></c>");
    EXPECT_EQ(MakeCellXml(2, 3, 1, -1, true, L"3.5"), L"<c r=\"C2\" s=\"1\"/>");
    // Rows and columns count from 1 here: column 28 is AB and 703 is AAA. The merge below takes
    // first and last row before first and last column.
    EXPECT_EQ(CellReference(3, 28), L"AB3");
    EXPECT_EQ(CellReference(1, 703), L"AAA1");
    EXPECT_EQ(MakeMergeCell(5, 5, 2, 3), L"<mergeCell ref=\"B5:C5\"/>");
    // Page widths are divided by 5.5 to give character widths: 55 becomes 10 and 11 becomes 2.
    // Without widths the whole element is left out, not written empty.
    EXPECT_EQ(MakeColsFromWidths({55.0f, 11.0f}),
              L"<cols><col min=\"1\" max=\"1\" width=\"10.000\" customWidth=\"1\"/><col min=\"2\" max=\"2\" "
              L"width=\"2.000\" customWidth=\"1\"/></cols>");
    EXPECT_EQ(MakeColsFromWidths({}), L"");
}

TEST(BorderSheetXml, SizesTheDimensionByRowsAndWidths)
{
    BorderSheetState sheet;
    sheet.rowCount = 10;
    sheet.rowsText = L"<row/>";
    // Position 0 also shows that the dimension opens the text. Ten rows alone are not enough for a
    // range, since without column widths there is no last column.
    EXPECT_EQ(MakeBorderSheetXml(sheet, true).find(L"<dimension ref=\"A1\"/>"), 0u);
    sheet.columnWidths = {10, 20, 30};
    EXPECT_EQ(MakeBorderSheetXml(sheet, true).find(L"<dimension ref=\"A1:C10\"/>"), 0u);
    // One row and one column are written as a range to B2, not as a range to A1.
    sheet.rowCount = 1;
    sheet.columnWidths = {10};
    EXPECT_EQ(MakeBorderSheetXml(sheet, true).find(L"<dimension ref=\"A1:B2\"/>"), 0u);
    // Only the first sheet of a workbook is the selected one.
    EXPECT_NE(MakeBorderSheetXml(sheet, true).find(L"<sheetView tabSelected=\"1\" workbookViewId=\"0\"><selection "
                                                   L"activeCell=\"A1\" sqref=\"A1\"/></sheetView>"),
              std::wstring::npos);
    EXPECT_EQ(MakeBorderSheetXml(sheet, false).find(L"tabSelected"), std::wstring::npos);
}

// Hyperlinks take rId1 onwards in list order and the page setup takes the next number, so two
// links push it to rId3. The sheet and its relationship text must be made from the same list in
// the same order, or the references would point at the wrong targets.
TEST(BorderSheetXml, NumbersHyperlinksBeforeThePageSetup)
{
    BorderSheetState sheet;
    sheet.hyperlinks = {{L"A1", L"http://example.org/?a=1&b=2"}, {L"B4", L"mailto:x@example.org"}};
    const std::wstring xml = MakeBorderSheetXml(sheet, true);
    EXPECT_NE(xml.find(L"<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/><hyperlink ref=\"B4\" r:id=\"rId2\"/>"
                       L"</hyperlinks>"),
              std::wstring::npos);
    EXPECT_NE(xml.find(L"r:id=\"rId3\"/>"), std::wstring::npos);
    const std::wstring rels = MakeSheetRelsXml(sheet.hyperlinks);
    EXPECT_NE(rels.find(L"<Relationship Target=\"http://example.org/?a=1&amp;b=2\" "
                        L"Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                        L"Id=\"rId1\" TargetMode=\"External\"/>"),
              std::wstring::npos);
    EXPECT_NE(rels.find(L"Id=\"rId3\"/></Relationships>"), std::wstring::npos);
    // A quote in a target would end the attribute.
    EXPECT_NE(MakeHyperlinkRelationship(L"http://x/\"y", 1).find(L"Target=\"http://x/&quot;y\""), std::wstring::npos);
}

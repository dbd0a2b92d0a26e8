// Page flow of the rich-text writer: section headers, columns, paragraphs and
// their properties, and what a page without text writes.
#include "model/PageRecords.h"
#include "tests/writers/rtf/RtfTestSupport.h"

#include <memory>

using namespace rtftest;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;

namespace {

// Zeroing spacesAfter lets the next control word follow the word's last letter directly. Searches
// such as "one\par" and "left\par\column" rely on that.
CTextWord* Plain(const std::wstring& text)
{
    CTextWord* word = Word(text);
    word->spacesAfter = 0;
    return word;
}

// Changes the line in place and hands back the same pointer, so a placed column can be built
// inside a Block({...}) list. All four values are in points.
CTextLine* At(CTextLine* line, float x, float y, float width, float height)
{
    line->x = x;
    line->y = y;
    line->width = width;
    line->height = height;
    return line;
}

// Assemble returns the whole document, not just the page added here, so pages added earlier to the
// same writer are in the returned string too.
std::string PageText(CRtfWriter& writer, const CTextPage& page, int number)
{
    writer.AddPage(number, page);
    return writer.Document()->Assemble();
}

// BeginDocument runs in the constructor, so a test can call any writer method right away. The
// tests read their results from returned strings, not from the path given here.
struct Fixture {
    CRtfWriter writer;
    Fixture() { writer.BeginDocument(L"unused.rtf"); }
};

// The page size set here is what later appears as \paperw12240\paperh15840: 612 by 792 points at
// 20 twips a point.
std::unique_ptr<CTextPage> LetterPage()
{
    auto page = std::make_unique<CTextPage>();
    SetLetterPage(*page);
    return page;
}

}  // namespace

// Three positions give three headers. The first page opens with \sectd\sbknone and no \sect before
// it, as there is no section to end. A later page ends the previous section and writes \sbkpage
// with its paper size. A second block on the same page ends the section too, but stays on the page
// with \sbknone and repeats no paper size.
TEST(RtfFlow, SectionHeadersByPagePositionAndBlock)
{
    Fixture f;
    auto first = LetterPage();
    first->blocks.push_back(Block({Column({SingleParagraph({Line({Plain(L"one")})})})}));
    f.writer.AddPage(1, *first);
    auto second = LetterPage();
    second->blocks.push_back(Block({Column({SingleParagraph({Line({Plain(L"two")})})})}));
    second->blocks.push_back(Block({Column({SingleParagraph({Line({Plain(L"three")})})})}));
    // Page 1 is already in the writer, so this text also holds "one", and the joint between the
    // two pages can be checked.
    const std::string text = PageText(f.writer, *second, 2);
    EXPECT_NE(text.find(" \\sectd\\sbknone\\pard\\f0"), std::string::npos) << text;
    EXPECT_NE(text.find("one\\par\\sect\\sectd\\sbkpage\\paperw12240\\paperh15840\\pard"), std::string::npos) << text;
    EXPECT_NE(text.find("two\\par\\sect\\sectd\\sbknone\\pard"), std::string::npos) << text;
}

// BuildPageText is called directly here, so the page number has to be put into the state by hand.
// It decides between the opening header of page 1 and the \sect...\sbkpage header of a later page.
TEST(RtfFlow, PagesWithoutTextWriteTheirHeaderAndAParagraphOrTheirDrawings)
{
    Fixture f;
    auto empty = LetterPage();
    EXPECT_EQ(f.writer.BuildPageText(*empty), "\\sectd\\sbknone\\pard\\par");

    auto pictured = LetterPage();
    auto* image = new ImageRecord;
    image->data = new unsigned char[2]{0xFF, 0xD8};
    // dataSize must match the allocated bytes. It is a non-empty picture that makes this page
    // write a frame, in contrast to the blank record further down.
    image->dataSize = 2;
    pictured->images.push_back(image);
    f.writer.State().pageNumber = 2;
    const std::string text = f.writer.BuildPageText(*pictured);
    // rfind with position 0 can match only at index 0, so comparing its result with 0 asks whether
    // the text starts with this string. The same idiom is used throughout these tests.
    EXPECT_EQ(text.rfind("\\sect\\sectd\\sbkpage\\paperw12240\\paperh15840\n{\\shp{\\*\\shpinst", 0), 0u) << text;
    // The drawing takes the place of the empty paragraph, so a page with a picture and no text
    // must not write both.
    EXPECT_EQ(text.find("\\pard\\par"), std::string::npos);

    // A picture without bytes gives neither picture nor frame.
    auto blank = LetterPage();
    blank->images.push_back(new ImageRecord);
    f.writer.State().pageNumber = 1;
    EXPECT_EQ(f.writer.BuildPageText(*blank), "\\sectd\\sbknone\\pard\\par");
}

// The frame belongs between the section header and the first \pard, in both kinds of writer. What
// follows the frame differs: the OCR writer puts a paragraph of exactly 14 twips there, the normal
// one goes straight to the paragraph's properties.
TEST(RtfFlow, DrawingsStandRightAfterTheFirstSectionMarker)
{
    for (RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        CRtfWriter writer(instance);
        writer.BeginDocument(L"unused.rtf");
        auto page = LetterPage();
        page->blocks.push_back(Block({Column({SingleParagraph({Line({Plain(L"x")})})})}));
        auto* image = new ImageRecord;
        image->data = new unsigned char[1]{0xFF};
        image->dataSize = 1;
        page->images.push_back(image);
        writer.State().pageNumber = 1;
        const std::string text = writer.BuildPageText(*page);
        EXPECT_EQ(text.rfind("\\sectd\\sbknone\n{\\shp{\\*\\shpinst", 0), 0u) << text;
        // The added 4 skips the terminator itself, three braces and a line feed. The 23 characters
        // taken next are exactly the length of "\pard\sl-14\slmult0\par".
        const std::size_t after = text.find("}}}\n") + 4;
        const std::string next = text.substr(after, 23);
        if (instance == RtfInstance::Ocr)
            EXPECT_EQ(next, "\\pard\\sl-14\\slmult0\\par");
        else
            EXPECT_NE(next.rfind("\\pard", 0), std::string::npos) << next;
    }
}

// Column widths and the gap come from the columns' boxes. The left one covers 50 to 250, so its
// width of 200 gives \colw4000. The right one starts at 270, so the gap of 20 gives \colsr400, and
// its width of 250 gives \colw5000. The single-column block after it has to set \cols1 again, with
// the full page width.
TEST(RtfFlow, TwoColumnBlockAndTheResetAfterIt)
{
    Fixture f;
    auto page = LetterPage();
    page->blocks.push_back(Block({At(Column({SingleParagraph({Line({Plain(L"left")})})}), 50, 0, 200, 10),
                                  At(Column({SingleParagraph({Line({Plain(L"right")})})}), 270, 0, 250, 10)}));
    page->blocks.push_back(Block({Column({SingleParagraph({Line({Plain(L"wide")})})})}));
    f.writer.State().pageNumber = 3;
    // WriteTextFlow is called without the steps that come before it for a whole page, so the test
    // supplies the width. The reset column takes its \colw12240 from it: 612 times 20.
    f.writer.State().pageWidth = 612.0f;
    const std::string text = f.writer.WriteTextFlow(3, *page);
    EXPECT_NE(text.find("\\cols2\\colno1\\colw4000\\colsr400\\colno2\\colw5000\\pard"), std::string::npos) << text;
    EXPECT_NE(text.find("left\\par\\column\\pard"), std::string::npos) << text;
    EXPECT_NE(text.find("\\sect\\sectd\\sbknone\\cols1\\colno1\\colw12240\\pard"), std::string::npos) << text;

    // The same page written as page 1 yields no \cols1 at all, although columnsOpen is already set
    // and a single-column block follows the two columns.
    Fixture firstPage;
    firstPage.writer.State().pageNumber = 1;
    firstPage.writer.State().columnsOpen = true;
    EXPECT_EQ(firstPage.writer.WriteTextFlow(1, *page).find("\\cols1"), std::string::npos);
}

// Three lines of one paragraph share a single \par, because the reader is meant to wrap the text
// itself. In a table cell the last paragraph gets none, since \cell ends it and a \par before that
// would add an empty line.
TEST(RtfFlow, ParagraphLinesRunTogetherAndCellsEndWithoutPar)
{
    Fixture f;
    // No page holds this paragraph, so the test keeps it in a unique_ptr while the writer reads it
    // through a reference.
    std::unique_ptr<CTextLine> paragraph(
        SingleParagraph({Line({Plain(L"a")}), Line({Plain(L"b")}), Line({Plain(L"c")})}));
    EXPECT_EQ(ParagraphEnds(f.writer.WriteParagraph(false, false, *paragraph, false)), 1);

    std::unique_ptr<CTextLine> cell(Column({SingleParagraph({Line({Plain(L"a")}), Line({Plain(L"b")})}),
                                            SingleParagraph({Line({Plain(L"c")}), Line({Plain(L"d")})})}));
    const std::string text = f.writer.WriteParagraphs(true, false, *cell);
    EXPECT_EQ(ParagraphEnds(text), 2) << text;
    EXPECT_EQ(text.rfind("\\intbl\\pard", 0), 0u);
    // A closing \par would make the last character an "r", so one character is enough to tell.
    EXPECT_EQ(text.substr(text.size() - 1), "d");
}

// A spacesAfter of -1 asks for \tab after the word instead of blanks. The position is in points
// and becomes the stop in twips: 200 gives \tx4000.
CTextWord* Tabbed(const std::wstring& text, float stop)
{
    CTextWord* word = Plain(text);
    word->spacesAfter = -1;
    word->tabPosition = stop;
    return word;
}

TEST(RtfFlow, TabStopsStandWithTheParagraphsPropertiesBeforeItsFirstRun)
{
    // A reader applies no stop that comes after the paragraph's text: every
    // line's stops go before the first run, in order, each once.
    Fixture f;
    std::unique_ptr<CTextLine> paragraph(SingleParagraph({Line({Tabbed(L"a", 200.0f), Plain(L"b")}),
                                                          Line({Tabbed(L"c", 100.0f), Tabbed(L"d", 200.0f),
                                                                Plain(L"e")})}));
    const std::string text = f.writer.WriteParagraph(false, false, *paragraph, false);
    // The stops arrive as 200, 100 and 200 and are written sorted and without the repeat: \tx2000,
    // then \tx4000. The three \tab words stay in the runs, one for each tabbed word.
    EXPECT_EQ(text.rfind("\\pard\\tx2000\\tx4000\\f0", 0), 0u) << text;
    EXPECT_EQ(Count(text, "\\tx"), 2) << text;
    EXPECT_EQ(Count(text, "\\tab"), 3) << text;

    // Lines after a table (which ends with "\pard") get their stops after
    // it; a cell's stops stay in the cell's paragraph.
    auto* table = new nsPDFData::CLogicTable;
    // Two edges enclose one row, and likewise one column, so the only cell is addressed as row 1,
    // column 1 just below.
    table->rowLines = {0, 20};
    table->columnLines = {0, 100};
    auto* cell = new LogicTableCell;
    cell->firstRow = cell->lastRow = cell->firstColumn = cell->lastColumn = 1;
    cell->content = Column({SingleParagraph({Line({Tabbed(L"in", 30.0f), Plain(L"cell")})})});
    table->cells.push_back(cell);
    std::unique_ptr<CTextLine> mixed(SingleParagraph(
        {Line({Tabbed(L"before", 50.0f), Plain(L"x")}), table, Line({Tabbed(L"after", 70.0f), Plain(L"y")})}));
    const std::string written = f.writer.WriteParagraph(false, false, *mixed, false);
    EXPECT_EQ(written.rfind("\\pard\\tx1000\\f0", 0), 0u) << written;
    EXPECT_NE(written.find("\\intbl\\pard\\tx600\\f0"), std::string::npos) << written;
    // The first \pard ends the table and the second opens the properties of the lines after it.
    // The three stops stay apart: 50 gives \tx1000 before the table, 30 gives \tx600 in the cell
    // and 70 gives \tx1400 here.
    EXPECT_NE(written.find("\\row\\pard\\pard\\tx1400\\f0"), std::string::npos) << written;
    EXPECT_EQ(Count(written, "\\tx"), 3) << written;
    // Stops gather in runState while lines are written and must be used up by the end of the
    // paragraph. One left behind would turn up in the next paragraph's properties.
    EXPECT_TRUE(f.writer.State().runState.tabStops.empty());
}

TEST(RtfFlow, ParagraphPropertiesByField)
{
    struct Case {
        int mode;
        // The cases are filled in by position, so this order counts: the space after comes ahead
        // of the space before, as \sa comes ahead of \sb in the output.
        float height, left, right, after, before, first;
        std::string expected;
    };
    // Lengths are multiplied by 20. Mode 2 writes an exact height, which RTF marks by a negative
    // \sl: 14 gives -280. Mode 3 writes a multiple of single spacing, where 240 is one line, so 18
    // gives \sl360, one and a half lines. Mode 1 at 12 writes nothing, and neither does an indent
    // or space of zero.
    const Case cases[] = {
        {2, 14.0f, 0, 0, 0, 0, 0, "\\pard\\sl-280\\slmult0"},
        {1, 12.0f, 0, 0, 0, 0, 0, "\\pard"},
        {3, 18.0f, 0, 0, 0, 0, 0, "\\pard\\sl360\\slmult1"},
        {1, 12.0f, 10, 5, 2, 3, -4, "\\pard\\li200\\ri100\\sa40\\sb60\\fi-80"},
    };
    for (const Case& c : cases) {
        CTextLine paragraph(nsPDFData::TEXT_KIND_CONTAINER);
        paragraph.lineSpacingMode = c.mode;
        paragraph.lineHeight = c.height;
        paragraph.leftIndent = c.left;
        paragraph.rightIndent = c.right;
        paragraph.spaceAfter = c.after;
        paragraph.spaceBefore = c.before;
        paragraph.firstLineIndent = c.first;
        EXPECT_EQ(FormatParagraphProperties(paragraph, false), c.expected);
        // Inside a table the properties stay the same and gain \intbl in front. A spacer is the
        // same properties closed at once by \par.
        EXPECT_EQ(FormatParagraphProperties(paragraph, true), "\\intbl" + c.expected);
        EXPECT_EQ(FormatSpacerParagraph(paragraph, false), c.expected + "\\par");
    }
}

TEST(RtfFlow, OutOfFlowLinesAreWrittenInTextBoxes)
{
    Fixture f;
    auto page = LetterPage();
    auto* item = new OutOfFlowItem;
    item->item = Line({Plain(L"vertical")});
    // The turn of the text is carried by the box: 90 comes out as txflTextFlow 2. The page has no
    // blocks, so the word can reach the output only through outOfFlow.
    item->angle = 90;
    item->x = 10;
    item->y = 100;
    item->width = 12;
    item->height = 200;
    page->outOfFlow.push_back(item);
    f.writer.State().pageNumber = 1;
    const std::string text = f.writer.BuildPageText(*page);
    EXPECT_NE(text.find("{\\sp{\\sn txflTextFlow}{\\sv 2}}"), std::string::npos) << text;
    EXPECT_NE(text.find("vertical\\par}}}"), std::string::npos) << text;
    EXPECT_TRUE(BracesBalance(text));
}

// A paragraph of mainly Arabic letters is marked right to left, its indents
// on the sides such a paragraph names them, without the first-line offset
// measured at the left; its words go out from the right of the page, each
// followed by the blank that stands on its left. English stays as it was.
TEST(RtfFlow, RightToLeftParagraphsReadFromTheRight)
{
    Fixture f;
    // The names say where the words stand on the page, and the line below lists them in that
    // order, left to right. The writer has to reverse it.
    const std::wstring left = L"\u0627\u0644\u062C\u0645\u064A\u0644", right = L"\u0645\u0631\u062D\u0628\u0627";
    std::unique_ptr<CTextLine> arabic(SingleParagraph({Line({Word(left), Word(right)})}));
    arabic->leftIndent = 300.0f;
    arabic->rightIndent = 10.0f;
    arabic->firstLineIndent = 20.0f;
    const std::string text = f.writer.WriteParagraph(false, false, *arabic, false);
    // The indents change sides: the left one of 300 becomes \ri6000 and the right one of 10
    // becomes \li200.
    EXPECT_EQ(text.rfind("\\pard\\rtlpar\\li200\\ri6000\\f0", 0), 0u) << text;
    EXPECT_EQ(Count(text, "\\fi"), 0) << text;
    // The right word starts with 0x0645, which is 1605, the left one with 0x0627, which is 1575.
    // The latter also ends the right word, but that is still behind its first letter, so the
    // comparison holds only if the right word goes first.
    EXPECT_LT(text.find("\\u1605?"), text.find("\\u1575?")) << text;  // the first letters of each word

    // Six Latin letters stand against five Arabic ones here, so the paragraph keeps its direction
    // and its left indent stays \li, with 300 giving 6000.
    std::unique_ptr<CTextLine> english(SingleParagraph({Line({Word(L"seeing"), Word(right)})}));
    english->leftIndent = 300.0f;
    const std::string plain = f.writer.WriteParagraph(false, false, *english, false);
    EXPECT_EQ(plain.rfind("\\pard\\li6000\\f0", 0), 0u) << plain;
    EXPECT_EQ(Count(plain, "\\rtlpar"), 0) << plain;
}

/*
 * Checks the plain-text output on two levels. The page builders turn a text page into wide text
 * with CR LF line ends, and the writer collects such pages and gives them out as UTF-8 behind one
 * byte-order mark. The writer tests begin a document, add pages with their positions and then read
 * the result from Body(), as bytes or through a file descriptor. Pages are built by hand from
 * words, lines, columns and blocks, and the expected text is compared whole, so a single blank or
 * line end too many fails a test.
 */
#include "writers/txt/TxtPageText.h"

#include "model/FileHelpers.h"
#include "writers/txt/TxtWriter.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace docxtest;

namespace {

// The row of 28 stars that stands on both sides of the page number in a header line.
const std::wstring kStars(28, L'*');

}  // namespace

TEST(PlainPageText, ColumnsBlocksAndOutOfFlowTextBecomeLines)
{
    struct Case {
        const char* name;
        // Fills a page that the loop creates afresh, so no case sees the blocks of another.
        std::function<void(nsPDFData::CTextPage&)> fill;
        std::wstring text;
    };
    const Case cases[] = {
        {"two columns: lines of a column joined by a blank",
         [](nsPDFData::CTextPage& p) {
             // A column ends with one line end and the block adds another. That gives "a b c" and
             // "d" on lines of their own, followed by an empty line.
             p.blocks.push_back(Block({Column({Line({Word(L"a"), Word(L"b")}), Line({Word(L"c")})}),
                                       Column({Line({Word(L"d")})})}));
         },
         L"a b c\r\nd\r\n\r\n"},
        {"every block ends with an empty line",
         [](nsPDFData::CTextPage& p) {
             p.blocks.push_back(Block({Column({Line({Word(L"one")})})}));
             p.blocks.push_back(Block({Column({Line({Word(L"two"), Word(L"words")})})}));
         },
         L"one\r\n\r\ntwo words\r\n\r\n"},
        {"word spacing fields are not read",
         [](nsPDFData::CTextPage& p) {
             // The values -1 and 4 would show up as something other than one blank if the builder
             // used them.
             nsPDFData::CTextWord* tabbed = Word(L"x");
             tabbed->spacesAfter = -1;
             nsPDFData::CTextWord* spaced = Word(L"y");
             spaced->spacesAfter = 4;
             p.blocks.push_back(Block({Column({Line({tabbed, spaced, Word(L"z")})})}));
         },
         L"x y z\r\n\r\n"},
        {"pieces of one word in two styles join as in the Word output; a real gap parts",
         [](nsPDFData::CTextPage& p) {
             // Size 12 without a measured space: a space counts 3 points.
             const auto at = [](const wchar_t* text, float x, float width, float y = 0) {
                 nsPDFData::CTextWord* word = Word(text);
                 word->SetBox(RectF{x, y, width, 12});
                 word->charBoxes.assign(word->text.size(), word->Box());
                 return word;
             };
             // The gaps decide: "resp" starts 0.5 after "non-" and "onse" touches it, so they
             // join, while "and" is 1 point away and is parted. "back" begins far to the left of
             // the end of "and", and "high" is only 0.2 away but 9 points lower; both are parted
             // too.
             p.blocks.push_back(Block({Column({Line({at(L"non-", 0, 20), at(L"resp", 20.5f, 20), at(L"onse", 40.5f, 20),
                                                     at(L"and", 61.5f, 15), at(L"back", 50, 20),
                                                     at(L"high", 70.2f, 20, 9)})})}));
         },
         L"non-response and back high\r\n\r\n"},
        {"a table block gives only its line ends",
         [](nsPDFData::CTextPage& p) { p.blocks.push_back(Block({Column({new nsPDFData::CLogicTable()})})); },
         L"\r\n\r\n"},
        {"out-of-flow text follows the blocks, one line per item",
         [](nsPDFData::CTextPage& p) {
             p.blocks.push_back(Block({Column({Line({Word(L"flow")})})}));
             for (const wchar_t* text : {L"up", L"down"}) {
                 // Each item ends with a single line end, unlike a block, and its angle leaves no
                 // trace in the text.
                 auto* item = new OutOfFlowItem();
                 item->item = Line({Word(text), Word(L"side")});
                 item->angle = 90;
                 p.outOfFlow.push_back(item);
             }
         },
         L"flow\r\n\r\nup side\r\ndown side\r\n"},
        {"markup characters stay as they are",
         [](nsPDFData::CTextPage& p) { p.blocks.push_back(Block({Column({Line({Word(L"a&b<c>")})})})); },
         L"a&b<c>\r\n\r\n"},
        {"an empty page gives no text", [](nsPDFData::CTextPage&) {}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nsPDFData::CTextPage page;
        c.fill(page);
        EXPECT_EQ(BuildTxtPageText(page, 1, false), c.text);
    }
}

// Recognised words (no character boxes) are whole however close they stand.
TEST(PlainPageText, RecognisedWordsAreAlwaysParted)
{
    nsPDFData::CTextPage page;
    nsPDFData::CTextWord* left = Word(L"close");
    // The left word ends at 30 and the right one starts at 30.5, a gap that joins words with
    // character boxes.
    left->SetBox(RectF{0, 0, 30, 12});
    nsPDFData::CTextWord* right = Word(L"words");
    right->SetBox(RectF{30.5f, 0, 30, 12});
    page.blocks.push_back(Block({Column({Line({left, right})})}));
    EXPECT_EQ(BuildTxtPageText(page, 1, false), L"close words\r\n\r\n");
    EXPECT_EQ(BuildOcrTxtPageText(page, 4, true), kStars + L" Page 4" + kStars + L"\r\nclose words\r\n\r\n");
    // One box per letter is the only change, and the same gap of 0.5 now joins the words. So it is
    // the presence of character boxes that decides whether the gap is looked at.
    left->charBoxes.assign(5, left->Box());
    right->charBoxes.assign(5, right->Box());
    EXPECT_EQ(BuildTxtPageText(page, 1, false), L"closewords\r\n\r\n");
}

TEST(PlainPageText, HeaderLineCarriesThePositionWithoutABlankBeforeTheStars)
{
    nsPDFData::CTextPage page;
    EXPECT_EQ(BuildTxtPageText(page, 3, true), kStars + L" Page 3" + kStars + L"\r\n");
    // The line is written out in full here, so that the expected header does not rest on the
    // length of kStars alone.
    EXPECT_EQ(BuildTxtPageText(page, 3, true),
              L"**************************** Page 3****************************\r\n");
}

// The header flag is the writer's own: two writers of one thread, begun one
// after the other, each keep theirs.
TEST(TxtOutput, EachWriterObjectKeepsItsOwnHeaderFlag)
{
    CTxtWriter withHeaders;
    CTxtWriter without;
    // Both writers begin before either gets a page. With a shared flag the second call would
    // switch the headers off for the first writer as well.
    withHeaders.BeginOcrDocument(true);
    without.BeginOcrDocument(false);
    nsPDFData::CTextPage page;
    EXPECT_TRUE(withHeaders.AddOcrPage(page, 2));
    EXPECT_TRUE(without.AddOcrPage(page, 2));

    EXPECT_EQ(withHeaders.Body(), kStars + L" Page 2" + kStars + L"\r\n");
    EXPECT_EQ(without.Body(), L"");
}

TEST(TxtOutput, TwoPagesGiveOneByteOrderMarkAndPositionHeaders)
{
    pwtest::TempDir temp;
    const fs::path output = temp / "doc.txt";
    CTxtWriter writer;
    writer.BeginOcrDocument(true);
    for (int position : {1, 2}) {
        nsPDFData::CTextPage page;
        // Words beyond ASCII make sure that the text is converted to UTF-8, where these letters
        // take two or three bytes each.
        page.blocks.push_back(Block({Column({Line({Word(position == 1 ? L"Grüße" : L"終わり")})})}));
        EXPECT_TRUE(writer.AddOcrPage(page, position));
    }
    EXPECT_TRUE(writer.EndOcrDocument());
    EXPECT_FALSE(fs::exists(temp / "TempCreateDir")) << "plain text needs no package folder";

    // The whole text is written once, after the last page, behind one byte-order mark.
    ASSERT_TRUE(AppendUtf8FileWithBom(Wide(output), writer.Body()));

    const std::string expected = "\xEF\xBB\xBF" + WStringToUtf8(kStars + L" Page 1" + kStars + L"\r\nGrüße\r\n\r\n" +
                                                              kStars + L" Page 2" + kStars + L"\r\n終わり\r\n\r\n");
    EXPECT_EQ(ReadBytes(output), expected);
    // What the worker writes into the output (the same bytes, built without a file).
    EXPECT_EQ(writer.TextWithByteOrderMark(), expected);

    // Beginning again on the same writer drops the two pages added before, so only the three bytes
    // of the mark are left.
    writer.BeginOcrDocument(true);
    EXPECT_EQ(writer.TextWithByteOrderMark(), "\xEF\xBB\xBF") << "a job without pages gives an empty text";
}

// A long text waits in a spool file, not in memory: what the writer holds
// does not grow with the pages, and the text written is the whole text.
TEST(TxtOutput, LongTextIsHeldOutsideMemoryAndWrittenWhole)
{
    if (!pwtest::HeapBytesInUse())
        GTEST_SKIP() << "the sanitizers' allocator counts no heap in use";
    pwtest::TempDir temp;
    nsPDFData::CTextPage page;
    // A page is 1048576 letters of one byte each plus two CR LF pairs, 1048580 bytes in UTF-8.
    page.blocks.push_back(Block({Column({Line({Word(std::wstring(1 << 20, L'x'))})})}));
    const std::string pageText = WStringToUtf8(BuildTxtPageText(page, 1, false));
    constexpr int kPages = 64;  // four times what the writer keeps in memory
    // Read after the page and its expected text exist, so that their memory does not count as the
    // writer's.
    const std::size_t before = *pwtest::HeapBytesInUse();
    std::size_t grown = 0;
    {
        CTxtWriter writer;
        writer.BeginOcrDocument(false);
        for (int position = 1; position <= kPages; ++position)
            ASSERT_TRUE(writer.AddOcrPage(page, position));
        // Taken while the writer still holds all pages, and before the file is read back, since
        // that copy alone is as large as the whole text.
        grown = *pwtest::HeapBytesInUse() - before;

        const fs::path output = temp / "long.txt";
        EXPECT_FALSE(
            WriteNewOutputFile(Wide(output), [&writer](int fd) { return writer.WriteTextWithByteOrderMark(fd); })
                .empty());
        const std::string written = ReadBytes(output);
        // 3 + 64 * 1048580 = 67109123 bytes. A wrong size stops the test here, because compare()
        // below throws when its start lies beyond the end of the string.
        ASSERT_EQ(written.size(), 3 + kPages * pageText.size());
        EXPECT_EQ(written.substr(0, 3), "\xEF\xBB\xBF");
        for (int i = 0; i < kPages; ++i)
            EXPECT_EQ(written.compare(3 + i * pageText.size(), pageText.size(), pageText), 0) << "page " << i + 1;
    }
    // The limit of 40 MiB lies well under the 64 MiB of text, so a writer that kept all pages in
    // memory would fail.
    EXPECT_LT(grown, 40u << 20) << "bytes held for " << kPages << " pages of " << pageText.size() << " bytes";
}

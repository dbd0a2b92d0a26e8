// The rich-text document as a whole: the bytes of an empty document, the
// font and colour tables, the document paper, line ends, saving and failure.
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/writers/rtf/RtfTestSupport.h"
#include "writers/rtf/RtfText.h"

#include <memory>

using namespace rtftest;

namespace {

// The whole file byte for byte, so any change to the header, the styles or the closing brace shows
// here. With no font registered the font table is an empty group, and with no colour there is no
// colour table at all.
const std::string kEmptyNormal =
    "{\\rtf1\\ansi\\ansicpg936 {\\fonttbl }"
    "{\\stylesheet{\\sqformat\\spriority1 Normal}{\\s1\\sbasedon0\\sqformat\\spriority1 Body Text}"
    "{\\s2\\sbasedon0\\sqformat\\spriority1 List Paragraph}{\\s3\\sbasedon0\\sqformat\\spriority1 Table Paragraph}}"
    "\\jexpand\\dntblnsbdb\\viewkind1 }";
// The Ocr instance writes no style sheet; the rest is the same as the normal document.
const std::string kEmptyOcr = "{\\rtf1\\ansi\\ansicpg936 {\\fonttbl }\\jexpand\\dntblnsbdb\\viewkind1 }";

// Each kind of writer has its own end method, so tests that run over both kinds go through here.
bool End(CRtfWriter& writer)
{
    return writer.IsOcr() ? writer.EndOcrDocument() : writer.EndDocument();
}

// A one-word page of `width` x `height` points.
std::unique_ptr<nsPDFData::CTextPage> OneWordPage(const std::wstring& text, float width = 612.0f,
                                                  float height = 792.0f)
{
    auto page = std::make_unique<nsPDFData::CTextPage>();
    page->width = width;
    page->height = height;
    nsPDFData::CTextWord* word = Word(text);
    word->spacesAfter = 0;
    // The nesting the writer expects: a block holds columns, a column holds paragraphs, a
    // paragraph holds lines and a line holds words.
    page->blocks.push_back(Block({Column({SingleParagraph({Line({word})})})}));
    return page;
}

// The two methods take their arguments in opposite order: the page comes first for Ocr, the number
// first otherwise.
void AddPage(CRtfWriter& writer, const nsPDFData::CTextPage& page, int number)
{
    if (writer.IsOcr())
        writer.AddOcrPage(page, number);
    else
        writer.AddPage(number, page);
}

}  // namespace

TEST(RtfDocument, BeginThenEndWritesTheEmptyDocumentOfEachInstance)
{
    pwtest::TempDir temp;
    for (RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        CRtfWriter writer(instance);
        const fs::path out = temp / "empty.rtf";
        // The second round would otherwise find the first round's file and be given another name,
        // leaving the old bytes to be compared. In the first round there is nothing to remove,
        // which is not an error.
        fs::remove(out);  // outputs are claimed, never written over
        writer.BeginDocument(Wide(out));
        ASSERT_TRUE(End(writer));
        EXPECT_EQ(ReadBytes(out), instance == RtfInstance::Ocr ? kEmptyOcr : kEmptyNormal);
        // Ending releases the document, so a test that wants its assembled text has to fetch it
        // before the end step.
        EXPECT_EQ(writer.Document(), nullptr);
    }
}

TEST(RtfDocument, FontTableHasOneEntryPerNameEscapedToAscii)
{
    CRtfWriter writer;
    // The document is never ended, so nothing is saved under this name; the test reads only the
    // assembled text.
    writer.BeginDocument(L"unused.rtf");
    struct Case {
        std::wstring name;
        int index;
    };
    // Names are compared exactly, so Arial is found again at 0 while arial gets an entry of its
    // own. Characters outside ASCII are written as decimal Unicode escapes: U+5B8B is 23435 and
    // U+4F53 is 20307. Braces and backslashes are escaped, and the semicolon is dropped because it
    // ends an entry.
    const Case cases[] = {
        {L"Arial", 0},   {L"SimSun", 1}, {L"Arial", 0},   {L"arial", 2},
        {L"\u5B8B\u4F53", 3},            // 宋体
        {L"A{b}c\\d;e", 4},
    };
    for (const Case& c : cases) {
        nsPDFData::CTextWord word;
        word.style.fontName = c.name;
        EXPECT_EQ(writer.RegisterFont(word), c.index) << WStringToUtf8(c.name);
    }
    const std::string text = writer.Document()->Assemble();
    EXPECT_NE(text.find("{\\fonttbl {\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset0 SimSun;}"
                        "{\\f2\\fnil\\fcharset0 arial;}{\\f3\\fnil\\fcharset0 \\u23435?\\u20307?;}"
                        "{\\f4\\fnil\\fcharset0 A\\{b\\}c\\\\de;}}"),
              std::string::npos)
        << text;
    EXPECT_TRUE(BracesBalance(text));
}

TEST(RtfDocument, ColoursAreScaledFoundAgainAndTruncatedInTheTable)
{
    struct Case {
        bool normalised;
        double r, g, b;
        int index;
    };
    // Normalised values are multiplied by 255, so 0.2, 0.4, 0.6 and 51, 102, 153 are one colour
    // and share index 0. Half gives 127.5, which the table shows as 127. Black is the same on both
    // scales and is found again at 2.
    const Case cases[] = {
        {true, 0.2, 0.4, 0.6, 0},  {true, 0.2, 0.4, 0.6, 0}, {false, 51.0, 102.0, 153.0, 0},
        {true, 0.5, 0.5, 0.5, 1},  {true, 0.0, 0.0, 0.0, 2}, {false, 0.0, 0.0, 0.0, 2},
    };
    for (RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        CRtfWriter writer(instance);
        writer.BeginDocument(L"unused.rtf");
        for (const Case& c : cases) {
            const int index = instance == RtfInstance::Ocr ? writer.RegisterOcrColour(c.normalised, c.r, c.g, c.b)
                                                           : writer.RegisterColour(c.normalised, c.r, c.g, c.b);
            EXPECT_EQ(index, c.index) << c.r << " " << c.g << " " << c.b;
        }
        // The table opens with an empty entry ahead of the registered ones, so the colour with
        // index 0 is the second entry in it.
        EXPECT_NE((writer.IsOcr() ? writer.Document()->AssembleOcr() : writer.Document()->Assemble())
                      .find("{\\colortbl ;\\red51\\green102\\blue153;\\red127\\green127\\blue127;"
                            "\\red0\\green0\\blue0;}"),
                  std::string::npos);
    }
}

TEST(RtfDocument, FirstPageOfTheJobGivesTheDocumentPaperAndLaterPagesTheirOwn)
{
    pwtest::TempDir temp;
    const fs::path out = temp / "paper.rtf";
    CRtfWriter writer;
    writer.BeginDocument(Wide(out));
    // The job's first page may be any page of the PDF: its position counts.
    const auto first = OneWordPage(L"five", 595.3f, 841.9f);
    // The page number says 5 but the page is added as number 1. If the writer went by the page's
    // own number, the document paper would be missing.
    first->pageNumber = 5;
    const auto second = OneWordPage(L"six", 612.0f, 792.0f);
    writer.AddPage(1, *first);
    writer.AddPage(2, *second);
    ASSERT_TRUE(writer.EndDocument());
    const std::string bytes = ReadBytes(out);
    EXPECT_TRUE(WellFormedRtfFile(bytes));
    // Paper is in twentieths of a point, rounded: 595.3 gives 11906 and 841.9 gives 16838. The
    // float nearest 595.3 lies slightly below it, so truncation would give 11905.
    EXPECT_NE(bytes.find("\\viewkind1\\margl0\\margr0\\margt0\\margb0\\paperw11906\\paperh16838 \\sectd\\sbknone"),
              std::string::npos)
        << bytes;
    EXPECT_EQ(Count(bytes, "\\margl0"), 1);
    // The later page opens a section of its own with a page break and its own paper, 612 x 20 =
    // 12240 by 792 x 20 = 15840, and does not repeat the margins.
    EXPECT_NE(bytes.find("\\sect\\sectd\\sbkpage\\paperw12240\\paperh15840"), std::string::npos);
}

TEST(RtfDocument, OcrInstanceTruncatesThePaperWithoutRounding)
{
    CRtfWriter writer(RtfInstance::Ocr);
    writer.BeginDocument(L"unused.rtf");
    nsPDFData::CTextPage page;
    // The float nearest 0.7 is a little smaller than 0.7, so 20 times it is about 13.9999998.
    // Truncation makes that 13 where rounding would make it 14.
    page.width = 0.7f;
    page.height = 10.0f;
    writer.AddOcrPage(page, 1);
    EXPECT_NE(writer.Document()->AssembleOcr().find("\\paperw13\\paperh200"), std::string::npos);
}

TEST(RtfDocument, EveryLineFeedIsWrittenAsCarriageReturnAndLineFeed)
{
    pwtest::TempDir temp;
    const fs::path out = temp / "lines.rtf";
    CRtfWriter writer;
    writer.BeginDocument(Wide(out));
    auto page = OneWordPage(L"text");
    auto* group = new PathGroup;
    auto* segment = new ShapeSegment;
    segment->endX = 10.0f;
    group->segments.push_back(segment);
    group->filled = false;
    group->width = 10.0f;
    page->pathGroups.push_back(group);
    writer.AddPage(1, *page);
    // Must come before the end step, which lets go of the document.
    const std::string assembled = writer.Document()->Assemble();
    ASSERT_TRUE(writer.EndDocument());
    const std::string bytes = ReadBytes(out);
    // Makes sure there are enough line ends for the comparison below to mean something.
    EXPECT_GT(Count(bytes, "\r\n"), 3);
    EXPECT_TRUE(WellFormedRtfFile(bytes));
    // Taking the carriage returns out must give back the assembled text exactly, so saving adds
    // them and changes nothing else.
    EXPECT_EQ(WithoutCarriageReturns(bytes), assembled);
}

TEST(RtfDocument, FailedWriteFailsTheEndAndLeavesNothing)
{
    pwtest::TempDir temp;
    for (RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        CRtfWriter writer(instance);
        // The parent folder does not exist, so the file cannot be put in place. The failure has to
        // come out of the end step, as BeginDocument reports nothing here.
        const fs::path out = temp / "missing-folder" / "out.rtf";
        writer.BeginDocument(Wide(out));
        AddPage(writer, *OneWordPage(L"lost"), 1);
        EXPECT_FALSE(End(writer));
        EXPECT_FALSE(fs::exists(out));
    }
    // A folder standing at the output path is not replaced: the document
    // takes the next free name, and no temporary file is left beside it.
    const fs::path folder = temp / "taken.rtf";
    fs::create_directory(folder);
    CRtfWriter writer;
    writer.BeginDocument(Wide(folder));
    EXPECT_TRUE(writer.EndDocument());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(writer.PlacedPath(), Wide(temp / "taken(1).rtf"));
    EXPECT_TRUE(fs::is_regular_file(temp / "taken(1).rtf"));
    // The two entries are the folder taken.rtf and the file taken(1).rtf. The failed documents
    // before them must have left nothing either, not even the missing folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2)
        << "no temporary file is left beside the output";
}

// The body waits in a spool file page by page: many pages whose pictures
// run past its buffer come back whole, in order, each line end as CR LF; a
// spool that could not be written fails the end and leaves nothing.
TEST(RtfDocument, ALongBodyComesBackWholeFromItsSpool)
{
    pwtest::TempDir temp;
    auto page = OneWordPage(L"page");
    auto* image = new ImageRecord;
    image->dataSize = 3000;  // 6,000 hexadecimal digits a page
    image->data = new unsigned char[static_cast<std::size_t>(image->dataSize)];
    // The cast keeps the low eight bits. As 7 is odd, each stretch of 256 bytes runs through all
    // byte values, so the digits vary instead of repeating one pair.
    for (int i = 0; i < image->dataSize; ++i)
        image->data[i] = static_cast<unsigned char>(i * 7);
    image->width = 100.0f;
    image->height = 50.0f;
    page->images.push_back(image);

    const fs::path out = temp / "long.rtf";
    CRtfWriter writer;
    writer.BeginDocument(Wide(out));
    for (int number = 1; number <= 60; ++number)
        writer.AddPage(number, *page);
    const std::string assembled = writer.Document()->Assemble();
    // 60 pages of 6,000 digits are 360,000 characters from the pictures alone, so the text around
    // them must take the size beyond that.
    EXPECT_GT(assembled.size(), 360000u);
    // One fewer than the pages, because the first section starts without a page break.
    EXPECT_EQ(Count(assembled, "\\sbkpage"), 59);
    ASSERT_TRUE(writer.EndDocument());
    const std::string bytes = ReadBytes(out);
    EXPECT_TRUE(WellFormedRtfFile(bytes));
    EXPECT_EQ(WithoutCarriageReturns(bytes), assembled);
    EXPECT_EQ(Count(bytes, "\r\n"), Count(assembled, "\n"));

    const fs::path full = temp / "full.rtf";
    writer.BeginDocument(Wide(full));
    {
        // The limit of 100,000 bytes is reached well before the 60 pages are written. It ends with
        // this block, so the end step itself runs without it and must still report the write that
        // failed earlier.
        const pwtest::FileSizeLimit limit(100000);
        for (int number = 1; number <= 60; ++number)
            writer.AddPage(number, *page);
    }
    EXPECT_FALSE(writer.EndDocument());
    EXPECT_FALSE(fs::exists(full));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1)
        << "nothing but the first document";
}

TEST(RtfDocument, AbandonedDocumentWritesNothingAndTheNextBeginStartsAfresh)
{
    pwtest::TempDir temp;
    CRtfWriter writer;
    writer.BeginDocument(Wide(temp / "dropped.rtf"));
    writer.AddPage(1, *OneWordPage(L"dropped"));
    writer.AbandonDocument();
    EXPECT_EQ(writer.Document(), nullptr);
    // After abandoning there is no document to end, so the end step fails instead of writing an
    // empty file.
    EXPECT_FALSE(writer.EndDocument());
    EXPECT_FALSE(fs::exists(temp / "dropped.rtf"));

    writer.BeginDocument(Wide(temp / "next.rtf"));
    ASSERT_TRUE(writer.EndDocument());
    // The same bytes as from a new writer: the font and text of the dropped page must not carry
    // over.
    EXPECT_EQ(ReadBytes(temp / "next.rtf"), kEmptyNormal);
}

TEST(RtfDocument, TheSamePagesGiveTheSameBytesInEveryDocument)
{
    pwtest::TempDir temp;
    auto page = OneWordPage(L"pictured");
    static unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    auto* image = new ImageRecord;
    image->data = new unsigned char[sizeof jpeg];
    std::copy(std::begin(jpeg), std::end(jpeg), image->data);
    image->dataSize = sizeof jpeg;
    image->width = 100.0f;
    image->height = 50.0f;
    page->images.push_back(image);
    std::string first;
    // The second name has another extension, which must make no difference to the bytes.
    for (const char* name : {"one.rtf", "two.doc"}) {
        CRtfWriter writer;
        // A document the same writer wrote before must not change the ids.
        if (first.size() > 0) {
            // The abandoned document holds the picture as well, so a picture count kept in the
            // writer from one document to the next would show up in the comparison.
            writer.BeginDocument(Wide(temp / "before.rtf"));
            writer.AddPage(1, *page);
            writer.AbandonDocument();
        }
        writer.BeginDocument(Wide(temp / name));
        writer.AddPage(1, *page);
        ASSERT_TRUE(writer.EndDocument());
        const std::string bytes = ReadBytes(temp / name);
        EXPECT_TRUE(WellFormedRtfFile(bytes));
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
    }
}

TEST(RtfDocument, NothingOfAnEarlierDocumentReachesTheNextOne)
{
    // The earlier document ends inside a two-column block on its second page,
    // with the run state and page place that leaves.
    auto twoColumns = std::make_unique<nsPDFData::CTextPage>();
    twoColumns->width = 500.0f;
    twoColumns->height = 300.0f;
    nsPDFData::CTextLine* left = Column({SingleParagraph({Line({Word(L"left")})})});
    nsPDFData::CTextLine* right = Column({SingleParagraph({Line({Word(L"right")})})});
    // On a page 500 wide the left column covers 0 to 200 and the right one 250 to 450, with a gap
    // of 50 between them.
    left->width = 200.0f;
    right->x = 250.0f;
    right->width = 200.0f;
    twoColumns->blocks.push_back(Block({left, right}));
    // A first page without text opens no block, so nothing of this document
    // sets the columns before its second page.
    auto first = std::make_unique<nsPDFData::CTextPage>();
    first->width = 612.0f;
    first->height = 792.0f;
    const auto second = OneWordPage(L"second", 400.0f, 600.0f);

    pwtest::TempDir temp;
    for (const RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        // Writes the same two pages under a given name and returns the file's bytes, so that the
        // state of the writer is the only thing that differs between calls.
        const auto write = [&](CRtfWriter& writer, const char* name) {
            writer.BeginDocument(Wide(temp / name));
            AddPage(writer, *first, 1);
            AddPage(writer, *second, 2);
            EXPECT_TRUE(End(writer));
            return ReadBytes(temp / name);
        };
        // A writer with no past sets the bytes that the used one must match.
        CRtfWriter fresh(instance);
        const std::string expected = write(fresh, "fresh.rtf");

        CRtfWriter used(instance);
        used.BeginDocument(Wide(temp / "earlier.rtf"));
        AddPage(used, *first, 1);
        AddPage(used, *twoColumns, 2);
        ASSERT_TRUE(End(used));
        EXPECT_EQ(write(used, "after-end.rtf"), expected) << "after an end step";

        used.BeginDocument(Wide(temp / "dropped.rtf"));
        // Here the two-column page is the only one, so the document is dropped straight after it,
        // without the end step having had a chance to reset anything.
        AddPage(used, *twoColumns, 1);
        used.AbandonDocument();
        EXPECT_EQ(write(used, "after-abandon.rtf"), expected) << "after an abandoned document";
    }
}

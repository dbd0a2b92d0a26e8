// The presentation package: EMU texts, slide size and slide lists, pictures
// and their media numbers, shape ids, stacking, links and page jumps, empty
// slides for lost pages, the thumbnail, and a failed end step.
#include "writers/pptx/PptxWriter.h"

#include "tests/support/HeapInUse.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/TestJpeg.h"
#include "tests/writers/pptx/PptxTestSupport.h"
#include "writers/pptx/PptxUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace pptxtest;

namespace {

// The source tree serves as the program folder, which is where BeginDocument gets its package
// template. The last test names a folder that does not exist and expects the begin step to refuse
// it.
const std::wstring kProgramFolder = Utf8ToWString(PW_SOURCE_DIR);

// In points, like the page fields these values are copied to. At 12700 EMU a point, a width of 612
// comes out as 7772400.
struct Size {
    float width;
    float height;
};

// Adds a picture whose bytes are filler and no real JPEG, so tests can judge it only by its
// length. Giving each picture a different count lets a media file be traced back to the page it
// came from.
void AddPicture(nsPDFData::CTextPage& page, int sequence, int bytes, LinkKind linkKind = LinkKind::None,
                const std::wstring& target = L"")
{
    auto* picture = new ImageRecord();
    picture->x = 10;
    picture->y = 20;
    picture->width = 30;
    picture->height = 40;
    picture->sequence = sequence;
    picture->dataSize = bytes;
    // A picture of zero bytes gets no array at all, only a data size of 0. The media test uses
    // this to show that such a picture is left out and takes no number.
    if (bytes > 0) {
        picture->data = new unsigned char[static_cast<std::size_t>(bytes)];
        std::fill(picture->data, picture->data + bytes, static_cast<unsigned char>(0xAB));
    }
    picture->linkKind = linkKind;
    picture->linkTarget = target;
    page.images.push_back(picture);
}

// Puts the one grey value in all three channels, on the scale where 255 is white, and returns the
// group so that a caller can still change it after it has joined the page.
PathGroup* AddPath(nsPDFData::CTextPage& page, int sequence, double grey = 0, bool filled = false)
{
    auto* group = new PathGroup();
    group->sequence = sequence;
    group->red = group->green = group->blue = grey;
    group->filled = filled;
    group->width = group->height = 10;
    ShapeSegment* segment = Segment(0, 0, 10, 10);
    // A path is either stroked or filled here, never both, so a filled one has no outline.
    segment->stroked = !filled;
    group->segments.push_back(segment);
    page.pathGroups.push_back(group);
    return group;
}

// Wraps one word in the whole tree of line, column and block, giving each level the word's own box
// so that the sizes agree.
void AddTextLine(nsPDFData::CTextPage& page, nsPDFData::CTextWord* word)
{
    page.blocks.push_back(Block({Boxed(Column({Boxed(Line({word}), word->x, word->y, word->width, word->height)}),
                                       word->x, word->y, word->width, word->height)}));
}

// Writes one presentation of pages with the given sizes; `fill` adds content
// to the page at a position (from 1). Returns the package path, or "" when
// the end step failed.
class Deck {
public:
    // The list holds the PDF page numbers of the job. Write hands it to BeginDocument unchanged,
    // so its length, and not the number of sizes, says how many slides are due.
    explicit Deck(std::vector<int> pageList = {1}) : pageList_(std::move(pageList)) {}

    // Runs the whole sequence of begin, one AddPage per size, and end. Positions count from 1 in
    // the order of the sizes, whatever page numbers the list holds.
    fs::path Write(const std::vector<Size>& sizes,
                   const std::function<void(nsPDFData::CTextPage&, int)>& fill = nullptr,
                   const std::vector<int>& skip = {})
    {
        const fs::path output = dir_ / "deck.pptx";
        CPptxWriter writer;
        EXPECT_TRUE(writer.BeginDocument(Wide(output), pageList_, kProgramFolder, Wide(dir_.path())));
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const int position = static_cast<int>(i) + 1;
            // A skipped position never reaches AddPage but still stands in the page list given to
            // BeginDocument, so the writer learns of the gap only by its absence.
            if (std::find(skip.begin(), skip.end(), position) != skip.end())
                continue;
            // The page lives for one round of the loop. The writer must have taken all it needs by
            // the time AddPage returns, as the page is gone before EndDocument runs.
            nsPDFData::CTextPage page;
            page.width = sizes[i].width;
            page.height = sizes[i].height;
            if (fill)
                fill(page, position);
            EXPECT_TRUE(writer.AddPage(page, position));
        }
        const bool ended = writer.EndDocument();
        // Checked before the result is looked at, so a failed end step has to clear the package
        // folder as well.
        EXPECT_FALSE(fs::exists(dir_ / "TempCreateDir")) << "the package folder stays behind";
        // The empty path lets a test stop at its first assertion instead of trying to unzip a
        // package that was not made.
        return ended ? output : fs::path();
    }

    const pwtest::TempDir& Dir() const { return dir_; }

private:
    // A member and not a local of Write, so the folder is still there when the test opens the
    // returned package.
    pwtest::TempDir dir_;
    std::vector<int> pageList_;
};

std::string Part(const fs::path& package, const std::string& name)
{
    // unzip reads a name as a pattern, in which "[" opens a character class.
    return ZipEntry(package, name[0] == '[' ? "\\" + name : name);
}

// Collects the ids in a set, where a repeated id collapses into one. Comparing the set's size with
// the number of id attributes in the slide therefore shows whether any id was used twice.
std::set<std::string> ShapeIds(const std::string& slide)
{
    std::set<std::string> ids;
    const std::string key = "<p:cNvPr id=\"";
    for (std::size_t at = slide.find(key); at != std::string::npos; at = slide.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        ids.insert(slide.substr(start, slide.find('"', start) - start));
    }
    return ids;
}

int Occurrences(const std::string& text, const std::string& needle)
{
    return CountOf(text, needle);
}

}  // namespace

TEST(PptxUnits, PointsToEmuTruncatesTowardZero)
{
    // 1/20000 of a point is 0.635 EMU, which rounding would turn into 1 but truncation makes 0.
    // 612.4f gives about 7777480.3 and loses its fraction. Not-a-number becomes 0, and a value too
    // large for an int stops at 2147483647 instead of wrapping.
    struct Case {
        float points;
        const wchar_t* emu;
    };
    const Case cases[] = {
        {1.0f, L"12700"},       {0.5f, L"6350"},        {612.0f, L"7772400"},
        {-0.5f, L"-6350"},      {1.0f / 20000, L"0"},   {612.4f, L"7777480"},
        {10000.0f, L"127000000"}, {std::nanf(""), L"0"}, {1e30f, L"2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointsToEmuString(c.points), c.emu) << c.points;
}

TEST(PptxWriter, OnePageDeckListsOneSlide)
{
    Deck deck;
    const fs::path pptx = deck.Write({{612, 792}});
    ASSERT_FALSE(pptx.empty());
    EXPECT_EQ(PackageProblems(pptx), "");
    const std::string presentation = Part(pptx, "ppt/presentation.xml");
    // Slide ids start at 256, the lowest the format allows. The rId8 here must be the same id that
    // the presentation's relationships give to slides/slide1.xml, which is checked further down;
    // if the two drift apart, the slide cannot be found.
    EXPECT_NE(presentation.find("<p:sldIdLst>\n\t\t<p:sldId id=\"256\" r:id=\"rId8\"/>\n\t</p:sldIdLst>"),
              std::string::npos);
    EXPECT_NE(presentation.find("<p:sldSz cx=\"7772400\" cy=\"10058400\"/><p:notesSz"), std::string::npos);
    const std::string types = Part(pptx, "[Content_Types].xml");
    EXPECT_EQ(Occurrences(types, "presentationml.slide+xml"), 1);
    EXPECT_NE(types.find("<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/><Override "
                         "PartName=\"/ppt/slideLayouts/slideLayout4.xml\""),
              std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: nothing may come before the XML declaration.
    EXPECT_EQ(types.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types ", 0), 0u);
    EXPECT_NE(Part(pptx, "ppt/_rels/presentation.xml.rels")
                  .find("<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/slide\" Target=\"slides/slide1.xml\"/>\n</Relationships>"),
              std::string::npos);
    // An empty page: only the group properties, only the layout relationship.
    const std::string slide = Part(pptx, "ppt/slides/slide1.xml");
    EXPECT_NE(slide.find("</p:grpSpPr>\n\t\t</p:spTree>"), std::string::npos);
    // The space after the element name keeps the enclosing Relationships element out of the count.
    EXPECT_EQ(Occurrences(Part(pptx, "ppt/slides/_rels/slide1.xml.rels"), "<Relationship "), 1);
}

TEST(PptxWriter, SlideSizeIsTheLargestPageWithinTheFormatsLimits)
{
    struct Case {
        const char* name;
        std::vector<Size> pages;
        const char* size;
    };
    // Width and height are maximised separately, so 612 x 792 with 792 x 612 gives a square of 792
    // points, 10058400 EMU. The result is then held between 914400 and 51206400: 10000 points
    // would be 127000000 and is cut down, 10 points would be 127000 and is raised. With no pages
    // both sides take the lower limit.
    const std::vector<Case> cases = {
        {"portrait and landscape", {{612, 792}, {792, 612}}, "cx=\"10058400\" cy=\"10058400\""},
        {"a smaller later page", {{612, 792}, {300, 400}}, "cx=\"7772400\" cy=\"10058400\""},
        {"no pages", {}, "cx=\"914400\" cy=\"914400\""},
        {"huge and tiny", {{10000, 10}}, "cx=\"51206400\" cy=\"914400\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> pageList;
        for (std::size_t i = 0; i < c.pages.size(); ++i)
            pageList.push_back(static_cast<int>(i) + 1);
        // The list is as long as the sizes, so no slide here is a filler for a lost page. In the
        // case without pages the list is empty too, and the package must still be well formed.
        Deck deck(pageList);
        const fs::path pptx = deck.Write(c.pages);
        ASSERT_FALSE(pptx.empty());
        const std::string presentation = Part(pptx, "ppt/presentation.xml");
        EXPECT_NE(presentation.find(std::string("<p:sldSz ") + c.size + "/>"), std::string::npos) << presentation;
        // The trailing space keeps the sldIdLst element, which begins with the same letters, out
        // of the count.
        EXPECT_EQ(Occurrences(presentation, "<p:sldId "), static_cast<int>(c.pages.size()));
        EXPECT_EQ(PackageProblems(pptx), "");
    }
}

TEST(PptxWriter, SlidesFollowThePageListAndLostPagesGetEmptySlides)
{
    // Slides are named by position and not by page number: pages 5, 6 and 7 become slide1 to
    // slide3. Position 2 is skipped, so slide2 must exist but hold no shape.
    Deck deck({5, 6, 7});
    const fs::path pptx = deck.Write({{612, 792}, {612, 792}, {612, 792}},
                                     [](nsPDFData::CTextPage& page, int) {
                                         AddTextLine(page, PlacedWord(L"text", 10, 10, 20, 12));
                                     },
                                     {2});
    ASSERT_FALSE(pptx.empty());
    EXPECT_EQ(PackageProblems(pptx), "");
    const std::string names = ZipNames(pptx);
    for (const char* slide : {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml", "ppt/slides/slide3.xml"})
        EXPECT_NE(names.find(slide), std::string::npos) << slide;
    EXPECT_EQ(names.find("slide4.xml"), std::string::npos);
    EXPECT_EQ(Part(pptx, "ppt/slides/slide2.xml").find("<p:sp>"), std::string::npos);
    EXPECT_NE(Part(pptx, "ppt/slides/slide3.xml").find("<a:t>text</a:t>"), std::string::npos);
}

// A job of every page a tree numbers (2^31 - 1 slides, its position after
// the last past what an int holds) begins in what its runs cost, and keeps
// the slides written as runs: no bit per slide, no count that wraps.
TEST(PptxWriter, AJobOfTwoBillionSlidesIsCountedWideAndKeepsItsWrittenSlidesAsRuns)
{
    pwtest::TempDir dir;
    PageList every;
    // A single run covers every page, so the list itself costs next to nothing and does not blur
    // the heap measurement.
    every.AppendRun(1, INT_MAX);
    CPptxWriter writer;
    const std::optional<std::size_t> heapBefore = pwtest::HeapBytesInUse();
    ASSERT_TRUE(writer.BeginDocument(Wide(dir / "deck.pptx"), every, kProgramFolder, Wide(dir.path())));
    // The comparison is made only where the heap can be measured both times. The allowance is 1
    // MiB, while a single bit for each of the 2^31 - 1 slides would already take 256 MiB.
    if (const std::optional<std::size_t> heapAfter = pwtest::HeapBytesInUse(); heapBefore && heapAfter) {
        EXPECT_LT(*heapAfter, *heapBefore + (std::size_t{1} << 20)) << "the writer keeps something per slide";
    }
    EXPECT_EQ(writer.SlideCount(), INT_MAX);
    // The last position is INT_MAX, where adding 1 in an int would overflow. Positions INT_MAX - 1
    // and INT_MAX are neighbours and must join into one run, while position 1 stays a run of its
    // own.
    for (const int position : {1, INT_MAX - 1, INT_MAX}) {
        nsPDFData::CTextPage page;
        page.width = 612;
        page.height = 792;
        EXPECT_TRUE(writer.AddPage(page, position)) << position;
    }
    const std::vector<PageList::Run> expected = {{1, 1}, {INT_MAX - 1, INT_MAX}};
    // The document is deliberately not ended: the end step makes an empty slide for each position
    // without a page, which here would be more than two billion.
    EXPECT_EQ(writer.WrittenSlides().Runs(), expected);
}

TEST(PptxWriter, PicturesNumberTheirMediaAcrossSlides)
{
    Deck deck({1, 2, 3});
    const fs::path pptx = deck.Write({{612, 792}, {612, 792}, {612, 792}}, [](nsPDFData::CTextPage& page, int position) {
        if (position == 1) {
            AddPicture(page, 1, 10);
            AddPicture(page, 2, 0);  // no bytes: left out
            AddPicture(page, 3, 12);
        } else if (position == 2) {
            AddPicture(page, 1, 14);
        } else {
            AddPicture(page, 1, 16, LinkKind::WebAddress, L"https://example.org/a?b=1&c=\"2\"");
        }
    });
    ASSERT_FALSE(pptx.empty());
    EXPECT_EQ(PackageProblems(pptx), "");
    // The lengths identify the pictures. The 12-byte one is image2, so the empty picture before it
    // used up no number, and the count runs on from slide to slide.
    EXPECT_EQ(Part(pptx, "ppt/media/image1.jpeg").size(), 10u);
    EXPECT_EQ(Part(pptx, "ppt/media/image2.jpeg").size(), 12u);
    EXPECT_EQ(Part(pptx, "ppt/media/image3.jpeg").size(), 14u);
    EXPECT_EQ(Part(pptx, "ppt/media/image4.jpeg").size(), 16u);
    EXPECT_EQ(Occurrences(Part(pptx, "ppt/slides/slide1.xml"), "<p:pic>"), 2);

    // Relationship ids start again on each slide while media numbers do not. With rId1 taken by
    // the layout, slide 2's only picture is rId2 but points to image3.
    const std::string rels2 = Part(pptx, "ppt/slides/_rels/slide2.xml.rels");
    EXPECT_NE(rels2.find("<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships/image\" Target=\"../media/image3.jpeg\"/>"),
              std::string::npos);
    // A linked picture: its link is rId2, its image rId3; the target keeps its
    // scheme and is escaped for the attribute.
    const std::string slide3 = Part(pptx, "ppt/slides/slide3.xml");
    EXPECT_NE(slide3.find("\">\n\t\t\t\t\t\t<a:hlinkClick r:id=\"rId2\"/>\n\t\t\t\t\t</p:cNvPr>"), std::string::npos);
    EXPECT_NE(slide3.find("<a:blip r:embed=\"rId3\" />"), std::string::npos);
    const std::string rels3 = Part(pptx, "ppt/slides/_rels/slide3.xml.rels");
    EXPECT_NE(rels3.find("Target=\"https://example.org/a?b=1&amp;c=&quot;2&quot;\" TargetMode=\"External\"/>"),
              std::string::npos)
        << rels3;
}

TEST(PptxWriter, ShapeIdsAreUniqueOnEverySlideAndFollowTheStackingOrder)
{
    Deck deck({1, 2});
    const fs::path pptx = deck.Write({{612, 792}, {612, 792}}, [](nsPDFData::CTextPage& page, int) {
        AddPath(page, 40, 255, true);       // a white fill: at the back
        AddPath(page, 41, 250, true)->red = 250;  // not white enough: above the picture
        AddPicture(page, 10, 8);
        AddPath(page, 5);
        page.outOfFlow.push_back(new OutOfFlowItem());
        page.outOfFlow.back()->item = Boxed(Line({PlacedWord(L"side", 500, 100, 12, 40)}), 500, 100, 12, 40);
        page.outOfFlow.back()->angle = 90;
        // The lists are the row edges and the column edges, which makes one cell 100 wide and 20
        // high, the same box the block around it gets.
        nsPDFData::CLogicTable* table = Table({300, 320}, {50, 150});
        AddCell(*table, 1, 1, 1, 1);
        AddTextLine(page, PlacedWord(L"words", 50, 200, 30, 12));
        page.blocks.push_back(Block({Boxed(Column({table}), 50, 300, 100, 20)}));
    });
    ASSERT_FALSE(pptx.empty());
    EXPECT_EQ(PackageProblems(pptx), "");
    for (const char* name : {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml"}) {
        SCOPED_TRACE(name);
        const std::string slide = Part(pptx, name);
        const std::set<std::string> ids = ShapeIds(slide);
        EXPECT_EQ(ids.size(), 8u) << "group, three paths, picture, side text, text box, table frame";
        // Equal numbers mean that no id occurs twice on the slide.
        EXPECT_EQ(static_cast<int>(ids.size()), Occurrences(slide, "<p:cNvPr id=\""));
        EXPECT_EQ(ids.count("1"), 1u);
    }
    const std::string slide1 = Part(pptx, "ppt/slides/slide1.xml");
    // Stacking: the white fill (z 1), the path of z 5, the picture, then the
    // near-white fill of z 41; ids run 2, 3, 4, 5, then the side text, the
    // text box and the table frame.
    EXPECT_NE(slide1.find("name=\"Freeform 2\""), std::string::npos);
    EXPECT_LT(slide1.find("name=\"Freeform 3\""), slide1.find("name=\"Picture 4\""));
    EXPECT_LT(slide1.find("name=\"Picture 4\""), slide1.find("name=\"Freeform 5\""));
    EXPECT_NE(slide1.find("<p:cNvPr id=\"6\" name=\"TextBox 6\"/>"), std::string::npos);
    EXPECT_NE(slide1.find("<p:cNvPr id=\"8\" name=\"object 8\"/>"), std::string::npos);
    // Ids run on across slides instead of restarting. Slide 1 uses 1 to 8, so the first shape of
    // slide 2 is 9; only the group's id 1 appears on both.
    EXPECT_NE(Part(pptx, "ppt/slides/slide2.xml").find("<p:cNvPr id=\"9\" name=\"Freeform 9\">"), std::string::npos);
}

TEST(PptxWriter, PageJumpsReachTheSlideOfTheirPage)
{
    // Pages 3, 4, 5 of a PDF: targets are page indexes from 0.
    Deck deck({3, 4, 5});
    const fs::path pptx = deck.Write({{612, 792}, {612, 792}, {612, 792}}, [](nsPDFData::CTextPage& page, int position) {
        if (position != 2)
            return;
        nsPDFData::CTextWord* onward = PlacedWord(L"onward", 10, 10, 30, 12);
        onward->linkKind = LinkKind::Anchor;
        // Index 4 is page 5 of the PDF, the third in the list, so the jump must lead to slide3.
        onward->linkTarget = L"4";
        nsPDFData::CTextWord* back = PlacedWord(L"back", 50, 10, 30, 12);
        back->linkKind = LinkKind::Anchor;
        // Index 1 is page 2, which is not in the job. The word stays as plain text, with neither a
        // link nor a relationship.
        back->linkTarget = L"1";
        page.blocks.push_back(Block({Boxed(Column({Boxed(Line({onward, back}), 10, 10, 70, 12)}), 10, 10, 70, 12)}));
    });
    ASSERT_FALSE(pptx.empty());
    EXPECT_EQ(PackageProblems(pptx), "");
    const std::string rels = Part(pptx, "ppt/slides/_rels/slide2.xml.rels");
    EXPECT_NE(rels.find("<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/slide\" Target=\"slide3.xml\"/>"),
              std::string::npos)
        << rels;
    // The layout and the one jump that has a slide to go to.
    EXPECT_EQ(Occurrences(rels, "<Relationship "), 2);
    const std::string slide = Part(pptx, "ppt/slides/slide2.xml");
    EXPECT_EQ(Occurrences(slide, "<a:hlinkClick r:id=\"rId2\" action=\"ppaction://hlinksldjump\"/>"), 1);
    EXPECT_EQ(Occurrences(slide, "hlinkClick"), 1);
}

TEST(PptxWriter, FirstPageImageBecomesTheThumbnail)
{
    pwtest::TempDir images;
    const fs::path jpeg = images / "page.jpg";
    ASSERT_TRUE(WriteTestJpeg(jpeg, 40, 30, 100));
    const std::string bytes = ReadBytes(jpeg);  // the page deletes its image file
    Deck deck({1, 2});
    const fs::path pptx = deck.Write({{612, 792}, {612, 792}}, [&](nsPDFData::CTextPage& page, int position) {
        if (position == 1)
            page.imagePath = Wide(jpeg);
    });
    ASSERT_FALSE(pptx.empty());
    // Equal bytes show that the image is copied as it is and not encoded again.
    EXPECT_EQ(Part(pptx, "docProps/thumbnail.jpeg"), bytes);
    EXPECT_EQ(PackageProblems(pptx), "");
}

TEST(PptxWriter, FailedEndStepLeavesNothing)
{
    pwtest::TempDir dir;
    // The package is built in the temporary folder, so the begin step and the pages succeed. The
    // missing output folder matters only when the end step puts the finished file in place.
    const fs::path output = dir / "missing-folder" / "deck.pptx";
    CPptxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(output), {1}, kProgramFolder, Wide(dir.path())));
    nsPDFData::CTextPage page;
    page.width = 612;
    page.height = 792;
    EXPECT_TRUE(writer.AddPage(page, 1));
    EXPECT_FALSE(writer.AddPage(page, 2)) << "a position outside the page list";
    EXPECT_FALSE(writer.EndDocument());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(dir / "TempCreateDir"));

    CPptxWriter unbegun;
    // An empty temporary folder is refused at the start, and ending a document that never began
    // must report failure too.
    EXPECT_FALSE(unbegun.BeginDocument(Wide(output), {1}, kProgramFolder, L""));
    EXPECT_FALSE(unbegun.EndDocument());

    // Without its template the package would only look like a presentation.
    CPptxWriter untemplated;
    EXPECT_FALSE(untemplated.BeginDocument(Wide(dir / "deck.pptx"), {1}, Wide(dir / "no-program"), Wide(dir.path())));
}

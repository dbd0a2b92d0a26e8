#include "writers/docx/DocxWriter.h"

#include "writers/docx/DocxBodySpool.h"

#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "model/WriteFailure.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "writers/common/WriteFailureText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace docxtest;

namespace {

const std::wstring kProgramFolder = Utf8ToWString(PW_SOURCE_DIR);

// What one page holds, in page order: pictures, then lines of text with web,
// mail and page links.
struct PageContent {
    int pictures = 0;
    int webLinks = 0;
    int mailLinks = 0;
    int pageLinks = 0;  // to the PDF pages before and after
    int bulkLines = 0;  // lines of 50 words each, in one block
};

void AddPicture(nsPDFData::CTextPage& page, int index, const std::string& bytes)
{
    auto* image = new ImageRecord();
    image->x = 60.0f + 50.0f * static_cast<float>(index);
    image->y = 100.0f;
    image->width = 40.0f;
    image->height = 40.0f;
    image->sequence = index;
    image->data = new unsigned char[bytes.size()];
    std::memcpy(image->data, bytes.data(), bytes.size());
    image->dataSize = static_cast<int>(bytes.size());
    page.images.push_back(image);
}

nsPDFData::CTextWord* Linked(const std::wstring& text, LinkKind kind, const std::wstring& target)
{
    nsPDFData::CTextWord* word = Word(text);
    word->linkKind = kind;
    word->linkTarget = target;
    return word;
}

// Page `position` of a document whose PDF page numbers are position + 10.
// Every picture has bytes of its own, so a picture under the wrong number
// shows. The text imitates the elements that carry relationship ids and the
// picture type: escaped, it must stay as it is.
std::unique_ptr<nsPDFData::CTextPage> MakePage(const PageContent& content, int position)
{
    auto page = std::make_unique<nsPDFData::CTextPage>();
    SetLetterPage(*page);
    page->pageNumber = position + 10;
    for (int i = 0; i < content.pictures; ++i)
        AddPicture(*page, i, "\xFF\xD8 picture " + std::to_string(position) + "." + std::to_string(i) + " \xFF\xD9");
    const std::wstring tag = std::to_wstring(position);
    for (int i = 0; i < content.webLinks; ++i)
        page->blocks.push_back(Block(
            {Column({Line({Word(L"Größe"), Linked(L"web" + tag, LinkKind::WebAddress, L"example.org/" + tag)})})}));
    for (int i = 0; i < content.mailLinks; ++i)
        page->blocks.push_back(Block(
            {Column({Line({Linked(L"mail" + tag, LinkKind::MailAddress, L"someone" + tag + L"@example.org")})})}));
    for (int i = 0; i < content.pageLinks; ++i)
        page->blocks.push_back(Block({Column({Line({Linked(L"back", LinkKind::Anchor, std::to_wstring(position + 8)),
                                                    Linked(L"on", LinkKind::Anchor,
                                                           std::to_wstring(position + 10))})})}));
    if (content.bulkLines > 0) {
        nsPDFData::CTextLine* column = Column({});
        for (int line = 0; line < content.bulkLines; ++line) {
            nsPDFData::CTextLine* words = Line({});
            for (int word = 0; word < 50; ++word)
                words->children.push_back(Word(L"w" + std::to_wstring(line) + L"." + std::to_wstring(word)));
            column->childLines.push_back(words);
        }
        page->blocks.push_back(Block({column}));
    }
    page->blocks.push_back(Block({Column({Line({Word(L"<w:hyperlink r:id=\"rId7\" <v:imagedata r:id=\"rId8\""),
                                               Word(L"<v:shapetype id=\"_x0000_t75\" 終わり")})})}));
    return page;
}

// Every entry of the package, name and bytes, in the package's order.
std::string PackageContents(const fs::path& zip)
{
    std::string contents;
    std::string names = ZipNames(zip);
    std::size_t start = 0;
    while (start < names.size()) {
        std::size_t end = names.find('\n', start);
        if (end == std::string::npos)
            end = names.size();
        const std::string name = names.substr(start, end - start);
        if (!name.empty())
            contents += "== " + name + "\n" + ZipEntry(zip, name) + "\n";
        start = end + 1;
    }
    return contents;
}

}  // namespace

// Lines enough for a body past the size that waits in memory.
constexpr int kSpooledLines = static_cast<int>(kSpooledBodyBytes / 50 / 300);

TEST(DocxPreparedPages, PreparedOnSeveralThreadsWriteTheBytesOfPagesBuiltInOrder)
{
    struct Case {
        const char* name;
        std::vector<PageContent> pages;
        bool prepareTwice = false;  // every page is prepared again, as a page converted again is
    };
    const Case cases[] = {
        {"pictures and links on every page", {{2, 1, 0, 1}, {1, 1, 1, 0}, {3, 2, 1, 1}}},
        {"the first picture on a later page", {{0, 1, 0, 0}, {0, 0, 0, 1}, {2, 0, 1, 0}, {1, 1, 0, 0}}},
        {"pictures only", {{1, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}},
        {"links only", {{0, 2, 0, 1}, {0, 0, 2, 0}, {0, 1, 0, 1}}},
        {"neither", {{}, {}}},
        {"a single page", {{2, 1, 1, 1}}},
        {"pages prepared twice", {{1, 1, 0, 0}, {2, 0, 1, 1}, {0, 1, 0, 0}}, true},
        {"a body that waits in a file", {{0, 0, 0, 1}, {2, 1, 1, 1, kSpooledLines}, {1, 1, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.pages.size());
        std::vector<std::unique_ptr<nsPDFData::CTextPage>> pages;
        for (int i = 0; i < count; ++i)
            pages.push_back(MakePage(c.pages[static_cast<std::size_t>(i)], i + 1));

        pwtest::TempDir sequenceTemp;
        const fs::path inOrder = sequenceTemp / "in-order.docx";
        CDocxWriter sequence;
        ASSERT_TRUE(sequence.BeginDocument(Wide(sequenceTemp.path()), count, DocxPages::Converted, 1, Wide(inOrder),
                                           kProgramFolder));
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(sequence.AddPage(*pages[static_cast<std::size_t>(i)], i + 1));
        ASSERT_TRUE(sequence.EndDocument());

        pwtest::TempDir parallelTemp;
        const fs::path prepared = parallelTemp / "prepared.docx";
        CDocxWriter writer;
        ASSERT_TRUE(writer.BeginDocument(Wide(parallelTemp.path()), count, DocxPages::Converted, 1, Wide(prepared),
                                         kProgramFolder));
        std::vector<std::optional<DocxPreparedPage>> built(pages.size());
        const CDocxWriter& shared = writer;
        std::vector<std::thread> threads;
        // One thread a page, the last page's started first.
        for (int i = count - 1; i >= 0; --i)
            threads.emplace_back([&, i] {
                const std::size_t at = static_cast<std::size_t>(i);
                built[at] = shared.PreparePage(*pages[at], i + 1);
                if (c.prepareTwice)
                    built[at] = shared.PreparePage(*pages[at], i + 1);
            });
        for (std::thread& thread : threads)
            thread.join();
        for (int i = 0; i < count; ++i) {
            std::optional<DocxPreparedPage>& page = built[static_cast<std::size_t>(i)];
            ASSERT_TRUE(page.has_value());
            ASSERT_TRUE(writer.AddPreparedPage(*pages[static_cast<std::size_t>(i)], i + 1, std::move(*page)));
        }
        EXPECT_EQ(writer.Relationships(), sequence.Relationships());
        ASSERT_TRUE(writer.EndDocument());

        EXPECT_EQ(PackageContents(prepared), PackageContents(inOrder));
        EXPECT_FALSE(fs::exists(parallelTemp.path() / "TempCreatePages")) << "the prepared pictures are cleared";
    }
}

TEST(DocxPreparedPages, PagesPreparedButNeverAddedLeaveNothing)
{
    pwtest::TempDir temp;
    const fs::path output = temp / "stopped.docx";
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 3, DocxPages::Converted, 1, Wide(output), kProgramFolder));
    const auto first = MakePage({1, 1, 0, 0}, 1);
    const auto second = MakePage({2, 0, 0, 0}, 2);
    std::optional<DocxPreparedPage> one = writer.PreparePage(*first, 1);
    ASSERT_TRUE(one.has_value());
    ASSERT_TRUE(writer.AddPreparedPage(*first, 1, std::move(*one)));
    ASSERT_TRUE(writer.PreparePage(*second, 2).has_value());
    // A cancel stops the job here.
    writer.Discard();
    EXPECT_FALSE(fs::exists(output));
    WaitForDiscardedFolders();
    EXPECT_TRUE(fs::is_empty(temp.path())) << "nothing is left in the temporary folder";
}

// A page thread that prepares a page after the temporary folder was removed
// under it (an end that did not wait for it) makes no folder again: not for
// its pictures, nor for a body large enough to wait in a file.
TEST(DocxPreparedPages, APagePreparedAfterItsTemporaryFolderWentMakesNoFolderAgain)
{
    for (const PageContent& content : {PageContent{1, 0, 0, 0}, PageContent{0, 0, 0, 0, kSpooledLines}}) {
        SCOPED_TRACE(content.bulkLines);
        pwtest::TempDir temp;
        const fs::path base = temp / "base";
        fs::create_directory(base);
        CDocxWriter writer;
        ASSERT_TRUE(
            writer.BeginDocument(Wide(base), 1, DocxPages::Converted, 1, Wide(temp / "out.docx"), kProgramFolder));
        fs::remove_all(base);
        writer.PreparePage(*MakePage(content, 1), 1);
        EXPECT_FALSE(fs::exists(base));
        ClearWriteFailure();
        writer.Discard();
        WaitForDiscardedFolders();
    }
}

// A cancel set while a page of many blocks is prepared stops the
// preparation at the next block: nothing comes back. Unset, it changes
// nothing of what comes back.
TEST(DocxPreparedPages, AStopAskedAfterEachBlockEndsThePreparation)
{
    constexpr int kBlocks = 2000;
    auto page = MakePage({0, 0, 0, 0}, 1);
    for (int i = 0; i < kBlocks; ++i)
        page->blocks.push_back(Block({Column({Line({Word(L"row" + std::to_wstring(i))})})}));
    pwtest::TempDir temp;
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(temp / "out.docx"),
                                     kProgramFolder));
    const std::optional<DocxPreparedPage> whole = writer.PreparePage(*page, 1);
    ASSERT_TRUE(whole.has_value());

    struct Case {
        int stopAtAsk;  // the ask that first answers true; 0: none does
    } const cases[] = {{1}, {2}, {kBlocks / 2}, {0}};
    for (const Case& c : cases) {
        int asks = 0;
        const std::function<bool()> stopped = [&] { return ++asks == c.stopAtAsk || (c.stopAtAsk && asks > c.stopAtAsk); };
        const std::optional<DocxPreparedPage> prepared = writer.PreparePage(*page, 1, &stopped);
        if (c.stopAtAsk == 0) {
            ASSERT_TRUE(prepared.has_value());
            EXPECT_GE(asks, kBlocks) << "asked after every block";
            ASSERT_EQ(prepared->pieces.size(), whole->pieces.size());
            for (std::size_t i = 0; i < whole->pieces.size(); ++i)
                EXPECT_EQ(prepared->pieces[i].bytes, whole->pieces[i].bytes);
        } else {
            EXPECT_FALSE(prepared.has_value()) << "stopped at ask " << c.stopAtAsk;
            EXPECT_EQ(asks, c.stopAtAsk) << "nothing more is built once the stop answers true";
        }
    }
    writer.Discard();
    WaitForDiscardedFolders();
}

// A page whose text is one long block is handed on between its paragraphs:
// the stop is asked there as well, and a stop asked within the block ends
// the preparation.
TEST(DocxPreparedPages, AStopAskedWithinALongBlockEndsThePreparation)
{
    auto page = MakePage({0, 0, 0, 0}, 1);
    nsPDFData::CTextLine* column = Column({});
    for (int i = 0; i < 3000; ++i)
        column->childLines.push_back(Line({Word(L"row" + std::to_wstring(i))}));
    page->blocks.push_back(Block({column}));
    pwtest::TempDir temp;
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(temp / "out.docx"),
                                     kProgramFolder));
    int asks = 0;
    const std::function<bool()> counted = [&] { return ++asks < 0; };
    ASSERT_TRUE(writer.PreparePage(*page, 1, &counted).has_value());
    const int allAsks = asks;
    EXPECT_GE(allAsks, 20) << "asked between the block's paragraphs";

    asks = 0;
    const int stopAt = allAsks / 2;
    const std::function<bool()> stopped = [&] { return ++asks >= stopAt; };
    EXPECT_FALSE(writer.PreparePage(*page, 1, &stopped).has_value());
    EXPECT_EQ(asks, stopAt) << "nothing more is built once the stop answers true";
    writer.Discard();
    WaitForDiscardedFolders();
}

TEST(DocxPreparedPages, OnlyConvertedPagesArePrepared)
{
    const auto page = MakePage({1, 1, 0, 0}, 1);
    CDocxWriter idle;
    EXPECT_FALSE(idle.PreparePage(*page, 1).has_value()) << "before a begin step";
    pwtest::TempDir temp;
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginOcrDocument(Wide(temp.path()), 1, 1, Wide(temp / "out.docx"), kProgramFolder));
    EXPECT_FALSE(writer.PreparePage(*page, 1).has_value()) << "recognised pages are built as they are added";
    writer.Discard();
}

TEST(DocxPreparedPages, APictureLostBeforeItsPageIsAddedFailsThePage)
{
    pwtest::TempDir temp;
    const fs::path output = temp / "lost.docx";
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(output), kProgramFolder));
    const auto page = MakePage({1, 0, 0, 0}, 1);
    std::optional<DocxPreparedPage> prepared = writer.PreparePage(*page, 1);
    ASSERT_TRUE(prepared.has_value());
    ASSERT_FALSE(prepared->pictureFolder.empty());
    fs::remove_all(WidePathToFilesystem(prepared->pictureFolder));
    // The body would name a picture the package lacks.
    EXPECT_FALSE(writer.AddPreparedPage(*page, 1, std::move(*prepared)));
    writer.Discard();
}

// The pieces of a prepared body carry its relationship ids as symbols: put
// together with the page's first relationship at document index 0 and the
// picture type kept, they give the body back; later in a document, every id
// is that page's number in the document and the type definition goes.
TEST(DocxPreparedPages, PiecesCarrySymbolicIdsThatTakeTheirNumbersWhenAssembled)
{
    const std::string type = "\n\t\t<v:shapetype id=\"_x0000_t75\"/>";
    const std::string body = "\n\t<w:p>\n\t\t<w:hyperlink r:id=\"rId7\" w:history=\"1\">text r:id=\"rId8\"</w:hyperlink>"
                             "\n\t<w:pict>" + type + "\n\t\t\t<v:imagedata r:id=\"rId8\" o:title=\"\"/>"
                             "\n\t\t<w:hyperlink r:id=\"rId9\" w:history=\"1\"/>";
    struct Case {
        const char* name;
        int firstIndex;
        bool withPictureType;
        std::string expected;
    };
    const Case cases[] = {
        {"first in the document", 0, true, body},
        {"after 12 relationships and a picture", 12, false,
         "\n\t<w:p>\n\t\t<w:hyperlink r:id=\"rId19\" w:history=\"1\">text r:id=\"rId8\"</w:hyperlink>"
         "\n\t<w:pict>\n\t\t\t<v:imagedata r:id=\"rId20\" o:title=\"\"/>"
         "\n\t\t<w:hyperlink r:id=\"rId21\" w:history=\"1\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = SplitPreparedBody(body, 3, type);
        EXPECT_EQ(AssemblePreparedBody(pieces, c.firstIndex, c.withPictureType), c.expected);
    }
    EXPECT_EQ(AssemblePreparedBody(SplitPreparedBody("\n\t<w:p/>", 0, std::string()), 5, false), "\n\t<w:p/>");
}

// A prepared body waits among the pages converted ahead of the writer, as
// many as the window holds: it keeps its bytes, not the room left after them
// as it grew, and not a copy joined beside its pieces. A page of text can be
// hundreds of megabytes, so the body is never held whole in one piece.
TEST(DocxPreparedPages, APreparedBodyHoldsNoMoreThanItsBytes)
{
    pwtest::TempDir temp;
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(temp / "out.docx"),
                                     kProgramFolder));
    auto page = std::make_unique<nsPDFData::CTextPage>();
    SetLetterPage(*page);
    page->pageNumber = 1;
    // Enough blocks for a body of hundreds of kilobytes, grown block by block.
    for (int block = 0; block < 300; ++block) {
        nsPDFData::CTextLine* column = Column({});
        for (int line = 0; line < 10; ++line)
            column->childLines.push_back(Line({Word(L"line"), Word(std::to_wstring(block * 10 + line))}));
        page->blocks.push_back(Block({column}));
    }
    std::optional<DocxPreparedPage> prepared = writer.PreparePage(*page, 1);
    ASSERT_TRUE(prepared.has_value());
    std::size_t size = 0;
    std::size_t largest = 0;
    for (const DocxPreparedPage::Piece& piece : prepared->pieces) {
        EXPECT_LE(piece.bytes.capacity() - piece.bytes.size(), piece.bytes.size() / 100 + 15);
        size += piece.bytes.size();
        largest = std::max(largest, piece.bytes.size());
    }
    ASSERT_GT(size, 100000u);
    EXPECT_LT(largest, size / 4) << "the body is held in the pieces it was handed on in, never joined";
    writer.Discard();
}

// A page of much text is held beside its model while its body is prepared,
// and waits among the pages converted ahead: past kSpooledBodyBytes, its
// body waits in a file, not in memory.
TEST(DocxPreparedPages, ALargePreparedBodyWaitsInAFile)
{
    pwtest::TempDir temp;
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(temp / "out.docx"),
                                     kProgramFolder));
    const auto page = MakePage({1, 1, 0, 1, kSpooledLines}, 1);
    std::optional<DocxPreparedPage> prepared = writer.PreparePage(*page, 1);
    ASSERT_TRUE(prepared.has_value());
    std::size_t held = 0;
    std::size_t spooled = 0;
    for (const DocxPreparedPage::Piece& piece : prepared->pieces) {
        held += piece.bytes.size();
        spooled += piece.spooled;
    }
    EXPECT_GT(spooled, kSpooledBodyBytes);
    EXPECT_LT(held, kSpooledBodyBytes);
    ASSERT_FALSE(prepared->spoolPath.empty());
    EXPECT_EQ(fs::file_size(prepared->spoolPath), spooled);

    // A spool file that lost its bytes fails the page rather than writing a
    // body with a hole, and the writer's thread can say why.
    fs::resize_file(prepared->spoolPath, spooled / 2);
    ClearWriteFailure();
    EXPECT_FALSE(writer.AddPreparedPage(*page, 1, std::move(*prepared)));
    EXPECT_EQ(WStringToUtf8(CannotBeWritten(L"the page", L"/out/out.docx")),
              "the page cannot be written to /out/out.docx: Input/output error");
    ClearWriteFailure();
    writer.Discard();
    WaitForDiscardedFolders();
}

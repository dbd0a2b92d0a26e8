// The EPUB writer object: the package it zips, how pages fall into text
// files, the manifest, internal links across files, one book after another,
// failures; and the validator's verdict on the books it makes.
#include "writers/epub/EpubWriter.h"

#include "model/FileHelpers.h"
#include "model/TextPage.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/TestJpeg.h"
#include "tests/writers/epub/EpubTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <cctype>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using docxtest::CountOf;
using docxtest::ReadBytes;
using docxtest::Wide;
using epubtest::AddParagraphs;
using epubtest::EpubEntry;
using epubtest::EpubTextFiles;
using epubtest::WordSpec;

namespace {

// A page showing one word ("p<n>" unless given) with the PDF page number `pdfPage`.
std::unique_ptr<nsPDFData::CTextPage> TextPage(int pdfPage, std::vector<WordSpec> words = {})
{
    auto page = std::make_unique<nsPDFData::CTextPage>();
    docxtest::SetLetterPage(*page);
    page->pageNumber = pdfPage;
    if (words.empty())
        words.push_back(WordSpec{L"p" + std::to_wstring(pdfPage)});
    AddParagraphs(*page, {{words}});
    return page;
}

struct Book {
    fs::path path;
    std::wstring imageFolder;
};

// Begins a book in `dir`; `pages` are added in order and the book ended.
fs::path WriteBook(CEpubWriter& writer, const pwtest::TempDir& dir, const std::string& name,
                   const std::vector<std::unique_ptr<nsPDFData::CTextPage>>& pages, const std::wstring& title = L"Book",
                   const std::function<void(const std::wstring&)>& withImages = nullptr)
{
    const fs::path book = dir / (name + ".epub");
    const std::wstring images = writer.BeginDocument(title, static_cast<int>(pages.size()), Wide(book),
                                                     Wide(dir.path()) + L"/");
    EXPECT_FALSE(images.empty());
    if (withImages)
        withImages(images);
    int ordinal = 0;
    for (const auto& page : pages)
        EXPECT_TRUE(writer.AddPage(*page, ++ordinal));
    EXPECT_TRUE(writer.EndDocument());
    return book;
}

std::vector<std::unique_ptr<nsPDFData::CTextPage>> NumberedPages(int count)
{
    std::vector<std::unique_ptr<nsPDFData::CTextPage>> pages;
    for (int n = 1; n <= count; ++n)
        pages.push_back(TextPage(n));
    return pages;
}

std::string OpfOf(const fs::path& book)
{
    return EpubEntry(book, "OEBPS/content.opf");
}

struct GroupCase {
    int pages;
    std::vector<std::pair<int, int>> files;  // first and last page of each text file
};

const std::vector<GroupCase> kGroups = {
    {1, {{1, 1}}},
    {50, {{1, 50}}},
    {51, {{1, 51}}},
    {70, {{1, 70}}},
    {71, {{1, 50}, {51, 71}}},
    {100, {{1, 50}, {51, 100}}},
    {117, {{1, 50}, {51, 117}}},
    {120, {{1, 50}, {51, 120}}},
    {121, {{1, 50}, {51, 100}, {101, 121}}},
};

}  // namespace

TEST(EpubWriter, PagesFallIntoTextFilesOfFifty)
{
    pwtest::TempDir dir;
    CEpubWriter writer;
    for (const GroupCase& c : kGroups) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages");
        const fs::path book = WriteBook(writer, dir, "pages" + std::to_string(c.pages), NumberedPages(c.pages));
        const std::vector<std::string> files = EpubTextFiles(book);
        ASSERT_EQ(files.size(), c.files.size());
        for (size_t k = 0; k < files.size(); ++k) {
            const auto [first, last] = c.files[k];
            EXPECT_EQ(CountOf(files[k], "\t\tp"), last - first + 1) << "file " << k + 1;
            EXPECT_NE(files[k].find("\t\tp" + std::to_string(first) + "<br/>"), std::string::npos);
            EXPECT_NE(files[k].find("\t\tp" + std::to_string(last) + "<br/>"), std::string::npos);
            EXPECT_EQ(files[k].rfind("</html>"), files[k].size() - 7);
        }
        const std::string opf = OpfOf(book);
        EXPECT_EQ(CountOf(opf, "<itemref "), static_cast<int>(c.files.size()));
    }
}

// The zip's first entry, as its local header lays it out: "mimetype",
// stored, no extra field, 20 bytes of content.
TEST(EpubWriter, PackageStartsWithTheStoredMimetypeAndFixedParts)
{
    pwtest::TempDir dir;
    CEpubWriter writer;
    const fs::path book = WriteBook(writer, dir, "fixed", NumberedPages(1), L"Tom & \"Jerry\" <3>");
    const std::wstring firstId = writer.BookId();

    const std::string bytes = ReadBytes(book);
    ASSERT_GT(bytes.size(), 58u);
    auto u16 = [&](size_t at) { return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8; };
    EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(u16(8), 0) << "compression method";
    EXPECT_EQ(u16(26), 8) << "name length";
    EXPECT_EQ(u16(28), 0) << "extra field length";
    EXPECT_EQ(bytes.substr(30, 28), "mimetypeapplication/epub+zip");

    const std::string container = EpubEntry(book, "META-INF/container.xml");
    EXPECT_EQ(container.size(), 247u);
    EXPECT_EQ(container,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container version=\"1.0\" "
              "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n\t<rootfiles>\n\t\t<rootfile "
              "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n\t</rootfiles>\n"
              "</container>");

    const std::string id = WStringToUtf8(firstId);
    // Version 4 (random) and the standard variant, upper-case 8-4-4-4-12.
    ASSERT_EQ(id.size(), 36u) << id;
    for (size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(id[i], '-') << id;
        else
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'A' && id[i] <= 'F')) << id;
    }
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
    const std::string ncx = EpubEntry(book, "OEBPS/toc.ncx");
    EXPECT_NE(ncx.find("<text>Tom &amp; &quot;Jerry&quot; &lt;3&gt;</text>"), std::string::npos) << ncx;
    EXPECT_NE(ncx.find("content=\"urn:uuid:" + id + "\""), std::string::npos);
    const std::string opf = OpfOf(book);
    EXPECT_NE(opf.find("<dc:title>Tom &amp; &quot;Jerry&quot; &lt;3&gt;</dc:title>"), std::string::npos) << opf;
    EXPECT_NE(opf.find("id=\"BookId\">urn:uuid:" + id + "</dc:identifier>"), std::string::npos);
    EXPECT_NE(opf.find("2016-12-09</dc:date>"), std::string::npos);
    EXPECT_EQ(opf.find("<guide"), std::string::npos);

    WriteBook(writer, dir, "second", NumberedPages(1));
    EXPECT_NE(writer.BookId(), firstId);
}

// Exactly the pictures saved in Images, whatever numbers the pages placed;
// the cover only when its picture is there. No pages still make a readable
// first text file.
TEST(EpubWriter, ManifestListsThePicturesSavedAndTheCoverWhenThere)
{
    pwtest::TempDir dir;
    CEpubWriter writer;
    for (const bool cover : {false, true}) {
        SCOPED_TRACE(cover ? "with cover" : "without cover");
        const fs::path book = WriteBook(writer, dir, cover ? "cover" : "plain", {}, L"Book",
                                        [&](const std::wstring& images) {
                                            const fs::path folder = WidePathToFilesystem(images);
                                            ASSERT_TRUE(docxtest::WriteTestJpeg(folder / "1.jpg", 4, 4, 10));
                                            ASSERT_TRUE(docxtest::WriteTestJpeg(folder / "3.jpg", 4, 4, 10));
                                            if (cover) {
                                                ASSERT_TRUE(docxtest::WriteTestJpeg(folder / "cover.jpg", 4, 4, 10));
                                            }
                                        });
        const std::string opf = OpfOf(book);
        EXPECT_NE(opf.find("<item id=\"x1.jpg\" href=\"Images/1.jpg\""), std::string::npos);
        EXPECT_EQ(opf.find("x2.jpg"), std::string::npos);
        EXPECT_NE(opf.find("<item id=\"x3.jpg\" href=\"Images/3.jpg\""), std::string::npos);
        EXPECT_EQ(opf.find("<meta name=\"cover\" content=\"cover.jpg\" />") != std::string::npos, cover);
        EXPECT_EQ(opf.find("href=\"Images/cover.jpg\"") != std::string::npos, cover);
        const std::vector<std::string> files = EpubTextFiles(book);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_NE(files[0].find("<body>"), std::string::npos);
    }
}

namespace {

// A page's jump as the engine keeps it: numbered from 1 on the page, the
// target page 0-based.
void AddJumpLink(nsPDFData::CTextPage& page, int targetPdfPage, float y, int localId)
{
    PageLink link;
    link.linkKind = LinkKind::Anchor;
    link.anchorNumber = localId;
    link.targetPage = targetPdfPage - 1;
    link.targetY = y;
    link.used = localId != 0;
    page.jumpLinks.push_back(link);
}

WordSpec Jump(const wchar_t* text, int targetPdfPage, int localId)
{
    return WordSpec{text, false, false, LinkKind::Anchor, std::to_wstring(targetPdfPage - 1), localId};
}

// A 71-page book (files 1-50 and 51-71) whose pages link to each other. Each
// page numbers its jumps from 1; in the book they follow in page order:
// page 2's jump is 1, page 3's is 2, page 60's are 3 to 5, page 61's is 6.
std::vector<std::unique_ptr<nsPDFData::CTextPage>> LinkedPages()
{
    std::vector<std::unique_ptr<nsPDFData::CTextPage>> pages = NumberedPages(71);
    pages[1] = TextPage(2, {Jump(L"Forward", 3, 1)});
    AddJumpLink(*pages[1], 3, 0.0f, 1);
    pages[2] = TextPage(3, {Jump(L"Onward", 70, 1), {L"rest"}});
    AddJumpLink(*pages[2], 70, 150.0f, 1);
    pages[59] = TextPage(60, {Jump(L"Back", 3, 1), Jump(L"Later", 65, 2), Jump(L"Missing", 500, 3)});
    AddJumpLink(*pages[59], 3, 0.0f, 1);
    AddJumpLink(*pages[59], 65, 0.0f, 2);
    AddJumpLink(*pages[59], 7, 0.0f, 0);  // no word took it: it numbers nothing
    AddJumpLink(*pages[59], 500, 0.0f, 3);
    pages[60] = TextPage(61, {Jump(L"Late", 5, 1)});
    AddJumpLink(*pages[60], 5, 0.0f, 1);
    return pages;
}

}  // namespace

// Every internal link names the file of its target page and an anchor that
// is written there: the anchor placed for it, or the top of that page's
// text (the target page was added before the link's page, or the anchor lies
// below its last paragraph); a link to a page not in the book is plain text.
TEST(EpubWriter, InternalLinksResolveWithinAndAcrossFiles)
{
    pwtest::TempDir dir;
    CEpubWriter writer;
    const fs::path book = WriteBook(writer, dir, "linked", LinkedPages());
    const std::vector<std::string> files = EpubTextFiles(book);
    ASSERT_EQ(files.size(), 2u);

    EXPECT_NE(files[0].find("<a href=\"#C1\">Forward</a>"), std::string::npos);
    EXPECT_NE(files[0].find("<a id=\"P3\"></a>\t\t<a id=\"C1\"></a><a href=\"2.html#P70\">Onward </a>rest<br/>"),
              std::string::npos)
        << files[0];
    EXPECT_NE(files[0].find("<a id=\"P5\"></a>\t\tp5<br/>"), std::string::npos);
    EXPECT_EQ(CountOf(files[0], "<a id=\"P"), 2);
    EXPECT_NE(files[1].find("<a href=\"1.html#P3\">Back </a><a href=\"#C4\">Later </a>Missing<br/>"),
              std::string::npos)
        << files[1];
    EXPECT_NE(files[1].find("<a href=\"1.html#P5\">Late</a>"), std::string::npos);
    EXPECT_NE(files[1].find("\t\t<a id=\"C4\"></a>p65<br/>"), std::string::npos);
    // Below the only paragraph of page 70: links go to the page's top.
    EXPECT_EQ(files[1].find("id=\"C2\""), std::string::npos);
    EXPECT_NE(files[1].find("<a id=\"P70\"></a>\t\tp70<br/>"), std::string::npos);
    EXPECT_EQ(CountOf(files[0] + files[1], "<a id=\"C"), 2);
}

// Pages number their pictures from 1 each; the book numbers them on in the
// order the pages are added and writes each under its book number.
TEST(EpubWriter, PicturesTakeBookNumbersInPageOrder)
{
    pwtest::TempDir dir;
    CEpubWriter writer;
    const auto addPicture = [](nsPDFData::CTextPage& page, int localNumber, float x, const std::string& bytes) {
        epubtest::AddPicture(page, localNumber, RectF{x, 300, 100, 50}, 100.0f, 50.0f);
        ImageRecord& image = *page.images.back();
        image.data = new unsigned char[bytes.size()];
        std::copy(bytes.begin(), bytes.end(), image.data);
        image.dataSize = static_cast<int>(bytes.size());
    };
    std::vector<std::unique_ptr<nsPDFData::CTextPage>> pages;
    pages.push_back(TextPage(4, {{L"Four"}, {L"more", true}}));
    addPicture(*pages.back(), 1, 72, "four-a");
    addPicture(*pages.back(), 2, 300, "four-b");
    pages.push_back(TextPage(2));
    pages.push_back(TextPage(9, {{L"Nine"}, {L"more", true}}));
    addPicture(*pages.back(), 1, 72, "nine-a");
    pages.push_back(TextPage(4, {{L"Again"}, {L"more", true}}));  // a page listed twice
    addPicture(*pages.back(), 1, 72, "again-a");
    // The first PDF page brings its render, which becomes the cover.
    pages.push_back(TextPage(1));
    ASSERT_TRUE(docxtest::WriteTestJpeg(dir / "render.jpg", 8, 8, 100));
    pages.back()->imagePath = Wide(dir / "render.jpg");

    const std::wstring images = writer.BeginDocument(L"Book", 5, Wide(dir / "p.epub"), Wide(dir.path()) + L"/");
    ASSERT_FALSE(images.empty());
    const fs::path folder = WidePathToFilesystem(images);
    int ordinal = 0;
    for (const auto& page : pages)
        EXPECT_TRUE(writer.AddPage(*page, ++ordinal));
    EXPECT_EQ(writer.ImageCount(), 4);
    for (const auto& [name, bytes] : {std::pair{"1.jpg", "four-a"}, std::pair{"2.jpg", "four-b"},
                                      std::pair{"3.jpg", "nine-a"}, std::pair{"4.jpg", "again-a"}})
        EXPECT_EQ(ReadBytes(folder / name), bytes) << name;
    EXPECT_EQ(ReadBytes(folder / "cover.jpg"), ReadBytes(dir / "render.jpg"));
    ASSERT_TRUE(writer.EndDocument());
    const std::vector<std::string> files = EpubTextFiles(dir / "p.epub");
    ASSERT_EQ(files.size(), 1u);
    for (const char* src : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
        EXPECT_EQ(CountOf(files[0], std::string("\"../Images/") + src + "\""), 1) << src;
    EXPECT_LT(files[0].find("Images/3.jpg"), files[0].find("Images/4.jpg"));
    const std::string opf = OpfOf(dir / "p.epub");
    EXPECT_NE(opf.find("href=\"Images/4.jpg\""), std::string::npos);
    EXPECT_NE(opf.find("<meta name=\"cover\" content=\"cover.jpg\" />"), std::string::npos);
}

// A new book starts empty: an abandoned one leaves neither pages nor
// pictures, and a finished one none of its pages.
TEST(EpubWriter, EachBookHoldsOnlyItsOwnPagesAndPictures)
{
    pwtest::TempDir dir;
    CEpubWriter writer;
    const std::wstring images = writer.BeginDocument(L"A", 1, Wide(dir / "a.epub"), Wide(dir.path()));
    ASSERT_TRUE(docxtest::WriteTestJpeg(WidePathToFilesystem(images) / "1.jpg", 4, 4, 10));
    writer.AddPage(*TextPage(1, {{L"Alpha"}}), 1);
    writer.AbandonDocument();
    EXPECT_FALSE(fs::exists(WidePathToFilesystem(writer.PackageFolder())));
    EXPECT_FALSE(fs::exists(dir / "a.epub"));

    std::vector<std::unique_ptr<nsPDFData::CTextPage>> second;
    second.push_back(TextPage(1, {{L"Bravo"}}));
    const fs::path b = WriteBook(writer, dir, "b", second);
    std::vector<std::unique_ptr<nsPDFData::CTextPage>> third;
    third.push_back(TextPage(1, {{L"Charlie"}}));
    const fs::path c = WriteBook(writer, dir, "c", third);

    for (const auto& [book, word, other] :
         {std::tuple{b, "Bravo", "Alpha"}, std::tuple{c, "Charlie", "Bravo"}}) {
        const std::string text = EpubTextFiles(book).at(0);
        EXPECT_NE(text.find(word), std::string::npos);
        EXPECT_EQ(text.find(other), std::string::npos);
        EXPECT_EQ(docxtest::ZipNames(book).find("Images/1.jpg"), std::string::npos);
        EXPECT_EQ(OpfOf(book).find(".jpg"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(WidePathToFilesystem(writer.PackageFolder())));
}

TEST(EpubWriter, FailuresLeaveNothingBehind)
{
    pwtest::TempDir dir;
    CEpubWriter writer;
    EXPECT_TRUE(writer.BeginDocument(L"x", 1, Wide(dir / "x.epub"), L"").empty());
    EXPECT_TRUE(writer.BeginDocument(L"x", 1, Wide(dir / "x.epub"), Wide(dir / "missing" / "deeper")).empty());

    const fs::path unreachable = dir / "no-such-folder" / "book.epub";
    ASSERT_FALSE(writer.BeginDocument(L"x", 1, Wide(unreachable), Wide(dir.path())).empty());
    writer.AddPage(*TextPage(1), 1);
    EXPECT_FALSE(writer.EndDocument());
    EXPECT_FALSE(fs::exists(unreachable));
    EXPECT_FALSE(fs::exists(WidePathToFilesystem(writer.PackageFolder())));

    // A picture the engine could not save (a full disk leaves none, or an
    // empty file) fails its page: the book would name a missing file.
    struct Case {
        const char* what;
        int bytes;  // of "2.jpg"; -1: no file
        bool added;
    };
    for (const Case& c : {Case{"saved", 100, true}, Case{"not saved", -1, false}, Case{"empty", 0, false}}) {
        SCOPED_TRACE(c.what);
        const std::wstring images = writer.BeginDocument(L"x", 1, Wide(dir / "p.epub"), Wide(dir.path()));
        const fs::path folder = WidePathToFilesystem(images);
        ASSERT_TRUE(docxtest::WriteTestJpeg(folder / "1.jpg", 4, 4, 10));
        if (c.bytes == 0) {
            std::ofstream(folder / "2.jpg").flush();
        } else if (c.bytes > 0) {
            ASSERT_TRUE(docxtest::WriteTestJpeg(folder / "2.jpg", 4, 4, 10));
        }
        auto page = TextPage(1, {{L"Picture"}, {L"below", true}});
        epubtest::AddPicture(*page, 1, RectF{72, 300, 100, 50}, 100.0f, 50.0f);
        epubtest::AddPicture(*page, 2, RectF{200, 300, 100, 50}, 100.0f, 50.0f);
        EXPECT_EQ(writer.AddPage(*page, 1), c.added);
        writer.AbandonDocument();
    }
    EXPECT_FALSE(fs::exists(dir / "p.epub"));
}

// The validator over books of every shape the writer makes: no pages, one
// page with pictures and a cover, links within and across files, a title
// that needs escaping.
TEST(EpubWriter, BooksPassTheValidator)
{
    if (!epubtest::EpubcheckInstalled())
        GTEST_SKIP() << epubtest::kNoEpubcheck;
    pwtest::TempDir dir;
    CEpubWriter writer;
    std::vector<fs::path> books;
    books.push_back(WriteBook(writer, dir, "empty", {}));

    std::vector<std::unique_ptr<nsPDFData::CTextPage>> pictured;
    pictured.push_back(TextPage(1, {{L"Picture"},
                                    {L"below", true},
                                    {L"web", false, true, LinkKind::WebAddress, L"example.org/a b\x00E9"},
                                    {L"mail", false, false, LinkKind::MailAddress, L"someone@example.org"}}));
    epubtest::AddPicture(*pictured[0], 1, RectF{72, 300, 100, 50}, 100.0f, 50.0f);
    epubtest::AddPicture(*pictured[0], 2, RectF{200, 300, 100, 50}, 100.0f, 50.0f);
    books.push_back(WriteBook(writer, dir, "pictured", pictured, L"Tom & \"Jerry\"", [](const std::wstring& images) {
        const fs::path folder = WidePathToFilesystem(images);
        for (const char* name : {"1.jpg", "2.jpg", "cover.jpg"})
            ASSERT_TRUE(docxtest::WriteTestJpeg(folder / name, 8, 8, 100));
    }));

    books.push_back(WriteBook(writer, dir, "linked", LinkedPages()));

    const auto problems = epubtest::EpubcheckProblems(books, dir.path());
    for (const fs::path& book : books)
        EXPECT_EQ(problems.at(book), "") << book;
}

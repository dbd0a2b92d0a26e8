#include "analysis/LinkAttachment.h"

#include "analysis/PageModel.h"
#include "engine/ConversionEngine.h"
#include "model/Encoding.h"
#include "model/TextPage.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/NameTreePdf.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

TEST(PageLinks, RecordsFromAddressesAndJumps)
{
    struct Case {
        SourceLink source;
        bool made;
        LinkKind kind;
        const wchar_t* target;
    } cases[] = {
        {{SourceLink::Address, {}, -1, 0, "http://example.com/a"}, true, LinkKind::WebAddress, L"http://example.com/a"},
        {{SourceLink::Address, {}, -1, 0, "www.example.com"}, true, LinkKind::WebAddress, L"http://www.example.com"},
        {{SourceLink::Address, {}, -1, 0, "a.b"}, true, LinkKind::WebAddress, L"http://a.b"},
        {{SourceLink::Address, {}, -1, 0, "see http://x.org"}, false, LinkKind::None, L""},  // a space
        {{SourceLink::Address, {}, -1, 0, "go:http://x.org/p"}, true, LinkKind::WebAddress, L"http://x.org/p"},
        // A secure address keeps its scheme instead of getting "http://" in front.
        {{SourceLink::Address, {}, -1, 0, "https://example.com/?u=http://b"}, true, LinkKind::WebAddress,
         L"https://example.com/?u=http://b"},
        {{SourceLink::Address, {}, -1, 0, "mailto:someone@example.com"}, true, LinkKind::MailAddress,
         L"someone@example.com"},
        {{SourceLink::Address, {}, -1, 0, "HTTPS://Example.com/A"}, true, LinkKind::WebAddress,
         L"HTTPS://Example.com/A"},
        {{SourceLink::Address, {}, -1, 0, "ftp://files.example/a.zip"}, true, LinkKind::WebAddress,
         L"ftp://files.example/a.zip"},
        {{SourceLink::Address, {}, -1, 0, "localhost:8080/a"}, true, LinkKind::WebAddress, L"http://localhost:8080/a"},
        // Other schemes stay plain text: a script, a network share, a local
        // program must not become one click away in any output.
        {{SourceLink::Address, {}, -1, 0, "javascript://%0aalert(1)"}, false, LinkKind::None, L""},
        {{SourceLink::Address, {}, -1, 0, "JavaScript:alert(1)"}, false, LinkKind::None, L""},
        {{SourceLink::Address, {}, -1, 0, "smb://server/share/run.exe"}, false, LinkKind::None, L""},
        {{SourceLink::Address, {}, -1, 0, "data:text/html,x"}, false, LinkKind::None, L""},
        {{SourceLink::Address, {}, -1, 0, "vbs:x"}, false, LinkKind::None, L""},
        // Only a "mailto:" at the start makes a mail address; a short
        // address with its scheme keeps it.
        {{SourceLink::Address, {}, -1, 0, "https://example.com/contact?via=mailto:sales@example.com"}, true,
         LinkKind::WebAddress, L"https://example.com/contact?via=mailto:sales@example.com"},
        {{SourceLink::Address, {}, -1, 0, "x?mailto:a@b.c"}, true, LinkKind::WebAddress, L"http://x?mailto:a@b.c"},
        {{SourceLink::Address, {}, -1, 0, "MAILTO:a@b.c"}, true, LinkKind::MailAddress, L"a@b.c"},
        {{SourceLink::Address, {}, -1, 0, "ftp://x"}, true, LinkKind::WebAddress, L"ftp://x"},
        {{SourceLink::Address, {}, -1, 0, "http://"}, true, LinkKind::WebAddress, L"http://"},
        // No line break reaches a mail program; direction marks are encoded.
        {{SourceLink::Address, {}, -1, 0, "mailto:a@b.c\r\nBcc:d@e.f"}, true, LinkKind::MailAddress, L"a@b.cBcc:d@e.f"},
        {{SourceLink::Address, {}, -1, 0, "http://example.com/\xE2\x80\xAE" "fdp.exe"}, true, LinkKind::WebAddress,
         L"http://example.com/%E2%80%AEfdp.exe"},
        {{SourceLink::Address, {}, -1, 0, "mailto:\xE2\x81\xA6x@y.z"}, true, LinkKind::MailAddress, L"%E2%81%A6x@y.z"},
        {{SourceLink::Jump, {}, 2, 40, ""}, true, LinkKind::Anchor, L"2"},
        {{SourceLink::Jump, {}, 0, 0, ""}, false, LinkKind::None, L""},  // first page: nowhere to anchor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.address);
        const std::unique_ptr<PageLink> link = MakePageLink(c.source);
        ASSERT_EQ(link != nullptr, c.made);
        if (!link)
            continue;
        EXPECT_EQ(link->linkKind, c.kind);
        EXPECT_EQ(link->targetText, c.target);
        EXPECT_FALSE(link->used);
    }
}

struct Page {
    nsPDFData::CTextPage page;
    CTextLine* raw = nullptr;

    CTextWord* Add(float x, float y, float w, float h)
    {
        if (!raw) {
            auto* block = new CTextLine(nsPDFData::TEXT_KIND_BLOCK);
            auto* line = new CTextLine(nsPDFData::TEXT_KIND_LINE);
            raw = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
            line->childLines.push_back(raw);
            block->childLines.push_back(line);
            page.blocks.push_back(block);
        }
        auto* word = new CTextWord;
        word->SetBox({x, y, w, h});
        raw->children.push_back(word);
        raw->SetBox({0, 0, 500, 20});
        return word;
    }
};

TEST(PageLinks, WordsTakeLinksTheyLieInsideAndJumpsAreFiled)
{
    Page p;
    CTextWord* first = p.Add(10, 0, 20, 10);
    CTextWord* second = p.Add(35, 0, 20, 10);
    CTextWord* third = p.Add(60, 0, 30, 10);    // reaches beyond the link's right edge
    CTextWord* low = p.Add(200, 1.5f, 20, 10);  // 85 % of its height inside
    auto* image = new ImageRecord;
    image->x = 300;
    image->y = 0;
    image->width = 10;
    image->height = 10;
    p.page.images.push_back(image);

    CTextWord* far = p.Add(400, 0, 10, 10);
    const std::vector<SourceLink> links = {
        {SourceLink::Jump, {5, 0, 70, 10}, 2, 30, ""},
        {SourceLink::Jump, {195, 0, 40, 10}, 3, 0, ""},
        {SourceLink::Address, {295, -1, 20, 12}, -1, 0, "http://pictures.example"},
        {SourceLink::Jump, {400, 0, 10, 10}, -1, 0, ""},  // not in the page tree
    };
    AttachPageLinks(links, p.page);

    // Jump targets are numbered on the page, from 1, by the first word that takes them.
    EXPECT_EQ(first->linkKind, LinkKind::Anchor);
    EXPECT_EQ(first->linkTarget, L"2");
    EXPECT_EQ(first->anchorNumber, 1);
    EXPECT_EQ(second->anchorNumber, 1);  // same link, same anchor
    EXPECT_EQ(third->linkKind, LinkKind::None);
    EXPECT_EQ(low->linkKind, LinkKind::None);
    EXPECT_EQ(far->anchorNumber, 2);
    EXPECT_EQ(image->linkKind, LinkKind::WebAddress);
    EXPECT_EQ(image->linkTarget, L"http://pictures.example");
    // The page keeps every jump, in the document's order, taken or not.
    ASSERT_EQ(p.page.jumpLinks.size(), 3u);
    EXPECT_EQ(p.page.jumpLinks[0].targetPage, 2);
    EXPECT_FLOAT_EQ(p.page.jumpLinks[0].targetY, 30);
    EXPECT_EQ(p.page.jumpLinks[0].anchorNumber, 1);
    EXPECT_TRUE(p.page.jumpLinks[0].used);
    EXPECT_EQ(p.page.jumpLinks[1].targetPage, 3);
    EXPECT_EQ(p.page.jumpLinks[1].anchorNumber, 0);
    EXPECT_FALSE(p.page.jumpLinks[1].used);
    EXPECT_EQ(p.page.jumpLinks[2].anchorNumber, 2);
}

// A web or mail address goes to every word its rectangle covers for the most
// part, a jump to every word whose height holds its rectangle: producers draw
// the rectangle from the line's own height, which is often lower than the
// word's box.
TEST(PageLinks, RectanglesDrawnFromTheLineHeightReachTheirWords)
{
    Page p;
    CTextWord* tall = p.Add(10, 0, 40, 14);    // the rectangle covers 10 of its 14 points
    CTextWord* edge = p.Add(52, 0, 30, 14);    // a third of it inside
    CTextWord* mailed = p.Add(100, 0, 40, 14);
    // A jump whose rectangle lies within the word's height (TeX draws it from
    // the line's height and depth) covers it; one whose rectangle belongs to
    // the line below and reaches a point into this word does not.
    CTextWord* jumped = p.Add(200, 0, 40, 14);
    CTextWord* above = p.Add(300, 0, 40, 14);
    const std::vector<SourceLink> links = {
        {SourceLink::Address, {8, 2, 54, 10}, -1, 0, "https://example.org/page"},
        {SourceLink::Address, {98, 3, 44, 9}, -1, 0, "mailto:team@example.org"},
        {SourceLink::Jump, {198, 2, 44, 10}, 2, 0, ""},
        {SourceLink::Jump, {298, 13, 44, 10}, 2, 0, ""},
    };
    AttachPageLinks(links, p.page);
    EXPECT_EQ(tall->linkKind, LinkKind::WebAddress);
    EXPECT_EQ(tall->linkTarget, L"https://example.org/page");
    EXPECT_EQ(edge->linkKind, LinkKind::None);
    EXPECT_EQ(mailed->linkKind, LinkKind::MailAddress);
    EXPECT_EQ(mailed->linkTarget, L"team@example.org");
    EXPECT_EQ(jumped->linkKind, LinkKind::Anchor);
    EXPECT_EQ(jumped->linkTarget, L"2");
    EXPECT_EQ(above->linkKind, LinkKind::None);
}

// The document's own links, read through the engine: web, mail and a jump to
// page 3; named actions and launch links are no links.
TEST(PageLinks, DocumentLinksReachTheWords)
{
    pwtest::PdfBuilder builder;
    auto& page = builder.AddPage(400, 400);
    page.Text(50, 50, "Website");
    page.Text(50, 100, "Mail");
    page.Text(50, 150, "Chapter");
    page.LinkUri({45, 35, 80, 20}, "https://example.org/x");
    page.LinkMail({45, 85, 60, 20}, "team@example.org");
    page.LinkPage({45, 135, 80, 20}, 2, 100);
    page.LinkUri({45, 185, 80, 20}, "file:///etc/passwd");
    page.Text(50, 250, "Docs");
    page.Text(50, 300, "Contact");
    page.Text(50, 350, "Files");
    // An address without its scheme is a web address, not a jump.
    page.LinkUri({45, 235, 80, 20}, "www.example.com/docs");
    page.LinkUri({45, 285, 80, 20}, "https://example.com/contact?via=mailto:sales@example.com");
    page.LinkUri({45, 335, 80, 20}, "ftp://x");
    builder.AddPage(400, 400);
    builder.AddPage(400, 400);
    pwtest::TempDir dir;
    builder.Save(dir / "links.pdf");

    CConversionEngine engine;
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "links.pdf").string()), "", ""), 3);
    auto loaded = LoadPageModel(engine, 1, options);
    ASSERT_TRUE(loaded);
    std::map<std::wstring, const CTextWord*> words;
    for (auto* block : loaded->blocks)
        for (auto* line : static_cast<CTextLine*>(block)->childLines)
            for (auto* raw : static_cast<CTextLine*>(line)->childLines)
                for (auto* w : static_cast<CTextLine*>(raw)->children)
                    words[static_cast<CTextWord*>(w)->text] = static_cast<CTextWord*>(w);
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[L"Docs"]->linkKind, LinkKind::WebAddress);
    EXPECT_EQ(words[L"Docs"]->linkTarget, L"http://www.example.com/docs");
    EXPECT_EQ(words[L"Contact"]->linkKind, LinkKind::WebAddress);
    EXPECT_EQ(words[L"Contact"]->linkTarget, L"https://example.com/contact?via=mailto:sales@example.com");
    EXPECT_EQ(words[L"Files"]->linkTarget, L"ftp://x");
    EXPECT_EQ(words[L"Website"]->linkKind, LinkKind::WebAddress);
    EXPECT_EQ(words[L"Website"]->linkTarget, L"https://example.org/x");
    EXPECT_EQ(words[L"Mail"]->linkKind, LinkKind::MailAddress);
    EXPECT_EQ(words[L"Mail"]->linkTarget, L"team@example.org");
    EXPECT_EQ(words[L"Chapter"]->linkKind, LinkKind::Anchor);
    EXPECT_EQ(words[L"Chapter"]->linkTarget, L"2");
    EXPECT_EQ(words[L"Chapter"]->anchorNumber, 1);
    ASSERT_EQ(loaded->jumpLinks.size(), 1u);
    EXPECT_EQ(loaded->jumpLinks[0].targetPage, 2);
    EXPECT_NEAR(loaded->jumpLinks[0].targetY, 100, 1);
}

// The words of page 1 with their links, as a conversion loads them.
std::vector<const CTextWord*> Words(const nsPDFData::CTextPage& page)
{
    std::vector<const CTextWord*> words;
    for (auto* block : page.blocks)
        for (auto* line : static_cast<CTextLine*>(block)->childLines)
            for (auto* raw : static_cast<CTextLine*>(line)->childLines)
                for (auto* w : static_cast<CTextLine*>(raw)->children)
                    words.push_back(static_cast<CTextWord*>(w));
    return words;
}

// Chains of one kid a level whose limits all claim the name: the library's
// own lookup takes twice as long a level (forty levels never end) and
// recurses a frame a level (sixty thousand overflow the stack). Through the
// engine each page loads at once; a name the bounded walk reaches still
// makes its jump. A wrong offset in the table makes the library rebuild the
// document from the file, which brings the tree back as the file has it,
// wherever that object is first read: at the page, at its content, at the
// destination's page, in the tree.
TEST(NameTree, HostileChainsLoadTheirPages)
{
    const struct Case {
        int depth;
        bool objectStreams;
        bool leafHasName;
        bool jumps;
        int misplacedObject;
    } cases[] = {
        {40, false, false, false, 0},    // lies: the leaf lacks the name
        {60000, true, false, false, 0},  // lies, and deep
        {10, false, true, true, 0},      // tells the truth within the bounds
        {60000, true, true, false, 0},   // tells the truth, below the depth bound
        {40, false, false, false, 3},    // lies, and page 1 is misplaced
        {40, false, false, false, 4},    // lies, and the destination's page is misplaced
        {40, false, false, false, 6},    // lies, and page 1's content is misplaced
        {40, false, false, false, 20},   // lies, and a node halfway down is misplaced
        {10, false, true, true, 6},      // tells the truth; the repaired tree still jumps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.leafHasName ? " truthful" : " lying") + ", misplaced " +
                     std::to_string(c.misplacedObject));
        pwtest::NameChainPdf spec;
        spec.depth = c.depth;
        spec.objectStreams = c.objectStreams;
        spec.leafHasName = c.leafHasName;
        spec.misplacedObject = c.misplacedObject;
        const std::string bytes = pwtest::NameChainPdfBytes(spec);
        EXPECT_LT(bytes.size(), c.depth > 100 ? 600u * 1024 : 8u * 1024) << "the fixture is small";
        pwtest::TempDir dir;
        std::ofstream(dir / "chain.pdf", std::ios::binary) << bytes;

        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "chain.pdf").string()), "", ""), 2);
        PageOptions options;
        options.measure = pwtest::FakeMeasure;
        auto page = LoadPageModel(engine, 1, options);
        ASSERT_TRUE(page);
        const std::vector<const CTextWord*> words = Words(*page);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0]->text, L"Chained");
        EXPECT_EQ(words[0]->linkKind, c.jumps ? LinkKind::Anchor : LinkKind::None);
        if (c.jumps) {
            EXPECT_EQ(words[0]->linkTarget, L"1");
        }
    }
}

}  // namespace

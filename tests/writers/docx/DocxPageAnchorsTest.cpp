// Internal links against page bookmarks: a link names a PDF page, a bookmark
// the page's position among the pages written; the writer's end step must
// make them meet for any page list, and unlink words whose page is missing.
#include "writers/docx/DocxPageAnchors.h"

#include "model/Encoding.h"
#include "model/OutputFormat.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "writers/docx/DocxRuns.h"
#include "writers/docx/DocxWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace docxtest;

namespace {

const std::wstring kProgramFolder = Utf8ToWString(PW_SOURCE_DIR);

std::unique_ptr<nsPDFData::CTextWord> PageLinkWord(const std::wstring& text, const std::wstring& target)
{
    std::unique_ptr<nsPDFData::CTextWord> word(Word(text));
    word->linkKind = LinkKind::Anchor;
    word->linkTarget = target;
    return word;
}

// The anchor of the hyperlink around the run that shows `word`; "" when the
// run is in no hyperlink, "?" when the word is missing.
std::string AnchorAround(const std::string& xml, const std::string& word)
{
    const std::size_t text = xml.find("<w:t>" + word + "</w:t>");
    if (text == std::string::npos)
        return "?";
    const std::size_t start = xml.rfind("<w:hyperlink", text);
    const std::size_t end = xml.rfind("</w:hyperlink>", text);
    if (start == std::string::npos || (end != std::string::npos && end > start))
        return "";
    const std::string attribute = "w:anchor=\"";
    const std::size_t value = xml.find(attribute, start);
    const std::size_t tagEnd = xml.find('>', start);
    if (value == std::string::npos || value > tagEnd)
        return "(no anchor)";
    const std::size_t from = value + attribute.size();
    return xml.substr(from, xml.find('"', from) - from);
}

}  // namespace

TEST(LinkTargetPdfPage, ReadsThePageIndexFromZero)
{
    const std::vector<std::pair<std::wstring, std::optional<int>>> cases = {
        {L"2", 3}, {L"0", 1}, {L"", 1}, {L"41", 42}, {L"next", std::nullopt},
        {L"-1", std::nullopt}, {L"2 ", std::nullopt}, {L"1234567890", std::nullopt},
    };
    for (const auto& [target, page] : cases)
        EXPECT_EQ(LinkTargetPdfPage(target), page) << WStringToUtf8(target);
}

TEST(PageAnchorTable, ResolvesEachPendingLinkOrUnlinksItsWords)
{
    std::vector<PackageRelationship> relationships;
    PageAnchorTable table;
    table.PageWritten(7, 1);
    table.PageWritten(3, 2);
    table.PageWritten(7, 3);  // listed again: links keep going to its first copy
    table.PageWritten(0, 4);  // not a PDF page: ignored

    const auto run = [&](const std::wstring& text, const std::wstring& target) {
        return BuildDocxRun(*PageLinkWord(text, target), relationships);
    };
    const auto plain = [&](const std::wstring& text) {
        return BuildDocxRun(*std::unique_ptr<nsPDFData::CTextWord>(Word(text)), relationships);
    };
    const std::wstring before = L"\n\t<w:p>";
    std::wstring body = before + run(L"six", L"6") + run(L"two", L"2") + run(L"gone", L"4") + plain(L"rest") +
                        run(L"first", L"") + L"\n\t</w:p>";
    table.Resolve(body);

    const std::wstring expected = before + L"\n\t\t<w:hyperlink w:anchor=\"PageMark1\" w:history=\"1\">" +
                                  plain(L"six") + L"\n\t\t</w:hyperlink>" +
                                  L"\n\t\t<w:hyperlink w:anchor=\"PageMark2\" w:history=\"1\">" + plain(L"two") +
                                  L"\n\t\t</w:hyperlink>" + plain(L"gone") + plain(L"rest") + plain(L"first") +
                                  L"\n\t</w:p>";
    EXPECT_EQ(body, expected);
    EXPECT_TRUE(relationships.empty());
}

TEST(PageAnchorTable, PageByPageWithDeferredEditsMatchesTheWholeBody)
{
    // Pages 7, 3, 9 and 7 again at positions 1 to 4; links go to pages
    // written before, after, on the same page and never. Multi-byte text
    // around the links keeps characters and bytes apart.
    std::vector<PackageRelationship> relationships;
    const auto run = [&](const std::wstring& text, const std::wstring& target) {
        return BuildDocxRun(*PageLinkWord(text, target), relationships);
    };
    const auto plain = [&](const std::wstring& text) {
        return BuildDocxRun(*std::unique_ptr<nsPDFData::CTextWord>(Word(text)), relationships);
    };
    const std::vector<std::pair<int, std::wstring>> pages = {
        {7, L"\n\t<w:p>" + run(L"zur Neun→", L"8") + plain(L"Größe") + run(L"sieben", L"6") + L"\n\t</w:p>"},
        {3, L"\n\t<w:p>" + run(L"weg", L"40") + run(L"nach vorn", L"6") + run(L"danach", L"8") + L"\n\t</w:p>"},
        {9, L"\n\t<w:p>" + plain(L"𝄞") + L"\n\t</w:p>"},
        {7, L"\n\t<w:p>" + run(L"drei", L"2") + run(L"fehlt", L"10") + L"\n\t</w:p>"},
    };
    PageAnchorTable table;
    std::string document = "head";
    std::wstring whole;
    std::vector<HeldPageLink> deferred;
    int position = 0;
    for (const auto& [pdfPage, body] : pages) {
        table.PageWritten(pdfPage, ++position);
        std::string page = WStringToUtf8(body);
        table.ResolveWritten(page, document.size(), deferred);
        document += page;
        whole += body;
    }
    EXPECT_EQ(deferred.size(), 4u) << "links to pages 9, 41 and 11 only";
    ApplyTextEdits(document, EditsFor(deferred, table));
    table.Resolve(whole);

    EXPECT_EQ(document, "head" + WStringToUtf8(whole));
    EXPECT_EQ(whole.find(L"pdf-page"), std::wstring::npos);
    EXPECT_EQ(AnchorAround(document, "zur Neun→"), "PageMark3");
    EXPECT_EQ(AnchorAround(document, "danach"), "PageMark3");
    EXPECT_EQ(AnchorAround(document, "sieben"), "PageMark1");
    EXPECT_EQ(AnchorAround(document, "weg"), "");
}

TEST(PageAnchorTable, LeavesPageTextThatLooksLikeALinkAlone)
{
    // Page text is escaped before it reaches the body, so it can never pass
    // for a pending link, however it reads.
    std::vector<PackageRelationship> relationships;
    const std::wstring body =
        BuildDocxRun(*std::unique_ptr<nsPDFData::CTextWord>(Word(L"<w:hyperlink w:anchor=\"pdf-page:3\">")),
                     relationships);
    std::wstring resolved = body;
    PageAnchorTable table;
    table.PageWritten(3, 1);
    table.Resolve(resolved);
    EXPECT_EQ(resolved, body);
}

namespace {

enum class WriterKind { Normal, Ocr };

// A page of one line: its words side by side, 60 points apart.
std::unique_ptr<nsPDFData::CTextPage> LinePage(int pdfPage, std::vector<std::unique_ptr<nsPDFData::CTextWord>> words)
{
    auto page = std::make_unique<nsPDFData::CTextPage>();
    SetLetterPage(*page);
    page->pageNumber = pdfPage;
    auto* line = Line({});
    float x = 72.0f;
    for (auto& word : words) {
        word->x = x;
        word->y = 100.0f;
        word->width = 50.0f;
        word->height = 14.0f;
        x += 60.0f;
        line->children.push_back(word.release());
    }
    line->x = 72.0f;
    line->y = 100.0f;
    line->width = x - 72.0f;
    line->height = 14.0f;
    auto* column = Column({line});
    column->x = line->x;
    column->y = line->y;
    column->width = line->width;
    column->height = line->height;
    auto* block = Block({column});
    block->x = line->x;
    block->y = line->y;
    block->width = line->width;
    block->height = line->height;
    page->blocks.push_back(block);
    return page;
}

// PDF page 2 links ahead to page 3 and back to page 1; page 3 links back to
// page 2. Converted in `order`, the bookmarks are named by positions.
std::string WriteLinkedPages(WriterKind kind, const std::vector<int>& order, const pwtest::TempDir& dir)
{
    CDocxWriter writer;
    const std::wstring output = Wide(dir / "links.docx");
    const int count = static_cast<int>(order.size());
    const std::wstring base = Wide(dir.path());
    const bool begun = kind == WriterKind::Normal
                           ? writer.BeginDocument(base, count, DocxPages::Converted, 1, output, kProgramFolder)
                           : writer.BeginOcrDocument(base, count, 1, output, kProgramFolder);
    EXPECT_TRUE(begun);
    for (int i = 0; i < count; ++i) {
        std::vector<std::unique_ptr<nsPDFData::CTextWord>> words;
        if (order[i] == 2) {
            words.push_back(std::unique_ptr<nsPDFData::CTextWord>(Word(L"second")));
            words.push_back(PageLinkWord(L"ahead", L"2"));
            words.push_back(PageLinkWord(L"start", L"0"));
        } else {
            words.push_back(std::unique_ptr<nsPDFData::CTextWord>(Word(L"third")));
            words.push_back(PageLinkWord(L"behind", L"1"));
        }
        const std::unique_ptr<nsPDFData::CTextPage> page = LinePage(order[i], std::move(words));
        if (kind == WriterKind::Normal)
            writer.AddPage(*page, i + 1);
        else
            writer.AddOcrPage(*page, i + 1);
    }
    const bool ended = kind == WriterKind::Normal ? writer.EndDocument() : writer.EndOcrDocument();
    EXPECT_TRUE(ended);
    return ZipEntry(dir / "links.docx", "word/document.xml");
}

}  // namespace

TEST(DocxWriterPageLinks, LinksLandOnTheBookmarkOfTheirPageForAnyPageList)
{
    struct Case {
        WriterKind kind;
        std::vector<int> order;
        std::string ahead;   // anchor around "ahead" (to PDF page 3)
        std::string behind;  // anchor around "behind" (to PDF page 2)
    };
    const std::vector<Case> cases = {
        {WriterKind::Normal, {2, 3}, "PageMark2", "PageMark1"},
        {WriterKind::Normal, {3, 2}, "PageMark1", "PageMark2"},
        {WriterKind::Ocr, {2, 3}, "PageMark2", "PageMark1"},
        {WriterKind::Ocr, {3, 2}, "PageMark1", "PageMark2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == WriterKind::Normal ? "normal" : "OCR") + " writer, pages " +
                     std::to_string(c.order[0]) + "," + std::to_string(c.order[1]));
        pwtest::TempDir dir;
        const std::string xml = WriteLinkedPages(c.kind, c.order, dir);
        ASSERT_FALSE(xml.empty());
        EXPECT_EQ(AnchorAround(xml, "ahead"), c.ahead);
        EXPECT_EQ(AnchorAround(xml, "behind"), c.behind);
        // Page 1 is not in the document: its link is plain text.
        EXPECT_EQ(AnchorAround(xml, "start"), "");
        EXPECT_EQ(xml.find("pdf-page"), std::string::npos) << "an anchor was left pending";

        // Each anchor's bookmark stands on the page that shows the target's
        // words: after the other page's words when it is the second page.
        for (const auto& [anchor, word, other] :
             {std::tuple{c.ahead, "third", "second"}, std::tuple{c.behind, "second", "third"}}) {
            const std::size_t bookmark = xml.find("w:name=\"" + anchor + "\"");
            ASSERT_NE(bookmark, std::string::npos) << anchor;
            EXPECT_LT(bookmark, xml.find(std::string("<w:t>") + word + "</w:t>")) << anchor;
            const bool secondPage = anchor == "PageMark2";
            EXPECT_EQ(bookmark > xml.find(std::string("<w:t>") + other + "</w:t>"), secondPage) << anchor;
        }
    }
}

TEST(DocxWriterPageLinks, ALongDocumentHeldByLinksComesOutAsItsResolvedBody)
{
    // Pages of about a megabyte each, so that the document part spans many
    // compression blocks and a pending link holds back megabytes behind it:
    // those come back from the body file once the link's page is written,
    // or at the end for a page that never is. Told the page list, the writer
    // takes each link to land where its page comes and compresses on; when a
    // page of the list is not written after all, it compresses the body
    // again at the end. The document is the same every way.
    struct Case {
        const char* what;
        int neverWrittenFrom;      // the PDF page linking to page 9, which is not written; 0 none
        std::vector<int> pageList;  // told to the writer; empty: not told
    };
    const std::vector<int> listed = {1, 2, 3, 4, 5};
    const std::vector<int> listedWithNine = {1, 2, 3, 4, 5, 9};
    const Case cases[] = {
        {"a link ahead to the last page", 0, {}},
        {"and one to a page never written", 2, {}},
        {"a link ahead, the page list told", 0, listed},
        {"and one to a page not in the list", 2, listed},
        {"a link ahead, page 9 listed but lost", 0, listedWithNine},
        {"and one to page 9, listed but lost", 2, listedWithNine},
    };
    constexpr int kPages = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pwtest::TempDir dir;
        CDocxWriter writer;
        const fs::path output = dir / "long.docx";
        const int count = c.pageList.empty() ? kPages : static_cast<int>(c.pageList.size());
        ASSERT_TRUE(writer.BeginDocument(Wide(dir.path()), count, DocxPages::Converted, 1, Wide(output), kProgramFolder));
        if (!c.pageList.empty())
            writer.ExpectPages(c.pageList);
        PageAnchorTable table;
        for (int pdfPage = 1; pdfPage <= kPages; ++pdfPage) {
            std::vector<std::unique_ptr<nsPDFData::CTextWord>> words;
            if (pdfPage == 1)
                words.push_back(PageLinkWord(L"ahead", L"4"));
            if (pdfPage == c.neverWrittenFrom)
                words.push_back(PageLinkWord(L"nowhere", L"8"));
            if (pdfPage == 4)
                words.push_back(PageLinkWord(L"behind", L"1"));
            for (int i = 0; i < 4000; ++i)
                words.push_back(std::unique_ptr<nsPDFData::CTextWord>(
                    Word(L"p" + std::to_wstring(pdfPage) + L"w" + std::to_wstring(i))));
            const std::unique_ptr<nsPDFData::CTextPage> page = LinePage(pdfPage, std::move(words));
            ASSERT_TRUE(writer.AddPage(*page, pdfPage));
            table.PageWritten(pdfPage, pdfPage);
        }
        std::wstring body = writer.Body();
        ASSERT_GT(body.size(), 4u * ParallelDeflater::kBlockSize * 8);
        table.Resolve(body);
        ASSERT_TRUE(writer.EndDocument());

        const std::string xml = ZipEntry(output, "word/document.xml");
        // Compared whole, without a listing of megabytes on failure.
        EXPECT_TRUE(xml == WStringToUtf8(DocxDocumentStart() + L"\n<w:body>" + body + L"\n</w:body>\n</w:document>"))
            << "the document part is not the resolved body";
        EXPECT_EQ(AnchorAround(xml, "ahead"), "PageMark5");
        EXPECT_EQ(AnchorAround(xml, "behind"), "PageMark2");
        EXPECT_EQ(AnchorAround(xml, "nowhere"), c.neverWrittenFrom ? "" : "?");
        EXPECT_EQ(xml.find("pdf-page"), std::string::npos);
    }
}

// A jump over several words is a hyperlink per word; when its page was not
// written, every run and gap stays, in their order, and only the hyperlinks'
// tags go.
TEST(PageAnchorTable, AJumpOverSeveralWordsResolvesOrUnlinksWordByWord)
{
    const auto line = [](const std::wstring& target) {
        std::vector<nsPDFData::CTextWord*> words;
        for (const wchar_t* text : {L"see", L"chapter", L"two", L"now"}) {
            words.push_back(target.empty() ? Word(text) : PageLinkWord(text, target).release());
            words.back()->spacesAfter = 1;
        }
        if (!target.empty()) {
            words.back()->linkKind = LinkKind::None;
            words.back()->linkTarget.clear();
        }
        return std::unique_ptr<nsPDFData::CTextLine>(docxtest::Line({words[0], words[1], words[2], words[3]}));
    };
    std::vector<PackageRelationship> relationships;
    std::vector<int> tabStops;
    const std::wstring plain = BuildDocxLineRuns(relationships, *line(L""), tabStops);
    PageAnchorTable table;
    table.PageWritten(3, 1);

    std::wstring written = BuildDocxLineRuns(relationships, *line(L"2"), tabStops);
    table.Resolve(written);
    const std::wstring start = L"<w:hyperlink w:anchor=\"PageMark1\"";
    int links = 0;
    for (std::size_t at = written.find(start); at != std::wstring::npos; at = written.find(start, at + 1))
        ++links;
    EXPECT_EQ(links, 3) << WStringToUtf8(written);
    EXPECT_EQ(AnchorAround(WStringToUtf8(written), "two"), "PageMark1");
    EXPECT_EQ(AnchorAround(WStringToUtf8(written), "now"), "");

    std::wstring missing = BuildDocxLineRuns(relationships, *line(L"5"), tabStops);
    table.Resolve(missing);
    EXPECT_EQ(missing, plain);
    EXPECT_TRUE(relationships.empty());
}

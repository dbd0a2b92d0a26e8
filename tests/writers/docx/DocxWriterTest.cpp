/*
 * Runs the Word writer over small hand-built pages and checks what it leaves behind: the
 * relationship text, the body held in memory, and the finished package read back through unzip,
 * python3 and, where installed, soffice. A complete run keeps one order: begin with a base folder,
 * an output path and the program folder, add the pages by position counted from 1, then make the
 * end call of the same kind, normal or OCR. In between, the package takes shape in TempCreateDir
 * below the base folder, where some tests plant, remove or lock files to provoke failures.
 * Relationship ids tie the parts together: the body names rId7 and up, and the relationships part
 * must define the same numbers.
 */
#include "writers/docx/DocxWriter.h"

#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "platform/TextMeasure.h"
#include "tests/support/ImmutableEntry.h"
#include "tests/support/OfficeSuite.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "tests/writers/docx/TestJpeg.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace docxtest;

namespace {

// The source tree serves as the program folder; the package template is expected below it, as the
// comparison with Resource/DocxRes/docProps/thumbnail.jpeg relies on.
const std::wstring kProgramFolder = Utf8ToWString(PW_SOURCE_DIR);

// The texts of all w:t elements, in document order, joined by '|'.
std::string RunTexts(const std::string& documentXml)
{
    // Matches only w:t elements without attributes, and returns their text still escaped, so an
    // ampersand would come back as "&amp;".
    static const std::regex text("<w:t>([^<]*)</w:t>");
    std::string joined;
    for (auto it = std::sregex_iterator(documentXml.begin(), documentXml.end(), text); it != std::sregex_iterator(); ++it) {
        const std::string piece = (*it)[1];
        // An empty piece gives npos here too, so empty runs are dropped along with those made of
        // spaces.
        if (piece.find_first_not_of(' ') == std::string::npos)
            continue;  // gap runs
        // The bar goes in only once something has been joined: the runs "Quarterly", " ", "Report"
        // give "Quarterly|Report".
        joined += (joined.empty() ? "" : "|") + piece;
    }
    return joined;
}

// The style parameter is a plain function pointer, so only lambdas without captures can be passed;
// their auto& parameter is then deduced as CTextWord&.
nsPDFData::CTextWord* Styled(const std::wstring& text, const std::wstring& family, float size,
                             void (*style)(nsPDFData::CTextWord&))
{
    nsPDFData::CTextWord* word = Word(text, family, size);
    style(*word);
    return word;
}

// Two pages: a heading and a paragraph of two lines in two fonts with bold,
// italic, colour, underline and a web link; then a page of two columns.
void FillTwoPages(nsPDFData::CTextPage& first, nsPDFData::CTextPage& second)
{
    SetLetterPage(first);
    SetLetterPage(second);
    // The heading is a raw line directly in its column, while the next block wraps its lines in a
    // paragraph, so both forms a column may hold are covered.
    first.blocks.push_back(Block({Column({Line({Styled(L"Quarterly", L"Arial", 20, [](auto& w) { w.style.bold = true; }),
                                               Word(L"Report", L"Arial", 20)})})}));
    first.blocks.push_back(Block({Column({Paragraph({
        Line({Word(L"Plain", L"Times New Roman"),
              Styled(L"italic", L"Times New Roman", 12, [](auto& w) { w.style.italic = true; }),
              Styled(L"red", L"Times New Roman", 12, [](auto& w) { w.red = 1.0; })}),
        Line({Styled(L"under", L"Arial", 12, [](auto& w) { w.style.underline = true; w.style.underlineKind = 1; }),
              Styled(L"link", L"Arial", 12, [](auto& w) {
                  // The target carries an ampersand on purpose: the package test expects it as
                  // "&amp;" in the relationships part.
                  w.linkKind = LinkKind::WebAddress;
                  w.linkTarget = L"https://example.org/?a=1&b=2";
              })}),
    })})}));
    // Two columns inside one block, not two blocks, are what should yield a w:cols element with
    // w:num="2". The right one starts at 300 and ends at 500, inside the 612 wide page.
    auto* left = Column({Line({Word(L"Left")})});
    left->width = 200.0f;
    auto* right = Column({Line({Word(L"Right")})});
    right->x = 300.0f;
    right->width = 200.0f;
    // This is the third block over both pages; the package test counts three section breaks, so
    // adding a block here means changing that number.
    second.blocks.push_back(Block({left, right}));
}

}  // namespace

// With no entries of its own, the part still holds six fixed relationships, rId1 to rId6. The
// spacing belongs to the expectation: some elements are followed by a space, those for settings
// and webSettings are not.
TEST(DocxDocumentRels, FixedRelationshipsHaveTheExactBytes)
{
    const std::wstring type = L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    EXPECT_EQ(BuildDocxDocumentRels({}),
              L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?> "
              L"\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              L"\n\t<Relationship Id=\"rId1\" Type=\"" + type + L"styles\" Target=\"styles.xml\" /> "
              L"\n\t<Relationship Id=\"rId2\" Type=\"" + type + L"settings\" Target=\"settings.xml\" />"
              L"\n\t<Relationship Id=\"rId3\" Type=\"" + type + L"webSettings\" Target=\"webSettings.xml\" />"
              L"\n\t<Relationship Id=\"rId4\" Type=\"" + type + L"footnotes\" Target=\"footnotes.xml\" /> "
              L"\n\t<Relationship Id=\"rId5\" Type=\"" + type + L"endnotes\" Target=\"endnotes.xml\" /> "
              L"\n\t<Relationship Id=\"rId6\" Type=\"" + type + L"theme\" Target=\"theme/theme1.xml\" /> "
              L"\n</Relationships>");
}

// An entry's id is 7 plus its index in the list, whether or not it is written. The slide jump at
// index 1 uses up rId8 without an element, so the following image is rId9 and the link rId10.
// Closing the gap would make ids already written into the body point at the wrong entry.
TEST(DocxDocumentRels, EntriesAreNumberedFromSevenByTheirPlace)
{
    const std::wstring rels = BuildDocxDocumentRels({{REL_KIND_IMAGE, L"image"},
                                                     {REL_KIND_SLIDE_JUMP, L"3"},  // no part, number used up
                                                     {REL_KIND_IMAGE, L"image"},
                                                     {REL_KIND_WEB_LINK, L"http://a.example"}});
    const std::wstring type = L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    EXPECT_NE(rels.find(L"\n\t<Relationship Id=\"rId7\" Type=\"" + type + L"image\" Target=\"media/image/7.jpeg\" />"),
              std::wstring::npos);
    EXPECT_EQ(rels.find(L"rId8"), std::wstring::npos);
    EXPECT_NE(rels.find(L"Id=\"rId9\" Type=\"" + type + L"image\" Target=\"media/image/9.jpeg\" />"), std::wstring::npos);
    // Including the closing tag in the searched text proves that the last entry is also the last
    // element.
    EXPECT_NE(rels.find(L"\n\t<Relationship Id=\"rId10\" Type=\"" + type +
                        L"hyperlink\" Target=\"http://a.example\" TargetMode=\"External\" />\n</Relationships>"),
              std::wstring::npos);
}

TEST(DocxDocumentRels, LinkTargetsGetTheirSchemeOnlyWhenMissingAndAreEscaped)
{
    struct Case {
        int kind;
        std::wstring stored;
        std::wstring written;
    };
    const Case cases[] = {
        {REL_KIND_WEB_LINK, L"http://example.org/", L"http://example.org/"},
        // Regression: a secure address must not become "http://https://...".
        {REL_KIND_WEB_LINK, L"https://example.org/", L"https://example.org/"},
        {REL_KIND_WEB_LINK, L"ftp://files.example.org", L"ftp://files.example.org"},
        {REL_KIND_WEB_LINK, L"www.example.org", L"http://www.example.org"},
        {REL_KIND_WEB_LINK, L"x.io", L"http://x.io"},
        {REL_KIND_WEB_LINK, L"mailto:a@b.example", L"mailto:a@b.example"},
        {REL_KIND_WEB_LINK, L"http://e.example/?a=1&b=<2>", L"http://e.example/?a=1&amp;b=&lt;2&gt;"},
        // Regression: a quotation mark must not end the attribute.
        {REL_KIND_WEB_LINK, L"http://e.example/\"onload=\"x", L"http://e.example/&quot;onload=&quot;x"},
        {REL_KIND_MAIL_LINK, L"someone@example.org", L"mailto:someone@example.org"},
        {REL_KIND_MAIL_LINK, L"mailto:someone@example.org", L"mailto:someone@example.org"},
        {REL_KIND_MAIL_LINK, L"MAILTO:a@b.example", L"mailto:MAILTO:a@b.example"},
        {REL_KIND_MAIL_LINK, L"a@b", L"mailto:a@b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.stored));
        const std::wstring rels = BuildDocxDocumentRels({{c.kind, c.stored}});
        // Each target is the only entry of its list and therefore has id rId7. The search runs
        // from the id to the end of the element, so an unescaped quotation mark or a doubled
        // scheme would break the match.
        EXPECT_NE(rels.find(L"Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                            L"hyperlink\" Target=\"" + c.written + L"\" TargetMode=\"External\" />"),
                  std::wstring::npos)
            << WStringToUtf8(rels);
    }
}

TEST(DocxWriter, WrapsTheBodyInTheDocumentPartWithExactBytes)
{
    pwtest::TempDir temp;
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(temp / "out.docx"), kProgramFolder));
    nsPDFData::CTextPage page;
    SetLetterPage(page);
    writer.AddPage(page, 1);
    // Taken before the wrapping, because WrapDocumentBody changes the text that Body returns.
    const std::wstring pageBody = writer.Body();

    writer.WrapDocumentBody();

    // The root element carries xml:space="preserve", which its descendants inherit; this lets the
    // w:t elements do without the attribute, and RunTexts looks for them in that bare form.
    EXPECT_EQ(writer.Body(),
              L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              L"<w:document xmlns:ve=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
              L"xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
              L"xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
              L"xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
              L"xmlns:v=\"urn:schemas-microsoft-com:vml\" "
              L"xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
              L"xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
              L"xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
              L"xmlns:wne=\"http://schemas.microsoft.com/office/word/2006/wordml\" xml:space=\"preserve\">"
              L"\n<w:body>" + pageBody + L"\n</w:body>\n</w:document>");
}

TEST(DocxWriter, WritesAValidPackageWithEveryWordInOrderAndAResolvingLink)
{
    pwtest::TempDir temp;
    const fs::path output = temp / "report.docx";
    const fs::path thumbnail = temp / "page1.jpeg";
    ASSERT_TRUE(WriteTestJpeg(thumbnail, 8, 10, 90));
    // Kept for a comparison byte by byte with the package's thumbnail, which should be this
    // picture and not the template's.
    const std::string thumbnailBytes = ReadBytes(thumbnail);

    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 2, DocxPages::Converted, 1, Wide(output), kProgramFolder));
    EXPECT_EQ(writer.TextMeasure(), &MeasureTextExtent);
    {
        // The pages are gone before EndDocument runs, so the writer must have taken all it needs
        // from them during AddPage.
        nsPDFData::CTextPage first;
        nsPDFData::CTextPage second;
        FillTwoPages(first, second);
        // Only the first page names a picture; the second leaves imagePath unset and must not
        // displace the thumbnail.
        first.imagePath = Wide(thumbnail);
        writer.AddPage(first, 1);
        writer.AddPage(second, 2);
    }
    ASSERT_TRUE(writer.EndDocument());
    EXPECT_EQ(writer.PlacedPath(), Wide(output));

    // Checked without waiting: after a successful end the working folder is already gone from its
    // place.
    EXPECT_FALSE(fs::exists(temp / "TempCreateDir"));
    ASSERT_TRUE(ZipTestPasses(output));
    EXPECT_EQ(PackageProblems(output), "");
    const std::string names = ZipNames(output);
    // The names are searched as substrings of the whole listing, so this shows that the parts are
    // present, not that nothing else is.
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
                             "word/document.xml", "word/_rels/document.xml.rels", "word/styles.xml",
                             "word/footnotes.xml", "word/endnotes.xml", "word/theme/theme1.xml"})
        EXPECT_NE(names.find(part), std::string::npos) << part;
    EXPECT_EQ(ZipEntry(output, "docProps/thumbnail.jpeg"), thumbnailBytes);

    const std::string document = ZipEntry(output, "word/document.xml");
    // Checks reading order as well as content: blocks from first to last, and the left column's
    // text in full before the right one's.
    EXPECT_EQ(RunTexts(document), "Quarterly|Report|Plain|italic|red|under|link|Left|Right");
    EXPECT_NE(document.find("<w:hyperlink r:id=\"rId7\" w:history=\"1\">"), std::string::npos);
    EXPECT_NE(document.find("<w:cols w:num=\"2\" w:equalWidth=\"0\">"), std::string::npos);
    // Three blocks, three section breaks; the last one ends the body bare.
    EXPECT_EQ(CountOf(document, "<w:sectPr>"), 3);
    EXPECT_NE(document.find("</w:sectPr>\n</w:body>\n</w:document>"), std::string::npos);

    const std::string rels = ZipEntry(output, "word/_rels/document.xml.rels");
    EXPECT_NE(rels.find("Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "hyperlink\" Target=\"https://example.org/?a=1&amp;b=2\" TargetMode=\"External\" />"),
              std::string::npos);
    // Six fixed entries and one link make 7. The space after "<Relationship " keeps the enclosing
    // Relationships element out of the count.
    EXPECT_EQ(CountOf(rels, "<Relationship "), 7);
}

TEST(DocxWriter, PackageWithoutLinksOrPicturesHasExactlyTheFixedRelationships)
{
    // Both writer objects share the package routines.
    for (const bool ocrObject : {false, true}) {
        SCOPED_TRACE(ocrObject ? "OCR-page object" : "normal-page object");
        pwtest::TempDir temp;
        const fs::path output = temp / "empty.docx";
        const std::wstring base = Wide(temp.path());
        CDocxWriter writer;
        // Begin, add and end must all come from the same family, so the flag picks the OCR or the
        // normal call at each step. The OCR begin takes no DocxPages argument.
        ASSERT_TRUE(ocrObject
                        ? writer.BeginOcrDocument(base, 1, 1, Wide(output), kProgramFolder)
                        : writer.BeginDocument(base, 1, DocxPages::Converted, 1, Wide(output), kProgramFolder));
        {
            nsPDFData::CTextPage page;  // nothing on it: only its page end
            SetLetterPage(page);
            EXPECT_TRUE(ocrObject ? writer.AddOcrPage(page, 1) : writer.AddPage(page, 1));
        }
        ASSERT_TRUE(ocrObject ? writer.EndOcrDocument() : writer.EndDocument());

        EXPECT_TRUE(ZipTestPasses(output));
        EXPECT_EQ(PackageProblems(output), "");
        // Compares the stored part with the builder's output for an empty list, whose exact bytes
        // have a test of their own; a page without links or pictures must add nothing.
        EXPECT_EQ(Utf8ToWString(ZipEntry(output, "word/_rels/document.xml.rels")), BuildDocxDocumentRels({}));
        const std::string document = ZipEntry(output, "word/document.xml");
        // Even an empty page leaves its bookmark, numbered by the page's position.
        EXPECT_NE(document.find("w:name=\"PageMark1\""), std::string::npos);
        // The template's thumbnail stays when the page has no image.
        EXPECT_EQ(ZipEntry(output, "docProps/thumbnail.jpeg"),
                  ReadBytes(fs::path(PW_SOURCE_DIR) / "Resource/DocxRes/docProps/thumbnail.jpeg"));
    }
}

TEST(DocxWriter, AFailureLeavesNothingAtTheOutputPath)
{
    struct Case {
        const char* name;
        bool withBase;           // a temporary base folder is given
        bool outputFolderExists; // the output's folder exists
        bool bodyLost = false;   // the document part's files vanish while pages come
    };
    // The cases fail at different moments: a missing output folder shows only at the end call, an
    // empty base path already at the begin, and the lost files after a page has gone in.
    const Case cases[] = {
        {"output folder missing", true, false},
        {"no temporary folder to build in", false, true},
        {"document part lost", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pwtest::TempDir temp;
        const fs::path output = c.outputFolderExists ? temp / "out.docx" : temp / "missing" / "out.docx";
        // An older file is put at the output path so that the test can tell "left alone" from
        // "overwritten" or "removed".
        if (c.outputFolderExists) {
            ASSERT_TRUE(WriteStringToFile(Wide(output), "stale result of an earlier run"));
        }
        CDocxWriter writer;
        // The result depends on the base folder alone; a missing output folder does not make the
        // begin fail.
        EXPECT_EQ(writer.BeginDocument(c.withBase ? Wide(temp.path()) : L"", 1, DocxPages::Converted, 1, Wide(output),
                                       kProgramFolder),
                  c.withBase);
        {
            // The page is added even when the begin has failed: AddPage must bear that, and
            // EndDocument must still report the failure.
            nsPDFData::CTextPage page;
            SetLetterPage(page);
            page.blocks.push_back(Block({Column({Line({Word(L"text")})})}));
            writer.AddPage(page, 1);
        }
        if (c.bodyLost) {
            // The only temporary files of the package folder are the document
            // part in the making: its body and its compressed form.
            int removed = 0;
            // The files disappear after the last AddPage, so EndDocument is the first call that
            // can notice the loss.
            for (const auto& entry : fs::recursive_directory_iterator(temp / "TempCreateDir")) {
                if (entry.is_regular_file() && entry.path().extension() == ".tmp")
                    removed += fs::remove(entry.path()) ? 1 : 0;
            }
            // The exact count guards the case itself: if the working files got another extension,
            // nothing would be removed and the test would no longer provoke a failure.
            ASSERT_EQ(removed, 2);
        }
        EXPECT_FALSE(writer.EndDocument());
        // Nothing of the failed package; a file that stood there is not ours
        // to remove.
        if (c.outputFolderExists)
            EXPECT_EQ(ReadBytes(output), "stale result of an earlier run");
        else
            EXPECT_FALSE(fs::exists(output));
        // The folder is counted only after this wait, since discarded package folders may still be
        // in it until then.
        WaitForDiscardedFolders();
        // Where the output folder exists, only the older out.docx may remain, which gives 1.
        // Otherwise the count is 0, which also shows that the writer did not create the "missing"
        // folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()),
                  c.outputFolderExists ? 1 : 0);
        EXPECT_FALSE(fs::exists(temp / "TempCreateDir"));
    }
}

TEST(DocxWriter, BeginAfterACancelledDocumentStartsOver)
{
    pwtest::TempDir temp;
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 3, DocxPages::Converted, 1, Wide(temp / "a.docx"), kProgramFolder));
    {
        nsPDFData::CTextPage page;
        SetLetterPage(page);
        // The link is there to put an entry in the relationship list; without one, finding the
        // list empty after the second begin would prove nothing.
        nsPDFData::CTextWord* linked = Word(L"x");
        linked->linkKind = LinkKind::WebAddress;
        linked->linkTarget = L"http://x.example";
        page.blocks.push_back(Block({Column({Line({linked})})}));
        writer.AddPage(page, 1);
    }
    ASSERT_FALSE(writer.Relationships().empty());
    // 7.jpeg is the name that the first picture of the next document would get, so a leftover here
    // could pass for that document's own part.
    ASSERT_TRUE(WriteStringToFile(writer.TempFolder() + L"/word/media/image/7.jpeg", "left from the cancelled job"));

    // No EndDocument: the user cancelled.
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(temp / "b.docx"), kProgramFolder));

    EXPECT_TRUE(writer.Body().empty());
    EXPECT_TRUE(writer.Relationships().empty());
    EXPECT_FALSE(fs::exists(temp / "TempCreateDir/word/media/image/7.jpeg"));
    // The second begin must not just clear the folder but also lay out the template's parts again.
    EXPECT_TRUE(fs::exists(temp / "TempCreateDir/word/styles.xml"));
}

// What the file system will not delete of a cancelled job's package (as a
// picture a process still holds open on NFS) never reaches the next package:
// its folder gives way to a fresh one. Where the folder can neither be
// emptied nor moved, the next job fails at its begin, before any page.
TEST(DocxWriter, APackageFolderThatCannotBeEmptiedLendsNothingToTheNext)
{
    pwtest::TempDir temp;
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(temp / "a.docx"), kProgramFolder));
    const fs::path leftover = temp / "TempCreateDir/word/media/image/7.jpeg";
    ASSERT_TRUE(WriteStringToFile(Wide(leftover), "left from the cancelled job"));
    {
        pwtest::ImmutableEntry stuck(leftover);
        // Marking a file immutable needs support from the file system and enough rights, so the
        // whole test is skipped where either is absent.
        if (!stuck.IsSet())
            GTEST_SKIP() << "the file system or this process cannot mark a file immutable";
        const fs::path output = temp / "b.docx";
        // Must succeed although the leftover cannot be deleted, because the folder around it can
        // still be moved out of the way.
        ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(output), kProgramFolder));
        nsPDFData::CTextPage page;
        SetLetterPage(page);
        page.blocks.push_back(Block({Column({Line({Word(L"Plain")})})}));
        writer.AddPage(page, 1);
        ASSERT_TRUE(writer.EndDocument());
        // Not at its place, nor wherever a removal may have moved it.
        EXPECT_EQ(ZipNames(output).find("7.jpeg"), std::string::npos) << ZipNames(output);
        EXPECT_EQ(PackageProblems(output), "");
        WaitForDiscardedFolders();
        // The stuck file may now lie under another folder name, so the whole base folder is
        // searched and the guard, which was given the old path, is told the new one.
        for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
            if (entry.path().filename() == "7.jpeg")
                stuck.Moved(entry.path());
    }

    // With the first mark out of scope, this begin sets up an ordinary package folder again, in
    // which the leftover can be planted a second time.
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(temp / "c.docx"), kProgramFolder));
    ASSERT_TRUE(WriteStringToFile(Wide(leftover), "left from the cancelled job"));
    {
        pwtest::ImmutableEntry fixed(temp / "TempCreateDir");
        // A hard requirement here, not a reason to skip: the first mark has already shown that
        // this environment supports it.
        ASSERT_TRUE(fixed.IsSet());
        // With the folder itself immutable, its direct entries cannot be removed and it cannot be
        // renamed, so both ways to a fresh folder are closed.
        EXPECT_FALSE(writer.BeginDocument(Wide(temp.path()), 1, DocxPages::Converted, 1, Wide(temp / "d.docx"),
                                          kProgramFolder));
    }
    // Comes after the guard's scope, so that the folder can be removed again; the wait then lets
    // the removal finish before the temporary folder goes.
    writer.Discard();
    WaitForDiscardedFolders();
    EXPECT_FALSE(fs::exists(temp / "d.docx"));
}

TEST(DocxWriter, AnOfficeSuiteReadsEveryWordInOrder)
{
    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the office-suite round trip is not checked";
    pwtest::TempDir temp;
    const fs::path output = temp / "roundtrip.docx";
    CDocxWriter writer;
    ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 2, DocxPages::Converted, 1, Wide(output), kProgramFolder));
    {
        nsPDFData::CTextPage first;
        nsPDFData::CTextPage second;
        FillTwoPages(first, second);
        writer.AddPage(first, 1);
        writer.AddPage(second, 2);
    }
    ASSERT_TRUE(writer.EndDocument());

    // "txt:Text" selects the suite's plain text export; the result takes the document's base name,
    // hence roundtrip.txt below.
    const pwtest::OfficeSuiteRun run = pwtest::RunOfficeSuite({output}, "txt:Text", temp / "txt", temp.path());
    ASSERT_TRUE(run.ok) << run.log;
    std::string text = ReadBytes(temp / "txt" / "roundtrip.txt");
    ASSERT_FALSE(text.empty()) << run.log;
    std::size_t at = 0;
    for (const char* word : {"Quarterly", "Report", "Plain", "italic", "red", "under", "link", "Left", "Right"}) {
        // Each search starts where the previous word was found, which enforces the order. After a
        // missing word the start stays put, so the remaining words are still checked and reported.
        const std::size_t found = text.find(word, at);
        EXPECT_NE(found, std::string::npos) << word << " missing or out of order in:\n" << text;
        if (found != std::string::npos)
            at = found;
    }
}

TEST(DocxWriter, DocumentPartHoldsEveryPageBodyAsUtf8)
{
    // Text beyond the Basic Multilingual Plane and characters XML forbids (a
    // control, U+FFFE) show whether the bytes written are those of the text.
    const std::wstring words[] = {L"Grüße", L"終わり", L"\U0001D11E\U0001F600", L"a\u0001b\uFFFEc", L"&<>"};
    for (const bool ocrObject : {false, true}) {
        SCOPED_TRACE(ocrObject ? "OCR-page object" : "normal-page object");
        pwtest::TempDir temp;
        const fs::path output = temp / "text.docx";
        const std::wstring base = Wide(temp.path());
        CDocxWriter writer;
        ASSERT_TRUE(ocrObject ? writer.BeginOcrDocument(base, 3, 1, Wide(output), kProgramFolder)
                              : writer.BeginDocument(base, 3, DocxPages::Converted, 1, Wide(output), kProgramFolder));
        for (int position = 1; position <= 3; ++position) {
            nsPDFData::CTextPage page;
            SetLetterPage(page);
            // Positions 1, 2 and 3 use the word pairs 0 and 2, 1 and 3, 2 and 4, so all five words
            // appear and the last index stays within the array. More pages would need more words.
            page.blocks.push_back(Block({Column({Line({Word(words[position - 1]), Word(words[position + 1])})})}));
            EXPECT_TRUE(ocrObject ? writer.AddOcrPage(page, position) : writer.AddPage(page, position));
        }
        // Read before the end call, as the unfinished body is what the stored part is compared
        // with.
        const std::wstring bodies = writer.Body();
        ASSERT_TRUE(ocrObject ? writer.EndOcrDocument() : writer.EndDocument());

        const std::string document = ZipEntry(output, "word/document.xml");
        EXPECT_EQ(document, WStringToUtf8(DocxDocumentStart() + L"\n<w:body>" + bodies + L"\n</w:body>\n</w:document>"));
        // The escaped bytes are the UTF-8 forms of U+1D11E and U+1F600, four bytes each. "abc" is
        // what remains of the fourth word once the two forbidden characters are dropped.
        for (const char* text : {"Grüße", "終わり", "\xF0\x9D\x84\x9E\xF0\x9F\x98\x80", "abc", "&amp;&lt;&gt;"})
            EXPECT_NE(document.find(text), std::string::npos) << text;
        EXPECT_EQ(PackageProblems(output), "");
    }
}

TEST(DocxWriter, PageLinksResolveAsTheyWouldOverTheWholeBody)
{
    // PDF pages 4, 5 and 6 at positions 1 to 3; each page's targets (page
    // indexes from 0, "8" names a page not converted). Text in front of every
    // link takes more bytes than characters.
    struct Case {
        const char* name;
        std::vector<std::vector<std::wstring>> targets;
    };
    // Index 3 is PDF page 4 at position 1, 4 is page 5 and 5 is page 6. In the first case page 4
    // links forward to page 6, whose position is unknown when the link is written, and to itself;
    // page 6 links back to page 5 and to index 8, which has no position.
    const Case cases[] = {
        {"links around a page without any", {{L"5", L"3"}, {}, {L"4", L"8"}}},
        {"a link on the last page only", {{}, {}, {L"3"}}},
        {"only a page not converted", {{L"8"}, {}, {L"8", L"8"}}},
        {"no links", {{}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pwtest::TempDir temp;
        const fs::path output = temp / "links.docx";
        CDocxWriter writer;
        ASSERT_TRUE(writer.BeginDocument(Wide(temp.path()), 3, DocxPages::Converted, 1, Wide(output), kProgramFolder));
        // A second table, fed with the same page numbers and positions, provides the reference
        // result independently of the writer's own resolving.
        PageAnchorTable positions;
        for (int position = 1; position <= 3; ++position) {
            nsPDFData::CTextPage page;
            SetLetterPage(page);
            page.pageNumber = position + 3;
            positions.PageWritten(page.pageNumber, position);
            for (const std::wstring& target : c.targets[position - 1]) {
                nsPDFData::CTextWord* link = Word(L"Verweis→" + target);
                link->linkKind = LinkKind::Anchor;
                link->linkTarget = target;
                // "Größe 𝄞" is 7 characters but 12 bytes in UTF-8, so a link position counted in
                // one unit and used in the other would hit the wrong place.
                page.blocks.push_back(Block({Column({Line({Word(L"Größe 𝄞"), link})})}));
            }
            page.blocks.push_back(Block({Column({Line({Word(L"終わり")})})}));
            writer.AddPage(page, position);
        }
        // This copy still holds the unresolved link targets; it is resolved in one go below and
        // compared with the part the writer finished by itself.
        std::wstring body = writer.Body();
        ASSERT_TRUE(writer.EndDocument());

        positions.Resolve(body);
        EXPECT_EQ(ZipNames(output).find(".tmp"), std::string::npos) << "no body file left in the package";
        EXPECT_EQ(ZipEntry(output, "word/document.xml"),
                  WStringToUtf8(DocxDocumentStart() + L"\n<w:body>" + body + L"\n</w:body>\n</w:document>"));
        // No placeholder may survive, not even for the page that was not converted. As the stored
        // part equals this text, the check holds for the file as well.
        EXPECT_EQ(body.find(L"pdf-page"), std::wstring::npos);
    }
}

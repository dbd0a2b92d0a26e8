// A file whose page tree is damaged, through the real engine, worker and
// writer: every page the library finds converts, and the pages the tree
// declares but lacks are said in the file's message.
#include "batch/ConversionBatch.h"
#include "engine/PageTree.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// True when `text` holds each of `parts` after the one before.
bool HoldsInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos)
            return false;
        at += part.size();
    }
    return true;
}

// A branch of `levels` nodes from object 8 down, each the one kid of the
// one above, the deepest listing the first page (object 3) again.
std::vector<std::string> DeepBranch(std::size_t levels)
{
    std::vector<std::string> nodes;
    for (std::size_t level = 0; level < levels; ++level) {
        const std::string kid = level + 1 < levels ? std::to_string(9 + level) : "3";
        nodes.push_back("<< /Type /Pages /Parent " + std::to_string(level == 0 ? 2 : 7 + level) + " 0 R /Kids [" +
                        kid + " 0 R] /Count 1 >>");
    }
    return nodes;
}

}  // namespace

TEST(DamagedPageTreeEndToEnd, EveryPageTheLibraryFindsConvertsAndThePagesTheTreeLacksAreSaid)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    WritePdfWithDamagedPageTree(dir / "tree.pdf", "Opening leaf", "Middle leaf", "Closing leaf");
    struct Case {
        std::wstring range;
        int pages;
        std::wstring message;
    };
    // A job that stops before the last page found does not reach the pages
    // missing after it.
    const Case cases[] = {
        {L"", 3, L"2 pages the document declares could not be found"},
        {L"2-3", 2, L"2 pages the document declares could not be found"},
        {L"1-2", 2, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.range));
        const std::unique_ptr<CDocumentItem> item = ImportForTest(dir / "tree.pdf", FORMAT_TXT, 1);
        ASSERT_EQ(item->pageCount, 3);
        item->pageRangeText = c.range.empty() ? L"All Pages" : c.range;
        const ConversionJob job = BuildConversionJob(*item, Utf8ToWString(out.string()));
        const std::vector<ConversionStatus> results = ConvertJobs({job});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, CONVERT_DONE);
        EXPECT_EQ(results[0].pagesWritten, c.pages);
        EXPECT_EQ(results[0].pagesFailed, 0);
        EXPECT_EQ(WStringToUtf8(results[0].message), WStringToUtf8(c.message));
        if (c.range.empty()) {
            const std::string text = ReadBytes(WidePathToFilesystem(job.outputPath));
            EXPECT_TRUE(HoldsInOrder(text, {"Opening leaf", "Middle leaf", "Closing leaf"})) << text;
        }
    }
}

// What a page tree declares is the root's /Count, as the library counts it:
// a kid's own count beyond it, or a node met again through a loop, declares
// no page the library would look for. An entry that is no page dictionary is
// a page that cannot be read, said as one; a file of nothing else fails. A
// branch deeper than the deepest level walked is one such page, and the
// pages around it convert.
TEST(DamagedPageTreeEndToEnd, TheRootsCountIsWhatIsDeclaredAndAnEntryThatIsNoPageIsAPageThatCannotBeRead)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::string unread = "the page cannot be loaded: its entry in the page tree is not a page";
    const std::string kAnnotation = "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>";
    const std::string noPage = "the document has no page that can be read: the file is damaged or empty";
    const std::string tooDeep = "the page cannot be loaded: it lies more than " +
                                std::to_string(kMostPageTreeDepth) + " levels deep in the page tree";
    // The root's second kid goes down one level more than the walk does.
    const std::vector<std::string> deepBranch = DeepBranch(kMostPageTreeDepth);
    // Objects 3 and 5 are the two pages; 8 is the first of `more`; 99 is missing.
    struct Case {
        const char* name;
        std::string root;
        std::vector<std::string> more;
        int kind;
        int pages;
        int written;
        std::string message;
        int format = FORMAT_TXT;
    };
    const Case cases[] = {
        {"a kid counting more pages than the root",
         "<< /Type /Pages /Kids [3 0 R 5 0 R 8 0 R] /Count 3 >>",
         {"<< /Type /Pages /Parent 2 0 R /Kids [] /Count 2147483647 >>"},
         CONVERT_DONE, 2, 2, "1 page the document declares could not be found"},
        {"kids counting a billion pages each",
         "<< /Type /Pages /Kids [3 0 R 8 0 R 8 0 R 8 0 R] /Count 3 >>",
         {"<< /Type /Pages /Parent 2 0 R /Kids [] /Count 1073741824 >>"},
         CONVERT_DONE, 1, 1, "2 pages the document declares could not be found"},
        {"the root among its own kids after its pages",
         "<< /Type /Pages /Kids [3 0 R 5 0 R 2 0 R] /Count 2 >>", {}, CONVERT_DONE, 2, 2, ""},
        // The loop adds nothing, and the page after it keeps its place.
        {"the root among its own kids before its last page",
         "<< /Type /Pages /Kids [3 0 R 2 0 R 5 0 R] /Count 5 >>", {},
         CONVERT_DONE, 2, 2, "3 pages the document declares could not be found"},
        {"a loop through a node of its own",
         "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 5 >>",
         {"<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 8 0 R 2 0 R] /Count 9 >>"},
         CONVERT_DONE, 2, 2, "3 pages the document declares could not be found"},
        {"a kid referring to a missing object",
         "<< /Type /Pages /Kids [3 0 R 99 0 R 5 0 R] /Count 3 >>", {},
         CONVERT_DONE, 3, 2, "page 2 could not be converted: " + unread},
        // Page images are rendered on a road of their own, and say why alike.
        {"a kid referring to a missing object, as page images",
         "<< /Type /Pages /Kids [3 0 R 99 0 R 5 0 R] /Count 3 >>", {},
         CONVERT_DONE, 3, 2, "page 2 could not be converted: " + unread, FORMAT_IMAGE},
        // A dictionary that is no page is no blank page of the document.
        {"an annotation among the kids",
         "<< /Type /Pages /Kids [3 0 R 8 0 R 5 0 R] /Count 3 >>", {kAnnotation},
         CONVERT_DONE, 3, 2, "page 2 could not be converted: " + unread},
        {"an annotation among the kids, as page images",
         "<< /Type /Pages /Kids [3 0 R 8 0 R 5 0 R] /Count 3 >>", {kAnnotation},
         CONVERT_DONE, 3, 2, "page 2 could not be converted: " + unread, FORMAT_IMAGE},
        // A root count that is no whole number declares nothing to go by:
        // every page of the tree converts, and the count is said damaged.
        {"a fraction as the root's count",
         "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 1.5 >>", {},
         CONVERT_DONE, 2, 2, "the page count the document declares is damaged: its page tree holds 2 pages"},
        {"a negative root count",
         "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count -7 >>", {},
         CONVERT_DONE, 2, 2, "the page count the document declares is damaged: its page tree holds 2 pages"},
        // A count too long for the library is never said as the number it
        // wraps to, nor is a count far past what the root's kids number.
        {"a root count past every number the library holds",
         "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 99999999999999999999 >>", {},
         CONVERT_DONE, 2, 2, "the page count the document declares is damaged: its page tree holds 2 pages"},
        {"a root count past what an int holds",
         "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3000000000 >>", {},
         CONVERT_DONE, 2, 2, "the page count the document declares is damaged: its page tree holds 2 pages"},
        {"a number among the kids",
         "<< /Type /Pages /Kids [3 0 R 42 5 0 R] /Count 3 >>", {},
         CONVERT_DONE, 3, 2, "page 2 could not be converted: " + unread},
        {"a missing object after the last page, short of the count",
         "<< /Type /Pages /Kids [3 0 R 5 0 R 99 0 R] /Count 5 >>", {},
         CONVERT_DONE, 3, 2,
         "page 3 could not be converted: " + unread + "; 2 pages the document declares could not be found"},
        {"one kid, a missing object",
         "<< /Type /Pages /Kids [99 0 R] /Count 1 >>", {}, CONVERT_FAILED, 0, 0, noPage},
        {"a branch past the deepest level between two pages",
         "<< /Type /Pages /Kids [3 0 R 8 0 R 5 0 R] /Count 3 >>", deepBranch,
         CONVERT_DONE, 3, 2, "page 2 could not be converted: " + tooDeep},
        {"a branch past the deepest level between two pages, as page images",
         "<< /Type /Pages /Kids [3 0 R 8 0 R 5 0 R] /Count 3 >>", deepBranch,
         CONVERT_DONE, 3, 2, "page 2 could not be converted: " + tooDeep, FORMAT_IMAGE},
        {"two missing objects under a count of a hundred",
         "<< /Type /Pages /Kids [98 0 R 99 0 R] /Count 100 >>", {}, CONVERT_FAILED, 0, 0, noPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = dir / "tree.pdf";
        WritePdfWithPageTree(pdf, "Opening leaf", "Closing leaf", c.root, c.more);
        const std::unique_ptr<CDocumentItem> item = ImportForTest(pdf, c.format, 1);
        EXPECT_EQ(item->pageCount, c.pages);
        const ConversionJob job = BuildConversionJob(*item, Utf8ToWString(out.string()));
        const std::vector<ConversionStatus> results = ConvertJobs({job});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, c.kind);
        EXPECT_EQ(results[0].pagesWritten, c.written);
        EXPECT_EQ(WStringToUtf8(results[0].message), c.message);
        const fs::path output = WidePathToFilesystem(job.outputPath);
        if (c.kind == CONVERT_DONE && c.format == FORMAT_IMAGE) {
            const auto images = std::count_if(fs::recursive_directory_iterator(output), {},
                                              [](const fs::directory_entry& e) { return e.path().extension() == ".jpeg"; });
            EXPECT_EQ(images, c.written);
            fs::remove_all(output);
        } else if (c.kind == CONVERT_DONE) {
            const std::string text = ReadBytes(output);
            EXPECT_NE(text.find("Opening leaf"), std::string::npos) << text;
            EXPECT_EQ(text.find("Closing leaf") != std::string::npos, c.written == 2) << text;
            fs::remove(output);
        }
        EXPECT_FALSE(fs::exists(output));
    }
}

namespace {

// A hand-written PDF: object 1 the catalogue, 2 the root of the page tree,
// 3 the font; then a page and its content for each of `words` (objects
// 4 + 2k and 5 + 2k, parent `parent` of k), then `more`, numbered from
// 4 + 2 * words.size(). `root` is the root node's dictionary.
void WritePagesAndTree(const fs::path& path, const std::vector<std::string>& words,
                       const std::function<int(std::size_t)>& parent, const std::string& root,
                       const std::vector<std::string>& more)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", root,
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string content = "BT /F1 14 Tf 72 700 Td (" + words[k] + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent " + std::to_string(parent(k)) +
                          " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(5 + 2 * k) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    objects.insert(objects.end(), more.begin(), more.end());
    pwtest::SavePdfObjects(path, objects);
}

std::string Ref(int object)
{
    return std::to_string(object) + " 0 R";
}

// One page under a chain of `levels` nodes below the root, each the one kid
// of the one above; with `loop`, the deepest node lists the first again
// after the page.
void WriteChain(const fs::path& path, int levels, bool loop)
{
    // The nodes are objects 6 .. 5 + levels; the page (4) hangs from the last.
    std::vector<std::string> nodes;
    for (int level = 1; level <= levels; ++level) {
        const int up = level == 1 ? 2 : 4 + level;
        const std::string kids = level < levels ? Ref(6 + level) : Ref(4) + (loop ? " " + Ref(6) : "");
        nodes.push_back("<< /Type /Pages /Parent " + Ref(up) + " /Kids [" + kids + "] /Count 1 >>");
    }
    WritePagesAndTree(path, {"Deepest leaf"}, [levels](std::size_t) { return 5 + levels; },
                      "<< /Type /Pages /Kids [" + Ref(6) + "] /Count 1 >>", nodes);
}

}  // namespace

// Every page the tree reaches converts, once, whatever the tree's depth, a
// loop back to a node above or the counts its nodes declare: a chain of a
// thousand levels reads as a chain of one, a node listed again on its own
// path adds nothing and takes nothing from the pages after it, and a count
// past what a node holds leaves the pages after that node where they are.
TEST(DamagedPageTreeEndToEnd, EveryPageTheTreeReachesConvertsOnceWhateverItsDepthLoopsAndCounts)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::vector<std::string> six = {"Alpha Beta", "Gamma Delta", "Epsilon Zeta"};
    const std::vector<std::string> nine = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a chain of 66 levels", [](const fs::path& p) { WriteChain(p, 66, false); }, {"Deepest leaf"}},
        {"a chain of 1000 levels", [](const fs::path& p) { WriteChain(p, 1000, false); }, {"Deepest leaf"}},
        {"a chain of 100 levels whose last node lists the first again",
         [](const fs::path& p) { WriteChain(p, 100, true); }, {"Deepest leaf"}},
        {"the root among its kids, before two pages",
         [&six](const fs::path& p) {
             WritePagesAndTree(p, six, [](std::size_t) { return 2; },
                               "<< /Type /Pages /Kids [4 0 R 2 0 R 6 0 R 8 0 R] /Count 3 >>", {});
         },
         six},
        // Four pages under a node that counts a billion, five after it.
        {"a billion counted over nine pages",
         [&nine](const fs::path& p) {
             WritePagesAndTree(p, nine, [](std::size_t k) { return k < 4 ? 22 : 23; },
                               "<< /Type /Pages /Kids [22 0 R 23 0 R] /Count 1000000000 >>",
                               {"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R 8 0 R 10 0 R] /Count 1000000000 >>",
                                "<< /Type /Pages /Parent 2 0 R /Kids [12 0 R 14 0 R 16 0 R 18 0 R 20 0 R] /Count 5 >>"});
         },
         nine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = dir / "tree.pdf";
        c.write(pdf);
        const std::unique_ptr<CDocumentItem> item = ImportForTest(pdf, FORMAT_TXT, 1);
        ASSERT_EQ(item->pageCount, static_cast<int>(c.words.size()));
        const ConversionJob job = BuildConversionJob(*item, Utf8ToWString(out.string()));
        const std::vector<ConversionStatus> results = ConvertJobs({job});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, CONVERT_DONE);
        EXPECT_EQ(results[0].pagesWritten, static_cast<int>(c.words.size()));
        EXPECT_EQ(results[0].pagesFailed, 0) << WStringToUtf8(results[0].message);
        const fs::path output = WidePathToFilesystem(job.outputPath);
        std::string text = ReadBytes(output);
        if (text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        const std::vector<std::string> tokens = Tokens(text);
        std::vector<std::string> expected;
        for (const std::string& words : c.words)
            for (const std::string& word : Tokens(words))
                expected.push_back(word);
        EXPECT_EQ(tokens, expected);
        fs::remove(output);
    }
}

// A run of pages that cannot be read is said as one range in the file's
// message, with the first reasons, and the error output gets the library's
// line once, for whichever of them a page thread failed on first, whichever
// format and however many page threads convert them.
TEST(DamagedPageTreeEndToEnd, ARunOfPagesThatCannotBeReadIsSaidAsOneRange)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::string unread = "the page cannot be loaded: its entry in the page tree is not a page";
    // Pages 2 to 6 are a node of five missing objects; page 7 an annotation.
    WritePdfWithPageTree(dir / "run.pdf", "Opening leaf", "Closing leaf",
                         "<< /Type /Pages /Kids [3 0 R 8 0 R 9 0 R 5 0 R] /Count 8 >>",
                         {"<< /Type /Pages /Parent 2 0 R /Kids [99 0 R 99 0 R 99 0 R 99 0 R 99 0 R] /Count 5 >>",
                          "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>"});
    const std::string expected = "pages 2-7 could not be converted: page 2: " + unread + "; page 3: " + unread +
                                 "; page 4: " + unread + "; and 3 more";
    for (int format : {FORMAT_TXT, FORMAT_IMAGE}) {
        SCOPED_TRACE(format);
        const std::unique_ptr<CDocumentItem> item = ImportForTest(dir / "run.pdf", format, 1);
        ASSERT_EQ(item->pageCount, 8);
        const ConversionJob job = BuildConversionJob(*item, Utf8ToWString(out.string()));
        testing::internal::CaptureStderr();
        const std::vector<ConversionStatus> results = ConvertJobs({job});
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, CONVERT_DONE);
        EXPECT_EQ(results[0].pagesWritten, 2);
        EXPECT_EQ(results[0].pagesFailed, 6);
        EXPECT_EQ(WStringToUtf8(results[0].message), expected);
        // Page images load their pages on a road of their own.
        if (format == FORMAT_TXT)
            EXPECT_TRUE(std::regex_match(printed, std::regex("cannot load page [2-7]\n"))) << printed;
        else
            EXPECT_EQ(printed, "");
        fs::remove_all(WidePathToFilesystem(job.outputPath));
    }
}

// A first page that cannot be read leaves no page behind in a document: the
// first page converted opens the document as its first page, in the rich
// text and the Word document alike, and an office suite shows the pages
// converted, no more.
TEST(DamagedPageTreeEndToEnd, AFirstPageThatFailsLeavesNoEmptyPageInADocument)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const fs::path pdf = dir / "first-fails.pdf";
    WritePdfWithPageTree(pdf, "Opening leaf", "Closing leaf", "<< /Type /Pages /Kids [99 0 R 3 0 R 5 0 R] /Count 3 >>",
                         {});
    const int formats[] = {FORMAT_RTF, FORMAT_DOC, FORMAT_DOCX};
    std::vector<ConversionJob> jobs;
    std::vector<std::unique_ptr<CDocumentItem>> items;
    for (const int format : formats) {
        items.push_back(ImportForTest(pdf, format, static_cast<int>(items.size()) + 1));
        jobs.push_back(BuildConversionJob(*items.back(), Utf8ToWString(out.string())));
    }
    const std::vector<ConversionStatus> results = ConvertJobs(jobs);
    ASSERT_EQ(results.size(), jobs.size());
    std::vector<fs::path> outputs;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(WStringToUtf8(jobs[i].outputPath));
        ASSERT_EQ(results[i].kind, CONVERT_DONE) << WStringToUtf8(results[i].message);
        EXPECT_EQ(results[i].pagesWritten, 2);
        outputs.push_back(WidePathToFilesystem(jobs[i].outputPath));
    }
    // The rich text's first section opens the document; only the second
    // breaks to a new page.
    const std::string rtf = ReadBytes(outputs[0]);
    const std::size_t opening = rtf.find("Opening");
    const std::size_t closing = rtf.find("Closing");
    ASSERT_NE(opening, std::string::npos) << rtf;
    ASSERT_NE(closing, std::string::npos) << rtf;
    EXPECT_EQ(rtf.rfind("\\sbkpage", opening), std::string::npos) << rtf;
    const std::size_t pageBreak = rtf.find("\\sbkpage", opening);
    EXPECT_LT(pageBreak, closing) << rtf;
    EXPECT_EQ(rtf.find("\\sbkpage", pageBreak + 1), std::string::npos) << rtf;

    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the documents are not opened in an office suite";
    fs::copy_file(outputs[1], dir / "first-fails-doc.doc");
    outputs[1] = dir / "first-fails-doc.doc";
    fs::copy_file(outputs[2], dir / "first-fails-docx.docx");
    outputs[2] = dir / "first-fails-docx.docx";
    const auto printed = OfficeTexts(outputs, dir / "office", "pdf", "pdf");
    for (const fs::path& output : outputs) {
        SCOPED_TRACE(output.filename().string());
        ASSERT_EQ(printed.count(output.stem().string()), 1u) << "did not open";
        const pwtest::ReadBack read = pwtest::ReadBackPdf(dir / "office" / "pdf" / (output.stem().string() + ".pdf"));
        ASSERT_EQ(read.pages.size(), 2u);
        EXPECT_NE(read.pages[0].text.find("Opening leaf"), std::string::npos) << read.pages[0].text;
        EXPECT_NE(read.pages[1].text.find("Closing leaf"), std::string::npos) << read.pages[1].text;
    }
}

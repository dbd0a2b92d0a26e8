// Whole conversions as the program runs them: document list, jobs, worker
// thread, the real page pipeline and the real writers, with the outputs read
// back by the tools a user would open them with (unzip, an XML parser, the
// office suite's headless converter, a JPEG decoder).
#include "engine/ConversionEngine.h"
#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/OutputNaming.h"
#include "batch/StandardWriters.h"
#include "platform/ProgramFolder.h"
#include "platform/TempFolder.h"
#include "platform/TextMeasure.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// Imports a file as the main window does: page count when it opens, the
// password kept only when it opens the file.
CDocumentItem* Import(CDocumentList& list, const fs::path& path, int format, const std::string& password = {})
{
    auto item = std::make_unique<CDocumentItem>();
    item->inputPath = batchtest::Wide(path);
    item->fileName = FileNameOfPath(item->inputPath);
    item->pageRangeText = L"All Pages";
    item->index = list.Count() + 1;
    item->format = format;
    int count = GetPdfPageCount(item->inputPath, "", "");
    if (count == OPEN_BAD_PASSWORD) {
        item->locked = 1;
        count = password.empty() ? count : GetPdfPageCount(item->inputPath, password, "");
        if (count >= 0)
            item->userPassword = batchtest::Wide(password);
    }
    if (count >= 0)
        item->SetPageCount(count);
    return list.Append(std::move(item));
}

// Signalled once from whichever thread ends the batch.
class EndSignal {
public:
    void Set()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    bool Wait(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

std::string Narrow(const std::wstring& text)
{
    return WStringToUtf8(text);
}

// A text file's content after its byte-order mark.
std::string AfterMark(const std::string& text)
{
    return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
}

// ---- The fixture: headings, two fonts, bold, italic, colour, underline, a link ----

const char* const kLinkUri = "https://www.example.org/harvest?year=2024&crop=apples";

// A face the fixture names (not embedded: the reader substitutes a face by
// name), with the metric-compatible family that measures it.
struct Face {
    const char* baseFontName;
    const wchar_t* family;
    bool bold;
    bool italic;
};

const Face kSerif{"TimesNewRomanPSMT", L"Times New Roman", false, false};
const Face kSerifBold{"TimesNewRomanPS-BoldMT", L"Times New Roman", true, false};
const Face kSerifItalic{"TimesNewRomanPS-ItalicMT", L"Times New Roman", false, true};
const Face kSans{"ArialMT", L"Arial", false, false};
const Face kSansBold{"Arial-BoldMT", L"Arial", true, false};

struct Styled {
    Face face;
    pwtest::TextStyle style;
};

Styled Style(const Face& face, double size, pwtest::Rgb rgb = {})
{
    Styled styled{face, {}};
    styled.style.baseFontName = face.baseFontName;
    styled.style.size = size;
    styled.style.rgb = rgb;
    return styled;
}

double TextWidth(const std::string& text, const Styled& styled)
{
    float width = 0, height = 0;
    MeasureTextExtent(Utf8ToWString(text), styled.face.family, static_cast<float>(styled.style.size),
                      styled.face.bold, styled.face.italic, width, height);
    return width;
}

// Writes words one after another on a baseline, each in its own style, with
// one blank's width between them, as a line of mixed runs is set.
class LineWriter {
public:
    LineWriter(pwtest::PdfPage& page, double x, double baseline) : page_(page), x_(x), baseline_(baseline) {}

    // Returns the word's box (top-left origin) from its ascent to its descent.
    pwtest::Rect Word(const std::string& text, const Styled& styled)
    {
        page_.Text(x_, baseline_, text, styled.style);
        const double width = TextWidth(text, styled);
        const double size = styled.style.size;
        const pwtest::Rect box{x_, baseline_ - size, width, size * 1.3};
        x_ += width + TextWidth(" ", styled);
        return box;
    }

private:
    pwtest::PdfPage& page_;
    double x_;
    double baseline_;
};

void Sentence(pwtest::PdfPage& page, double x, double baseline, const std::string& text, const Styled& styled)
{
    page.Text(x, baseline, text, styled.style);
}

void MakeStyledFixture(const fs::path& path)
{
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& first = pdf.AddPage();
    Sentence(first, 72, 96, "Quarterly Harvest Report", Style(kSansBold, 22));
    const Styled body = Style(kSerif, 11);
    Sentence(first, 72, 140, "Orchards along the northern valley produced steady yields", body);
    Sentence(first, 72, 154, "this season despite a late frost, and the cooperative caf\xC3\xA9", body);
    Sentence(first, 72, 168, "shipped its first crates early in September.", body);

    LineWriter styled(first, 72, 200);
    styled.Word("Plain", body);
    styled.Word("boldface", Style(kSerifBold, 11));
    styled.Word("slanted", Style(kSerifItalic, 11));
    styled.Word("crimson", Style(kSerif, 11, {0.85, 0.05, 0.05}));
    const pwtest::Rect under = styled.Word("underscored", body);
    styled.Word("finale.", body);
    pwtest::LineStyle rule;
    rule.width = 0.6;
    first.StrokeLine(under.x, 202, under.x + under.width, 202, rule);

    LineWriter linked(first, 72, 232);
    const Styled sans = Style(kSans, 11);
    linked.Word("Details", sans);
    linked.Word("at", sans);
    // The clickable area covers the whole line, with a little room around the
    // words, as authoring tools make it.
    pwtest::Rect link = linked.Word("www.example.org/harvest", Style(kSans, 11, {0.0, 0.0, 0.8}));
    link = {link.x - 2, link.y - 3, link.width + 4, link.height + 6};
    first.LinkUri(link, kLinkUri);

    pwtest::PdfPage& second = pdf.AddPage();
    Sentence(second, 72, 96, "Storage Outlook", Style(kSansBold, 18));
    Sentence(second, 72, 130, "Cold rooms hold apples until spring while pears", sans);
    Sentence(second, 72, 144, "leave the warehouse within eight weeks.", sans);
    pdf.Save(path);
}

const std::vector<std::string> kFixtureWords = {
    "Quarterly", "Harvest",  "Report",  "Orchards",    "northern",  "yields",  "season", "frost",
    "cooperative", "caf\xC3\xA9", "shipped", "September", "Plain", "boldface", "slanted", "crimson",
    "underscored", "finale", "Details", "www.example.org/harvest", "Storage", "Outlook", "apples",
    "spring", "warehouse", "weeks",
};

// One conversion of the fixture to DOCX, TXT and page images, shared by the
// tests below (a conversion through the real pipeline takes a while).
class StyledFixture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<pwtest::TempDir>();
        MakeStyledFixture(*dir_ / "harvest.pdf");
        fs::create_directory(*dir_ / "out");
        CDocumentList list;
        for (int format : {FORMAT_DOCX, FORMAT_TXT, FORMAT_IMAGE})
            Import(list, *dir_ / "harvest.pdf", format);
        batchtest::RecordingObserver observer;
        finished_ = RunRealBatch(list, *dir_ / "out", observer);
        results_ = observer.Results();
        for (int index = 1; index <= list.Count(); ++index)
            outputs_.push_back(batchtest::FsPath(list.FindByIndex(index)->outputPath));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(finished_) << "the batch did not end";
        ASSERT_EQ(results_.size(), 3u);
        for (const ConversionStatus& result : results_)
            ASSERT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << ": " << Narrow(result.message);
    }

    static const fs::path& Docx() { return outputs_[0]; }
    static const fs::path& Txt() { return outputs_[1]; }
    static const fs::path& Images() { return outputs_[2]; }
    static const fs::path& Dir() { return dir_->path(); }

private:
    static inline std::unique_ptr<pwtest::TempDir> dir_;
    static inline bool finished_ = false;
    static inline std::vector<ConversionStatus> results_;
    static inline std::vector<fs::path> outputs_;
};

TEST_F(StyledFixture, DocxIsAValidPackageWithTheStylesAndTheLink)
{
    EXPECT_EQ(Docx().filename(), "harvest.docx");
    EXPECT_TRUE(ZipTestPasses(Docx()));
    EXPECT_EQ(PackageProblems(Docx()), "");

    const std::string body = ZipEntry(Docx(), "word/document.xml");
    const std::string rels = ZipEntry(Docx(), "word/_rels/document.xml.rels");
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(MissingInOrder(Tokens(XmlText(body)), kFixtureWords), "");

    // Each style reaches the run that holds its word.
    const std::vector<std::pair<std::string, std::string>> styled = {
        {"boldface", "<w:b"}, {"slanted", "<w:i"}, {"underscored", "<w:u "}};
    for (const auto& [word, element] : styled)
        EXPECT_NE(RunProperties(body, word).find(element), std::string::npos) << word << " lacks " << element;
    for (const char* plain : {"Plain", "finale."}) {
        const std::string properties = RunProperties(body, plain);
        EXPECT_EQ(properties.find("<w:b"), std::string::npos) << plain;
        EXPECT_EQ(properties.find("<w:u "), std::string::npos) << plain;
    }
    const Color crimson = RunColor(body, "crimson");
    EXPECT_GT(crimson.r, 180) << "crimson";
    EXPECT_LT(crimson.g, 60) << "crimson";
    const Color plain = RunColor(body, "Plain");
    EXPECT_LT(plain.r + plain.g + plain.b, 60) << "Plain stays black";

    // The serif body and the sans-serif heading come out in two families.
    const std::string serif = RunFont(body, "Orchards");
    const std::string sans = RunFont(body, "Details");
    EXPECT_FALSE(serif.empty());
    EXPECT_FALSE(sans.empty());
    EXPECT_NE(serif, sans);

    // The link's run sits in a hyperlink whose relationship holds the URL.
    const std::string id = HyperlinkIdAround(body, "www.example.org/harvest");
    ASSERT_FALSE(id.empty()) << "no hyperlink around the link text";
    const RelationshipInfo relationship = FindRelationship(rels, id);
    EXPECT_EQ(relationship.target, "https://www.example.org/harvest?year=2024&amp;crop=apples");
    EXPECT_EQ(relationship.targetMode, "External");
}

TEST_F(StyledFixture, OfficeSuiteReadsEveryWordInOrder)
{
    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the DOCX is not opened in an office suite";
    const fs::path work = Dir() / "office";
    const std::map<std::string, std::string> texts = OfficeTexts({Docx()}, work);
    ASSERT_EQ(texts.count("harvest"), 1u) << "the office suite did not convert the package";
    EXPECT_EQ(MissingInOrder(Tokens(texts.at("harvest")), kFixtureWords), "");
}

TEST_F(StyledFixture, TxtIsUtf8WithOneByteOrderMark)
{
    const std::string text = ReadBytes(Txt());
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos) << "one mark for the whole file";
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(MissingInOrder(Tokens(AfterMark(text)), kFixtureWords), "");
    // Every line ends with CR LF.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "bare line feed at byte " << at;
}

TEST_F(StyledFixture, PageImagesAreOneDecodableJpegPerPageNamedByPosition)
{
    ASSERT_TRUE(fs::is_directory(Images()));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Images()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1.jpeg", "2.jpeg"}));
    for (const std::string& name : names) {
        const JpegSize size = DecodeJpegSize(Images() / name);
        // A letter page at the default resolution of 96 dpi.
        EXPECT_EQ(size, (JpegSize{816, 1056})) << name;
    }
}

// ---- A batch through the real engine ----

void MakeNumberedPdf(const fs::path& path, const std::string& name, int pages, const pwtest::SaveOptions& options = {})
{
    pwtest::PdfBuilder pdf;
    for (int i = 1; i <= pages; ++i)
        pdf.AddPage().Text(72, 100, name + " page number " + std::to_string(i), Style(kSans, 12).style);
    pdf.Save(path, options);
}

TEST(EndToEnd, BatchOfPlainProtectedAndDamagedFiles)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    std::ofstream(out / "plain.docx") << "already here";
    MakeNumberedPdf(dir / "plain.pdf", "Meadow", 3);
    MakeNumberedPdf(dir / "protected.pdf", "Hidden", 2, pwtest::SaveOptions{"secret", "owner"});
    std::ofstream(dir / "damaged.pdf") << "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\ntruncated";
    CDocumentList list;
    Import(list, dir / "plain.pdf", FORMAT_DOCX);
    Import(list, dir / "protected.pdf", FORMAT_DOCX, "secret");
    Import(list, dir / "damaged.pdf", FORMAT_DOCX);

    batchtest::RecordingObserver observer;
    ASSERT_TRUE(RunRealBatch(list, out, observer));

    const auto results = observer.Results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], (ConversionStatus{1, CONVERT_DONE, 0.0f, L"", 3, 0})) << Narrow(results[0].message);
    EXPECT_EQ(results[1], (ConversionStatus{2, CONVERT_DONE, 0.0f, L"", 2, 0})) << Narrow(results[1].message);
    EXPECT_EQ(results[2].kind, CONVERT_FAILED);
    EXPECT_FALSE(results[2].message.empty());

    std::vector<float> fractions;
    for (const ConversionStatus& status : observer.Statuses()) {
        if (status.fileIndex == 1 && status.kind == CONVERT_PROGRESS)
            fractions.push_back(status.fraction);
    }
    ASSERT_EQ(fractions.size(), 6u);
    for (size_t k = 0; k < fractions.size(); ++k)
        EXPECT_FLOAT_EQ(fractions[k], float((k + 1) / 6.0)) << k;

    const std::vector<std::pair<fs::path, std::vector<std::string>>> outputs = {
        {out / "plain(1).docx", {"Meadow", "1", "Meadow", "2", "Meadow", "3"}},
        {out / "protected.docx", {"Hidden", "1", "Hidden", "2"}},
    };
    for (const auto& [path, words] : outputs) {
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_TRUE(ZipTestPasses(path)) << path;
        EXPECT_EQ(MissingInOrder(Tokens(XmlText(ZipEntry(path, "word/document.xml"))), words), "") << path;
    }
    EXPECT_EQ(ReadBytes(out / "plain.docx"), "already here");
    EXPECT_FALSE(fs::exists(out / "damaged.docx"));
    EXPECT_EQ(list.FindByIndex(1)->status, DOC_STATUS_DONE);
    EXPECT_EQ(list.FindByIndex(2)->status, DOC_STATUS_DONE);
    EXPECT_EQ(list.FindByIndex(3)->status, DOC_STATUS_FAILED);
}

TEST(EndToEnd, PageTheLibraryCannotLoadIsLeftOutAndTheRestConverts)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    // Three pages by the page tree's count; the second leads to no page object.
    WritePdfWithUnloadablePage(dir / "gap.pdf", "Opening leaf", "Closing leaf");
    CDocumentList list;
    for (int format : {FORMAT_DOCX, FORMAT_TXT, FORMAT_IMAGE})
        Import(list, dir / "gap.pdf", format);
    ASSERT_EQ(list.FindByIndex(1)->pageCount, 3);

    batchtest::RecordingObserver observer;
    ASSERT_TRUE(RunRealBatch(list, out, observer));
    const auto results = observer.Results();
    ASSERT_EQ(results.size(), 3u);
    for (const ConversionStatus& result : results) {
        EXPECT_EQ(result.kind, CONVERT_DONE) << result.fileIndex;
        // The lost page is reported with the reason the page pipeline gave,
        // the same for page images, which load their pages on their own road.
        const std::wstring reason = L"the page cannot be loaded: ";
        EXPECT_EQ(result.message.rfind(L"page 2 could not be converted: " + reason, 0), 0u)
            << WStringToUtf8(result.message);
        EXPECT_EQ(result.pagesWritten, 2);
        EXPECT_EQ(result.pagesFailed, 1);
    }
    const std::vector<std::string> words = {"Opening", "leaf", "Closing", "leaf"};
    EXPECT_EQ(MissingInOrder(Tokens(XmlText(ZipEntry(out / "gap.docx", "word/document.xml"))), words), "");
    EXPECT_EQ(MissingInOrder(Tokens(AfterMark(ReadBytes(out / "gap.txt"))), words), "");
    // Page images keep their positions in the page list.
    EXPECT_TRUE(fs::is_regular_file(out / "gap" / "1.jpeg"));
    EXPECT_FALSE(fs::exists(out / "gap" / "2.jpeg"));
    EXPECT_TRUE(fs::is_regular_file(out / "gap" / "3.jpeg"));
}

// The library's own messages stay silent; a page that cannot be loaded is
// said on the error output once for its file, and nothing goes to standard output.
TEST(EndToEnd, APageThatCannotLoadGivesItsReasonToTheCallerAndIsSaidOnTheErrorOutput)
{
    pwtest::TempDir dir;
    WritePdfWithUnloadablePage(dir / "gap.pdf", "Opening leaf", "Closing leaf");
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "gap.pdf").string()), "", ""), 3);
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    struct Case {
        int format;
        bool ocr;
        std::string reason;  // how the reason for page 2 starts
    };
    const std::vector<Case> cases = {{FORMAT_DOCX, false, "the page cannot be loaded: "},
                                     {FORMAT_TXT, false, "the page cannot be loaded: "},
                                     {FORMAT_IMAGE, false, "the page cannot be loaded: "},
                                     {FORMAT_DOCX, true, "the page cannot be loaded: "}};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        options.format = c.format;
        options.ocr = c.ocr;
        std::string error;
        EXPECT_EQ(CConversionEngine::ConvertPage(engine, 2, options, &error), nullptr) << c.format;
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.format << " " << c.ocr << ": " << error;
        if (!c.ocr) {
            EXPECT_NE(CConversionEngine::ConvertPage(engine, 1, options, &error), nullptr) << c.format;
            EXPECT_EQ(error, "") << "a page that converts clears the last reason";
        }
    }
    options = PageOptions{};
    options.measure = pwtest::FakeMeasure;
    std::string areaError;
    EXPECT_EQ(CConversionEngine::LoadPageForAreaAnalysis(engine, 2, options, &areaError), nullptr);
    std::string tablesError;
    EXPECT_EQ(CConversionEngine::LoadPageWithTables(engine, 2, options, &tablesError), nullptr);
    engine.CloseDocument();
    std::string closedError;
    EXPECT_EQ(CConversionEngine::ConvertPage(engine, 1, options, &closedError), nullptr);
    const std::string printedOut = testing::internal::GetCapturedStdout();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(areaError.rfind("the page cannot be loaded: ", 0), 0u) << areaError;
    EXPECT_EQ(tablesError.rfind("the page cannot be loaded: ", 0), 0u) << tablesError;
    EXPECT_EQ(closedError, "no such page");
    // Said once for the file, however often its pages fail to load.
    EXPECT_EQ(printed, "cannot load page 2\n");
    EXPECT_EQ(printedOut, "");
}

// A page rendered whose image cannot be written, on a full disk or past the
// process's file-size limit, says so and why: nothing is wrong with its file,
// which is never called damaged. A page-image or CSV job keeps its folder,
// empty, as any job of theirs that fails does. The image library prints its
// own line for each image it could not write, and only that.
TEST(EndToEnd, APageImageThatCannotBeWrittenIsSaidSoAndNeverCalledDamaged)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    pwtest::PdfBuilder builder;
    for (const char* words : {"Written nowhere", "Nor here"})
        builder.AddPage().Text(72, 100, words);
    builder.Save(dir / "full.pdf");
    builder.Save(dir / "sheet.pdf");
    CDocumentList list;
    Import(list, dir / "full.pdf", FORMAT_IMAGE);
    Import(list, dir / "full.pdf", FORMAT_TXT)->ocr = 1;
    Import(list, dir / "sheet.pdf", FORMAT_CSV)->ocr = 1;

    batchtest::RecordingObserver observer;
    testing::internal::CaptureStderr();
    bool finished = false;
    {
        // Room for the text output's small files, not for a page's image.
        const pwtest::FileSizeLimit limit(4096);
        finished = RunRealBatch(list, out, observer);
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    const auto results = observer.Results();
    ASSERT_EQ(results.size(), 3u);
    for (const ConversionStatus& result : results) {
        SCOPED_TRACE(result.fileIndex);
        EXPECT_EQ(result.kind, CONVERT_FAILED);
        EXPECT_EQ(Narrow(result.message),
                  "page 1 cannot be written: the page image cannot be written into the temporary folder: File too large");
    }
    // One image a job at least; a page thread may have begun the next page.
    std::istringstream lines(printed);
    int printedLines = 0;
    for (std::string line; std::getline(lines, line); ++printedLines)
        EXPECT_EQ(line, kJpegLibraryWriteError) << printed;
    EXPECT_GE(printedLines, 3) << printed;
    EXPECT_EQ(printed.back(), '\n');
    for (const char* folder : {"full", "sheet"})
        EXPECT_TRUE(fs::is_directory(out / folder) && fs::is_empty(out / folder)) << folder << " is not kept, empty";
    EXPECT_FALSE(fs::exists(out / "full.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2) << "only the two folders stay";
}

// With no room for the parts a package is built from in the temporary
// folder, but room for the finished output beside it, every writer says that
// the temporary folder refused the write and why; a writer that builds
// nothing there says the same of its output, naming the output as the user
// asked for it: a full temporary folder is never blamed on the output folder.
TEST(EndToEnd, AWriteThatCannotBeDoneSaysWhereAndWhy)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    // Pages of words, whose parts outgrow the limit uncompressed while the
    // finished packages stay within it, and a picture of noise, which no
    // compression makes smaller, written into the temporary folder first.
    pwtest::PdfBuilder builder;
    pwtest::RgbImage noise{200, 200};
    std::mt19937 random(80);
    for (int i = 0; i < 200 * 200 * 3; ++i)
        noise.pixels.push_back(static_cast<std::uint8_t>(random()));
    for (int page = 0; page < 24; ++page) {
        pwtest::PdfPage& added = builder.AddPage();
        if (page == 0)
            added.Image(300, 600, 200, 150, noise);
        for (int line = 0; line < 50; ++line)
            added.Text(40, 40 + 14 * line, "Words of line " + std::to_string(line) + " fill page " +
                                                std::to_string(page + 1) + " with grain, barley and oats of the fields");
    }
    builder.Save(dir / "wordy.pdf");
    struct Case {
        int format;
        const char* output;  // beside the output folder
        bool temporary;      // the temporary folder refuses the first write
        const char* named = "";  // what the message says cannot be written, where it matters
    };
    const std::vector<Case> cases = {
        {FORMAT_DOCX, "wordy.docx", true},
        {FORMAT_DOC, "wordy.doc", true, "the DOC document"},
        {FORMAT_RTF, "wordy.rtf", true, "the RTF text"},
        {FORMAT_PPTX, "wordy.pptx", true}, {FORMAT_XLSX, "wordy.xlsx", true}, {FORMAT_EPUB, "wordy.epub", true},
        {FORMAT_TXT, "wordy.txt", false},
    };
    CDocumentList list;
    for (const Case& job : cases)
        Import(list, dir / "wordy.pdf", job.format);
    batchtest::RecordingObserver observer;
    bool finished = false;
    {
        const pwtest::FileSizeLimit limit(64 * 1024);
        finished = RunRealBatch(list, out, observer);
    }
    ASSERT_TRUE(finished);
    const auto results = observer.Results();
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].output);
        const std::string message = Narrow(results[i].message);
        EXPECT_EQ(results[i].kind, CONVERT_FAILED);
        const std::string place = cases[i].temporary ? std::string("into the temporary folder")
                                                     : "to " + (out / cases[i].output).string();
        EXPECT_NE(message.find("cannot be written " + place + ": File too large"), std::string::npos) << message;
        EXPECT_NE(message.find(std::string(cases[i].named) + " cannot be written"), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(out / cases[i].output));
    }
    EXPECT_TRUE(fs::is_empty(out));
}

// A page the library loads but cannot run: the library's message for it goes
// to the error output, once a run, the reason the caller gets (and the file's
// message carries) is the library's message as it stands, and nothing goes
// to standard output.
TEST(EndToEnd, APageWhoseContentCannotRunIsSaidWithTheLibrarysMessage)
{
    pwtest::TempDir dir;
    WritePdfWithUnrunnablePage(dir / "stuck.pdf", "Opening leaf", "Closing leaf");
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "stuck.pdf").string()), "", ""), 3);
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::vector<std::string> reasons;
    for (int format : {FORMAT_DOCX, FORMAT_TXT, FORMAT_XLSX}) {
        options.format = format;
        std::string error;
        EXPECT_EQ(CConversionEngine::ConvertPage(engine, 2, options, &error), nullptr) << format;
        reasons.push_back(error);
        EXPECT_NE(CConversionEngine::ConvertPage(engine, 1, options, &error), nullptr) << format;
        EXPECT_NE(CConversionEngine::ConvertPage(engine, 3, options, &error), nullptr) << format;
    }
    options = PageOptions{};
    options.measure = pwtest::FakeMeasure;
    std::string areaError;
    EXPECT_EQ(CConversionEngine::LoadPageForAreaAnalysis(engine, 2, options, &areaError), nullptr);
    reasons.push_back(areaError);
    std::string tablesError;
    EXPECT_EQ(CConversionEngine::LoadPageWithTables(engine, 2, options, &tablesError), nullptr);
    reasons.push_back(tablesError);
    const std::string printedOut = testing::internal::GetCapturedStdout();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(reasons[0].empty());
    for (const std::string& reason : reasons)
        EXPECT_EQ(reason, reasons[0]) << "one reason for one page";
    // Said once for the file, however often the page fails.
    EXPECT_EQ(printed, "cannot run page 2: " + reasons[0] + "\n");
    EXPECT_EQ(printedOut, "");

    // Through the batch: the file is done without the page, and its message
    // carries the same reason.
    const fs::path out = dir / "out";
    fs::create_directory(out);
    CDocumentList list;
    Import(list, dir / "stuck.pdf", FORMAT_DOCX);
    batchtest::RecordingObserver observer;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(RunRealBatch(list, out, observer));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot run page 2: " + reasons[0] + "\n");
    const auto results = observer.Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, CONVERT_DONE);
    EXPECT_EQ(WStringToUtf8(results[0].message), "page 2 could not be converted: " + reasons[0]);
    EXPECT_EQ(results[0].pagesWritten, 2);
    EXPECT_EQ(results[0].pagesFailed, 1);
    const std::vector<std::string> words = {"Opening", "leaf", "Closing", "leaf"};
    EXPECT_EQ(MissingInOrder(Tokens(XmlText(ZipEntry(out / "stuck.docx", "word/document.xml"))), words), "");
}

// An input named like the hidden work of a conversion gives an output that
// the next conversion into the folder must not sweep away as what a killed
// run left: the output takes a name no sweep matches and survives, while
// what an ended run really left still goes.
TEST(EndToEnd, OutputsOfInputsNamedLikeWorkFilesSurviveTheNextConversion)
{
    pwtest::TempDir dir;
    const fs::path in = dir / "in";
    const fs::path out = dir / "out";
    fs::create_directory(in);
    fs::create_directory(out);
    const std::string ended = pwtest::EndedProcessId();
    struct Case {
        std::string input;
        int format;
        std::string output;
    };
    const std::vector<Case> cases = {
        {".pw-gone-" + ended + "-3.pdf", FORMAT_IMAGE, ".pw-gone-" + ended + "-3(1)"},
        {".pw-" + ended + "-ahead-0.pdf", FORMAT_DOCX, ".pw-" + ended + "-ahead-0(1).docx"},
        {".pw-" + ended + "-5.tmp.pdf", FORMAT_CSV, ".pw-" + ended + "-5.tmp(1)"},
    };
    CDocumentList list;
    for (const Case& c : cases) {
        MakeNumberedPdf(in / c.input, "Harbour", 1);
        Import(list, in / c.input, c.format);
    }
    batchtest::RecordingObserver observer;
    ASSERT_TRUE(RunRealBatch(list, out, observer));
    for (const ConversionStatus& result : observer.Results())
        EXPECT_EQ(result.kind, CONVERT_DONE) << result.fileIndex;
    for (const Case& c : cases)
        EXPECT_TRUE(fs::exists(out / c.output)) << c.output;

    // What an ended run left beside them, and the next conversion.
    const fs::path leftover = out / (".pw-" + ended + "-7.tmp");
    std::ofstream(leftover) << "x";
    MakeNumberedPdf(in / "later.pdf", "Later", 1);
    CDocumentList next;
    Import(next, in / "later.pdf", FORMAT_TXT);
    batchtest::RecordingObserver nextObserver;
    ASSERT_TRUE(RunRealBatch(next, out, nextObserver));
    EXPECT_TRUE(fs::is_regular_file(out / "later.txt"));
    EXPECT_FALSE(fs::exists(leftover)) << "the sweep still takes real leftovers";
    for (const Case& c : cases)
        EXPECT_TRUE(fs::exists(out / c.output)) << c.output << " was swept";
    EXPECT_TRUE(fs::is_regular_file(out / cases[0].output / "1.jpeg"));
    EXPECT_TRUE(ZipTestPasses(out / cases[1].output));
}

// A folder output converted into the temporary folder from an input named
// like the program's private folder survives the next run's sweep of what
// killed runs left there: only folders carrying the program's mark go, and a
// real one of an ended run still does.
TEST(EndToEnd, FolderOutputsNamedLikeThePrivateFolderSurviveTheNextRunsSweep)
{
    pwtest::TempDir dir;
    const fs::path in = dir / "in";
    const fs::path tmpdir = dir / "tmp";
    fs::create_directory(in);
    fs::create_directory(tmpdir);
    const std::string ended = pwtest::EndedProcessId();
    const std::vector<std::pair<std::string, int>> outputs = {{"pagewright-" + ended + "-abcdef", FORMAT_CSV},
                                                              {"pagewright-" + ended + "-ghijkl", FORMAT_IMAGE}};
    CDocumentList list;
    for (const auto& [name, format] : outputs) {
        MakeNumberedPdf(in / (name + ".pdf"), "Harbour", 1);
        Import(list, in / (name + ".pdf"), format);
    }
    batchtest::RecordingObserver observer;
    ASSERT_TRUE(RunRealBatch(list, tmpdir, observer));
    for (const ConversionStatus& result : observer.Results())
        EXPECT_EQ(result.kind, CONVERT_DONE) << result.fileIndex;
    std::map<std::string, std::vector<fs::path>> made;
    for (const auto& [name, format] : outputs) {
        ASSERT_TRUE(fs::is_directory(tmpdir / name)) << name;
        for (const auto& entry : fs::directory_iterator(tmpdir / name))
            made[name].push_back(entry.path());
        EXPECT_FALSE(made[name].empty()) << name;
    }
    // What a killed run really left beside them, with the mark its folder
    // got when it was made.
    const fs::path leftover = tmpdir / ("pagewright-" + ended + "-Left01");
    fs::create_directories(leftover / "TempCreateDir" / "word");
    std::ofstream(leftover / kPrivateTempFolderMark);
    std::ofstream(leftover / "TempCreateDir" / "word" / "document.xml") << "x";

    // The next run's sweep at its start.
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    setenv("TMPDIR", tmpdir.c_str(), 1);
    SweepEndedPrivateTempFolders();
    if (before)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");

    EXPECT_FALSE(fs::exists(leftover)) << "the sweep still takes real leftovers";
    for (const auto& [name, files] : made) {
        for (const fs::path& file : files)
            EXPECT_TRUE(fs::is_regular_file(file)) << file << " was swept";
    }
}

TEST(EndToEnd, StopDuringARealConversionLeavesNothing)
{
    pwtest::TempDir dir;
    MakeNumberedPdf(dir / "long.pdf", "Long", 40);
    CDocumentList list;
    Import(list, dir / "long.pdf", FORMAT_DOCX);
    CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
    batchtest::RecordingObserver observer;
    EndSignal secondPage;
    observer.hook = [&](const ConversionStatus& status) {
        if (status.kind == CONVERT_PROGRESS && status.fraction >= 2.0f / 40.0f)
            secondPage.Set();
    };
    worker.Start(&observer, &list, ProgramFolderW());
    const ConversionJob job = BuildConversionJob(*list.FindByIndex(1), batchtest::Wide(dir.path()));
    worker.BeginBatch();
    worker.SubmitJobs({job});
    ASSERT_TRUE(secondPage.Wait(std::chrono::seconds(120)));
    worker.Stop();

    EXPECT_TRUE(observer.Results().empty()) << "a stopped file reports nothing";
    EXPECT_FALSE(fs::exists(batchtest::FsPath(job.outputPath)));
}

// ---- Real files of the shared corpus ----

TEST(EndToEnd, CorpusFilesToDocxOpenInTheOfficeSuiteWithTheirText)
{
    const fs::path corpus = PW_CORPUS_DIR;
    const fs::path report = corpus / "roundtrip/en/report-en.pdf";
    const fs::path reportText = corpus / "roundtrip/en/report-en.gt.txt";
    const fs::path tables = corpus / "icdar2013/dev/us-001.pdf";
    for (const fs::path& path : {report, reportText, tables}) {
        if (!fs::exists(path))
            GTEST_SKIP() << path << " is not there: the corpus is absent";
    }
    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the outputs are not opened in an office suite";

    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    CDocumentList list;
    Import(list, report, FORMAT_DOCX);
    Import(list, tables, FORMAT_DOCX);
    batchtest::RecordingObserver observer;
    ASSERT_TRUE(RunRealBatch(list, out, observer));
    for (const ConversionStatus& result : observer.Results())
        ASSERT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << ": " << Narrow(result.message);

    for (const char* name : {"report-en.docx", "us-001.docx"}) {
        EXPECT_TRUE(ZipTestPasses(out / name)) << name;
        EXPECT_EQ(PackageProblems(out / name), "") << name;
    }
    const auto texts = OfficeTexts({out / "report-en.docx", out / "us-001.docx"}, dir / "office");
    ASSERT_EQ(texts.count("report-en"), 1u);
    ASSERT_EQ(texts.count("us-001"), 1u);

    // The report against its exact text, in order. The table file against
    // the text the PDF library itself reads from it, in any order: a reader
    // walks a table by rows, the library by its own blocks.
    const double reportShare = InOrderShare(Tokens(texts.at("report-en")), Tokens(ReadBytes(reportText)));
    EXPECT_GE(reportShare, 0.95) << "report-en: " << reportShare << " of the words come back in order";
    std::string libraryText;
    for (const pwtest::ReadPage& page : pwtest::ReadBackPdf(tables).pages)
        libraryText += page.text;
    const std::vector<std::string> expected = Tokens(libraryText);
    ASSERT_GT(expected.size(), 500u);
    const double tableShare = AnyOrderShare(Tokens(texts.at("us-001")), expected);
    EXPECT_GE(tableShare, 0.9) << "us-001: " << tableShare << " of the words come back";
}

// The output's name is chosen when a file starts. Whatever takes that name
// while the file converts (another batch's output, a planted link) stays as
// it is, and the output takes the next free name, which the record shows.
TEST(EndToEnd, AnOutputNameTakenWhileConvertingIsNeitherReplacedNorFollowed)
{
    enum class Plant { File, LinkToAFile, DanglingLink };
    for (int format : {FORMAT_DOCX, FORMAT_TXT}) {
        for (Plant plant : {Plant::File, Plant::LinkToAFile, Plant::DanglingLink}) {
            SCOPED_TRACE(std::to_string(format) + " / " + std::to_string(static_cast<int>(plant)));
            pwtest::TempDir dir;
            const fs::path out = dir / "out";
            fs::create_directory(out);
            MakeNumberedPdf(dir / "x.pdf", "Orchard", 2);
            std::ofstream(dir / "victim.txt") << "not yours";
            CDocumentList list;
            Import(list, dir / "x.pdf", format);

            batchtest::RecordingObserver observer;
            bool planted = false;
            observer.hook = [&](const ConversionStatus& status) {
                if (planted || status.kind != CONVERT_PROGRESS)
                    return;
                planted = true;
                const fs::path target = batchtest::FsPath(list.FindByIndex(1)->outputPath);
                if (plant == Plant::File)
                    std::ofstream(target) << "another batch's output";
                else
                    fs::create_symlink(plant == Plant::LinkToAFile ? dir / "victim.txt" : dir / "nowhere.txt", target);
            };
            ASSERT_TRUE(RunRealBatch(list, out, observer));
            ASSERT_TRUE(planted);
            const auto results = observer.Results();
            ASSERT_EQ(results.size(), 1u);
            ASSERT_EQ(results[0].kind, CONVERT_DONE) << Narrow(results[0].message);

            const std::string extension = format == FORMAT_DOCX ? ".docx" : ".txt";
            const fs::path taken = out / ("x" + extension);
            const fs::path ours = out / ("x(1)" + extension);
            EXPECT_EQ(batchtest::FsPath(list.FindByIndex(1)->outputPath), ours);
            EXPECT_EQ(batchtest::FsPath(results[0].outputPath), ours);
            EXPECT_EQ(ReadBytes(dir / "victim.txt"), "not yours");
            EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
            if (plant == Plant::File)
                EXPECT_EQ(ReadBytes(taken), "another batch's output");
            else
                EXPECT_TRUE(fs::is_symlink(taken));
            const std::string text = format == FORMAT_DOCX ? XmlText(ZipEntry(ours, "word/document.xml"))
                                                           : AfterMark(ReadBytes(ours));
            EXPECT_EQ(MissingInOrder(Tokens(text), {"Orchard", "1", "Orchard", "2"}), "");
        }
    }
}

}  // namespace

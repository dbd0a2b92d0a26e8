// A scanned page stored as one JPEG 2000 picture of 600 dpi in colour, whose
// whole decode does not fit in a render's share of the raster budget,
// through the real worker: it keeps its picture in a document and a page
// image and its words in recognised text, decoded at a lower resolution. A
// picture too large at every resolution is left out, and the file's message
// says so. The scan is a small file the project made
// (fixtures/make-scan.py): flat colour with two lines of text.
#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "model/Encoding.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/InlinePicturePdf.h"
#include "tests/support/JpxEncode.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

// The cases below give a picture's dictionary by the fields they set alone.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const fs::path kScan = fs::path(PW_SOURCE_DIR) / "tests/batch/fixtures/scan-a4-600dpi.pdf";
const char* const kScanText = "Harbour keepers recorded passing vessels beside the northern lighthouse cliffs";

std::vector<fs::path> FilesUnder(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == extension)
            files.push_back(entry.path());
    return files;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(LargePictureEndToEnd, AScanTooLargeToDecodeWholeKeepsItsPicture)
{
    ASSERT_TRUE(fs::exists(kScan)) << kScan;
    pwtest::TempDir dir;

    const ConversionStatus docx = ConvertOne(kScan, FORMAT_DOCX, dir / "docx");
    ASSERT_EQ(docx.kind, CONVERT_DONE) << WStringToUtf8(docx.message);
    EXPECT_EQ(docx.message, L"");
    const fs::path package = dir / "docx" / "scan-a4-600dpi.docx";
    const std::string names = docxtest::ZipNames(package);
    EXPECT_NE(names.find("word/media/"), std::string::npos) << "no picture in the package:\n" << names;

    const ConversionStatus jpeg = ConvertOne(kScan, FORMAT_IMAGE, dir / "jpeg");
    ASSERT_EQ(jpeg.kind, CONVERT_DONE) << WStringToUtf8(jpeg.message);
    EXPECT_EQ(jpeg.message, L"");
    const std::vector<fs::path> pages = FilesUnder(dir / "jpeg", ".jpeg");
    ASSERT_EQ(pages.size(), 1u);
    // The scan's paper is a light brown, its text and band darker: a page
    // left blank is white throughout.
    const double level = JpegMeanLevel(pages[0]);
    EXPECT_GT(level, 150.0);
    EXPECT_LT(level, 235.0) << "the page image is blank";
}

TEST(LargePictureEndToEnd, RecognitionReadsTheWordsOfAScanTooLargeToDecodeWhole)
{
    ASSERT_TRUE(fs::exists(kScan)) << kScan;
    pwtest::TempDir dir;
    const ConversionStatus result = ConvertOne(kScan, FORMAT_TXT, dir / "txt", true);
    ASSERT_EQ(result.kind, CONVERT_DONE) << WStringToUtf8(result.message);
    const std::vector<fs::path> texts = FilesUnder(dir / "txt", ".txt");
    ASSERT_EQ(texts.size(), 1u);
    const std::string text = ReadText(texts[0]);
    const double recall = InOrderShare(Tokens(text), Tokens(kScanText));
    EXPECT_GE(recall, 0.9) << recall << " of the words were read:\n" << text;
}

// A picture that cannot be halved at all: nothing of it can be decoded
// within the bound. The page converts without it and the file is not
// reported as plainly done.
TEST(LargePictureEndToEnd, APictureTooLargeAtEveryResolutionIsNamedInTheFileMessage)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "unfittable.pdf";
    pwtest::SavePdfWithJpxPictures(pdf, {pwtest::JpxCodestream(65000, 65000, 3, 1, 0)});
    for (const int format : {FORMAT_DOCX, FORMAT_IMAGE}) {
        SCOPED_TRACE(format);
        const ConversionStatus result = ConvertOne(pdf, format, dir / ("out-" + std::to_string(format)));
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message), "page 1: a picture too large to decode was left out");
    }
}

// A picture the library cannot decode (of two components, which it does not
// draw) costs only itself: the page's text converts, and the file's message
// names the page.
TEST(LargePictureEndToEnd, APictureThatCannotBeDecodedIsNamedInTheFileMessage)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "undecodable.pdf";
    pwtest::JpxEncoding twoComponents;
    twoComponents.components = 2;
    pwtest::SavePdfWithJpxPictures(pdf, {pwtest::EncodeJpx(twoComponents)});
    for (const int format : {FORMAT_TXT, FORMAT_IMAGE}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / ("out-" + std::to_string(format));
        const ConversionStatus result = ConvertOne(pdf, format, out);
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message), "page 1: a picture that cannot be decoded was left out");
        if (format == FORMAT_TXT) {
            const std::vector<fs::path> texts = FilesUnder(out, ".txt");
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(ReadText(texts[0]).find("Text beside the pictures"), std::string::npos);
        }
    }
}

namespace {

struct PageResult {
    ConversionStatus status;
    double level = -1.0;  // the page image's mean level
};

// Each PDF converted to a page image, through one run of the worker.
std::vector<PageResult> ConvertToPageImages(const std::vector<fs::path>& pdfs, const fs::path& out)
{
    std::vector<ConversionJob> jobs;
    for (size_t i = 0; i < pdfs.size(); ++i) {
        const fs::path folder = out / std::to_string(i);
        fs::create_directories(folder);
        jobs.push_back(BuildConversionJob(*ImportForTest(pdfs[i], FORMAT_IMAGE, 1), Utf8ToWString(folder.string())));
    }
    const std::vector<ConversionStatus> statuses = ConvertJobs(jobs);
    std::vector<PageResult> results;
    for (size_t i = 0; i < statuses.size(); ++i) {
        const std::vector<fs::path> pages = FilesUnder(out / std::to_string(i), ".jpeg");
        results.push_back({statuses[i], pages.size() == 1 ? JpegMeanLevel(pages[0]) : -1.0});
    }
    return results;
}

}  // namespace

// A JPEG 2000 picture over the bound stands in decoded at a lower
// resolution: drawn so, the page looks as it does with the same picture
// decoded whole, of the stand-in's size. The picture's decode array applies;
// what the library ignores of such a picture (a stencil flag, a colour key)
// is ignored. A YCC-coded one, which the stand-in does not draw so, is left
// out, and the file's message says so.
TEST(LargePictureEndToEnd, APictureDecodedReducedLooksAsItDoesDecodedWhole)
{
    // Halved three times, to no finer than the page needs at 288 dpi.
    constexpr std::uint32_t kReduced = 8200, kWhole = 1025;
    using pwtest::JpxCodestream;
    // Black throughout, or mid grey (a codestream of empty tiles).
    const auto black = [](std::uint32_t side) {
        return pwtest::Jp2File(JpxCodestream(side, side, 1), 1, 17, pwtest::Jp2PaletteOf(0));
    };
    const auto grey = [](std::uint32_t side) { return JpxCodestream(side, side, 1); };
    // Mid grey in fewer bits, which the library shifts up to 8.
    const auto greyOf = [](int bits) {
        return [bits](std::uint32_t side) {
            pwtest::JpxShape shape;
            shape.width = shape.height = side;
            shape.precision = bits;
            return JpxCodestream(shape);
        };
    };
    struct Case {
        const char* what;
        pwtest::PagePicture picture;  // its data made of the size given
        std::function<std::string(std::uint32_t)> data;
        bool drawn;
    } cases[] = {
        {"black inverted", {.decode = {1, 0}}, black, true},
        {"black", {}, black, true},
        {"mid grey decoded lighter", {.decode = {0.5, 1}}, grey, true},
        {"mid grey of 1 bit", {}, greyOf(1), true},
        {"mid grey of 2 bits", {}, greyOf(2), true},
        {"mid grey of 4 bits", {}, greyOf(4), true},
        {"a stencil flag", {.colourSpace = "", .decode = {1, 0}, .imageMask = true}, black, true},
        {"a colour key", {.colourKey = {0, 10}}, black, true},
        {"colours in three components", {.colourSpace = "DeviceRGB", .decode = {1, 0.5, 0, 1, 1, 0}},
         [](std::uint32_t side) { return JpxCodestream(side, side, 3); }, true},
        {"YCC-coded", {.colourSpace = "DeviceRGB"},
         [](std::uint32_t side) { return pwtest::Jp2File(JpxCodestream(side, side, 3), 3, 18); }, false},
    };
    pwtest::TempDir dir;
    std::vector<fs::path> pdfs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (const std::uint32_t side : {kWhole, kReduced}) {
            pwtest::PagePicture picture = cases[i].picture;
            picture.data = cases[i].data(side);
            pdfs.push_back(dir / (std::to_string(i) + "-" + std::to_string(side) + ".pdf"));
            pwtest::SavePdfWithPagePicture(pdfs.back(), picture);
        }
    }
    const std::vector<PageResult> results = ConvertToPageImages(pdfs, dir / "out");
    ASSERT_EQ(results.size(), pdfs.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const PageResult& whole = results[2 * i];
        const PageResult& reduced = results[2 * i + 1];
        ASSERT_EQ(reduced.status.kind, CONVERT_DONE) << WStringToUtf8(reduced.status.message);
        if (!cases[i].drawn) {
            EXPECT_EQ(WStringToUtf8(reduced.status.message), "page 1: a picture too large to decode was left out");
            continue;
        }
        ASSERT_EQ(whole.status.kind, CONVERT_DONE) << WStringToUtf8(whole.status.message);
        EXPECT_EQ(whole.status.message, L"");
        EXPECT_EQ(reduced.status.message, L"");
        EXPECT_NEAR(reduced.level, whole.level, 4.0);
    }
}

namespace {

// How a JBIG2 picture is written in its page.
enum class Jbig2Writing {
    Named,          // an XObject whose one filter is named
    OneInArray,     // an XObject whose filters are an array of that one
    AfterHex,       // an XObject whose data is written in hex first
    Inline,         // in the page's content, its data as it is
    InlineAfterHex  // in the page's content, in hex
};

// The JBIG2 `data` as a page of 200 points a side draws it whole, black by
// its decode array, declared `side` pixels a side in its dictionary.
void SaveJbig2Page(const fs::path& path, const std::string& data, int side, Jbig2Writing writing)
{
    if (writing == Jbig2Writing::Named) {
        pwtest::SavePdfWithPagePicture(path, {.filter = "JBIG2Decode", .data = data, .width = side, .height = side,
                                              .bitsPerComponent = 1, .decode = {1, 0}});
        return;
    }
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : data)
        hex += std::string{kDigits[byte >> 4], kDigits[byte & 15]};
    hex += '>';
    const bool inHex = writing == Jbig2Writing::AfterHex || writing == Jbig2Writing::InlineAfterHex;
    const std::string size = std::to_string(side);
    const std::string written = inHex ? hex : data;
    std::string content = "q 200 0 0 200 0 0 cm ";
    std::string resources;
    std::vector<std::string> objects = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>", "",
                                        ""};
    if (writing == Jbig2Writing::Inline || writing == Jbig2Writing::InlineAfterHex) {
        // The library reads a JBIG2 picture's data to the end of what holds
        // it: written as it is, the rest of the page's content with it, which
        // the decoder fails on (the library draws such a picture blank).
        content += "BI /W " + size + " /H " + size + " /BPC 1 /CS /G /D [1 0] /F " +
                   (inHex ? "[/AHx /JBIG2Decode]" : "/JBIG2Decode") + " ID\n" + written + "\nEI Q";
    } else {
        content += "/Im0 Do Q";
        resources = "/XObject<</Im0 5 0 R>>";
        objects.push_back("<</Type/XObject/Subtype/Image/Width " + size + "/Height " + size +
                          "/BitsPerComponent 1/ColorSpace/DeviceGray/Decode[1 0]/Filter" +
                          (inHex ? "[/ASCIIHexDecode/JBIG2Decode]" : "[/JBIG2Decode]") + "/Length " +
                          std::to_string(written.size()) + ">>stream\n" + written + "\nendstream");
    }
    objects[2] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R/Resources<<" + resources + ">>>>";
    objects[3] = "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
    pwtest::SavePdfObjects(path, objects);
}

}  // namespace

// A JBIG2 picture has no lower resolution: one whose bitmap would take more
// than the bound, by its dictionary or by the page its data declares (which
// the decoder allocates whatever the dictionary says), is left out, and the
// file's message says so, however the page writes it: an XObject of that one
// filter or of several, or inline in the page's content. The same picture
// of a size that fits is drawn (black, by its decode array).
TEST(LargePictureEndToEnd, AJbig2PictureTooLargeToDecodeIsNamedInTheFileMessage)
{
    struct Size {
        const char* what;
        int side;  // in its dictionary
        std::uint32_t page;  // in its data
        bool drawn;
    } sizes[] = {
        {"one that fits", 2000, 2000, true},
        {"one too large", 65000, 65000, false},
        {"a dictionary that understates its page", 100, 65000, false},
    };
    struct Writing {
        const char* what;
        Jbig2Writing writing;
        bool drawable;  // by the library, within the bound
    } writings[] = {
        {"an XObject of one filter", Jbig2Writing::Named, true},
        {"an XObject of an array of one filter", Jbig2Writing::OneInArray, true},
        {"an XObject in hex", Jbig2Writing::AfterHex, true},
        {"inline", Jbig2Writing::Inline, false},
        {"inline in hex", Jbig2Writing::InlineAfterHex, true},
    };
    pwtest::TempDir dir;
    std::vector<fs::path> pdfs;
    for (const Writing& w : writings) {
        for (const Size& s : sizes) {
            pdfs.push_back(dir / ("jbig2-" + std::to_string(pdfs.size()) + ".pdf"));
            SaveJbig2Page(pdfs.back(), pwtest::Jbig2EmptyPage(s.page, s.page), s.side, w.writing);
        }
    }
    const std::vector<PageResult> results = ConvertToPageImages(pdfs, dir / "out");
    ASSERT_EQ(results.size(), pdfs.size());
    for (size_t i = 0; i < pdfs.size(); ++i) {
        const Size& s = sizes[i % std::size(sizes)];
        const Writing& w = writings[i / std::size(sizes)];
        SCOPED_TRACE(std::string(w.what) + ", " + s.what);
        EXPECT_EQ(results[i].status.kind, CONVERT_DONE);
        if (s.drawn) {
            EXPECT_EQ(results[i].status.message, L"");
            if (w.drawable) {
                EXPECT_LT(results[i].level, 10.0) << "the picture is drawn";
            }
        } else {
            EXPECT_EQ(WStringToUtf8(results[i].status.message), "page 1: a picture too large to decode was left out");
        }
    }
}

// A picture written in the page's content after more content than the
// page's walk reads: the walk does not count it, and it takes more than the
// room of the pictures it did not count. It takes its share of the raster
// budget where it is decoded, and is drawn in the document and the page
// image alike, never left out as "too large to decode" nor leaving its page
// white. One truly too large to decode is left out and said so.
TEST(LargePictureEndToEnd, APicturePastThePageWalksReachIsDrawn)
{
    pwtest::TempDir dir;
    const std::size_t before = (32u << 20) + (1u << 20);
    const fs::path drawn = dir / "drawn.pdf";
    pwtest::SaveInlinePicturePage(drawn, before, "/W 5000 /H 5000 /CS /RGB /BPC 8 /F /AHx");
    const ConversionStatus docx = ConvertOne(drawn, FORMAT_DOCX, dir / "docx");
    ASSERT_EQ(docx.kind, CONVERT_DONE) << WStringToUtf8(docx.message);
    EXPECT_EQ(WStringToUtf8(docx.message), "");
    const std::string names = docxtest::ZipNames(dir / "docx" / "drawn.docx");
    EXPECT_NE(names.find("word/media/"), std::string::npos) << "no picture in the package:\n" << names;

    const ConversionStatus jpeg = ConvertOne(drawn, FORMAT_IMAGE, dir / "jpeg");
    ASSERT_EQ(jpeg.kind, CONVERT_DONE) << WStringToUtf8(jpeg.message);
    EXPECT_EQ(WStringToUtf8(jpeg.message), "");
    const std::vector<fs::path> pages = FilesUnder(dir / "jpeg", ".jpeg");
    ASSERT_EQ(pages.size(), 1u);
    // The black square covers a fiftieth of the page: a white page is 255.
    EXPECT_LT(JpegMeanLevel(pages[0]), 252.0) << "the page image is blank";

    const fs::path tooLarge = dir / "too-large.pdf";
    pwtest::SaveInlinePicturePage(tooLarge, before, "/W 12000 /H 12000 /CS /RGB /BPC 8 /F /AHx");
    const ConversionStatus left = ConvertOne(tooLarge, FORMAT_TXT, dir / "txt");
    EXPECT_EQ(left.kind, CONVERT_DONE);
    EXPECT_EQ(WStringToUtf8(left.message), "page 1: a picture too large to decode was left out");
}

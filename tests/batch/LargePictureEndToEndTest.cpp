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
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

const fs::path kScan = fs::path(PW_SOURCE_DIR) / "tests/batch/fixtures/scan-a4-600dpi.pdf";
const char* const kScanText = "Harbour keepers recorded passing vessels beside the northern lighthouse cliffs";

// The one result of converting `pdf` to `format` into `out`.
ConversionStatus ConvertOne(const fs::path& pdf, int format, const fs::path& out, bool ocr = false)
{
    fs::create_directories(out);
    const std::unique_ptr<CDocumentItem> item = ImportForTest(pdf, format, 1);
    if (ocr) {
        item->ocr = 1;
        item->ocrLanguageIndex = OcrLanguageIndex("eng");
    }
    const std::vector<ConversionStatus> results = ConvertJobs({BuildConversionJob(*item, Utf8ToWString(out.string()))});
    if (results.size() != 1)
        return ConversionStatus{0, CONVERT_FAILED, 0.0f, L"the worker did not finish"};
    return results[0];
}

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

// A page that draws more text than any page may hold (kConvertedPageText)
// converts what it drew before the piece of text that passed the limit, and
// the file's message says which limit it passed. A page image records
// nothing and holds no text limits: it draws the page whole and says nothing.
#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "engine/devices/PageRecording.h"
#include "model/Encoding.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/ManyWordsPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// The words of the one file a TXT or DOCX job wrote into `out`.
std::vector<std::string> OutputWords(const fs::path& out, int format)
{
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(out))
        found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u);
    if (found.size() != 1)
        return {};
    // The text file opens with its byte order mark.
    return Tokens(format == FORMAT_TXT ? ReadBytes(found[0]).substr(3)
                                       : XmlText(ZipEntry(found[0], "word/document.xml")));
}

bool Holds(const std::vector<std::string>& words, const std::string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

TEST(TextCutEndToEnd, APagePastItsPiecesOfTextKeepsItsFirstAndSaysSo)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "words.pdf";
    // Its last two pieces of text, "Penultimate" and "Final", are the last
    // the limit keeps and the first past it.
    pwtest::SaveManyWordsPdf(pdf, static_cast<int>(kMostTextCallsPerPage) + 1);
    for (const int format : {FORMAT_TXT, FORMAT_DOCX}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / ("out-" + std::to_string(format));
        const ConversionStatus result = ConvertOne(pdf, format, out);
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message),
                  "page 1: too much text: the page was cut short after its first 150000 pieces of text");
        const std::vector<std::string> words = OutputWords(out, format);
        EXPECT_EQ(MissingInOrder(words, {"Opening", "words"}), "");
        EXPECT_TRUE(Holds(words, "a"));
        EXPECT_TRUE(Holds(words, "Penultimate"));
        EXPECT_FALSE(Holds(words, "Final"));
    }
    // The page's image draws it whole.
    const ConversionStatus image = ConvertOne(pdf, FORMAT_IMAGE, dir / "out-image");
    EXPECT_EQ(image.kind, CONVERT_DONE);
    EXPECT_EQ(WStringToUtf8(image.message), "");
}

TEST(TextCutEndToEnd, APagePastItsCharactersKeepsTheTextBeforeAndSaysSo)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "long.pdf";
    // "Opening words" and a row of as many letters as a page may hold: the
    // row passes the limit and is left out with what follows it.
    pwtest::SaveLongTextPdf(pdf, static_cast<int>(kMostGlyphsPerPage));
    const fs::path out = dir / "out";
    const ConversionStatus result = ConvertOne(pdf, FORMAT_TXT, out);
    EXPECT_EQ(result.kind, CONVERT_DONE);
    EXPECT_EQ(WStringToUtf8(result.message),
              "page 1: too much text: the page was cut short within its first 2000000 characters of text");
    EXPECT_EQ(OutputWords(out, FORMAT_TXT), (std::vector<std::string>{"Opening", "words"}));
}

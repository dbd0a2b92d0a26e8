// A page whose embedded font program is damaged, through the real worker:
// every word of the page comes through, and the file's message names the
// page whose font was replaced, as it names a picture that was left out.
#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "model/Encoding.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/DamagedFontPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;
using pwtest::FontDamage;

namespace {

struct Converted {
    ConversionStatus status;
    std::string text;
};

Converted ConvertToText(FontDamage damage, const fs::path& dir)
{
    const fs::path pdf = dir / ("font-" + std::to_string(static_cast<int>(damage)) + ".pdf");
    const std::vector<std::uint8_t> bytes = pwtest::DamagedFontPdf(damage);
    std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    const fs::path out = dir / ("out-" + std::to_string(static_cast<int>(damage)));
    fs::create_directories(out);
    const std::unique_ptr<CDocumentItem> item = ImportForTest(pdf, FORMAT_TXT, 1);
    const std::vector<ConversionStatus> results = ConvertJobs({BuildConversionJob(*item, Utf8ToWString(out.string()))});
    Converted converted{results.size() == 1 ? results[0] : ConversionStatus{0, CONVERT_FAILED, 0.0f, L"no result"}, {}};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out))
        if (entry.path().extension() == ".txt") {
            std::ifstream in(entry.path(), std::ios::binary);
            converted.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    if (converted.text.rfind("\xEF\xBB\xBF", 0) == 0)  // the text file's byte-order mark
        converted.text.erase(0, 3);
    return converted;
}

}  // namespace

TEST(DamagedFontEndToEnd, EveryWordComesThroughAndThePageSaysItsFontWasReplaced)
{
    pwtest::TempDir dir;
    std::string written;
    for (const char* line : pwtest::kDamagedFontLines)
        written += std::string(line) + "\n";

    const Converted sound = ConvertToText(FontDamage::None, dir.path());
    ASSERT_EQ(sound.status.kind, CONVERT_DONE);
    EXPECT_EQ(WStringToUtf8(sound.status.message), "");
    EXPECT_EQ(Tokens(sound.text), Tokens(written));

    for (const FontDamage damage : {FontDamage::CharacterMapsLost, FontDamage::DataDoesNotInflate,
                                    FontDamage::UnknownFormat, FontDamage::CutShort}) {
        SCOPED_TRACE(static_cast<int>(damage));
        const Converted damaged = ConvertToText(damage, dir.path());
        ASSERT_EQ(damaged.status.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(damaged.status.message), "page 1: a font that cannot be read was replaced by a substitute");
        EXPECT_EQ(damaged.text, sound.text);
    }
}

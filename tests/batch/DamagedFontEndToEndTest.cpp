// A page whose embedded font program is damaged, through the real worker:
// every word of the page comes through, whatever widths the PDF gives the
// font, and the file's message says what became of the font: replaced by a
// substitute, or drawn without its glyphs, in page images too.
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
using pwtest::DamagedFontKind;
using pwtest::FontDamage;
using pwtest::WidthDamage;

namespace {

constexpr const char* kReplaced = "page 1: a font that cannot be read was replaced by a substitute";
constexpr const char* kUndrawn = "page 1: a font whose glyphs cannot be read was drawn without them";
constexpr const char* kMended = "page 1: a font whose widths cannot place its glyphs was set with widths that can";

struct Converted {
    ConversionStatus status;
    std::string text;  // of a text output
    int files = 0;     // written into the output folder
};

Converted ConvertFile(const fs::path& pdf, int format, const fs::path& out)
{
    fs::create_directories(out);
    const std::unique_ptr<CDocumentItem> item = ImportForTest(pdf, format, 1);
    const std::vector<ConversionStatus> results = ConvertJobs({BuildConversionJob(*item, Utf8ToWString(out.string()))});
    Converted converted{results.size() == 1 ? results[0] : ConversionStatus{0, CONVERT_FAILED, 0.0f, L"no result"}, {}};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file())
            continue;
        ++converted.files;
        if (entry.path().extension() == ".txt") {
            std::ifstream in(entry.path(), std::ios::binary);
            converted.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (converted.text.rfind("\xEF\xBB\xBF", 0) == 0)  // the text file's byte-order mark
        converted.text.erase(0, 3);
    return converted;
}

Converted Convert(FontDamage damage, WidthDamage widths, int format, const fs::path& dir,
                  DamagedFontKind kind = DamagedFontKind::Simple)
{
    const std::string name =
        "font-" + std::to_string(static_cast<int>(damage)) + "-" + std::to_string(static_cast<int>(widths)) + "-" +
        std::to_string(static_cast<int>(kind)) + "-" + std::to_string(format);
    const fs::path pdf = dir / (name + ".pdf");
    const std::vector<std::uint8_t> bytes = pwtest::DamagedFontPdf(damage, widths, kind);
    std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return ConvertFile(pdf, format, dir / ("out-" + name));
}

Converted ConvertToText(FontDamage damage, const fs::path& dir, WidthDamage widths = WidthDamage::None)
{
    return Convert(damage, widths, FORMAT_TXT, dir);
}

std::string WrittenText()
{
    std::string written;
    for (const char* line : pwtest::kDamagedFontLines)
        written += std::string(line) + "\n";
    return written;
}

}  // namespace

TEST(DamagedFontEndToEnd, EveryWordComesThroughAndThePageSaysWhatBecameOfItsFont)
{
    pwtest::TempDir dir;
    const Converted sound = ConvertToText(FontDamage::None, dir.path());
    ASSERT_EQ(sound.status.kind, CONVERT_DONE);
    EXPECT_EQ(WStringToUtf8(sound.status.message), "");
    EXPECT_EQ(Tokens(sound.text), Tokens(WrittenText()));

    const struct {
        FontDamage damage;
        const char* message;
    } cases[] = {
        // The program loads and maps no code: no other font is drawn.
        {FontDamage::CharacterMapsLost, kUndrawn},
        {FontDamage::DataDoesNotInflate, kReplaced},
        {FontDamage::UnknownFormat, kReplaced},
        {FontDamage::CutShort, kReplaced},
        // Every glyph empty, the program kept: nothing stands in for it.
        {FontDamage::GlyphLocationsLost, kUndrawn},
        {FontDamage::GlyphCountLost, kUndrawn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.damage));
        const Converted damaged = ConvertToText(c.damage, dir.path());
        ASSERT_EQ(damaged.status.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(damaged.status.message), c.message);
        EXPECT_EQ(damaged.text, sound.text);
    }
}

TEST(DamagedFontEndToEnd, NoWordIsLostForAWidthThePdfGivesAmiss)
{
    pwtest::TempDir dir;
    for (const WidthDamage widths : {WidthDamage::MillionWidths, WidthDamage::HugeLastChar, WidthDamage::Zero,
                                     WidthDamage::NotANumber, WidthDamage::FirstCharPastLastChar}) {
        SCOPED_TRACE(static_cast<int>(widths));
        const Converted damaged = ConvertToText(FontDamage::UnknownFormat, dir.path(), widths);
        ASSERT_EQ(damaged.status.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(damaged.status.message), kReplaced);
        EXPECT_EQ(Tokens(damaged.text), Tokens(WrittenText()));
    }
}

TEST(DamagedFontEndToEnd, APageImageSaysWhatBecameOfItsFont)
{
    pwtest::TempDir dir;
    const struct {
        FontDamage damage;
        const char* message;
    } cases[] = {
        {FontDamage::None, ""},
        {FontDamage::UnknownFormat, kReplaced},
        {FontDamage::CharacterMapsLost, kUndrawn},
        // The image shows the glyphs blank: it says so, as the text formats do.
        {FontDamage::GlyphLocationsLost, kUndrawn},
        {FontDamage::GlyphCountLost, kUndrawn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.damage));
        const Converted image = Convert(c.damage, WidthDamage::None, FORMAT_IMAGE, dir.path());
        ASSERT_EQ(image.status.kind, CONVERT_DONE);
        EXPECT_EQ(image.files, 1);
        EXPECT_EQ(WStringToUtf8(image.status.message), c.message);
    }
}

// A CID font whose /W or /DW places each glyph a thousand ems from the last,
// or whose /W gives no width the reader takes, scattered or stacked its
// letters over the page: its glyphs are placed by widths that
// can place them, the words come through in order, and every format says
// what was mended; a damaged program says what became of it instead.
TEST(DamagedFontEndToEnd, ACidFontWhoseWidthsCannotPlaceItsGlyphsKeepsItsWordsInOrder)
{
    pwtest::TempDir dir;
    const struct {
        DamagedFontKind kind;
        FontDamage damage;
        const char* message;
    } cases[] = {
        {DamagedFontKind::CidHugeWidths, FontDamage::None, kMended},
        {DamagedFontKind::CidHugeDefaultWidth, FontDamage::None, kMended},
        {DamagedFontKind::CidAbsurdWidthRange, FontDamage::None, kMended},
        {DamagedFontKind::CidNegativeAbsurdWidthRange, FontDamage::None, kMended},
        {DamagedFontKind::CidHugeWidths, FontDamage::UnknownFormat, kReplaced},
        {DamagedFontKind::CidHugeDefaultWidth, FontDamage::GlyphLocationsLost, kUndrawn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + static_cast<int>(c.damage));
        const Converted text = Convert(c.damage, WidthDamage::None, FORMAT_TXT, dir.path(), c.kind);
        ASSERT_EQ(text.status.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(text.status.message), c.message);
        EXPECT_EQ(Tokens(text.text), Tokens(WrittenText()));
        for (const int format : {FORMAT_IMAGE, FORMAT_DOCX}) {
            SCOPED_TRACE(format);
            const Converted other = Convert(c.damage, WidthDamage::None, format, dir.path(), c.kind);
            ASSERT_EQ(other.status.kind, CONVERT_DONE);
            EXPECT_EQ(WStringToUtf8(other.status.message), c.message);
        }
    }
}

TEST(DamagedFontEndToEnd, ACorpusTableWithADamagedItalicFontKeepsEveryWord)
{
    // The table of the corpus file, its italic font's program made of no
    // known format and another font's program garbled where it was stored:
    // the same words as the file as it was published.
    const fs::path original = fs::path(PW_CORPUS_DIR) / "pdfplumber" / "table-curves-example.pdf";
    const fs::path damaged = fs::path(PW_CORPUS_DIR).parent_path() / "repro" / "table-curves-damaged-italic.pdf";
    if (!fs::exists(original) || !fs::exists(damaged))
        GTEST_SKIP() << "the corpus file or its damaged copy is not here";
    pwtest::TempDir dir;
    const Converted sound = ConvertFile(original, FORMAT_TXT, dir.path() / "original");
    const Converted repaired = ConvertFile(damaged, FORMAT_TXT, dir.path() / "damaged");
    ASSERT_EQ(repaired.status.kind, CONVERT_DONE);
    EXPECT_GE(Tokens(sound.text).size(), 250u);
    EXPECT_EQ(Tokens(repaired.text), Tokens(sound.text));
    EXPECT_EQ(WStringToUtf8(repaired.status.message), std::string(kReplaced) + "; " + kUndrawn);
}

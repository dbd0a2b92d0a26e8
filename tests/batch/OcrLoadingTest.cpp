// The OCR library and the forty-odd libraries it brings load only when a page
// first needs recognition: a born-digital file converts without them.
#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "engine/OcrModule.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/support/LoadedLibraries.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/ScannedPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Both halves share one process, so order matters: the typed file converts first and must leave
// the library unloaded, then the scan converts and must load it. Swapped, the first half's checks
// would meet a library already in place.
TEST(OcrLoading, TheOcrLibraryLoadsWithTheFirstPageThatIsRecognised)
{
    // With the module already loaded, the null check after the typed file would fail whatever that
    // conversion did.
    if (OcrModuleIfLoaded())
        GTEST_SKIP() << "an earlier test of this process has recognised pages";
    pwtest::TempDir dir;
    pwtest::PdfBuilder pdf;
    pwtest::TextStyle body;
    body.font = pwtest::Font::TimesRoman;
    body.size = 24;
    pdf.AddPage().Text(72, 100, "Plain words that need no recognition", body);
    pdf.Save(dir / "typed.pdf");
    pwtest::SaveScannedCopy(dir / "typed.pdf", dir / "scan.pdf", 200);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::wstring outFolder = fs::path(out).wstring();

    const std::unique_ptr<CDocumentItem> typed = e2etest::ImportForTest(dir / "typed.pdf", FORMAT_TXT, 1);
    std::vector<ConversionStatus> results = e2etest::ConvertJobs({BuildConversionJob(*typed, outFolder)});
    // Stops the test here on a missing result, since results[0] is read next.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, CONVERT_DONE);
    // Checked two ways: by the engine's own module pointer and by the libraries loaded, where an
    // empty string means no match.
    EXPECT_EQ(OcrModuleIfLoaded(), nullptr);
    EXPECT_EQ(pwtest::LoadedLibrary("libtesseract"), "");

    const std::unique_ptr<CDocumentItem> scanned = e2etest::ImportForTest(dir / "scan.pdf", FORMAT_TXT, 2);
    // Set before BuildConversionJob reads the item; the typed item was given neither setting.
    scanned->ocr = 1;
    scanned->ocrLanguageIndex = OcrLanguageIndex("eng");
    results = e2etest::ConvertJobs({BuildConversionJob(*scanned, outFolder)});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, CONVERT_DONE);
    EXPECT_NE(OcrModuleIfLoaded(), nullptr);
    EXPECT_NE(pwtest::LoadedLibrary("libtesseract"), "");
}

}  // namespace

// A page loaded for conversion: the analysis render that lets the page's
// recording go as it takes it collects what one that keeps it does.
#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/PageRecording.h"
#include "tests/support/OpenEngine.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/StextText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

// Words, a path filled and stroked (one sequence for both), dots, a clip and
// a picture: every kind of record the analysis collects.
void SaveMixedPage(const std::filesystem::path& path)
{
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& p = pdf.AddPage();
    p.Text(72, 90, "Before the drawing");
    pwtest::Path box;
    box.MoveTo(100, 200).LineTo(300, 200).LineTo(300, 260).LineTo(100, 260).Close();
    p.FillStrokePath(box, {{0.9, 0.9, 0.5}}, {});
    p.RawContent("1 J 3 w 0 0 1 RG 150 400 m 150 400 l S 160 410 m 160 410 l S 172 405 m 180 420 l S");
    p.BeginClipRect(300, 300, 100, 100);
    p.FillRect(250, 250, 200, 200, {{0, 0.5, 0}});
    p.EndClip();
    p.StrokeRect(80, 500, 400, 2);
    p.Image(72, 600, 144, 72, pwtest::RgbImage::Quadrants(64, 32));
    p.Text(72, 720, "After the drawing");
    pdf.Save(path);
}

}  // namespace

TEST(PageLoad, AnAnalysisThatLetsTheRecordingGoCollectsWhatOneThatKeepsItDoes)
{
    pwtest::TempDir dir;
    SaveMixedPage(dir / "mixed.pdf");
    auto engine = pwtest::OpenEngine(dir / "mixed.pdf");
    std::string error;
    const std::optional<RawPage> kept = LoadRawPage(*engine, 1, kConversionAnalysisDpi, true, &error, true, true);
    ASSERT_TRUE(kept) << error;
    const std::optional<RawPage> letGo = LoadRawPage(*engine, 1, kConversionAnalysisDpi, true, &error, true, false);
    ASSERT_TRUE(letGo) << error;

    EXPECT_FALSE(kept->render->recording->Consumed());
    EXPECT_FALSE(kept->render->recording->Nodes().empty());
    EXPECT_TRUE(letGo->render->recording->Consumed());
    EXPECT_TRUE(letGo->render->recording->Nodes().empty());

    // The second load numbers its items on from the first's.
    ASSERT_GE(kept->paths.size(), 4u);
    ASSERT_EQ(letGo->paths.size(), kept->paths.size());
    const int later = letGo->paths.front().nodeSequence - kept->paths.front().nodeSequence;
    EXPECT_GT(later, 0);
    for (size_t i = 0; i < kept->paths.size(); ++i) {
        SCOPED_TRACE(i);
        PathRecord record = letGo->paths[i];
        record.nodeSequence -= later;
        EXPECT_TRUE(record == kept->paths[i]);
    }
    ASSERT_EQ(letGo->images.size(), 1u);
    ASSERT_EQ(kept->images.size(), 1u);
    ImageAreaRecord image = letGo->images.front();
    image.nodeSequence -= later;
    EXPECT_TRUE(image == kept->images.front());
    // The stroke of the filled box is folded into its fill's record, in
    // both: the analysis finds the fill of the stroke's sequence either way.
    EXPECT_EQ(kept->paths.front().filled, 1);
    EXPECT_EQ(kept->paths.front().segments.front().stroked, 1);
    EXPECT_EQ(pwtest::TextOf(*kept->text), pwtest::TextOf(*letGo->text));
    EXPECT_NE(pwtest::TextOf(*letGo->text).find("After the drawing"), std::string::npos);
    // Both were priced to hold the same drawing, the one let go no more.
    EXPECT_LT(letGo->render->recording->RecordedBytes(), kept->render->recording->RecordedBytes());
}

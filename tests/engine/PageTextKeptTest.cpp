// A page whose drawing cannot be drawn whole keeps every word it shows: one
// cut for its drawing (its units, its clock, the bytes its recording may
// hold) reads the rest of its content for its text alone; one that draws a
// picture wider than the library loads leaves the picture out; one that
// saves its graphics state deeper than the library can hold leaves its
// drawing out. Each page shows its words before and after the heavy part.
#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/PageRecording.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/OpenEngine.h"
#include "tests/support/StextText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kWords = {"alpha", "bravo",   "charlie", "delta", "echo",
                                         "foxtrot", "golf", "hotel", "india", "juliet"};

// One letter page: five words, `drawing` with `resources` (objects from 6
// on), five words more.
void SavePage(const fs::path& path, const std::string& drawing, const std::string& resources,
              const std::vector<std::string>& objects)
{
    const std::string content = "BT /F1 12 Tf 72 740 Td (alpha bravo charlie delta echo) Tj ET\n" + drawing +
                                "BT /F1 12 Tf 72 40 Td (foxtrot golf hotel india juliet) Tj ET\n";
    std::vector<std::string> all = {
        "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>" + resources +
            ">>>>",
        "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>"};
    all.insert(all.end(), objects.begin(), objects.end());
    pwtest::SavePdfObjects(path, all);
}

std::string Repeated(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The first of `words` that `text` lacks, in order; empty when it has all.
std::string MissingInOrder(const std::string& text, const std::vector<std::string>& words)
{
    std::size_t at = 0;
    for (const std::string& word : words) {
        at = text.find(word, at);
        if (at == std::string::npos)
            return word;
        at += word.size();
    }
    return {};
}

enum class Pressure { Units, Clock, RecordingMemory, None };

struct Outcome {
    std::string text;
    bool cut = false;
    bool timedOut = false;
    bool memoryCut = false;
    bool drawingLeftOut = false;
    int picturesLeftOut = 0;
};

// The page loaded as a conversion loads it, under `pressure`.
Outcome LoadUnder(const fs::path& pdf, Pressure pressure)
{
    Outcome out;
    const std::unique_ptr<CConversionEngine> engine = pwtest::OpenEngine(pdf);
    if (pressure == Pressure::RecordingMemory) {
        // The bytes a page's recording may hold, made small, as a page of
        // far more paths meets them.
        fz_context* ctx = engine->Context();
        fz_page* page = fz_load_page(ctx, engine->Document(), 0);
        std::string error;
        std::unique_ptr<PageRecording> recording =
            RecordPage(ctx, page, &error, nullptr, TextLimits{0, 0, std::size_t{8} << 20});
        EXPECT_TRUE(recording) << error;
        if (recording) {
            EXPECT_TRUE(RecordTextAfterCut(ctx, page, *recording, nullptr, &error)) << error;
            const std::unique_ptr<StextPage> text =
                BuildTextPage(ctx, *recording, recording->Bounds(), &error, nullptr, kMostLinesPerPage);
            EXPECT_TRUE(text) << error;
            out.text = text ? pwtest::TextOf(*text) : "";
            out.cut = recording->DrawingCut();
            out.memoryCut = recording->MemoryCut();
        }
        recording.reset();
        fz_drop_page(ctx, page);
        return out;
    }
    std::optional<DrawWork::BoundOnThisThread> bound;
    std::optional<DrawWork::ClockOfEveryPage> clock;
    if (pressure == Pressure::Units)
        bound.emplace(2.0e7);
    if (pressure == Pressure::Clock)
        clock.emplace(0.0);
    std::string error;
    const std::optional<RawPage> raw = LoadRawPage(*engine, 1, kConversionAnalysisDpi, true, &error);
    EXPECT_TRUE(raw) << error;
    if (!raw || !raw->text)
        return out;
    out.text = pwtest::TextOf(*raw->text);
    out.cut = raw->drawingCut;
    out.timedOut = raw->drawingTimedOut;
    out.drawingLeftOut = raw->drawingLeftOut;
    out.picturesLeftOut = raw->picturesLeftOut;
    return out;
}

}  // namespace

TEST(PageTextKept, APageThatCannotBeDrawnWholeKeepsEveryWord)
{
    // Eighty fills of the whole page: some 40 million units, far past the
    // bound made small here, and past the clock's first reading.
    const std::string fills = "0.9 g " + Repeated("0 0 612 792 re f\n", 80);
    // A path of a hundred segments in a form drawn two thousand times: some
    // 50 MB recorded, past the 8 MB its recording may hold here.
    std::string path = "100 100 m";
    for (int i = 0; i < 100; ++i)
        path += " " + std::to_string(100 + i % 50) + " " + std::to_string(100 + (i * 7) % 60) + " l";
    path += " f\n";
    const std::string form = "<</Type/XObject/Subtype/Form/BBox[0 0 612 792]/Length " +
                             std::to_string(path.size()) + ">>stream\n" + path + "\nendstream";
    const std::string mask = "<</Type/XObject/Subtype/Image/Width 100000/Height 100000/ImageMask true"
                             "/BitsPerComponent 1/Length 4>>stream\nffff\nendstream";
    const struct {
        const char* name;
        std::string drawing;
        std::string resources;
        std::vector<std::string> objects;
        Pressure pressure;
        Outcome expected;  // its flags; its text is every word
    } cases[] = {
        {"cut by its units", fills, "", {}, Pressure::Units, {"", true, false, false, false, 0}},
        {"cut by its clock", fills, "", {}, Pressure::Clock, {"", true, true, false, false, 0}},
        {"cut by its recording's memory", Repeated("/Fm Do\n", 2000), "/XObject<</Fm 6 0 R>>", {form},
         Pressure::RecordingMemory, {"", true, false, true, false, 0}},
        {"a picture mask 100000 x 100000", "q 200 0 0 200 100 300 cm /Im Do Q\n", "/XObject<</Im 6 0 R>>",
         {mask}, Pressure::None, {"", false, false, false, false, 1}},
        {"2000000 graphics states saved", Repeated("q\n", 2000000), "", {}, Pressure::None,
         {"", false, false, false, true, 0}},
    };
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path pdf = dir / "page.pdf";
        SavePage(pdf, test.drawing, test.resources, test.objects);
        const Outcome got = LoadUnder(pdf, test.pressure);
        EXPECT_EQ(MissingInOrder(got.text, kWords), "") << got.text;
        EXPECT_EQ(got.cut, test.expected.cut);
        EXPECT_EQ(got.timedOut, test.expected.timedOut);
        EXPECT_EQ(got.memoryCut, test.expected.memoryCut);
        EXPECT_EQ(got.drawingLeftOut, test.expected.drawingLeftOut);
        EXPECT_EQ(got.picturesLeftOut, test.expected.picturesLeftOut);
    }
}

TEST(PageTextKept, TheTextAfterContentPastTheDrawingBoundIsReadWithinABoundOfItsOwn)
{
    // Cheap operators by the hundred thousand between the words: 2 tokens in
    // 4 bytes each, some 3.4e7 units, past a drawing's bound of 2e7 made
    // small here, within the bound of a read of the content alone. Past ten
    // times as little, even the read of the content alone is cut short: it
    // ends, and the page says it was cut, keeping the words before.
    const std::vector<std::string> late = {kWords.begin() + 5, kWords.end()};
    const struct {
        const char* name;
        std::string drawing;
        double bound;
        bool lateKept;
    } cases[] = {
        {"400000 saves and restores", Repeated("q Q\n", 400000), 2.0e7, true},
        {"400000 colours set", Repeated("0 g\n", 400000), 2.0e7, true},
        {"400000 saves and restores past the bound of the content alone", Repeated("q Q\n", 400000), 2.0e6,
         false},
    };
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path pdf = dir / "page.pdf";
        SavePage(pdf, test.drawing, "", {});
        const DrawWork::BoundOnThisThread bound(test.bound);
        const Outcome got = LoadUnder(pdf, Pressure::None);
        EXPECT_TRUE(got.cut);
        EXPECT_FALSE(got.timedOut);
        EXPECT_EQ(MissingInOrder(got.text, {kWords.begin(), kWords.begin() + 5}), "") << got.text;
        if (test.lateKept)
            EXPECT_EQ(MissingInOrder(got.text, late), "") << got.text;
        else
            EXPECT_EQ(got.text.find(late.front()), std::string::npos) << got.text;
    }
}

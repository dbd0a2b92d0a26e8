#include "tests/engine/devices/RecordingTestSupport.h"
#include "tests/support/PdfFixtures.h"

#include "engine/devices/StextPage.h"
#include "model/PageRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using rectest::Library;
using rectest::SeenCall;

namespace {

bool IsPainted(NodeKind k)
{
    return k == NodeKind::FillPath || k == NodeKind::StrokePath || k == NodeKind::FillText ||
           k == NodeKind::FillImage || k == NodeKind::FillShade || k == NodeKind::EndTile;
}

std::vector<std::pair<NodeKind, int>> PaintedNodes(const PageRecording& rec)
{
    std::vector<std::pair<NodeKind, int>> out;
    for (const RecordedNode& n : rec.Nodes())
        if (IsPainted(n.kind))
            out.emplace_back(n.kind, n.sequence);
    return out;
}

}  // namespace

// z order: the fill and the stroke of one path share a number; everything
// else painted gets the next one; text carries none.
TEST(PageRecording, StampsSequenceNumbersInPaintingOrder)
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& p = builder.AddPage(200, 200);
    pwtest::Path square;
    square.AddRect(10, 10, 50, 50);
    p.FillStrokePath(square, {.rgb = {1, 0, 0}}, {.width = 2});
    p.FillRect(100, 100, 20, 20);
    p.StrokeRect(100, 100, 20, 20);
    p.Text(10, 150, "Hi");
    p.Image(150, 150, 20, 20, pwtest::RgbImage::Solid(4, 4, 0, 0, 255));
    p.FillRect(120, 10, 20, 20);

    Library lib;
    ASSERT_TRUE(lib.Open(builder.SaveToMemory()));
    auto rec = lib.Record();
    ASSERT_TRUE(rec);
    const auto painted = PaintedNodes(*rec);
    ASSERT_EQ(painted.size(), 7u);
    const int n = painted[0].second;
    const std::vector<std::pair<NodeKind, int>> expected = {
        {NodeKind::FillPath, n},     {NodeKind::StrokePath, n},   {NodeKind::FillPath, n + 1},
        {NodeKind::StrokePath, n + 2}, {NodeKind::FillText, 0},   {NodeKind::FillImage, n + 3},
        {NodeKind::FillPath, n + 4}};
    EXPECT_EQ(painted, expected);
    EXPECT_EQ(g_nodeSequenceCounter, n + 5);

    // Numbers keep rising across pages: recording again continues from there.
    auto again = lib.Record();
    ASSERT_TRUE(again);
    EXPECT_EQ(PaintedNodes(*again)[0].second, n + 5);
}

// A stroke that follows the fill of another path gets a number of its own,
// even when the paths look alike.
TEST(PageRecording, StrokeOfAnotherPathIsNotShared)
{
    Library lib;
    static const char kOps[] = "10 10 50 50 re f 10 10 50 50 re S 10 10 50 50 re B";
    pdf_document* doc = pdf_create_document(lib.ctx());
    fz_buffer* contents = fz_new_buffer_from_copied_data(
        lib.ctx(), reinterpret_cast<const unsigned char*>(kOps), std::strlen(kOps));
    pdf_obj* resources = pdf_new_dict(lib.ctx(), doc, 1);
    pdf_obj* page = pdf_add_page(lib.ctx(), doc, fz_make_rect(0, 0, 100, 100), 0, resources, contents);
    pdf_insert_page(lib.ctx(), doc, -1, page);
    pdf_drop_obj(lib.ctx(), page);
    pdf_drop_obj(lib.ctx(), resources);
    fz_drop_buffer(lib.ctx(), contents);
    lib.Adopt(doc);

    auto rec = lib.Record();
    ASSERT_TRUE(rec);
    const auto painted = PaintedNodes(*rec);
    ASSERT_EQ(painted.size(), 4u);
    const int n = painted[0].second;
    EXPECT_EQ(painted[1].second, n + 1);  // "S" of a new path after "f"
    EXPECT_EQ(painted[2].second, n + 2);  // "B": fill ...
    EXPECT_EQ(painted[3].second, n + 2);  // ... and stroke of one path
    EXPECT_EQ(g_nodeSequenceCounter, n + 3);
}

namespace {

std::vector<std::uint8_t> ReplayFixture()
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& p = builder.AddPage(200, 200);
    p.FillRect(10, 10, 20, 20);
    p.Text(10, 50, "hidden", {.render = pwtest::TextRender::Invisible});
    p.Text(10, 80, "shown");
    p.FillRect(1000, 1000, 20, 20);  // off the page
    p.BeginClipRect(2000, 10, 10, 10);
    p.FillRect(2000, 10, 10, 10);    // inside a clip that lies off the page
    p.EndClip();
    p.FillRect(50, 150, 10, 10);
    return builder.SaveToMemory();
}

std::vector<SeenCall> Only(const std::vector<SeenCall>& calls, const std::string& kind)
{
    std::vector<SeenCall> out;
    for (const SeenCall& c : calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

}  // namespace

TEST(ReplayRecording, PublishesPositionSequenceAndInvisibleFlag)
{
    Library lib;
    ASSERT_TRUE(lib.Open(ReplayFixture()));
    auto rec = lib.Record();
    ASSERT_TRUE(rec);
    const auto calls = rectest::Replay(lib.ctx(), *rec, fz_infinite_rect);

    // Every call's index is its node's 1-based position in the recording.
    size_t next = 0;
    for (const SeenCall& c : calls) {
        while (next < rec->Nodes().size() && static_cast<int>(next) + 1 != c.nodeIndex)
            ++next;
        ASSERT_LT(next, rec->Nodes().size()) << c.kind << " index " << c.nodeIndex;
        ++next;
    }
    const auto fills = Only(calls, "fill_path");
    ASSERT_EQ(fills.size(), 4u);
    const auto hidden = Only(calls, "ignore_text");
    const auto shown = Only(calls, "fill_text");
    ASSERT_EQ(hidden.size(), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(hidden[0].invisible, 1);
    EXPECT_EQ(shown[0].invisible, 0);  // the node after it sees 0 again
    // Text is not stamped: the sequence is still that of the fill before it.
    EXPECT_EQ(hidden[0].nodeSequence, fills[0].nodeSequence);
    EXPECT_EQ(shown[0].nodeSequence, fills[0].nodeSequence);
    EXPECT_EQ(fills[0].nodeIndex, 1 + static_cast<int>(std::distance(
                                          rec->Nodes().begin(),
                                          std::find_if(rec->Nodes().begin(), rec->Nodes().end(), [](const auto& n) {
                                              return n.kind == NodeKind::FillPath;
                                          }))));
}

TEST(ReplayRecording, CullsOutsideTheScissorWithoutRenumbering)
{
    Library lib;
    ASSERT_TRUE(lib.Open(ReplayFixture()));
    auto rec = lib.Record();
    ASSERT_TRUE(rec);
    const auto all = rectest::Replay(lib.ctx(), *rec, fz_infinite_rect);
    const auto onPage = rectest::Replay(lib.ctx(), *rec, fz_make_rect(0, 0, 200, 200));

    const auto allFills = Only(all, "fill_path");
    const auto pageFills = Only(onPage, "fill_path");
    ASSERT_EQ(allFills.size(), 4u);
    // The off-page fill and the fill inside the off-page clip are left out,
    // the clip and its pop with them.
    ASSERT_EQ(pageFills.size(), 2u);
    EXPECT_EQ(Only(all, "clip_path").size(), 1u);
    EXPECT_EQ(Only(onPage, "clip_path").size(), 0u);
    EXPECT_EQ(Only(onPage, "pop_clip").size(), 0u);
    // The last fill comes after the culled nodes and keeps its index.
    EXPECT_EQ(pageFills[1].nodeIndex, allFills[3].nodeIndex);
    EXPECT_EQ(pageFills[1].nodeSequence, allFills[3].nodeSequence);
    EXPECT_EQ(pageFills[0].nodeIndex, allFills[0].nodeIndex);
}

TEST(ReplayRecording, StopsWhenTheCookieAsks)
{
    Library lib;
    ASSERT_TRUE(lib.Open(ReplayFixture()));
    auto rec = lib.Record();
    ASSERT_TRUE(rec);
    std::vector<SeenCall> calls;
    fz_device* dev = rectest::ProbeDevice::Make(lib.ctx(), calls);
    fz_cookie cookie{};
    cookie.abort = 1;
    EXPECT_EQ(ReplayRecording(lib.ctx(), *rec, dev, fz_identity, fz_infinite_rect, &cookie), REPLAY_ABORTED);
    fz_drop_device(lib.ctx(), dev);
    EXPECT_TRUE(calls.empty());
}

TEST(PageRecording, EmptyOrMissingPageGivesEmptyOrNoResult)
{
    Library lib;
    std::string error;
    EXPECT_FALSE(RecordPage(lib.ctx(), nullptr, &error));
    EXPECT_FALSE(error.empty());

    pwtest::PdfBuilder builder;
    builder.AddPage(100, 100);
    ASSERT_TRUE(lib.Open(builder.SaveToMemory()));
    auto rec = lib.Record();
    ASSERT_TRUE(rec);
    EXPECT_TRUE(PaintedNodes(*rec).empty());
    EXPECT_EQ(rec->Bounds().x1, 100);
    auto text = BuildTextPage(lib.ctx(), *rec, rec->Bounds(), &error);
    ASSERT_TRUE(text) << error;
    EXPECT_TRUE(text->blocks.empty());
}

// Damaged and hostile files: every page that loads is recorded and its text
// extracted without a crash or a hang; a failure is a null result.
TEST(PageRecording, RobustnessCorpusNeverCrashes)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(PW_CORPUS_DIR) / "robustness";
    if (!fs::exists(dir))
        GTEST_SKIP() << "no robustness corpus at " << dir;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".pdf" || entry.file_size() > (4u << 20))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Library lib;
        fz_set_warning_callback(lib.ctx(), [](void*, const char*) {}, nullptr);
        fz_set_error_callback(lib.ctx(), [](void*, const char*) {}, nullptr);
        if (lib.Open(bytes)) {
            std::string error;
            auto rec = RecordPage(lib.ctx(), lib.page(), &error);
            if (rec)
                BuildTextPage(lib.ctx(), *rec, rec->Bounds(), &error);
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}

// The analysis' replay lets each node go once it has handed it over: its
// device is shown what a replay shows, numbered alike, and nothing can be
// replayed from what is left, which still holds the page's fonts.
TEST(ConsumeRecording, HandsOverWhatAReplayDoesAndLetsEachNodeGo)
{
    Library lib;
    ASSERT_TRUE(lib.Open(ReplayFixture()));
    auto rec = lib.Record();
    ASSERT_TRUE(rec);
    const fz_rect page = fz_make_rect(0, 0, 200, 200);
    const auto replayed = rectest::Replay(lib.ctx(), *rec, page);
    ASSERT_FALSE(replayed.empty());

    std::vector<SeenCall> consumed;
    fz_device* dev = rectest::ProbeDevice::Make(lib.ctx(), consumed);
    std::string error;
    EXPECT_EQ(ConsumeRecording(lib.ctx(), *rec, dev, fz_identity, page, nullptr, &error), REPLAY_OK) << error;
    fz_close_device(lib.ctx(), dev);
    fz_drop_device(lib.ctx(), dev);
    ASSERT_EQ(consumed.size(), replayed.size());
    for (size_t i = 0; i < consumed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(consumed[i].kind, replayed[i].kind);
        EXPECT_EQ(consumed[i].nodeIndex, replayed[i].nodeIndex);
        EXPECT_EQ(consumed[i].nodeSequence, replayed[i].nodeSequence);
        EXPECT_EQ(consumed[i].invisible, replayed[i].invisible);
    }
    EXPECT_TRUE(rec->Consumed());
    EXPECT_TRUE(rec->Nodes().empty());
    EXPECT_GT(rec->Fonts().Size(), 0u);

    std::vector<SeenCall> again;
    dev = rectest::ProbeDevice::Make(lib.ctx(), again);
    error.clear();
    EXPECT_EQ(ReplayRecording(lib.ctx(), *rec, dev, fz_identity, page, nullptr, &error), REPLAY_LIBRARY_ERROR);
    fz_drop_device(lib.ctx(), dev);
    EXPECT_TRUE(again.empty());
    EXPECT_FALSE(error.empty());
}

// A replay stopped lets nothing go: the recording stays whole.
TEST(ConsumeRecording, AStoppedReplayKeepsTheRecording)
{
    Library lib;
    ASSERT_TRUE(lib.Open(ReplayFixture()));
    auto rec = lib.Record();
    ASSERT_TRUE(rec);
    const size_t nodes = rec->Nodes().size();
    std::vector<SeenCall> calls;
    fz_device* dev = rectest::ProbeDevice::Make(lib.ctx(), calls);
    fz_cookie cookie{};
    cookie.abort = 1;
    EXPECT_EQ(ConsumeRecording(lib.ctx(), *rec, dev, fz_identity, fz_infinite_rect, &cookie), REPLAY_ABORTED);
    fz_drop_device(lib.ctx(), dev);
    EXPECT_FALSE(rec->Consumed());
    EXPECT_EQ(rec->Nodes().size(), nodes);
}

// What a node costs its page: recorded, itself and its path's segments; in
// the page model, the pieces the analysis makes of a path painted. A
// recording let go as it is analysed holds the more of the two, any other
// both.
TEST(PageRecording, ANodeIsPricedAtWhatItHoldsRecordedAndInThePageModel)
{
    Library lib;
    fz_context* ctx = lib.ctx();
    using Build = void (*)(fz_context*, fz_path*);
    const struct {
        const char* name;
        NodeKind kind;
        Build build;
        std::size_t segments;  // of the library's path
        std::size_t pieces;    // in the page model; 0: none
    } cases[] = {
        {"a dot stroked", NodeKind::StrokePath,
         [](fz_context* c, fz_path* p) { fz_moveto(c, p, 10, 10); fz_lineto(c, p, 10, 10); }, 2, 0},
        {"a short line stroked", NodeKind::StrokePath,
         [](fz_context* c, fz_path* p) { fz_moveto(c, p, 10, 10); fz_lineto(c, p, 13, 11); }, 2, 1},
        {"two lines in one stroke", NodeKind::StrokePath,
         [](fz_context* c, fz_path* p) {
             fz_moveto(c, p, 10, 10); fz_lineto(c, p, 13, 11);
             fz_moveto(c, p, 20, 10); fz_lineto(c, p, 23, 11);
         }, 4, 2},
        {"a square of two points filled", NodeKind::FillPath,
         [](fz_context* c, fz_path* p) { fz_rectto(c, p, 10, 10, 12, 12); }, 1, 1},
        {"a square of six points filled", NodeKind::FillPath,
         [](fz_context* c, fz_path* p) { fz_rectto(c, p, 10, 10, 16, 16); }, 1, 4},
        {"a square of six points stroked", NodeKind::StrokePath,
         [](fz_context* c, fz_path* p) { fz_rectto(c, p, 10, 10, 16, 16); }, 1, 4},
        {"a narrow bar drawn with lines", NodeKind::FillPath,
         [](fz_context* c, fz_path* p) {
             fz_moveto(c, p, 10, 10); fz_lineto(c, p, 12, 10); fz_lineto(c, p, 12, 40);
             fz_lineto(c, p, 10, 40); fz_closepath(c, p);
         }, 5, 1},
        {"a triangle filled", NodeKind::FillPath,
         [](fz_context* c, fz_path* p) { fz_moveto(c, p, 10, 10); fz_lineto(c, p, 13, 10); fz_lineto(c, p, 11, 13); },
         3, 3},
        {"a clip to a square", NodeKind::ClipPath,
         [](fz_context* c, fz_path* p) { fz_rectto(c, p, 10, 10, 16, 16); }, 1, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fz_path* path = fz_new_path(ctx);
        test.build(ctx, path);
        RecordedNode node;
        node.kind = test.kind;
        node.path = path;
        const PathShape shape = ShapeOfPath(ctx, path, fz_identity);
        ASSERT_EQ(shape.segments, static_cast<double>(test.segments));
        const std::size_t recorded = kRecordedBytesPerNode + test.segments * kRecordedBytesPerSegment;
        const std::size_t model = test.pieces ? kModelBytesPerPath + test.pieces * kModelBytesPerPiece : 0;
        EXPECT_EQ(RecordedBytesOf(node, shape, true), std::max(recorded, model));
        EXPECT_EQ(RecordedBytesOf(node, shape, false), recorded + model);
        fz_drop_path(ctx, path);
    }
    RecordedNode text;
    text.kind = NodeKind::FillText;
    EXPECT_EQ(RecordedBytesOf(text, PathShape{}, true), kRecordedBytesPerNode);
}

// A piece of the page model is a segment of its own, held by its group's
// pointer in an array that doubles as it grows and is copied as it does: a
// piece is priced at least at that, so that the memory it takes is charged,
// and not much above it, so that a page is not cut, nor made to wait for
// room, for memory it never takes.
TEST(PageRecording, APieceIsPricedAtWhatThePageModelHoldsOfIt)
{
    const std::size_t held = sizeof(ShapeSegment) + 3 * sizeof(ShapeSegment*);
    EXPECT_GE(kModelBytesPerPiece, held);
    EXPECT_LE(kModelBytesPerPiece, held + held / 10);
}

// A path is drawn and analysed one at a time, holding the library's edges
// and the analysis' copy of it: a page is priced for that of its longest
// path once, however many such paths it draws.
TEST(PageRecording, ThePagePaysForDrawingItsLongestPathOnce)
{
    constexpr int kSteps = 5000;
    std::string stroke = "0.5 w 100 100 m\n";
    for (int i = 1; i <= kSteps; ++i)
        stroke += std::to_string(100 + i % 400) + " " + std::to_string(100 + (i * 7) % 600) + " l\n";
    stroke += "S\n";
    const auto recorded = [](const std::string& content) -> std::size_t {
        pwtest::PdfBuilder builder;
        builder.AddPage(612, 792).RawContent(content);
        Library lib;
        if (!lib.Open(builder.SaveToMemory()))
            return 0;
        auto rec = lib.Record();
        return rec ? rec->RecordedBytes() : 0;
    };
    const std::size_t one = recorded(stroke);
    const std::size_t two = recorded(stroke + stroke);
    ASSERT_GT(one, 0u);
    EXPECT_GE(one, (kSteps + 1) * kDrawnBytesPerSegment);
    // The second stroke costs its price alone.
    const std::size_t price = kRecordedBytesPerNode + (kSteps + 1) * kRecordedBytesPerSegment + kModelBytesPerPath +
                              kSteps * kModelBytesPerPiece;
    EXPECT_EQ(two - one, price);
}

// A path filled and stroked (B) is held once, and the analysis folds its
// stroke into the fill's pieces: the stroke costs its node alone, past the
// fill's price. A white fill the analysis may leave out, its stroke then
// making pieces of its own, is priced for both as before.
TEST(PageRecording, AStrokeOfItsFilledPathCostsItsNodeAlone)
{
    constexpr int kSteps = 5000;
    std::string path = "100 100 m\n";
    for (int i = 1; i <= kSteps; ++i)
        path += std::to_string(100 + i % 400) + " " + std::to_string(100 + (i * 7) % 600) + " l\n";
    const auto recorded = [&path](const std::string& paint, const char* op) -> std::size_t {
        pwtest::PdfBuilder builder;
        builder.AddPage(612, 792).RawContent(paint + " 0 G 0.5 w\n" + path + op + "\n");
        Library lib;
        if (!lib.Open(builder.SaveToMemory()))
            return 0;
        auto rec = lib.Record();
        return rec ? rec->RecordedBytes() : 0;
    };
    const std::size_t stroke = kRecordedBytesPerNode + (kSteps + 1) * kRecordedBytesPerSegment +
                               kModelBytesPerPath + kSteps * kModelBytesPerPiece;
    const struct {
        const char* paint;
        bool folded;
    } cases[] = {
        {"0.5 g", true},
        {"0 0 1 rg", true},
        {"1 g", false},
        {"0.5 0 0 0 k", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.paint);
        const std::size_t filled = recorded(test.paint, "f");
        const std::size_t both = recorded(test.paint, "B");
        ASSERT_GT(filled, 0u);
        if (test.folded)
            EXPECT_EQ(both - filled, kRecordedBytesPerNode);
        else
            EXPECT_GE(both - filled, stroke);
    }
}

// Whether optional content is hidden is decided with each membership
// dictionary once, as the library decides it: a chain of dictionaries each
// listing the one before twice costs its length, not 2^length, and every
// small dictionary gets the library's own answer.
#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/Fitz.h"
#include "model/Encoding.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/OptionalContentPdf.h"
#include "tests/support/StextText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The library's own decision, which the engine's takes the place of.
extern "C" int __real_pdf_is_ocg_hidden(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, const char* usage,
                                        pdf_obj* ocg);

namespace fs = std::filesystem;

TEST(OptionalContent, MembershipChainsFortyDeepAreDecidedOnceAndKeepTheRestOfThePage)
{
    struct Case {
        pwtest::OptionalWay way;
        bool groupOn;
        bool loopBack = false;  // the chain a loop: no sound file's, shown or not as one walk finds it
    };
    const Case cases[] = {{pwtest::OptionalWay::MarkedContent, true},
                          {pwtest::OptionalWay::MarkedContent, false},
                          {pwtest::OptionalWay::Form, true},
                          {pwtest::OptionalWay::Form, false},
                          {pwtest::OptionalWay::MarkedContent, false, true},
                          {pwtest::OptionalWay::Form, true, true}};
    pwtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.way == pwtest::OptionalWay::Form ? "form" : "marked content") +
                     (c.groupOn ? ", group on" : ", group off") + (c.loopBack ? ", a loop" : ""));
        const fs::path pdf = dir / "chain.pdf";
        pwtest::SaveMembershipChainPdf(pdf, 40, c.way, c.groupOn, c.loopBack);
        std::thread([&] {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
            std::string error;
            const std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error, true);
            ASSERT_TRUE(raw && raw->text) << error;
            EXPECT_FALSE(raw->drawingCut);
            const std::string text = pwtest::TextOf(*raw->text);
            EXPECT_NE(text.find("Before the marked content"), std::string::npos) << text;
            EXPECT_NE(text.find("After the marked content"), std::string::npos) << text;
            // Every dictionary of the chain shows what the one before shows.
            if (!c.loopBack) {
                EXPECT_EQ(text.find("Marked words here") != std::string::npos, c.groupOn) << text;
            }
        }).join();
    }
}

namespace {

struct Answers {
    int library = -1;
    int engine = -1;
};

// The library's and the engine's answers about object 6 of the file (or the
// name /Asked), with object 5 as the resources.
Answers Ask(fz_context* ctx, const unsigned char* data, size_t size, bool byName)
{
    fz_stream* stream = nullptr;
    pdf_document* doc = nullptr;
    pdf_obj* resources = nullptr;
    pdf_obj* asked = nullptr;
    int library = -1;
    int engine = -1;
    fz_var(stream);
    fz_var(doc);
    fz_var(resources);
    fz_var(asked);
    fz_var(library);
    fz_var(engine);
    fz_try(ctx)
    {
        stream = fz_open_memory(ctx, data, size);
        doc = pdf_open_document_with_stream(ctx, stream);
        resources = pdf_load_object(ctx, doc, 5);
        asked = byName ? pdf_new_name(ctx, "Asked") : pdf_new_indirect(ctx, doc, 6, 0);
        library = __real_pdf_is_ocg_hidden(ctx, doc, resources, "View", asked);
        engine = pdf_is_ocg_hidden(ctx, doc, resources, "View", asked);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, asked);
        pdf_drop_obj(ctx, resources);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx)
    {
        ADD_FAILURE() << fz_caught_message(ctx);
    }
    return Answers{library, engine};
}

}  // namespace

TEST(OptionalContent, SmallMembershipDictionariesAreDecidedAsTheLibraryDecidesThem)
{
    // Group A (3) is on, B (4) off; object 5 is the resources, whose
    // /Properties name A, B and the dictionary asked about (6). The answers
    // are the library's own, its ways of combining a list included.
    struct Case {
        const char* name;
        std::vector<std::string> objects;  // from object 6 on
        bool hidden;
        bool byName = false;  // asked as /Asked, looked up in the resources
        bool groups = true;   // the document describes its groups
    };
    const Case cases[] = {
        {"AnyOn, one group on", {"<</Type/OCMD/OCGs[3 0 R 4 0 R]/P/AnyOn>>"}, false},
        {"AnyOn, every group off", {"<</Type/OCMD/OCGs[4 0 R 4 0 R]>>"}, true},
        {"AllOn, every group on", {"<</Type/OCMD/OCGs[3 0 R]/P/AllOn>>"}, false},
        {"AllOn of a list, one group off: shown", {"<</Type/OCMD/OCGs[3 0 R 4 0 R]/P/AllOn>>"}, false},
        {"AllOn of one entry, off: shown", {"<</Type/OCMD/OCGs 4 0 R/P/AllOn>>"}, false},
        {"AnyOff of a list, every group on: hidden", {"<</Type/OCMD/OCGs[3 0 R]/P/AnyOff>>"}, true},
        {"AnyOff of one entry, off", {"<</Type/OCMD/OCGs 4 0 R/P/AnyOff>>"}, true},
        {"AllOff, every group off", {"<</Type/OCMD/OCGs[4 0 R 4 0 R]/P/AllOff>>"}, false},
        {"AllOff, one group on", {"<</Type/OCMD/OCGs[3 0 R 4 0 R]/P/AllOff>>"}, true},
        {"one entry, off", {"<</Type/OCMD/OCGs 4 0 R>>"}, true},
        {"one entry, on", {"<</Type/OCMD/OCGs 3 0 R>>"}, false},
        {"no entries", {"<</Type/OCMD>>"}, false},
        {"a visibility expression is shown", {"<</Type/OCMD/VE[/And 3 0 R 4 0 R]/OCGs[4 0 R]>>"}, false},
        {"dictionaries within, each hidden", {"<</Type/OCMD/OCGs[7 0 R 7 0 R]>>", "<</Type/OCMD/OCGs[4 0 R]>>"},
         true},
        {"AllOff over dictionaries within, both hidden",
         {"<</Type/OCMD/OCGs[7 0 R 8 0 R]/P/AllOff>>", "<</Type/OCMD/OCGs[4 0 R]>>",
          "<</Type/OCMD/OCGs[3 0 R]/P/AllOff>>"},
         false},
        {"a dictionary within, shown, and a group off",
         {"<</Type/OCMD/OCGs[7 0 R 4 0 R]/P/AllOff>>", "<</Type/OCMD/OCGs[3 0 R 4 0 R]>>"}, true},
        {"entries named in the resources", {"<</Type/OCMD/OCGs[/Off /Off]>>"}, true},
        {"asked by name", {"<</Type/OCMD/OCGs[/On]>>"}, false, true},
        {"asked by name, hidden", {"<</Type/OCMD/OCGs[/Off]>>"}, true, true},
        {"listing itself", {"<</Type/OCMD/OCGs[6 0 R 4 0 R]>>"}, false},
        {"an entry that is no group", {"<</Type/OCMD/OCGs[5 0 R]/P/AllOff>>"}, true},
        {"no groups described", {"<</Type/OCMD/OCGs[4 0 R]>>"}, false, false, false},
    };
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = {"<</Properties<</On 3 0 R/Off 4 0 R/Asked 6 0 R>>>>"};
        objects.insert(objects.end(), c.objects.begin(), c.objects.end());
        std::vector<std::string> all = pwtest::OptionalGroupsObjects(objects);
        if (!c.groups)
            all[0] = "<</Type/Catalog/Pages 2 0 R>>";
        const std::vector<std::uint8_t> bytes = pwtest::PdfOfObjects(all);
        const Answers answers = Ask(ctx, bytes.data(), bytes.size(), c.byName);
        const int library = answers.library;
        const int engine = answers.engine;
        EXPECT_EQ(library, c.hidden ? 1 : 0) << "the library's answer";
        EXPECT_EQ(engine, library);
    }
    fz_drop_context(ctx);
}

namespace {

struct Decision {
    int hidden = -1;
    std::string message;  // the library's error, if any
    bool passed = false;  // the run's counter past its bound
};

// The answer about object 45 of the file in a run whose bound is `bound`.
Decision DecideUnderBound(fz_context* ctx, const std::vector<std::uint8_t>& bytes, double bound)
{
    Decision decision;
    fz_stream* stream = nullptr;
    pdf_document* doc = nullptr;
    pdf_obj* asked = nullptr;
    int hidden = -1;
    fz_var(stream);
    fz_var(doc);
    fz_var(asked);
    fz_var(hidden);
    DrawWork work(fz_empty_rect, fz_identity, bound);
    fz_try(ctx)
    {
        stream = fz_open_memory(ctx, bytes.data(), bytes.size());
        doc = pdf_open_document_with_stream(ctx, stream);
        asked = pdf_new_indirect(ctx, doc, 45, 0);
        hidden = pdf_is_ocg_hidden(ctx, doc, nullptr, "View", asked);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, asked);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx)
    {
        decision.message = fz_caught_message(ctx);
    }
    decision.hidden = hidden;
    decision.passed = work.Passed();
    return decision;
}

}  // namespace

TEST(OptionalContent, EveryEntryDecidedCountsIntoTheDrawingWork)
{
    // A chain of forty dictionaries, each listing the one before twice:
    // eighty entries decided. A run whose bound lies below what they count
    // is cut at the decision, in the cut's words; one within it is not.
    std::vector<std::string> objects = {"<<>>"};
    for (int i = 0; i < 40; ++i) {
        const std::string before = std::to_string(i == 0 ? 3 : 5 + i) + " 0 R";
        objects.push_back("<</Type/OCMD/OCGs[" + before + " " + before + "]>>");
    }
    const std::vector<std::uint8_t> bytes = pwtest::PdfOfObjects(pwtest::OptionalGroupsObjects(objects));
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    const double counted = 80.0 * DrawWork::kUnitsPerMembershipEntry;
    for (const double bound : {counted / 2, DrawWork::kMostPerPage}) {
        SCOPED_TRACE(bound);
        const Decision decision = DecideUnderBound(ctx, bytes, bound);
        const bool cut = bound < counted;
        EXPECT_EQ(decision.passed, cut);
        EXPECT_EQ(decision.message, cut ? kDrawingCutMessage : "");
        EXPECT_EQ(decision.hidden, cut ? -1 : 0);
    }
    fz_drop_context(ctx);
}

// The codes of a Type 3 font whose encoding names one glyph procedure for
// each share it: the library loads the procedure, and prepares its drawing,
// once a code, and 256 codes on one procedure of 200,000 segments held a
// gigabyte from a file of 16 KB. The procedure is loaded and drawn once, and
// what the font holds counts it once.
#include "engine/devices/FitzHandle.h"
#include "engine/devices/FontSideTable.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/Type3Procedures.h"
#include "tests/support/InlinePicturePdf.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Stream(const std::string& content)
{
    return "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
}

// A filled glyph of `segments` segments.
std::string Procedure(int segments)
{
    std::string content = "1000 0 0 0 1000 1000 d1\n100 100 m\n";
    for (int i = 0; i < segments; ++i)
        content += std::to_string(100 + i % 2 * 800) + " " + std::to_string(100 + i * 800 / segments) + " l\n";
    return content + "h f\n";
}

}  // namespace

TEST(Type3Procedures, CodesNamingOneProcedureShareItsStreamAndItsDrawing)
{
    const struct {
        const char* what;
        int codes;
        int procedures;  // the codes name them in turn
    } cases[] = {
        {"every code on one procedure", 256, 1},
        {"codes on two procedures in turn", 8, 2},
        {"a procedure for each code", 4, 4},
    };
    constexpr int kSegments = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Objects: 1 catalog, 2 pages, 3 page, 4 content, 5 font, 6 on the
        // procedures.
        std::string names, procs, widths;
        for (int code = 0; code < c.codes; ++code) {
            names += " /g" + std::to_string(code);
            procs += " /g" + std::to_string(code) + " " + std::to_string(6 + code % c.procedures) + " 0 R";
            widths += " 1000";
        }
        std::vector<std::string> objects = {
            "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</T3 5 0 R>>>>>>",
            Stream("BT /T3 12 Tf 72 300 Td <00> Tj ET\n"),
            "<</Type/Font/Subtype/Type3/FontBBox[0 0 1000 1000]/FontMatrix[0.001 0 0 0.001 0 0]/CharProcs<<" +
                procs + ">>/Encoding<</Type/Encoding/Differences[0" + names + "]>>/FirstChar 0/LastChar " +
                std::to_string(c.codes - 1) + "/Widths[" + widths + "]>>"};
        for (int p = 0; p < c.procedures; ++p)
            objects.push_back(Stream(Procedure(kSegments + p)));
        pwtest::TempDir dir;
        pwtest::SavePdfObjects(dir / "type3.pdf", objects);

        fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        fz_register_document_handlers(ctx);
        {
            const DocumentHandle doc(ctx, fz_open_document(ctx, (dir / "type3.pdf").c_str()));
            pdf_document* pdf = pdf_document_from_fz_document(ctx, doc.get());
            pdf_obj* page = pdf_lookup_page_obj(ctx, pdf, 0);
            pdf_obj* resources = pdf_dict_get(ctx, page, PDF_NAME(Resources));
            pdf_obj* dict = pdf_dict_getp(ctx, resources, "Font/T3");
            pdf_font_desc* desc = pdf_load_font(ctx, pdf, resources, dict);
            ASSERT_NE(desc, nullptr);
            const fz_font* font = desc->font;
            std::set<const fz_buffer*> streams;
            std::set<const fz_display_list*> drawings;
            for (int code = 0; code < c.codes; ++code) {
                ASSERT_NE(font->t3procs[code], nullptr);
                ASSERT_NE(font->t3lists[code], nullptr);
                streams.insert(font->t3procs[code]);
                drawings.insert(font->t3lists[code]);
                EXPECT_EQ(font->t3procs[code], font->t3procs[code % c.procedures]);
                EXPECT_EQ(font->t3lists[code], font->t3lists[code % c.procedures]);
                // The box of what the procedure paints, from 100 to 900.
                const fz_rect box = fz_bound_glyph(ctx, const_cast<fz_font*>(font), code, fz_identity);
                EXPECT_NEAR(box.x0, 0.1, 0.01);
                EXPECT_NEAR(box.y0, 0.1, 0.01);
                EXPECT_NEAR(box.x1, 0.9, 0.01);
                EXPECT_NEAR(box.y1, 0.9, 0.01);
            }
            EXPECT_EQ(streams.size(), static_cast<std::size_t>(c.procedures));
            EXPECT_EQ(drawings.size(), static_cast<std::size_t>(c.procedures));
            std::size_t loaded = 0;
            for (const fz_buffer* stream : streams)
                loaded += stream->len;
            EXPECT_GE(Type3ProcedureBytes(font), 2 * loaded) << "each stream and its drawing, once";
            EXPECT_LT(Type3ProcedureBytes(font), 3 * loaded);
            pdf_drop_font(ctx, desc);
            // The page that shows the font holds it with its fonts.
            fz_page* shown = fz_load_page(ctx, doc.get(), 0);
            const std::unique_ptr<PageRecording> recording = RecordPage(ctx, shown);
            ASSERT_TRUE(recording);
            EXPECT_GE(recording->Fonts().HeldBytes(), FontSideTable::kBytesPerFont + 2 * loaded);
            fz_drop_page(ctx, shown);
        }
        fz_drop_context(ctx);
    }
}

// A procedure past what a Type 3 font's procedures may hold (a few kilobytes
// of file that decode to more) is left out before it is loaded: its glyph is
// drawn as nothing and said as a glyph drawn short, and the glyphs within
// the bound, and the page after it, are drawn.
TEST(Type3Procedures, AProcedurePastWhatAFontMayHoldIsLeftOutAsAGlyph)
{
    // Objects: 1 catalog, 2 pages, 3 page, 4 content, 5 font, 6 Helvetica,
    // 7 the small procedure, 8 the heavy one.
    const std::string heavy = "1000 0 0 0 1000 1000 d1\n0 0 1000 1000 re f\n%" +
                              std::string(kMostType3ProcedureBytes, 'x') + "\n";
    const std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</T3 5 0 R/F1 6 0 R>>>>>>",
        Stream("BT /T3 12 Tf 72 300 Td <0001> Tj ET\nBT /F1 12 Tf 72 40 Td (After the glyphs) Tj ET\n"),
        "<</Type/Font/Subtype/Type3/FontBBox[0 0 1000 1000]/FontMatrix[0.001 0 0 0.001 0 0]/CharProcs<</small 7 0 R"
        "/heavy 8 0 R>>/Encoding<</Type/Encoding/Differences[0/small/heavy]>>/FirstChar 0/LastChar 1"
        "/Widths[1000 1000]>>",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>", Stream(Procedure(100)),
        "<</Filter/FlateDecode/Length " + std::to_string(pwtest::Deflate(heavy).size()) + ">>stream\n" +
            pwtest::Deflate(heavy) + "\nendstream"};
    pwtest::TempDir dir;
    pwtest::SavePdfObjects(dir / "type3.pdf", objects);
    ASSERT_LT(std::filesystem::file_size(dir / "type3.pdf"), std::uintmax_t{1} << 20);

    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    fz_register_document_handlers(ctx);
    {
        const DocumentHandle doc(ctx, fz_open_document(ctx, (dir / "type3.pdf").c_str()));
        fz_page* page = fz_load_page(ctx, doc.get(), 0);
        const std::unique_ptr<PageRecording> recording = RecordPage(ctx, page);
        ASSERT_TRUE(recording);
        EXPECT_TRUE(recording->DrawingCut()) << "the glyph left out is said";
        EXPECT_LT(recording->Fonts().HeldBytes(), 2 * kMostType3ProcedureBytes);
        std::string text;
        const fz_font* type3 = nullptr;
        for (const RecordedNode& node : recording->Nodes()) {
            for (const fz_text_span* span = node.text ? node.text->head : nullptr; span; span = span->next) {
                if (span->font->t3procs)
                    type3 = span->font;
                for (int i = 0; i < span->len; ++i)
                    text += static_cast<char>(span->items[i].ucs);
            }
        }
        EXPECT_NE(text.find("After the glyphs"), std::string::npos) << "drawn, not read after a cut";
        ASSERT_NE(type3, nullptr);
        EXPECT_EQ(type3->t3procs[1]->len, 0u);
        EXPECT_GT(type3->t3procs[0]->len, 0u);
        fz_drop_page(ctx, page);
    }
    fz_drop_context(ctx);
}

#include "tests/support/DamagedFontPdf.h"

#include "engine/devices/Fitz.h"
#include "tests/support/PdfFixtures.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pwtest {

const char* const kDamagedFontLines[4] = {
    "Harbour keepers recorded passing vessels",
    "beside the northern lighthouse cliffs",
    "every winter morning of that long year",
    "Printed in a standard font that is not embedded",
};

namespace {

// The program with its damage; `raw` is set when the bytes go into the
// stream as they are, under the stream's filter.
std::vector<unsigned char> Damaged(std::vector<unsigned char> program, FontDamage damage, bool& raw)
{
    raw = false;
    switch (damage) {
    case FontDamage::None:
        break;
    case FontDamage::CharacterMapsLost: {
        // The table directory follows the 12-byte header, 16 bytes a table.
        const std::size_t tables = program.size() > 6 ? (program[4] << 8 | program[5]) : 0;
        for (std::size_t t = 0; t < tables && 12 + 16 * t + 4 <= program.size(); ++t)
            if (std::memcmp(&program[12 + 16 * t], "cmap", 4) == 0 ||
                std::memcmp(&program[12 + 16 * t], "post", 4) == 0)
                program[12 + 16 * t + 3] = '_';
        break;
    }
    case FontDamage::DataDoesNotInflate:
        raw = true;
        break;
    case FontDamage::UnknownFormat:
        for (std::size_t i = 0; i < std::min<std::size_t>(program.size(), 64); ++i)
            program[i] = static_cast<unsigned char>(~program[i]);
        break;
    case FontDamage::CutShort:
        program.resize(std::min<std::size_t>(program.size(), 1024));
        break;
    }
    return program;
}

}  // namespace

std::vector<std::uint8_t> DamagedFontPdf(FontDamage damage)
{
    PdfBuilder builder;
    PdfPage& page = builder.AddPage(400, 300);
    for (int i = 0; i < 3; ++i)
        page.Text(40, 60 + 30.0 * i, kDamagedFontLines[i], {.font = Font::LiberationSans, .size = 14});
    page.Text(40, 200, kDamagedFontLines[3], {.font = Font::Helvetica, .size = 12});
    const std::vector<std::uint8_t> whole = builder.SaveToMemory();

    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw PdfError("the PDF library could not make a context");
    fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
    fz_stream* in = nullptr;
    pdf_document* doc = nullptr;
    pdf_obj* file = nullptr;
    fz_buffer* program = nullptr;
    fz_buffer* replaced = nullptr;
    fz_buffer* saved = nullptr;
    fz_output* output = nullptr;
    fz_var(in);
    fz_var(doc);
    fz_var(file);
    fz_var(program);
    fz_var(replaced);
    fz_var(saved);
    fz_var(output);
    const auto drop = [&] {
        fz_drop_output(ctx, output);
        fz_drop_buffer(ctx, saved);
        fz_drop_buffer(ctx, replaced);
        fz_drop_buffer(ctx, program);
        pdf_drop_obj(ctx, file);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, in);
        fz_drop_context(ctx);
    };
    fz_try(ctx)
    {
        in = fz_open_memory(ctx, whole.data(), whole.size());
        doc = pdf_open_document_with_stream(ctx, in);
        for (int num = 1; num < pdf_xref_len(ctx, doc) && !file; ++num) {
            pdf_obj* object = pdf_load_object(ctx, doc, num);
            file = pdf_keep_obj(ctx, pdf_dict_get(ctx, object, PDF_NAME(FontFile2)));
            // Symbolic, as producers often mark a subset: its codes then
            // find their glyphs through the program's character maps alone.
            if (file)
                pdf_dict_put_int(ctx, object, PDF_NAME(Flags), 4);
            pdf_drop_obj(ctx, object);
        }
        if (file)
            program = pdf_load_stream(ctx, file);
    }
    fz_catch(ctx)
    {
        const std::string failure = fz_caught_message(ctx);
        drop();
        throw PdfError(failure);
    }
    if (!program) {
        drop();
        throw PdfError("the fixture's font has no program to damage");
    }
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, program, &data);
    bool raw = false;
    const std::vector<unsigned char> bytes = Damaged(std::vector<unsigned char>(data, data + size), damage, raw);
    const unsigned char* volatile damagedData = bytes.data();
    const volatile size_t damagedSize = bytes.size();
    const volatile int keepFilter = raw ? 1 : 0;
    fz_try(ctx)
    {
        if (damage != FontDamage::None) {
            replaced = fz_new_buffer_from_copied_data(ctx, damagedData, damagedSize);
            if (keepFilter)
                pdf_dict_put(ctx, file, PDF_NAME(Filter), PDF_NAME(FlateDecode));
            pdf_update_stream(ctx, doc, file, replaced, keepFilter);
        }
        saved = fz_new_buffer(ctx, whole.size());
        output = fz_new_output_with_buffer(ctx, saved);
        pdf_write_options options = pdf_default_write_options;
        pdf_write_document(ctx, doc, output, &options);
        fz_close_output(ctx, output);
    }
    fz_catch(ctx)
    {
        const std::string failure = fz_caught_message(ctx);
        drop();
        throw PdfError(failure);
    }
    unsigned char* written = nullptr;
    const size_t writtenSize = fz_buffer_storage(ctx, saved, &written);
    std::vector<std::uint8_t> out(written, written + writtenSize);
    drop();
    return out;
}

}  // namespace pwtest

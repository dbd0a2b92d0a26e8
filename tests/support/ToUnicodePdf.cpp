/*
 * Opens the PDF from memory, writes a new character map over the one its first font has, and saves
 * the changed document to another buffer. Everything the library makes is held in raw pointers
 * declared before fz_try and dropped in fz_always, on success and failure alike. A library error
 * is kept as text and thrown as PdfError only after the context is gone.
 */
#include "tests/support/ToUnicodePdf.h"

#include "engine/devices/Fitz.h"

namespace pwtest {

std::vector<std::uint8_t> WithToUnicode(const std::vector<std::uint8_t>& pdf,
                                        const std::vector<std::pair<char32_t, std::string>>& mapping)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw PdfError("cannot make a library context");
    std::vector<std::uint8_t> out;
    std::string error;
    fz_buffer* cmap = nullptr;
    fz_buffer* written = nullptr;
    fz_stream* in = nullptr;
    pdf_document* doc = nullptr;
    fz_output* output = nullptr;
    pdf_font_desc* desc = nullptr;
    fz_try(ctx)
    {
        in = fz_open_memory(ctx, pdf.data(), pdf.size());
        doc = pdf_open_document_with_stream(ctx, in);
        // The fonts are read from the page's own dictionary; resources inherited from a parent
        // node are not looked up.
        pdf_obj* fonts = pdf_dict_getp(ctx, pdf_lookup_page_obj(ctx, doc, 0), "Resources/Font");
        pdf_obj* font = pdf_dict_get_val(ctx, fonts, 0);
        // Loaded only to learn which glyph the font has for each character.
        desc = pdf_load_font(ctx, doc, nullptr, font);
        cmap = fz_new_buffer(ctx, 512);
        fz_append_string(ctx, cmap,
                         "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                         "/CMapName /Test def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n");
        fz_append_printf(ctx, cmap, "%d beginbfchar\n", static_cast<int>(mapping.size()));
        // The left side is the glyph id, which Identity-H text uses as its code: if "A" is glyph
        // 36, the pair "A", "0042" writes <0024> <0042> and the text reads "B".
        for (const auto& [c, hex] : mapping)
            fz_append_printf(ctx, cmap, "<%04x> <%s>\n", fz_encode_character(ctx, desc->font, static_cast<int>(c)),
                             hex.c_str());
        fz_append_string(ctx, cmap,
                         "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n");
        // Overwrites the stream the font already refers to, so the font must have a ToUnicode map;
        // the final 0 says that the data is not compressed.
        pdf_update_stream(ctx, doc, pdf_dict_get(ctx, font, PDF_NAME(ToUnicode)), cmap, 0);
        written = fz_new_buffer(ctx, pdf.size() + 1024);
        output = fz_new_output_with_buffer(ctx, written);
        pdf_write_options options = pdf_default_write_options;
        pdf_write_document(ctx, doc, output, &options);
        // Closing flushes the output, so it must come before the buffer is read.
        fz_close_output(ctx, output);
        unsigned char* data = nullptr;
        const size_t size = fz_buffer_storage(ctx, written, &data);
        out.assign(data, data + size);
    }
    fz_always(ctx)
    {
        // The drop functions accept null, so a failure part way through needs no checks here.
        fz_drop_output(ctx, output);
        fz_drop_buffer(ctx, written);
        fz_drop_buffer(ctx, cmap);
        pdf_drop_font(ctx, desc);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, in);
    }
    fz_catch(ctx)
    {
        // Copied now, because the message belongs to the context dropped below.
        error = fz_caught_message(ctx);
    }
    fz_drop_context(ctx);
    if (!error.empty())
        throw PdfError("cannot map the text: " + error);
    return out;
}

}  // namespace pwtest

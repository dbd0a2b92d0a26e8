/*
 * Builds a small PDF in memory, opens it again with MuPDF, spoils the embedded font and saves the
 * result. DamagedFontPdf drives it: one pass over the objects finds the font program and changes
 * its descriptor, a second changes the widths, then Damaged alters a copy of the decoded program,
 * which replaces the stream. The library's errors are caught at two fz_catch blocks, which release
 * what was made so far and throw PdfError. The width 1e30 is put in last, as text in the saved
 * bytes.
 */
#include "tests/support/DamagedFontPdf.h"

#include "engine/devices/Fitz.h"
#include "tests/support/PdfFixtures.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace pwtest {

const char* const kDamagedFontLines[4] = {
    "Harbour keepers recorded passing vessels",
    "beside the northern lighthouse cliffs",
    "every winter morning of that long year",
    "Printed in a standard font that is not embedded",
};

namespace {

struct Table {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Where the table `tag` of a TrueType program lies, when it lies within it.
std::optional<Table> FindTable(const std::vector<unsigned char>& program, const char* tag)
{
    // TrueType numbers are big-endian: the bytes 0, 1, 2, 3 read as 66051. There is no bounds
    // check here; the loop below calls it only for entries that lie wholly within the program.
    const auto read32 = [&](std::size_t at) {
        return std::size_t{program[at]} << 24 | std::size_t{program[at + 1]} << 16 | std::size_t{program[at + 2]} << 8 |
               std::size_t{program[at + 3]};
    };
    const std::size_t tables = program.size() > 6 ? (program[4] << 8 | program[5]) : 0;
    // The directory's own count is not enough to go by, so the loop also stops where an entry
    // would pass the program's end. Entry 2 starts at 12 + 32 = 44 and needs 60 bytes.
    for (std::size_t t = 0; t < tables && 12 + 16 * t + 16 <= program.size(); ++t) {
        const std::size_t entry = 12 + 16 * t;
        if (std::memcmp(&program[entry], tag, 4) != 0)
            continue;
        // An entry is four fields of 4 bytes: tag, checksum, offset, length. Hence 8 and 12.
        const Table table{read32(entry + 8), read32(entry + 12)};
        // A table reaching past the end counts as not found, so callers may write anywhere within
        // the one they get.
        if (table.offset + table.length <= program.size())
            return table;
    }
    return std::nullopt;
}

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
        // Only the last letter of the tag changes, "cmap" to "cma_" and "post" to "pos_". A lookup
        // by tag then misses the table, while the offsets and the other tables stay as they were.
        for (std::size_t t = 0; t < tables && 12 + 16 * t + 4 <= program.size(); ++t)
            if (std::memcmp(&program[12 + 16 * t], "cmap", 4) == 0 ||
                std::memcmp(&program[12 + 16 * t], "post", 4) == 0)
                program[12 + 16 * t + 3] = '_';
        break;
    }
    case FontDamage::DataDoesNotInflate:
        // The bytes themselves stay whole; the caller stores them undeflated under a FlateDecode
        // filter.
        raw = true;
        break;
    case FontDamage::UnknownFormat:
        // Inverting 64 bytes spoils the 12-byte header with its version number, and the first
        // three directory entries.
        for (std::size_t i = 0; i < std::min<std::size_t>(program.size(), 64); ++i)
            program[i] = static_cast<unsigned char>(~program[i]);
        break;
    case FontDamage::CutShort:
        // The minimum keeps a program shorter than 1024 bytes as it is; resize alone would pad it
        // with zeros.
        program.resize(std::min<std::size_t>(program.size(), 1024));
        break;
    case FontDamage::GlyphLocationsLost:
        // A glyph's length is the difference between neighbouring offsets in this table, so equal
        // offsets give each glyph no bytes.
        if (const std::optional<Table> loca = FindTable(program, "loca"))
            std::fill_n(program.begin() + static_cast<std::ptrdiff_t>(loca->offset), loca->length, 0);
        break;
    case FontDamage::GlyphCountLost:
        // numGlyphs follows the version in the maxp table.
        if (const std::optional<Table> maxp = FindTable(program, "maxp"); maxp && maxp->length >= 6) {
            program[maxp->offset + 4] = 0;
            program[maxp->offset + 5] = 1;
        }
        break;
    }
    return program;
}

// Sets the widths of the simple font `font` wrong as `damage` says.
void DamageWidths(fz_context* ctx, pdf_document* doc, pdf_obj* font, WidthDamage damage)
{
    pdf_obj* widths = pdf_dict_get(ctx, font, PDF_NAME(Widths));
    // Both ends are read before anything is written, which the swap below relies on.
    const int first = pdf_dict_get_int(ctx, font, PDF_NAME(FirstChar));
    const int last = pdf_dict_get_int(ctx, font, PDF_NAME(LastChar));
    const int n = pdf_array_len(ctx, widths);
    switch (damage) {
    case WidthDamage::None:
        break;
    case WidthDamage::MillionWidths: {
        constexpr int kWidths = 1000000;
        pdf_obj* many = pdf_new_array(ctx, doc, kWidths);
        // The array's length keeps to the range: with a first character of 32 the last becomes
        // 1000031, which is 1,000,000 codes.
        for (int i = 0; i < kWidths; ++i)
            pdf_array_push_int(ctx, many, i < n ? pdf_array_get_int(ctx, widths, i) : 0);
        pdf_dict_put_drop(ctx, font, PDF_NAME(Widths), many);
        pdf_dict_put_int(ctx, font, PDF_NAME(LastChar), first + kWidths - 1);
        break;
    }
    case WidthDamage::HugeLastChar:
        // The array is left alone, so the range claims far more codes than there are widths.
        pdf_dict_put_int(ctx, font, PDF_NAME(LastChar), 2000000000);
        break;
    case WidthDamage::Zero:
    case WidthDamage::NotANumber:
        for (int i = 0; i < n; ++i)
            pdf_array_put_drop(ctx, widths, i,
                               damage == WidthDamage::Zero ? pdf_new_int(ctx, 0) : pdf_new_real(ctx, 1e30f));
        break;
    case WidthDamage::FirstCharPastLastChar:
        pdf_dict_put_int(ctx, font, PDF_NAME(FirstChar), last);
        pdf_dict_put_int(ctx, font, PDF_NAME(LastChar), first);
        break;
    }
}

// Sets every width of a CID font's /W to `width`: the numbers of its
// "first [widths]" entries and the third of its "first last width" ones.
// The range's width, 1e30 in whole digits as the library writes it, written
// "1e30" in the same bytes, so that the file's offsets hold.
void WriteWidthWithExponent(std::vector<std::uint8_t>& file)
{
    // These are 31 characters. The search includes the range's last CID, 65535, so that it finds
    // the entry DamagedFontPdf wrote.
    const std::string digits = "1" + std::string(30, '0');
    const std::string text(file.begin(), file.end());
    const size_t at = text.find("65535 " + digits);
    const size_t negative = text.find("65535 -" + digits);
    // The start is past "65535 " (6 characters) or "65535 -" (7), so a minus sign stays in front
    // of the new number. With neither found, start is npos.
    const size_t start = at != std::string::npos ? at + 6 : negative != std::string::npos ? negative + 7 : at;
    if (start == std::string::npos)
        throw PdfError("the fixture's absurd width was not written as expected");
    // Four characters and 27 spaces fill the 31 bytes; spaces after a number in a PDF array mean
    // nothing.
    const std::string exponent = "1e30" + std::string(digits.size() - 4, ' ');
    std::copy(exponent.begin(), exponent.end(), file.begin() + static_cast<std::ptrdiff_t>(start));
}

// Each width of a CID font's /W negated.
void NegatedCidWidths(fz_context* ctx, pdf_obj* widths)
{
    const auto negate = [&](pdf_obj* list, int at) {
        pdf_array_put_drop(ctx, list, at, pdf_new_real(ctx, -pdf_array_get_real(ctx, list, at)));
    };
    // /W mixes two forms of entry. In [3 [500 600] 10 20 700] the 3 is passed over, as an array
    // follows it; the array's two widths are negated; 10 is followed by a number, so the third of
    // that group, 700, is negated and the walk skips to its end. The CIDs 3, 10 and 20 must not
    // change.
    for (int i = 0, n = pdf_array_len(ctx, widths); i < n; ++i) {
        pdf_obj* item = pdf_array_get(ctx, widths, i);
        if (pdf_is_array(ctx, item)) {
            for (int j = 0, m = pdf_array_len(ctx, item); j < m; ++j)
                negate(item, j);
        } else if (i + 2 < n && pdf_is_number(ctx, pdf_array_get(ctx, widths, i + 1))) {
            negate(widths, i + 2);
            i += 2;
        }
    }
}

// Walks /W as NegatedCidWidths does, leaving the CIDs alone: with a width of 1000000, [3 [500 600]
// 10 20 700] becomes [3 [1000000 1000000] 10 20 1000000].
void HugeCidWidths(fz_context* ctx, pdf_obj* widths, int width)
{
    for (int i = 0, n = pdf_array_len(ctx, widths); i < n; ++i) {
        pdf_obj* item = pdf_array_get(ctx, widths, i);
        if (pdf_is_array(ctx, item)) {
            for (int j = 0, m = pdf_array_len(ctx, item); j < m; ++j)
                pdf_array_put_drop(ctx, item, j, pdf_new_int(ctx, width));
        } else if (i + 2 < n && pdf_is_number(ctx, pdf_array_get(ctx, widths, i + 1))) {
            pdf_array_put_drop(ctx, widths, i + 2, pdf_new_int(ctx, width));
            i += 2;
        }
    }
}

}  // namespace

std::vector<std::uint8_t> DamagedFontPdf(FontDamage damage, WidthDamage widths, DamagedFontKind kind)
{
    PdfBuilder builder;
    PdfPage& page = builder.AddPage(400, 300);
    const Font font = kind == DamagedFontKind::Simple ? Font::LiberationSans : Font::LiberationSansCid;
    constexpr int kHugeWidth = 1000000;
    for (int i = 0; i < 3; ++i)
        page.Text(40, 60 + 30.0 * i, kDamagedFontLines[i], {.font = font, .size = 14});
    page.Text(40, 200, kDamagedFontLines[3], {.font = Font::Helvetica, .size = 12});
    // The stream opened on these bytes reads them in place, so they must outlive the document.
    const std::vector<std::uint8_t> whole = builder.SaveToMemory();

    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw PdfError("the PDF library could not make a context");
    // The library's default callbacks print to the standard error; these keep it quiet.
    fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
    fz_stream* in = nullptr;
    pdf_document* doc = nullptr;
    pdf_obj* file = nullptr;
    fz_buffer* program = nullptr;
    fz_buffer* replaced = nullptr;
    fz_buffer* saved = nullptr;
    fz_output* output = nullptr;
    // fz_try rests on setjmp. Without fz_var, a local assigned inside the block could have lost
    // its value by the time the catch block drops it.
    fz_var(in);
    fz_var(doc);
    fz_var(file);
    fz_var(program);
    fz_var(replaced);
    fz_var(saved);
    fz_var(output);
    // Releases in reverse order of making, the context last as the other drops need it. Dropping
    // null does nothing, so this can be called at any stage.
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
        // Object 0 heads the free list and is no real object. The search stops at the first
        // descriptor with a TrueType program.
        for (int num = 1; num < pdf_xref_len(ctx, doc) && !file; ++num) {
            pdf_obj* object = pdf_load_object(ctx, doc, num);
            // pdf_dict_get lends its result, so a reference is taken before the object is dropped
            // below.
            file = pdf_keep_obj(ctx, pdf_dict_get(ctx, object, PDF_NAME(FontFile2)));
            // Symbolic, as producers often mark a subset: its codes then
            // find their glyphs through the program's character maps alone.
            if (file) {
                pdf_dict_put_int(ctx, object, PDF_NAME(Flags), 4);
                pdf_dict_put_int(ctx, object, PDF_NAME(Ascent), 999);
                pdf_dict_put_int(ctx, object, PDF_NAME(Descent), -499);
            }
            pdf_drop_obj(ctx, object);
        }
        for (int num = 1; num < pdf_xref_len(ctx, doc); ++num) {
            pdf_obj* object = pdf_load_object(ctx, doc, num);
            // A simple font has both keys. A CID font carries /W instead, so `widths` does not
            // touch it and `kind` decides below.
            if (pdf_dict_get(ctx, object, PDF_NAME(Widths)) && pdf_dict_get(ctx, object, PDF_NAME(FontDescriptor)))
                DamageWidths(ctx, doc, object, widths);
            if (pdf_name_eq(ctx, pdf_dict_get(ctx, object, PDF_NAME(Subtype)), PDF_NAME(CIDFontType2))) {
                if (kind == DamagedFontKind::CidWithoutWidths || kind == DamagedFontKind::CidHugeDefaultWidth)
                    pdf_dict_del(ctx, object, PDF_NAME(W));
                if (kind == DamagedFontKind::CidHugeDefaultWidth)
                    pdf_dict_put_int(ctx, object, PDF_NAME(DW), kHugeWidth);
                if (kind == DamagedFontKind::CidHugeWidths)
                    HugeCidWidths(ctx, pdf_dict_get(ctx, object, PDF_NAME(W)), kHugeWidth);
                if (kind == DamagedFontKind::CidNegativeWidths)
                    NegatedCidWidths(ctx, pdf_dict_get(ctx, object, PDF_NAME(W)));
                if (kind == DamagedFontKind::CidAbsurdWidthRange ||
                    kind == DamagedFontKind::CidNegativeAbsurdWidthRange) {
                    // Written out in whole digits, made "1e30" below.
                    pdf_obj* range = pdf_dict_put_array(ctx, object, PDF_NAME(W), 3);
                    // One range entry, first CID, last CID, width, covers each two-byte code. The
                    // 65535 is also what WriteWidthWithExponent looks for.
                    pdf_array_push_int(ctx, range, 0);
                    pdf_array_push_int(ctx, range, 65535);
                    pdf_array_push_real(ctx, range, kind == DamagedFontKind::CidAbsurdWidthRange ? 1e30 : -1e30);
                }
            }
            pdf_drop_obj(ctx, object);
        }
        // This gives the decoded bytes, so Damaged works on the plain TrueType program.
        if (file)
            program = pdf_load_stream(ctx, file);
    }
    fz_catch(ctx)
    {
        // The message belongs to the context, so it is copied before drop frees that.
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
    // Made outside the fz_try, since a longjmp out of the block would skip the destructor of a
    // vector made in it.
    const std::vector<unsigned char> bytes = Damaged(std::vector<unsigned char>(data, data + size), damage, raw);
    const unsigned char* volatile damagedData = bytes.data();
    const volatile size_t damagedSize = bytes.size();
    const volatile int keepFilter = raw ? 1 : 0;
    fz_try(ctx)
    {
        if (damage != FontDamage::None) {
            replaced = fz_new_buffer_from_copied_data(ctx, damagedData, damagedSize);
            // With keepFilter 1 pdf_update_stream leaves the filter entry, so the plain bytes
            // stand under FlateDecode; with 0 it removes the entry and the bytes are read as they
            // are.
            if (keepFilter)
                pdf_dict_put(ctx, file, PDF_NAME(Filter), PDF_NAME(FlateDecode));
            pdf_update_stream(ctx, doc, file, replaced, keepFilter);
        }
        saved = fz_new_buffer(ctx, whole.size());
        output = fz_new_output_with_buffer(ctx, saved);
        pdf_write_options options = pdf_default_write_options;
        pdf_write_document(ctx, doc, output, &options);
        // Closing finishes the output, so that `saved` holds the whole file before it is read.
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
    // The bytes are copied out because `written` points into a buffer that drop frees.
    std::vector<std::uint8_t> out(written, written + writtenSize);
    drop();
    if (kind == DamagedFontKind::CidAbsurdWidthRange || kind == DamagedFontKind::CidNegativeAbsurdWidthRange)
        WriteWidthWithExponent(out);
    return out;
}

}  // namespace pwtest

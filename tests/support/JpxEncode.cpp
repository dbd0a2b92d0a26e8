/*
 * Computes samples from their coordinates alone, has OpenJPEG code them, and returns the coded
 * bytes from memory. EncodeJpx describes the components, fills them through SampleOf, sets the
 * coding parameters and runs the encoder, whose stream callbacks Write, Skip and Seek share one
 * Sink. The same JpxEncoding gives the same samples on each run, since the noise is a hash and not
 * a random number. A reversed channel order is not asked of the encoder but patched into the
 * finished file by ReverseChannels.
 */
#include "tests/support/JpxEncode.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace pwtest {
namespace {

// The coded bytes, written and sought in by the encoder.
struct Sink {
    std::string bytes;
    // Where the next write goes; it may lie before the end of `bytes`, after a seek back, or past
    // it.
    std::size_t at = 0;
};

// Overwrites what is already there and grows the buffer only when the write ends past it, so a
// length filled in after a seek back leaves the later bytes alone. Bytes jumped over by Skip or
// Seek become zeros.
OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T size, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    if (sink->bytes.size() < sink->at + size)
        sink->bytes.resize(sink->at + size);
    std::memcpy(sink->bytes.data() + sink->at, buffer, size);
    sink->at += size;
    return size;
}

OPJ_OFF_T Skip(OPJ_OFF_T size, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    // Summed as signed numbers, so that a negative size moves back.
    sink->at = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(sink->at) + size);
    return size;
}

OPJ_BOOL Seek(OPJ_OFF_T to, void* user)
{
    static_cast<Sink*>(user)->at = static_cast<std::size_t>(to);
    return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

// Keeps the encoder's last error, to say why it failed.
void KeepError(const char* message, void* user)
{
    *static_cast<std::string*>(user) = message;
}

// A hash of the three numbers. The products wrap around, which is well defined for unsigned
// values, and bind tighter than the exclusive ors.
std::uint32_t Mix(std::uint32_t x, std::uint32_t y, std::uint32_t c)
{
    std::uint32_t h = x * 73856093u ^ y * 19349663u ^ c * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// A sample of component `c` at (x, y), within 0..top.
std::uint32_t SampleOf(const JpxEncoding& e, std::uint32_t x, std::uint32_t y, std::uint32_t c, std::uint32_t top)
{
    const std::uint32_t noise = Mix(x, y, c);
    if (e.scan) {
        // Lines of strokes 18 rows high every 48, in cells of 14 pixels.
        const std::uint32_t row = y % 48;
        const std::uint32_t cell = x / 14;
        // Rows 16 to 33 of each 48 carry strokes, except in the cells, about one in five, that the
        // hash leaves blank.
        const bool inLine = row >= 16 && row < 34 && (Mix(cell, y / 48, 7) % 5) != 0;
        const std::uint32_t across = x % 14;
        // Three kinds of stroke: an upright two pixels wide at the cell's left, slanted ones that
        // repeat every 11 pixels, and a bar in one of the rows 24 to 31, the same for a cell
        // column in every line.
        const bool stroke = inLine && (across < 2 || (across + row) % 11 < 2 || row == 24 + Mix(cell, 0, 1) % 8);
        const double level = stroke ? 0.12 : 0.92 - 0.02 * c;
        // The noise adds -4 to 4. At 8 bits a stroke is about 30.6 and the first component's paper
        // 234.6 before it. The clamp must come before the cast, as a negative double has no
        // defined unsigned value.
        const double value = level * top + static_cast<double>(noise % 9) - 4.0;
        return static_cast<std::uint32_t>(std::clamp(value, 0.0, static_cast<double>(top)));
    }
    const double span = static_cast<double>(e.width) + 2.0 * e.height;
    const double ramp = (x + 2.0 * y + 17.0 * c) / span;
    const double wave = (noise % 64) / 64.0 - 0.5;
    // The ramp alone runs from 0.1 to about 0.9 of `top` and the noise adds up to 0.15 either way,
    // so values near both ends are cut by the clamp.
    const double value = (ramp * 0.8 + 0.1 + wave * 0.3) * top;
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, static_cast<double>(top)));
}

OPJ_COLOR_SPACE SpaceOf(JpxColours colours)
{
    switch (colours) {
    case JpxColours::Srgb:
        return OPJ_CLRSPC_SRGB;
    case JpxColours::Grey:
        return OPJ_CLRSPC_GRAY;
    case JpxColours::Sycc:
        return OPJ_CLRSPC_SYCC;
    case JpxColours::Cmyk:
        return OPJ_CLRSPC_CMYK;
    default:
        return OPJ_CLRSPC_UNSPECIFIED;
    }
}

std::string Be16(unsigned v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

std::uint32_t Be32At(const std::string& bytes, std::size_t at)
{
    // Goes through unsigned char, or a byte above 0x7f would be sign-extended and spoil the higher
    // bits. Four bytes must be there from `at`.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Adds to the JP2 file's header a channel definition that gives colour
// `count - i` to component i.
void ReverseChannels(std::string& file, int count)
{
    // A count, then three 16-bit numbers a component: its index, 0 for a colour channel, and the
    // colour it carries, counted from 1. With three components, 0 gets 3, 1 gets 2 and 2 gets 1.
    std::string definition = Be16(static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i)
        definition += Be16(static_cast<unsigned>(i)) + Be16(0) + Be16(static_cast<unsigned>(count - i));
    // The 8 are the box's own length and type: three components make 20 bytes of definition and a
    // box of 28.
    const std::uint32_t boxLength = static_cast<std::uint32_t>(definition.size() + 8);
    const std::string box = Be16(boxLength >> 16) + Be16(boxLength & 0xffff) + "cdef" + definition;
    for (std::size_t at = 0; at + 8 <= file.size();) {
        const std::uint32_t length = Be32At(file, at);
        if (file.compare(at + 4, 4, "jp2h") == 0) {
            // The new box goes in at the end of the header box, whose length must grow by as much,
            // or readers would take it for a box outside the header.
            const std::uint32_t grown = length + boxLength;
            file.replace(at, 4, Be16(grown >> 16) + Be16(grown & 0xffff));
            file.insert(at + length, box);
            return;
        }
        // A length below 8 cannot be stepped over: 0, a box running to the end of the file, would
        // keep the loop in place.
        if (length < 8)
            break;
        at += length;
    }
    throw std::runtime_error("no JP2 header to define channels in");
}

}  // namespace

std::string EncodeJpx(const JpxEncoding& e)
{
    std::vector<opj_image_cmptparm_t> parameters(static_cast<std::size_t>(e.components));
    for (int c = 0; c < e.components; ++c) {
        opj_image_cmptparm_t& p = parameters[static_cast<std::size_t>(c)];
        std::memset(&p, 0, sizeof p);
        p.dx = p.dy = c == 0 ? 1 : e.step;
        // Divisions rounded up, as a component has samples only at multiples of its step on the
        // grid. With origin 5, width 10 and step 2, the first is number 3 and the width 8 - 3 = 5:
        // positions 6, 8, 10, 12 and 14.
        p.x0 = (e.x0 + p.dx - 1) / p.dx;
        p.y0 = (e.y0 + p.dy - 1) / p.dy;
        p.w = (e.x0 + e.width + p.dx - 1) / p.dx - p.x0;
        p.h = (e.y0 + e.height + p.dy - 1) / p.dy - p.y0;
        p.prec = static_cast<OPJ_UINT32>(e.precision);
        p.sgnd = e.isSigned ? 1 : 0;
    }
    const std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(
        opj_image_create(static_cast<OPJ_UINT32>(e.components), parameters.data(), SpaceOf(e.colours)),
        opj_image_destroy);
    if (!image)
        throw std::runtime_error("cannot make the picture to encode");
    // The library was given only the components; the picture's area on the grid is set here and
    // must agree with their sizes.
    image->x0 = e.x0;
    image->y0 = e.y0;
    image->x1 = e.x0 + e.width;
    image->y1 = e.y0 + e.height;
    // A shift by 32 is undefined for a 32-bit value, so that precision has its own case.
    const std::uint32_t top = (e.precision >= 32 ? 0xffffffffu : (1u << e.precision) - 1);
    for (int c = 0; c < e.components; ++c) {
        opj_image_comp_t& component = image->comps[c];
        component.alpha = e.alpha && c == e.components - 1 ? 1 : 0;
        for (std::uint32_t y = 0; y < component.h; ++y)
            for (std::uint32_t x = 0; x < component.w; ++x) {
                const std::uint32_t value = SampleOf(e, x * component.dx, y * component.dy, c, top);
                // Signed samples are moved down by half the range: at 8 bits, 0 to 255 becomes
                // -128 to 127. The 64-bit type holds the difference at any precision up to 32.
                const std::int64_t shifted =
                    e.isSigned ? static_cast<std::int64_t>(value) - (std::int64_t{1} << (e.precision - 1)) : value;
                component.data[static_cast<std::size_t>(y) * component.w + x] = static_cast<OPJ_INT32>(shifted);
            }
    }

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.cp_disto_alloc = 1;
    // A rate of 0 sets no limit on the size, which lossless coding needs.
    p.tcp_rates[0] = e.reversible ? 0.0f : e.ratio;
    p.irreversible = e.reversible ? 0 : 1;
    // Counts the full size too: 4 resolutions are three halvings.
    p.numresolution = e.resolutions;
    p.image_offset_x0 = static_cast<int>(e.x0);
    p.image_offset_y0 = static_cast<int>(e.y0);
    if (e.tileWidth > 0) {
        p.tile_size_on = OPJ_TRUE;
        p.cp_tdx = static_cast<int>(e.tileWidth);
        p.cp_tdy = static_cast<int>(e.tileHeight);
        // The first tile holds the picture's origin.
        p.cp_tx0 = static_cast<int>(e.x0 - e.x0 % e.tileWidth);
        p.cp_ty0 = static_cast<int>(e.y0 - e.y0 % e.tileHeight);
    }
    // The colour transform mixes the first three components sample by sample, so they must all be
    // sampled alike.
    p.tcp_mct = e.components >= 3 && e.step == 1 && !e.alpha ? 1 : 0;

    // Declared before the stream, which keeps a pointer to it, so it is destroyed after it.
    Sink sink;
    const std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
        opj_create_compress(e.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), opj_destroy_codec);
    const std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_create(1 << 20, OPJ_FALSE),
                                                                         opj_stream_destroy);
    if (!codec || !stream)
        throw std::runtime_error("cannot make the encoder");
    std::string error;
    opj_set_error_handler(codec.get(), KeepError, &error);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    // No function to free the user data, as the sink is a local variable.
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), Write);
    opj_stream_set_skip_function(stream.get(), Skip);
    opj_stream_set_seek_function(stream.get(), Seek);
    // The calls must run in this order, and the first failure stops the rest; KeepError has then
    // stored the reason, if the encoder gave one.
    if (!opj_setup_encoder(codec.get(), &p, image.get()) || !opj_start_compress(codec.get(), image.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        throw std::runtime_error("the encoder failed: " + error);
    // Needs `jp2`: a bare codestream has no header box, and ReverseChannels throws.
    if (e.reversedChannels)
        ReverseChannels(sink.bytes, e.components);
    return sink.bytes;
}

}  // namespace pwtest

/*
 * Writes PDFs, and the function objects in them, whose colour functions can be made as large as a
 * caller asks: sampled tables of zeros, and calculator programs padded with steps that change
 * nothing. The page builders list object bodies in order, the body at index i being object i + 1,
 * and FileOf turns the list into a file. References such as "7 0 R" are written by hand or
 * computed from the list's length, so moving a body means changing the references to it. Stream
 * data passes through Deflate or DeflateOnce and is wrapped by StreamObject.
 */
#include "tests/support/FunctionPdf.h"

#include "tests/support/JpxPdf.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace pwtest {

namespace {

// Deflates what `next` hands out, a piece at a time, until it hands out an
// empty piece.
template <typename Next>
std::string Deflate(const Next& next)
{
    // The zeroed fields make zlib use its own allocator.
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    std::string out;
    char buffer[1 << 16];
    for (;;) {
        // The piece is held in a local because the stream points into it until deflate has used it
        // up. An empty piece is the end signal, so `next` must not give one earlier.
        std::string piece = next();
        const int flush = piece.empty() ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_in = static_cast<uInt>(piece.size());
        int status = Z_OK;
        // A full buffer may mean that more output is waiting, so deflate is called again until it
        // leaves room. When finishing, the loop goes on until zlib reports the stream's end;
        // stopping sooner would cut off the tail.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
}

std::string FileOf(const std::vector<std::string>& bodies)
{
    const std::vector<std::uint8_t> bytes = PdfOfObjects(bodies);
    return std::string(bytes.begin(), bytes.end());
}

std::string DeflateOnce(const std::string& data)
{
    // The second call returns an empty string, which ends Deflate. Empty data ends it at the first
    // call and still gives a valid stream.
    bool given = false;
    return Deflate([&]() {
        if (given)
            return std::string();
        given = true;
        return data;
    });
}

}  // namespace

std::string StreamObject(const std::string& entries, const std::string& data)
{
    // The length counts the data alone, not the line end before "endstream": data "abc" gives
    // /Length 3.
    return "<<" + entries + "/Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
}

std::string TwiceDeflatedZeros(std::size_t count)
{
    std::size_t left = count;
    const std::string once = Deflate([&]() {
        // Pieces of at most 1 MiB keep the raw zeros from being in memory at once. A count of
        // 2,500,000 gives 1,048,576 twice, then 402,848, then the empty piece that ends it.
        const std::size_t piece = left < (1u << 20) ? left : (1u << 20);
        left -= piece;
        return std::string(piece, '\0');
    });
    // Deflated zeros are themselves very repetitive, so a second pass shrinks them much further.
    // The stream's dictionary must therefore name FlateDecode twice.
    return DeflateOnce(once);
}

std::string SampledFunction(const std::vector<long long>& sizes, int outputs)
{
    std::string domain, size, range;
    // The table holds the product of the sizes times the outputs, one byte each: sizes 256 and 256
    // with 3 outputs make 196,608.
    unsigned long long samples = static_cast<unsigned long long>(outputs);
    for (long long each : sizes) {
        domain += " 0 1";
        size += " " + std::to_string(each);
        samples *= static_cast<unsigned long long>(each);
    }
    for (int i = 0; i < outputs; ++i)
        range += " 0 1";
    // Past a few hundred megabytes the data stops short: the library reads
    // it only once it has made the table.
    const std::size_t data = samples < (1ull << 30) ? static_cast<std::size_t>(samples) : (1u << 20);
    return StreamObject("/FunctionType 0/Domain[" + domain + "]/Range[" + range + "]/Size[" + size +
                            "]/BitsPerSample 8/Filter[/FlateDecode/FlateDecode]",
                        TwiceDeflatedZeros(data));
}

std::string CalculatorFunction(std::size_t padding)
{
    std::size_t left = padding;
    int part = 0;  // the opening brace, the padding, the closing brace
    // The program is handed out in pieces, so a large padding is not held in memory undeflated. It
    // returns its input unchanged.
    const std::string once = Deflate([&]() {
        if (part == 0) {
            part = 1;
            return std::string("{ ");
        }
        std::string piece;
        // "1 pop " pushes a number and discards it, 6 bytes without effect. A padding of 20 gives
        // three of them; the 2 bytes left over are not written.
        while (part == 1 && left >= 6 && piece.size() < (1u << 20)) {
            piece += "1 pop ";
            left -= 6;
        }
        if (!piece.empty())
            return piece;
        if (part == 1) {
            part = 2;
            return std::string("}");
        }
        return std::string();
    });
    return StreamObject("/FunctionType 4/Domain[0 1]/Range[0 1]/Filter[/FlateDecode/FlateDecode]", DeflateOnce(once));
}

std::string CalculatorTint(std::size_t padding)
{
    std::string program = "{ ";
    for (std::size_t i = 0; i + 6 <= padding; i += 6)
        program += "1 pop ";
    // The two inks are averaged and the result copied for red, green and blue: 0.5 and 0.25 give
    // 0.375 three times. The padding before it leaves both inks on the stack.
    program += "add 2 div dup dup }";
    return StreamObject("/FunctionType 4/Domain[0 1 0 1]/Range[0 1 0 1 0 1]/Filter/FlateDecode",
                        DeflateOnce(program));
}

std::string ShadedPagePdfBytes(const std::string& function, const std::vector<std::string>& more)
{
    const std::string page = "BT /F1 14 Tf 0 g 50 740 Td (Shaded) Tj ET /Sh0 sh";
    std::vector<std::string> bodies = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 6 0 R>>"
        "/Shading<</Sh0 5 0 R>>>>>>",
        StreamObject("", page),
        "<</ShadingType 2/ColorSpace/DeviceGray/Coords[0 0 612 792]/Function 7 0 R/Extend[true true]>>",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        function,
    };
    // The list above ends with `function` as object 7, so the bodies in `more` are numbered from 8
    // and `function` can refer to them so.
    bodies.insert(bodies.end(), more.begin(), more.end());
    return FileOf(bodies);
}

std::string InkedPicturePdfBytes(const std::string& tint, int side, unsigned (*pixel)(int x, int y), int inks,
                                 const std::string& entries, const std::string& base)
{
    std::string samples;
    samples.reserve(static_cast<std::size_t>(side) * side * static_cast<std::size_t>(inks));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const unsigned values = pixel(x, y);
            // `pixel` packs one ink per byte, the first in the lowest: 0x4020 gives 0x20 for ink 0
            // and 0x40 for ink 1. A 32-bit value has room for four inks.
            for (int ink = 0; ink < inks; ++ink)
                samples += static_cast<char>((values >> (8 * ink)) & 0xff);
        }
    std::string names;
    // The names run /InkA, /InkB and so on, one per ink, as the number of names sets how many
    // samples a pixel has.
    for (int ink = 0; ink < inks; ++ink)
        names += std::string("/Ink") + static_cast<char>('A' + ink);
    const std::string page = "BT /F1 14 Tf 0 g 50 740 Td (Inked) Tj ET q 400 0 0 400 100 200 cm /Im0 Do Q";
    const std::string picture = "/Type/XObject/Subtype/Image/Width " + std::to_string(side) + "/Height " +
                                std::to_string(side) +
                                "/BitsPerComponent 8/ColorSpace[/DeviceN[" + names + "]/" + base + " 7 0 R]"
                                "/Filter/FlateDecode" + entries;
    return FileOf({
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 6 0 R>>"
        "/XObject<</Im0 5 0 R>>>>>>",
        StreamObject("", page),
        StreamObject(picture, DeflateOnce(samples)),
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        tint,
    });
}

std::string OscillatingPicturePdfBytes(int side, int steps)
{
    std::string program = "{ ";
    for (int i = 0; i < steps; ++i)
        program += "1 pop ";
    // The three adds leave the sum s of the four inks. Red is a sine of 3600 s, green a cosine of
    // 2700 s, blue a sine of 1800 s, each brought into 0 to 1; dup and exch keep s on top for the
    // next. Angles are in degrees, so red goes through ten turns as s grows by 1. For s = 0 the
    // colour is 0.5, 1, 0.5.
    program += "add add add dup 3600 mul sin 0.5 mul 0.5 add exch dup 2700 mul cos 0.5 mul 0.5 add exch "
               "1800 mul sin 0.5 mul 0.5 add }";
    const std::string tint =
        StreamObject("/FunctionType 4/Domain[0 1 0 1 0 1 0 1]/Range[0 1 0 1 0 1]/Filter/FlateDecode",
                     DeflateOnce(program));
    // The first two inks across and down, the others telling the pixels apart.
    return InkedPicturePdfBytes(
        tint, side,
        [](int x, int y) {
            const unsigned across = static_cast<unsigned>(x & 0xff);
            const unsigned down = static_cast<unsigned>(y & 0xff);
            const unsigned apart = static_cast<unsigned>((x * 3 + y * 5) & 0xff);
            // The first three inks repeat after 256 pixels, so this one takes in the higher bits
            // of x and y: pixels (0, 0) and (256, 0) agree in the other three and get 0 and 64
            // here.
            const unsigned crossed = static_cast<unsigned>(((x >> 8) * 64 + (y >> 8) * 128 + (x ^ y)) & 0xff);
            return across | down << 8 | apart << 16 | crossed << 24;
        },
        4);
}

namespace {

// CalculatorTint's program for a Separation's one ink.
std::string CalculatorTintOfOneInk(std::size_t padding)
{
    std::string program = "{ ";
    for (std::size_t i = 0; i + 6 <= padding; i += 6)
        program += "1 pop ";
    // One ink copied twice gives the three outputs, so 0.5 becomes a middle grey.
    program += "dup dup }";
    return StreamObject("/FunctionType 4/Domain[0 1]/Range[0 1 0 1 0 1]/Filter/FlateDecode", DeflateOnce(program));
}

// The colour of the `index`th drawing: each of its own, or all one.
std::string TintedColour(int index, bool distinct)
{
    if (!distinct)
        return "0.5 0.25 scn ";
    // The index is split in thousands: 1234 gives 0.234 and 0.001. Both parts stay within 0 to 1
    // for indexes below 1,000,000.
    return std::to_string((index % 1000) / 1000.0) + " " + std::to_string((index / 1000) / 1000.0) + " scn ";
}

std::string TintedDrawings(TintedDrawing drawing, int count, bool distinct)
{
    std::string content;
    const auto place = [](int index) {
        // A grid of 180 columns and 200 rows, 3 points apart: index 181 lies at 23, 63. From index
        // 36,000 on, places are used again.
        return std::to_string(20 + (index % 180) * 3) + " " + std::to_string(60 + (index / 180) % 200 * 3);
    };
    switch (drawing) {
    case TintedDrawing::Fills:
        content += "/CS0 cs ";
        for (int i = 0; i < count; ++i)
            content += TintedColour(i, distinct) + place(i) + " 2 2 re f\n";
        break;
    case TintedDrawing::Text:
        content += "BT /F1 3 Tf /CS0 cs ";
        // Tm sets the text matrix outright, so each letter's place does not depend on the one
        // before.
        for (int i = 0; i < count; ++i)
            content += TintedColour(i, distinct) + "1 0 0 1 " + place(i) + " Tm (x) Tj\n";
        content += "ET ";
        break;
    case TintedDrawing::Shadings:
        // Each drawing is bracketed by q and Q, or its clip and shift would carry over to the
        // next. The names /T0, /T1 and so on must match those TintedPagePdfBytes puts in the
        // resources.
        for (int i = 0; i < count; ++i)
            content += "q 1 0 0 1 " + place(i) + " cm 0 0 2 2 re W n /" +
                       (distinct ? "T" + std::to_string(i) : std::string("Sh0")) + " sh Q\n";
        break;
    case TintedDrawing::Picture:
        // One picture whatever `count` and `distinct` say.
        content += "q 200 0 0 200 100 200 cm /Im0 Do Q ";
        break;
    case TintedDrawing::FewColourPictures:
        // Ten columns and ten rows, 54 points apart, from the top down: index 11 lies at 78, 546.
        // From index 100 on, pictures cover earlier ones.
        for (int i = 0; i < count; ++i)
            content += "q 48 0 0 48 " + std::to_string(24 + (i % 10) * 54) + " " +
                       std::to_string(600 - (i / 10) % 10 * 54) + " cm /Im1 Do Q\n";
        break;
    case TintedDrawing::ShadedSquares:
        // The clip is set before the scaling by 12, so it stays 24 points square, while the
        // shading's axis of 2 units is stretched to the same 24 points.
        for (int i = 0; i < count; ++i)
            content += "q 1 0 0 1 " + std::to_string(24 + (i % 10) * 54) + " " +
                       std::to_string(600 - (i / 10) % 10 * 54) + " cm 0 0 24 24 re W n 12 0 0 1 0 0 cm /Sh1 sh Q\n";
        break;
    }
    return content;
}

}  // namespace

std::string TintedPagePdfBytes(TintedDrawing drawing, std::size_t padding, int count, bool distinct)
{
    const std::string page = "BT /F1 14 Tf 0 g 50 740 Td (Before the drawing) Tj ET\n" +
                             TintedDrawings(drawing, count, distinct) +
                             "BT /F1 14 Tf 0 g 50 30 Td (After the drawing) Tj ET";
    std::string samples;
    // The two inks are the column and the row, so each of the 65,536 pixels has a colour of its
    // own.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            samples += static_cast<char>(x);
            samples += static_cast<char>(y);
        }
    // Bands of 16 colours, each over 4 rows.
    std::string fewColours;
    // Row 5 is in band 1, with inks 16 and 239.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            fewColours += static_cast<char>((y / 4) * 16);
            fewColours += static_cast<char>(255 - (y / 4) * 16);
        }
    // Shadings of their own after the objects below, each of its own curve.
    std::string ownShadings;
    std::vector<std::string> more;
    if (drawing == TintedDrawing::Shadings && distinct)
        for (int i = 0; i < count; ++i) {
            // The list below has 12 bodies and `more` follows it, so the first of these is object
            // 13. A body added to that list would shift them.
            ownShadings += "/T" + std::to_string(i) + " " + std::to_string(13 + i) + " 0 R";
            more.push_back("<</ShadingType 2/ColorSpace 6 0 R/Coords[0 0 2 0]/BBox[0 0 2 2]"
                           "/Function<</FunctionType 2/Domain[0 1]/C0[0 0]/C1[1 1]/N " +
                           std::to_string(1 + i) + ">>>>");
        }
    std::vector<std::string> bodies = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>"
        "/ColorSpace<</CS0 6 0 R>>/Shading<</Sh0 8 0 R/Sh1 11 0 R" +
            ownShadings + ">>/XObject<</Im0 9 0 R/Im1 10 0 R>>>>>>",
        StreamObject("/Filter/FlateDecode", DeflateOnce(page)),
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        "[/DeviceN[/InkA/InkB]/DeviceRGB 7 0 R]",
        CalculatorTint(padding),
        "<</ShadingType 2/ColorSpace 6 0 R/Coords[0 0 2 0]/BBox[0 0 2 2]"
        "/Function<</FunctionType 2/Domain[0 1]/C0[0 0]/C1[1 1]/N 1>>>>",
        StreamObject("/Type/XObject/Subtype/Image/Width 256/Height 256/BitsPerComponent 8/ColorSpace 6 0 R"
                     "/Filter/FlateDecode",
                     DeflateOnce(samples)),
        StreamObject("/Type/XObject/Subtype/Image/Width 64/Height 64/BitsPerComponent 8/ColorSpace 6 0 R"
                     "/Filter/FlateDecode",
                     DeflateOnce(fewColours)),
        "<</ShadingType 2/ColorSpace[/Separation/InkC/DeviceRGB 12 0 R]/Coords[0 0 2 0]"
        "/Function<</FunctionType 2/Domain[0 1]/C0[0]/C1[1]/N 1>>>>",
        CalculatorTintOfOneInk(padding),
    };
    bodies.insert(bodies.end(), more.begin(), more.end());
    return FileOf(bodies);
}

std::string SeparationsPdfBytes(int pages, int spacesPerPage, std::size_t samples, bool shared)
{
    // Objects: 1 catalog, 2 page tree, 3 font, then per page its page, its
    // content and its spaces' functions (the first page's when shared).
    const std::string table = TwiceDeflatedZeros(samples * 3);
    const std::string function = StreamObject("/FunctionType 0/Domain[0 1]/Range[0 1 0 1 0 1]/Size[" +
                                                  std::to_string(samples) +
                                                  "]/BitsPerSample 8/Filter[/FlateDecode/FlateDecode]",
                                              table);
    // The two empty bodies hold the places of the catalog and page tree, filled at the end, when
    // the page references are known.
    std::vector<std::string> bodies = {"", "", "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"};
    std::string kids;
    int firstFunction = 0;
    for (int page = 1; page <= pages; ++page) {
        const int pageObject = static_cast<int>(bodies.size()) + 1;
        kids += " " + std::to_string(pageObject) + " 0 R";
        const bool own = !shared || page == 1;
        // The functions follow the page and its content. With two pages of three spaces, page 1 is
        // object 4 and its functions are 6 to 8; page 2 is object 9 with functions 11 to 13, or 6
        // to 8 again when shared.
        if (own)
            firstFunction = pageObject + 2;
        std::string spaces, content;
        for (int i = 0; i < spacesPerPage; ++i) {
            const int y = 760 - 14 * i;
            spaces += "/CS" + std::to_string(i) + "[/Separation/Ink" + std::to_string(i) + "/DeviceRGB " +
                      std::to_string(firstFunction + i) + " 0 R]";
            // Each space paints a bar at full ink beside a black label naming the ink and page.
            content += "/CS" + std::to_string(i) + " cs 1 scn 300 " + std::to_string(y) + " 200 10 re f ";
            content += "0 g BT /F1 10 Tf 72 " + std::to_string(y) + " Td (Ink " + std::to_string(i) + " on page " +
                       std::to_string(page) + ") Tj ET\n";
        }
        bodies.push_back("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents " +
                         std::to_string(pageObject + 1) + " 0 R/Resources<</Font<</F1 3 0 R>>/ColorSpace<<" + spaces +
                         ">>>>>>");
        bodies.push_back(StreamObject("", content));
        if (own)
            for (int i = 0; i < spacesPerPage; ++i)
                bodies.push_back(function);
    }
    bodies[0] = "<</Type/Catalog/Pages 2 0 R>>";
    bodies[1] = "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(pages) + ">>";
    return FileOf(bodies);
}

std::string ShadingsPdfBytes(int count, std::size_t padding)
{
    // Objects: 1 catalog, 2 page tree, 3 page, 4 content, 5 font, then each
    // shading and its function.
    std::vector<std::string> bodies = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>", "",
                                       "", "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"};
    const std::string function = CalculatorFunction(padding);
    std::string shadings, content;
    for (int i = 0; i < count; ++i) {
        // Shading and function alternate after the five fixed objects, so shading i is object 6 +
        // 2i: the third is object 10 and its function 11.
        const int shading = static_cast<int>(bodies.size()) + 1;
        bodies.push_back("<</ShadingType 2/ColorSpace/DeviceGray/Coords[300 0 500 0]/Function " +
                         std::to_string(shading + 1) + " 0 R>>");
        bodies.push_back(function);
        const std::string y = std::to_string(760 - 12 * i);
        shadings += "/Sh" + std::to_string(i) + " " + std::to_string(shading) + " 0 R";
        // The clip limits the shading to a bar 200 by 8 points, from 300 to 500 across, the same
        // span as its axis. Q lifts the clip before the next line.
        content += "0 g BT /F1 10 Tf 72 " + y + " Td (Line " + std::to_string(i) + ") Tj ET q 300 " + y +
                   " 200 8 re W n /Sh" + std::to_string(i) + " sh Q\n";
    }
    bodies[2] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>"
                "/Shading<<" + shadings + ">>>>>>";
    bodies[3] = StreamObject("", content);
    return FileOf(bodies);
}

}  // namespace pwtest

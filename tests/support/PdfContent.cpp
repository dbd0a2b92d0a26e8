// Content streams of fixture pages: drawing calls become PDF operators, text
// becomes the byte codes of its font. No library calls here; the document is
// assembled in PdfDocumentIo.cpp.
#include "tests/support/PdfFixtures.h"

#include "model/Encoding.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace pwtest {
namespace {

// PDF numbers: plain decimals, never an exponent, at most four decimals.
std::string Num(double v)
{
    // PDF syntax has no way to write NaN or infinity.
    if (!std::isfinite(v))
        throw std::invalid_argument("a fixture coordinate is not a finite number");
    // Values that would round to zero leave here, so that -0.00003 does not come out as "-0".
    if (std::fabs(v) < 0.00005)
        return "0";
    char buffer[64];
    // Digits after the point are fixed at four, whatever the locale. A huge value such as 1e300
    // does not fit the buffer and ends in the exception below.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
    if (ec != std::errc())
        throw std::invalid_argument("a fixture coordinate is out of range");
    std::string s(buffer, end);
    // The fixed format has a decimal point, which stops this loop before it reaches the zeros of
    // the whole part: 12.5000 becomes 12.5, and 100.0000 becomes "100." and then 100.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// The operator decides what the colour applies to: rg sets the fill colour, RG the stroke colour.
std::string Colour(const Rgb& c, const char* op)
{
    return Num(c.r) + " " + Num(c.g) + " " + Num(c.b) + " " + op + "\n";
}

// The WinAnsi code of a character, or -1. Codes 0x80..0x9F hold the
// typographic characters that Latin-1 leaves to control codes.
int WinAnsiCode(char32_t c)
{
    // Entry i is the character of code 0x80 + i, and 0 marks a code without one. U+2014 stands at
    // index 23, so its code is 0x97.
    static constexpr char32_t kHigh[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
    };
    // Control characters go through as their own byte: a reader decides what
    // they mean, and fixtures about tabs need exactly that.
    if ((c >= 0x01 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    // U+0000, U+007F and U+0080 to U+009F also arrive here and end as -1; the test for 0 keeps
    // U+0000 from matching an empty entry.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

std::string LiteralString(const std::string& bytes)
{
    std::string out = "(";
    // Reading the bytes as unsigned keeps those above 0x7F positive, which the range test and the
    // shifts below need.
    for (unsigned char b : bytes) {
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b >= 0x7F) {
            // Octal keeps the stream plain ASCII: no raw line ends inside strings.
            char octal[5] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                             static_cast<char>('0' + (b & 7)), 0};
            // Three octal digits are written even for small values, so a digit that follows in the
            // text is not read as part of the escape. 0xE9 gives \351.
            out += octal;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out + ")";
}

// Writes the low 16 bits as four digits, highest first, so 0x41 gives 0041; higher bits are
// dropped. Characters above U+FFFF must be split before they come here.
void AppendHex16(std::string& out, unsigned value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

// Names a character for an error message, in lower-case hexadecimal without padding: the euro sign
// reads U+20ac.
std::string Describe(char32_t c)
{
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned long>(c), 16);
    (void)ec;
    return "U+" + std::string(buffer, end);
}

}  // namespace

// A null result means that the font is not one of the standard ones. EncodeText and the font
// dictionary code both branch on it, so a new standard font needs its case here.
const char* StandardFontBaseName(Font font)
{
    switch (font) {
    case Font::Helvetica: return "Helvetica";
    case Font::HelveticaBold: return "Helvetica-Bold";
    case Font::HelveticaOblique: return "Helvetica-Oblique";
    case Font::HelveticaBoldOblique: return "Helvetica-BoldOblique";
    case Font::TimesRoman: return "Times-Roman";
    case Font::TimesBold: return "Times-Bold";
    case Font::TimesItalic: return "Times-Italic";
    case Font::TimesBoldItalic: return "Times-BoldItalic";
    case Font::Courier: return "Courier";
    case Font::CourierBold: return "Courier-Bold";
    case Font::CourierOblique: return "Courier-Oblique";
    case Font::CourierBoldOblique: return "Courier-BoldOblique";
    default: return nullptr;
    }
}

// ---- Path ----

Path& Path::MoveTo(double x, double y)
{
    // Coordinates are stored as the caller gave them; PdfY is applied when a page paints the path,
    // in AppendPath.
    items_.push_back({'m', {x, y}});
    return *this;
}

Path& Path::LineTo(double x, double y)
{
    items_.push_back({'l', {x, y}});
    return *this;
}

Path& Path::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    items_.push_back({'c', {x1, y1, x2, y2, x3, y3}});
    return *this;
}

Path& Path::Close()
{
    items_.push_back({'h', {}});
    return *this;
}

Path& Path::AddRect(double x, double y, double width, double height)
{
    // Three lines are drawn and Close supplies the fourth edge, so the corner at the start is a
    // proper join when stroked.
    return MoveTo(x, y).LineTo(x + width, y).LineTo(x + width, y + height).LineTo(x, y + height).Close();
}

// ---- RgbImage ----

RgbImage RgbImage::Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("an image needs a positive size");
    RgbImage image{width, height, {}};
    image.pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), {r, g, b});
    return image;
}

// Top left is red, top right green, bottom left blue and bottom right black, so a flipped or
// turned image can be told from an upright one. With an odd width of 5 the left half is columns 0
// and 1, the right half 2 to 4.
RgbImage RgbImage::Quadrants(int width, int height)
{
    RgbImage image = Solid(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool right = x >= width / 2;
            bool bottom = y >= height / 2;
            std::uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = !right && !bottom ? 255 : 0;
            p[1] = right && !bottom ? 255 : 0;
            p[2] = !right && bottom ? 255 : 0;
        }
    }
    return image;
}

// ---- PdfPage ----

PdfPage::PdfPage(double width, double height, int rotate, std::function<int(char32_t)> cidGlyph)
    : width_(width), height_(height), rotate_(rotate), cidGlyph_(std::move(cidGlyph))
{
}

// The index becomes the resource name, F0, F1 and so on, both in the content and in the page's
// resources. Entries must therefore keep their place once handed out; a repeated use gets its old
// index back.
size_t PdfPage::FontIndex(const FontUse& use)
{
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == use)
            return i;
    fonts_.push_back(use);
    return fonts_.size() - 1;
}

// Works like FontIndex for pairs of fill and stroke opacity, under the names GS0, GS1 and so on.
std::string PdfPage::AlphaResource(double fill, double stroke)
{
    AlphaUse use{fill, stroke};
    for (size_t i = 0; i < alphas_.size(); ++i)
        if (alphas_[i] == use)
            return "GS" + std::to_string(i);
    alphas_.push_back(use);
    return "GS" + std::to_string(alphas_.size() - 1);
}

// Returns the complete string operand, delimiters included: a literal string for one-byte fonts, a
// hexadecimal one for two-byte fonts. A character the font cannot show raises an exception, so a
// fixture does not silently lose text.
std::string PdfPage::EncodeText(std::string_view utf8, const FontUse& use) const
{
    std::wstring text = Utf8ToWString(std::string(utf8));
    // A replacement character in the decoded text that was not in the input as the bytes EF BF BD
    // is taken as the mark of a decoding error.
    if (text.find(L'\uFFFD') != std::wstring::npos && utf8.find("\xEF\xBF\xBD") == std::string_view::npos)
        throw std::invalid_argument("the text is not valid UTF-8");
    if (!use.baseFontName.empty() || StandardFontBaseName(use.font) || use.font == Font::LiberationSans) {
        std::string bytes;
        for (wchar_t w : text) {
            int code = WinAnsiCode(static_cast<char32_t>(w));
            if (code < 0)
                throw std::invalid_argument("a WinAnsi font cannot encode " + Describe(w) + " in \"" +
                                            std::string(utf8) + "\"");
            bytes += static_cast<char>(code);
        }
        return LiteralString(bytes);
    }
    // Two-byte codes: glyph ids for the CID font, UTF-16 for the Chinese one.
    std::string out = "<";
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(w);
        if (use.font == Font::LiberationSansCid) {
            // Glyph 0 stands for a missing glyph, so a page without a lookup function is refused
            // here just like a character the face lacks.
            int glyph = cidGlyph_ ? cidGlyph_(c) : 0;
            if (glyph <= 0)
                throw std::invalid_argument("the embedded font has no glyph for " + Describe(c) + " in \"" +
                                            std::string(utf8) + "\"");
            AppendHex16(out, static_cast<unsigned>(glyph));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            throw std::invalid_argument("a lone surrogate cannot be written as UTF-16");
        } else if (c > 0xFFFF) {
            // Splits the character into a surrogate pair: U+20000 leaves v = 0x10000, which gives
            // D840 and DC00.
            char32_t v = c - 0x10000;
            AppendHex16(out, 0xD800 + static_cast<unsigned>(v >> 10));
            AppendHex16(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
        } else {
            AppendHex16(out, static_cast<unsigned>(c));
        }
    }
    return out + ">";
}

// The operators are gathered in a local string and added to the page at the end, so text refused
// by a check leaves the content stream as it was. The q and Q around them keep colour, opacity and
// spacing from reaching later drawing.
void PdfPage::Text(double x, double y, std::string_view utf8, const TextStyle& style)
{
    // Fields that do not matter are set to fixed values, so that equal uses compare equal: with a
    // base font name the font is Helvetica by convention, without one the flags are 0.
    FontUse use{style.baseFontName.empty() ? style.font : Font::Helvetica, style.baseFontName,
                style.baseFontName.empty() ? 0 : style.descriptorFlags};
    std::string codes = EncodeText(utf8, use);
    std::string font = "F" + std::to_string(FontIndex(use));
    double radians = style.angle * std::numbers::pi / 180.0;
    double cosA = std::cos(radians), sinA = std::sin(radians);

    std::string ops = "q\n";
    if (style.alpha != 1)
        ops += "/" + AlphaResource(style.alpha, style.alpha) + " gs\n";
    ops += "BT\n/" + font + " " + Num(style.size) + " Tf\n";
    ops += Colour(style.rgb, "rg");
    // Outlined text takes the stroke colour, which PDF keeps apart from the fill colour set above.
    if (style.render == TextRender::Stroke || style.render == TextRender::FillStroke)
        ops += Colour(style.rgb, "RG");
    // The enumerator's number is written as the operand, so the values of TextRender must stay
    // those of the PDF text rendering modes. Mode 0, fill, is the default and is left out.
    if (style.render != TextRender::Fill)
        ops += std::to_string(static_cast<int>(style.render)) + " Tr\n";
    if (style.charSpacing != 0)
        ops += Num(style.charSpacing) + " Tc\n";
    if (style.horizontalScale != 100)
        ops += Num(style.horizontalScale) + " Tz\n";
    // The text matrix turns and places the text at once. An angle of 90 gives 0 1 -1 0 and then
    // the position, where Num writes the tiny remainder of the cosine as 0. Positive angles turn
    // counterclockwise.
    ops += Num(cosA) + " " + Num(sinA) + " " + Num(-sinA) + " " + Num(cosA) + " " + Num(x) + " " + Num(PdfY(y)) +
           " Tm\n";
    ops += codes + " Tj\nET\nQ\n";
    content_ += ops;
}

// Writes path construction alone. The caller has to set opacity, colour and line style before it
// and add the painting operator right after, because PDF allows no state operators between the
// two.
void PdfPage::AppendPath(const Path& path)
{
    if (path.items_.empty())
        throw std::invalid_argument("an empty path cannot be painted");
    for (const Path::Item& item : path.items_) {
        switch (item.op) {
        case 'm':
        case 'l':
            content_ += Num(item.v[0]) + " " + Num(PdfY(item.v[1])) + " " + item.op + "\n";
            break;
        case 'c':
            content_ += Num(item.v[0]) + " " + Num(PdfY(item.v[1])) + " " + Num(item.v[2]) + " " +
                        Num(PdfY(item.v[3])) + " " + Num(item.v[4]) + " " + Num(PdfY(item.v[5])) + " c\n";
            break;
        default:
            content_ += "h\n";
            break;
        }
    }
}

void PdfPage::AppendLineStyle(const LineStyle& style)
{
    content_ += Num(style.width) + " w\n" + Colour(style.rgb, "RG");
    // No dash operator means a solid line, the state a page starts with. Dashes 3 and 2 with phase
    // 0 give "[3 2] 0 d".
    if (!style.dash.empty()) {
        std::string dash = "[";
        for (size_t i = 0; i < style.dash.size(); ++i)
            dash += (i ? " " : "") + Num(style.dash[i]);
        content_ += dash + "] " + Num(style.dashPhase) + " d\n";
    }
}

void PdfPage::FillPath(const Path& path, const FillStyle& style)
{
    content_ += "q\n";
    // The stroke half of the pair is 1 because nothing is stroked here; a fill of 0.5 shares its
    // state with other fills of 0.5.
    if (style.alpha != 1)
        content_ += "/" + AlphaResource(style.alpha, 1) + " gs\n";
    content_ += Colour(style.rgb, "rg");
    AppendPath(path);
    content_ += style.evenOdd ? "f*\nQ\n" : "f\nQ\n";
}

void PdfPage::StrokePath(const Path& path, const LineStyle& style)
{
    content_ += "q\n";
    if (style.alpha != 1)
        content_ += "/" + AlphaResource(1, style.alpha) + " gs\n";
    AppendLineStyle(style);
    AppendPath(path);
    content_ += "S\nQ\n";
}

// One B operator fills and then strokes the same path, so the line lies over the edge of the fill.
void PdfPage::FillStrokePath(const Path& path, const FillStyle& fill, const LineStyle& line)
{
    content_ += "q\n";
    if (fill.alpha != 1 || line.alpha != 1)
        content_ += "/" + AlphaResource(fill.alpha, line.alpha) + " gs\n";
    content_ += Colour(fill.rgb, "rg");
    AppendLineStyle(line);
    AppendPath(path);
    content_ += fill.evenOdd ? "B*\nQ\n" : "B\nQ\n";
}

void PdfPage::FillRect(double x, double y, double width, double height, const FillStyle& style)
{
    FillPath(Path().AddRect(x, y, width, height), style);
}

void PdfPage::StrokeRect(double x, double y, double width, double height, const LineStyle& style)
{
    StrokePath(Path().AddRect(x, y, width, height), style);
}

void PdfPage::StrokeLine(double x0, double y0, double x1, double y1, const LineStyle& style)
{
    StrokePath(Path().MoveTo(x0, y0).LineTo(x1, y1), style);
}

void PdfPage::Image(double x, double y, double width, double height, const RgbImage& image)
{
    // ImageObject later copies whole rows from this data without checking, so the byte count has
    // to be exact here.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 3)
        throw std::invalid_argument("an image needs a positive size and three bytes a pixel");
    images_.push_back(image);
    // PDF draws an image into a unit square; this matrix stretches it to the size and puts its
    // lower left corner at the rectangle's bottom edge, hence y + height. The name uses the index
    // of the image just added.
    content_ += "q\n" + Num(width) + " 0 0 " + Num(height) + " " + Num(x) + " " + Num(PdfY(y + height)) +
                " cm\n/Im" + std::to_string(images_.size() - 1) + " Do\nQ\n";
}

// The q written here stays open, so the clip holds for all drawing until the matching EndClip.
// Clips may be nested, and those still open when the document is built are closed there.
void PdfPage::BeginClipRect(double x, double y, double width, double height)
{
    content_ += "q\n" + Num(x) + " " + Num(PdfY(y + height)) + " " + Num(width) + " " + Num(height) + " re W n\n";
    ++clipDepth_;
}

void PdfPage::EndClip()
{
    if (clipDepth_ == 0)
        throw std::invalid_argument("EndClip without a matching BeginClipRect");
    content_ += "Q\n";
    --clipDepth_;
}

void PdfPage::LinkUri(const Rect& area, std::string_view uri)
{
    // An empty address is how Build recognises a page link, so a web link must not have one.
    if (uri.empty())
        throw std::invalid_argument("a web link needs an address");
    links_.push_back({area, std::string(uri), -1, 0});
}

void PdfPage::LinkMail(const Rect& area, std::string_view address)
{
    std::string uri(address);
    if (uri.rfind("mailto:", 0) != 0)
        uri = "mailto:" + uri;
    links_.push_back({area, uri, -1, 0});
}

void PdfPage::LinkPage(const Rect& area, int targetPage, double targetY)
{
    // The upper bound is checked when the document is built, since the target page may be added
    // after the link.
    if (targetPage < 0)
        throw std::invalid_argument("a page link needs a page index of 0 or more");
    links_.push_back({area, {}, targetPage, targetY});
}

void PdfPage::LinkNamed(const Rect& area, int targetPage, double targetY, NamedJump how)
{
    LinkPage(area, targetPage, targetY);
    // Stored one higher than the enumerator, so that 0 can mean a plain jump; AddLink takes the 1
    // off again.
    links_.back().named = static_cast<int>(how) + 1;
}

// The operators go in as they are, so their coordinates are PDF's own, counted from the bottom of
// the page. The line end keeps the next operator apart.
void PdfPage::RawContent(std::string_view operators)
{
    content_ += operators;
    content_ += '\n';
}

}  // namespace pwtest
